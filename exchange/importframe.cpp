/*
 * runImport runs the importer for a format on a wrapped environment that records whether newOrder
 * reset the order. It turns FormatError and std::bad_alloc into error outcomes. The shared helpers
 * cover a choice list that drops case-folded duplicates and sorts on demand, UTF-8 or code-page
 * decoding, line and column splitting, size-limited file reading, and whole, rounded, count and
 * date parsing. The "At" and "OrRefuse" parsers throw FormatError, with or without a line number.
 */
#include "importframe.h"

#include "core/messages.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vedolan {

Importer::~Importer() = default;

ImportOutcome runImport(ImportFormat format, const QString &path, TZakaz &order, ImportEnv &env)
{
    bool reset = false;
    // The wrapper records the reset even when the import later fails or is cancelled, so every
    // outcome reports it.
    ImportEnv tracked{env.settings, env.chooser, [&env, &reset](TZakaz &o) {
                          reset = env.newOrder(o);
                          return reset;
                      }};
    ImportOutcome outcome;
    try {
        outcome = makeImporter(format)->run(path, order, tracked);
    } catch (const importing::FormatError &e) {
        // Swapping with an empty vector frees the storage as well as the elements.
        if (e.freeDetails)
            std::vector<TDetailInfo>().swap(order.Details);
        outcome = {ImportOutcome::Result::Error, e.message, e.caption};
    } catch (const std::bad_alloc &) {
        // After an allocation failure, the details are always dropped to give memory back.
        std::vector<TDetailInfo>().swap(order.Details);
        outcome = {ImportOutcome::Result::Error, msg::noMemory(), msg::noMemoryCaption()};
    }
    outcome.orderReset = reset;
    // Only a successful import may apply the template.
    if (outcome.result != ImportOutcome::Result::Ok)
        outcome.applyTemplate = false;
    return outcome;
}

