#pragma once

#include "core/prompt.h"
#include "core/zakaz.h"
#include "settings/codepage.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vedolan {

class SettingsStore;

// The formats a detail list is imported from.
enum class ImportFormat { Text, Formatted, Komandor, Bazis, Bcad, Solid, Kmr, Dkm, Batch };

// What an import needs of the program: the settings, the user's choices (the import parameters
// dialog), and NewOrder, which empties the order or answers false when the user keeps the unsaved
// one.
struct ImportEnv
{
    const SettingsStore &settings;
    ImportChooser &chooser;
    std::function<bool(TZakaz &)> newOrder;
};

// How an import ended. After Ok the program runs ImportFinish (the order dialog, with the
// template flag when asked for); after Error it shows the message with a warning and stops.
struct ImportOutcome
{
    enum class Result { Ok, Cancelled, Error };
    Result result = Result::Ok;
    QString message;
    QString caption;
    bool applyTemplate = false; // the order dialog applies the sheet template of the material
    bool orderReset = false;    // NewOrder ran: the maps of the old order are gone

    static ImportOutcome ok(bool applyTemplate)
    {
        return {Result::Ok, {}, {}, applyTemplate, false};
    }
    static ImportOutcome cancelled() { return {Result::Cancelled, {}, {}, false, false}; }
    static ImportOutcome error(const QString &message, const QString &caption)
    {
        return {Result::Error, message, caption, false, false};
    }
};

// One import format: reads a file into the order, asking through the environment.
class Importer
{
public:
    virtual ~Importer();
    // `path` is the file chosen by the user, or for the formats of a configured file (formatted
    // text, Komandor) ignored: they take the file from the settings.
    virtual ImportOutcome run(const QString &path, TZakaz &order, ImportEnv &env) const = 0;
};

std::unique_ptr<Importer> makeImporter(ImportFormat format);

// Runs one import: a format error frees the details built so far (the header values and extra
// sheets read stay), running out of memory does the same with its own message.
ImportOutcome runImport(ImportFormat format, const QString &path, TZakaz &order, ImportEnv &env);

// Helpers shared by the formats.
namespace importing {

// A refusal of the file that ends the import at its message. `freeDetails`: the details built so
// far go with it.
struct FormatError
{
    QString message;
    QString caption;
    bool freeDetails = true;
};

// The "values" of the list in the choice dialog: distinct ignoring letter case (the spelling met
// first stays), sorted by their lower-case text and then by the exact text.
class ChoiceList
{
public:
    // False when the list already holds an entry equal ignoring case.
    bool add(const QString &value);
    bool contains(const QString &value) const { return m_folded.contains(value.toCaseFolded()); }
    // Sorted when first read after values were added.
    const QStringList &entries() const;
    qsizetype size() const { return m_entries.size(); }
    void removeAt(qsizetype index);
    // Replaces the text in place; the list is not sorted again.
    void replaceAt(qsizetype index, const QString &value);
    void clear();

private:
    mutable QStringList m_entries;
    mutable bool m_sorted = true;
    QSet<QString> m_folded; // the entries case-folded, for the test of a value met again
};

// The blank entry that stands for an empty value in the choice list.
inline QString blankEntry()
{
    return QStringLiteral(" ");
}

// Shows the choice dialog; nothing on Cancel.
std::optional<QString> choose(ImportEnv &env, const QString &prompt, const ChoiceList &list,
                              ChoiceButton button);
// The material of the import: a single entry without the dialog, one of several in it (with
// "&OK"); `none` for an empty list. Nothing on Cancel.
std::optional<QString> chooseMaterial(ImportEnv &env, const ChoiceList &list, const QString &none);
QString materialPrompt();

// Blanks and control characters (everything up to U+0020) off both ends.
QString trimBlanks(const QString &text);

// The lines of a text file of another program: valid UTF-8 that is not pure ASCII is UTF-8 (a
// byte-order mark dropped), anything else is in the given code page. CR LF, LF or CR end a line.
QStringList decodeLines(const QByteArray &bytes, CodePage fallback);
QString decodeText(const QByteArray &bytes, CodePage fallback);
// Reads the file; an unreadable or oversized file is a FormatError naming it.
QByteArray readInputFile(const QString &path);

// The column rule of TAB-separated lines: the line trimmed (a leading TAB kept as an empty first
// column) and cut at every TAB.
QStringList importColumns(const QString &line);
// The trimmed column, empty when the line does not reach it.
QString column(const QStringList &columns, qsizetype index);

// A decimal whole number of the 32-bit range (trimmed first).
std::optional<qint32> wholeNumber(const QString &text);
// A decimal number with "." or "," as the separator, rounded up to the next whole number.
std::optional<qint32> roundedUp(const QString &text);
// A date dd.mm.yyyy; a one- or two-digit day and month, a two-digit year by a 50-year window.
std::optional<QDate> shortDate(const QString &text);

// The texts of the format refusals.
QString formatErrorCaption();
QString formatErrorAtLine(qsizetype line);
QString formatErrorText();
QString notConfiguredCaption();
QString missingInputText(const QString &path);
QString missingInputCaption();

// Number conversions that refuse with the message of the line.
qint32 wholeAt(const QString &text, qsizetype line);
std::int16_t countAt(const QString &text, qsizetype line);
qint32 roundedAt(const QString &text, qsizetype line);
QDate dateAt(const QString &text, qsizetype line);
// A field's number that has to lie in [min, max]: text that is no whole number is a format error
// of the line; a number outside, however many digits it has, is refused naming the file, the line
// and the field (valueOutOfRange).
qint32 boundedAt(const QString &text, const QString &path, qsizetype line, const QString &field,
                 qint32 min, qint32 max);
QString valueOutOfRange(const QString &path, qsizetype line, const QString &field,
                        const QString &value, qint32 min, qint32 max);
// Whether the text is a whole number of any size (trimmed first).
bool isWholeNumber(const QString &text);
// The same refusing with "Ошибка в формате входного файла." (no line).
qint32 wholeOrRefuse(const QString &text);
std::int16_t countOrRefuse(const QString &text);

// The value after a key found anywhere in the line: trimmed, one leading ":" removed, trimmed
// again; nothing when the line does not hold the key.
std::optional<QString> headerValue(const QString &line, const QString &key);

// The file's name without its folder and without its last four characters.
QString nameWithoutExtension(const QString &path);

// A detail as every import starts it: nothing set.
TDetailInfo newDetail();

} // namespace importing

} // namespace vedolan