namespace importing {

namespace {

// A file larger than this is no detail list; it is refused before it is read.
constexpr qint64 kMaxInputBytes = 64 * 1024 * 1024;

// The sort key of an entry: its lower-case text by code point, then its exact text.
std::pair<QList<uint>, QList<uint>> sortKey(const QString &entry)
{
    // Example: "b", "a", "A" sort as "A", "a", "b". "A" and "a" tie on the lower-case key, and
    // then code point 65 comes before 97.
    return {entry.toLower().toUcs4(), entry.toUcs4()};
}

[[noreturn]] void refuse(const QString &message)
{
    throw FormatError{message, formatErrorCaption()};
}

} // namespace

bool ChoiceList::add(const QString &value)
{
    // Example: after "Дуб", adding "ДУБ" returns false, and the first spelling is kept.
    if (!m_folded.contains(value.toCaseFolded())) {
        m_folded.insert(value.toCaseFolded());
        m_entries.append(value);
        m_sorted = false;
        return true;
    }
    return false;
}

const QStringList &ChoiceList::entries() const
{
    // The sort runs on a const call only after an add, so a run of adds costs one sort.
    if (!m_sorted) {
        // Sorted once, by keys made once: a file may offer very many values.
        std::vector<std::pair<std::pair<QList<uint>, QList<uint>>, QString>> keyed;
        keyed.reserve(std::size_t(m_entries.size()));
        for (const QString &e : std::as_const(m_entries))
            keyed.emplace_back(sortKey(e), e);
        std::sort(keyed.begin(), keyed.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        m_entries.clear();
        for (auto &k : keyed)
            m_entries.append(std::move(k.second));
        m_sorted = true;
    }
    return m_entries;
}

void ChoiceList::removeAt(qsizetype index)
{
    // The index refers to the sorted order, because entries() sorts first. Removing an entry keeps
    // the order.
    m_folded.remove(entries()[index].toCaseFolded());
    m_entries.removeAt(index);
}

void ChoiceList::replaceAt(qsizetype index, const QString &value)
{
    // The new value takes the old one's place without a new sort.
    m_folded.remove(entries()[index].toCaseFolded());
    m_folded.insert(value.toCaseFolded());
    m_entries[index] = value;
}

void ChoiceList::clear()
{
    m_entries.clear();
    m_folded.clear();
    // An empty list counts as sorted.
    m_sorted = true;
}

std::optional<QString> choose(ImportEnv &env, const QString &prompt, const ChoiceList &list,
                              ChoiceButton button)
{
    return env.chooser.chooseImportEntry(prompt, list.entries(), button);
}

QString materialPrompt()
{
    return QStringLiteral("Укажите материал для импорта");
}

std::optional<QString> chooseMaterial(ImportEnv &env, const ChoiceList &list, const QString &none)
{
    // No dialog is shown when the list is empty or has one entry: `none` or the single entry is
    // returned at once.
    if (list.size() == 0)
        return none;
    if (list.size() == 1)
        return list.entries().first();
    return choose(env, materialPrompt(), list, ChoiceButton::Ok);
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Any code unit up to the space is trimmed, including TAB, CR and other control characters.
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

QString decodeText(const QByteArray &bytes, CodePage fallback)
{
    // Pure ASCII and invalid UTF-8 both go through the fallback code page. Valid UTF-8 with high
    // bytes is read as UTF-8, and a leading byte order mark is dropped.
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    if (ascii || !isValidUtf8(bytes))
        return decode(bytes, fallback);
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QStringList decodeLines(const QByteArray &bytes, CodePage fallback)
{
    const QString text = decodeText(bytes, fallback);
    QStringList lines;
    qsizetype start = 0;
    // CR, LF and CR LF each end a line. Example: "a\r\n\r\nb" gives "a", "" and "b". A final
    // terminator adds no empty last line.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QByteArray readInputFile(const QString &path)
{
    QFile file(path);
    const QFileInfo info(path);
    // A directory is refused as unopenable. A missing file is described as not found rather than
    // with the open error.
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw FormatError{
            QStringLiteral("Не удалось открыть файл \"%1\": %2")
                .arg(path, info.exists() ? file.errorString() : QStringLiteral("файл не найден")),
            msg::readErrorCaption(), false};
    const FormatError tooLarge{
        QStringLiteral("Файл \"%1\" слишком велик для импорта (больше %2 МБ).")
            .arg(path)
            .arg(kMaxInputBytes / (1024 * 1024)),
        msg::readErrorCaption(), false};
    // A size known beforehand is checked at once. The loop below checks again as the bytes arrive.
    if (file.size() > kMaxInputBytes)
        throw tooLarge;
    // Read in pieces, so that neither a pipe nor a file growing while it is read can pass the
    // limit, and nothing is reserved that the file does not hold.
    QByteArray bytes;
    std::array<char, 64 * 1024> piece;
    qint64 n = 0;
    while ((n = file.read(piece.data(), qint64(piece.size()))) > 0) {
        bytes.append(piece.data(), qsizetype(n));
        if (bytes.size() > kMaxInputBytes)
            throw tooLarge;
    }
    // A negative read result is a read error, even after some bytes were taken.
    if (n < 0)
        throw FormatError{
            QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(path, file.errorString()),
            msg::readErrorCaption(), false};
    return bytes;
}

QStringList importColumns(const QString &line)
{
    // Trimming would drop a leading TAB and shift every column, so one TAB is put back. Example:
    // "\tA\tB" gives "", "A" and "B".
    QString text = trimBlanks(line);
    if (line.startsWith(u'\t'))
        text.prepend(u'\t');
    return text.split(u'\t');
}

QString column(const QStringList &columns, qsizetype index)
{
    // A column past the end reads as an empty string, so short lines read as blanks.
    return index < columns.size() ? trimBlanks(columns[index]) : QString();
}

bool isWholeNumber(const QString &text)
{
    // An optional sign and digits only. Inner spaces, decimals and exponents fail.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    return pattern.match(trimBlanks(text)).hasMatch();
}

std::optional<qint32> wholeNumber(const QString &text)
{
    const QString t = trimBlanks(text);
    if (!isWholeNumber(t))
        return std::nullopt;
    bool ok = false;
    // Too many digits for 64 bits makes ok false, and values outside 32 bits are also refused.
    const qlonglong value = t.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() ||
        value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

std::optional<qint32> roundedUp(const QString &text)
{
    // Example: "12,3" is rounded up to 13, ".5" gives 1, "7." gives 7 and "-0,5" gives 0.
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    QString t = trimBlanks(text);
    if (!pattern.match(t).hasMatch())
        return std::nullopt;
    t.replace(u',', u'.');
    bool ok = false;
    const double value = std::ceil(t.toDouble(&ok));
    if (!ok || !std::isfinite(value) || value < std::numeric_limits<qint32>::min() ||
        value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

std::optional<QDate> shortDate(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{1,4})$"));
    const QRegularExpressionMatch m = pattern.match(trimBlanks(text));
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(3).toInt();
    // Only one- or two-digit years move. The year is first placed in the century of base, which is
    // the current year minus 50, and moves up a century when it falls below base.
    if (m.capturedLength(3) <= 2) {
        // The century that puts the year within 50 years before or after the current one.
        constexpr int kWindow = 50;
        const int base = QDate::currentDate().year() - kWindow;
        year += base / 100 * 100;
        if (year < base)
            year += 100;
    }
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    // QDate rejects days such as 31.02, and years below 1 are refused as well.
    if (!date.isValid() || year < 1)
        return std::nullopt;
    return date;
}

QString formatErrorCaption()
{
    return QStringLiteral("Ошибка во входном файла");
}

QString formatErrorAtLine(qsizetype line)
{
    return QStringLiteral("Ошибка в формате входного файла в строке %1").arg(line);
}

QString formatErrorText()
{
    return QStringLiteral("Ошибка в формате входного файла.");
}

QString notConfiguredCaption()
{
    return QStringLiteral("Не сделаны установки для импорта");
}

QString missingInputText(const QString &path)
{
    return QStringLiteral("Входной файл \"") + path +
           QStringLiteral("\" не существует.\rЭкспорт данных невозможен.");
}

QString missingInputCaption()
{
    return QStringLiteral("Входной файл не существует");
}

// Refuses with the 1-based line number in the message.
qint32 wholeAt(const QString &text, qsizetype line)
{
    const auto value = wholeNumber(text);
    if (!value)
        refuse(formatErrorAtLine(line));
    return *value;
}

QString valueOutOfRange(const QString &path, qsizetype line, const QString &field,
                        const QString &value, qint32 min, qint32 max)
{
    return QStringLiteral("Ошибка во входном файле \"%1\" в строке %2: %3 %4 вне допустимых "
                          "пределов (от %5 до %6).")
        .arg(path)
        .arg(line)
        .arg(field, value)
        .arg(min)
        .arg(max);
}

qint32 boundedAt(const QString &text, const QString &path, qsizetype line, const QString &field,
                 qint32 min, qint32 max)
{
    // Malformed text gives the line error. A well-formed number outside min..max, or outside 32
    // bits, gives the range message naming the field, value and limits.
    if (!isWholeNumber(text))
        refuse(formatErrorAtLine(line));
    // A number past the 32-bit range is out of the field's range as well.
    const std::optional<qint32> value = wholeNumber(text);
    if (!value || *value < min || *value > max)
        refuse(valueOutOfRange(path, line, field, trimBlanks(text), min, max));
    return *value;
}

namespace {
// A count is kept in 16 bits: a larger one is refused, not cut.
std::optional<std::int16_t> asCount(std::optional<qint32> value)
{
    // Example: 40000 is refused rather than wrapped into a negative count.
    if (!value || *value < std::numeric_limits<std::int16_t>::min() ||
        *value > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return std::int16_t(*value);
}
} // namespace

std::int16_t countAt(const QString &text, qsizetype line)
{
    const auto value = asCount(wholeNumber(text));
    if (!value)
        refuse(formatErrorAtLine(line));
    return *value;
}

qint32 roundedAt(const QString &text, qsizetype line)
{
    const auto value = roundedUp(text);
    if (!value)
        refuse(formatErrorAtLine(line));
    return *value;
}

QDate dateAt(const QString &text, qsizetype line)
{
    const auto value = shortDate(text);
    if (!value)
        refuse(formatErrorAtLine(line));
    return *value;
}

// Used where there is no line number, as for INI values. The message is the general format error.
qint32 wholeOrRefuse(const QString &text)
{
    const auto value = wholeNumber(text);
    if (!value)
        refuse(formatErrorText());
    return *value;
}

std::int16_t countOrRefuse(const QString &text)
{
    const auto value = asCount(wholeNumber(text));
    if (!value)
        refuse(formatErrorText());
    return *value;
}

std::optional<QString> headerValue(const QString &line, const QString &key)
{
    // The key may sit anywhere in the line, and its first occurrence counts. Example: "Номер
    // заказа : 15" gives "15". A key with nothing after it gives an empty string, and a missing
    // key gives no value.
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return std::nullopt;
    QString value = trimBlanks(line.mid(at + key.size()));
    if (value.startsWith(u':'))
        value = trimBlanks(value.mid(1));
    return value;
}

QString nameWithoutExtension(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    // Always removes the last four characters. Example: "order.kmr" gives "order".
    name.chop(4);
    return name;
}

TDetailInfo newDetail()
{
    // A value-initialised detail: all band flags false and the numbers zero.
    return TDetailInfo{};
}

} // namespace importing

} // namespace vedolan
