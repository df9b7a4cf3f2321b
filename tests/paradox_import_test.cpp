// Bringing over the tables of earlier versions. The old table files are written at test time by
// pxlib's own writer, in two old layouts: one from before materials became a table (names typed
// under DOS in a 1251 table, and a DOS-era 866 table), and one from between.
#include "testsupport.h"

#include "core/database.h"
#include "core/messages.h"
#include "core/sqlsupport.h"
#include "core/tablelayout.h"
#include "paradox/paradoximport.h"
#include "settings/codepage.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <variant>

// The library's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

// Values in test failures as text.
inline void PrintTo(const QVariant &value, std::ostream *os)
{
    *os << (value.isNull() ? std::string("NULL") : value.toString().toStdString());
}

namespace vedolan {
namespace {

using test::freshDatabase;
using test::freshFolder;
using test::RecordingProgress;
using test::ScriptedPrompt;

// One column for writeTable: its name, a pxlib field type and the width in bytes it takes in a
// record.
struct Field
{
    const char *name;
    char type;
    int length;
};

// Each helper pairs a pxlib type with its stored width. writeTable steps through a record by these
// widths, so a helper's length must match what pxlib writes for its type.
Field alpha(const char *name, int n)
{
    return {name, pxfAlpha, n};
}
Field shortInt(const char *name)
{
    return {name, pxfShort, 2};
}
Field longInt(const char *name)
{
    return {name, pxfLong, 4};
}
Field autoInc(const char *name)
{
    return {name, pxfAutoInc, 4};
}
Field logical(const char *name)
{
    return {name, pxfLogical, 1};
}
Field number(const char *name)
{
    return {name, pxfNumber, 8};
}
Field date(const char *name)
{
    return {name, pxfDate, 4};
}

// A field's value: text as the bytes of the file, a number, a flag, a date, or empty.
using Value = std::variant<std::monostate, QByteArray, int, bool, double, QDate>;

// The bytes a name has in a file of that code page. The old databases mix the two, even within one
// table, and the import must still give back the Cyrillic text that was typed.
QByteArray cp1251(const char *text)
{
    return encode(QString::fromUtf8(text), CodePage::Cp1251);
}
QByteArray cp866(const char *text)
{
    return encode(QString::fromUtf8(text), CodePage::Cp866);
}

// Writes a Paradox table with pxlib; the first keys fields are its primary key.
void writeTable(const QString &path, const std::vector<Field> &fields,
                const std::vector<std::vector<Value>> &rows, int codePage, int keys)
{
    PX_boot();
    pxdoc_t *px = PX_new();
    // The document owns the field list from here on.
    auto *defs = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i)
        defs[i] = {strdup(fields[i].name), fields[i].type, fields[i].length, 0};
    // An indexed table file, the kind that carries a primary key.
    ASSERT_EQ(PX_create_file(px, defs, int(fields.size()), QFile::encodeName(path).constData(),
                             pxfFileTypIndexDB),
              0);
    // The code page and key count are set after creation; pxlib takes these values as floats.
    PX_set_value(px, "codepage", float(codePage));
    PX_set_value(px, "numprimkeys", float(keys));
    // One buffer of pxlib's record size, zeroed again for every row. A std::monostate value writes
    // nothing, so its bytes stay zero, and the import returns them as NULL, as Zakaz_Border of
    // order 2 shows.
    QByteArray record(PX_get_recordsize(px), '\0');
    for (const auto &row : rows) {
        record.fill('\0');
        char *at = record.data();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field &f = fields[i];
            const Value &v = row[i];
            if (const auto *text = std::get_if<QByteArray>(&v)) {
                // A mutable copy is handed over because PX_put_data_alpha takes a non-const
                // pointer.
                QByteArray padded = *text;
                PX_put_data_alpha(px, at, f.length, padded.data());
            } else if (const auto *n = std::get_if<int>(&v)) {
                // An int goes in as short or long according to the field's type, so autoincrement
                // and long columns both take the long form.
                if (f.type == pxfShort)
                    PX_put_data_short(px, at, f.length, short(*n));
                else
                    PX_put_data_long(px, at, f.length, *n);
            } else if (const auto *b = std::get_if<bool>(&v)) {
                PX_put_data_byte(px, at, f.length, *b ? 1 : 0);
            } else if (const auto *d = std::get_if<double>(&v)) {
                PX_put_data_double(px, at, f.length, *d);
            } else if (const auto *day = std::get_if<QDate>(&v)) {
                // A date goes through pxlib's Gregorian-to-day-number conversion, is shifted by
                // the fixed offset and is stored as a long.
                PX_put_data_long(
                    px, at, f.length,
                    int(PX_GregorianToSdn(day->year(), day->month(), day->day()) - 1721425));
            }
            // Fields lie back to back in the order of the field list, so the pointer moves on by
            // each field's width whether or not a value was written.
            at += f.length;
        }
        // pxlib returns a negative number when a record cannot be added.
        ASSERT_GE(PX_put_record(px, record.data()), 0);
    }
    PX_close(px);
    PX_delete(px);
}

// Joins two field lists: the left one is taken by value and extended, so the layouts below can be
// built from shared parts.
std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Details are keyed by their first two columns, order and detail number, matching the key count 2
// passed when they are written.
const std::vector<Field> kDetailFieldsBeforeArticles = {
    longInt("Zakaz_No"),       longInt("Detail_No"),      shortInt("Detail_Width"),
    shortInt("Detail_Height"), shortInt("Detail_Number"), shortInt("Detail_Texture"),
    logical("Detail_BTop"),    logical("Detail_BRight"),  logical("Detail_BLeft"),
    logical("Detail_BBottom"), alpha("Detail_Name", 40),  logical("Detail_Union")};

std::vector<Field> shortInts(std::initializer_list<const char *> names)
{
    std::vector<Field> fields;
    for (const char *n : names)
        fields.push_back(shortInt(n));
    return fields;
}

// The order columns every old layout had.
const std::vector<Field> kFirstOrderFields =
    std::vector<Field>{autoInc("Zakaz_No"), alpha("Zakaz_Number", 10), date("Zakaz_Date"),
                       alpha("Zakaz_Name", 40)} +
    shortInts({"Zakaz_ListHeight", "Zakaz_ListWidth", "Zakaz_ListTexture", "Zakaz_ListDopusk",
               "Zakaz_OthodW", "Zakaz_OthodH", "Zakaz_OthodTexture", "Zakaz_ComplNum",
               "Zakaz_DopuskLine", "Zakaz_MaxRez", "Zakaz_DopuskZagot", "Zakaz_DopuskList"});

// A database from before materials became a table: the orders name their material. The names
// were typed under DOS; the order table says 1251, the extra sheets are an 866 table of the DOS
// era. Two orders, three details, one extra sheet.
QString databaseBeforeMaterials(const QString &name)
{
    const QString folder = freshFolder(name);
    // In order 1 the shorts run from ListHeight 2750 and ListWidth 1830 through to DopuskList 5.
    // Its material is in 1251 while its number, name and border are in 866, all in a table marked
    // 1251; order 2 has no border.
    writeTable(folder + QStringLiteral("/ZAKAZ.DB"),
               kFirstOrderFields +
                   std::vector<Field>{alpha("Zakaz_Matherial", 30), alpha("Zakaz_Border", 30)},
               {{1, cp866("А-12"), QDate(1998, 3, 17), cp866("Прихожая"), 2750, 1830, 1, 10, 300,
                 200, 0, 1, 4, 2750, 0, 5, cp1251("ЛДСП Белый"), cp866("ПВХ 2мм")},
                {2, cp866("7"), QDate(1999, 12, 31), cp866("Шкаф"), 2440, 1830, 0, 0, 0, 0, 0, 2, 0,
                 2440, 0, 0, cp1251("МДФ"), std::monostate()}},
               1251, 1);
    writeTable(folder + QStringLiteral("/Details.db"), kDetailFieldsBeforeArticles,
               {{1, 1, 300, 700, 2, 1, true, false, false, true, cp866("Дверь"), false},
                {1, 2, 450, 1200, 1, 0, false, false, false, false, cp866("Полка"), true},
                {2, 1, 560, 2000, 4, 1, false, true, true, false, cp866("Боковина"), false}},
               1251, 2);
    // The extra-sheet table is marked 866, and its name is written in 866.
    writeTable(folder + QStringLiteral("/doplist.DB"),
               {longInt("Zakaz_No"), longInt("ListNo"), shortInt("ListWidth"),
                shortInt("ListHeight"), shortInt("ListNumber"), alpha("ListName", 20)},
               {{1, 1, 1200, 800, 3, cp866("Обрезок")}}, 866, 2);
    return folder;
}

// The middle layout adds Zakaz_Border, Zakaz_MatherialID, Zakaz_ListArticul, Zakaz_DopuskLine2 as
// a long, and Zakaz_Border2 after the shared columns.
const std::vector<Field> kOrderFieldsBetween =
    kFirstOrderFields + std::vector<Field>{alpha("Zakaz_Border", 30), longInt("Zakaz_MatherialID"),
                                           alpha("Zakaz_ListArticul", 15),
                                           longInt("Zakaz_DopuskLine2"),
                                           alpha("Zakaz_Border2", 30)};

const std::vector<Field> kDetailFieldsBetween =
    kDetailFieldsBeforeArticles +
    std::vector<Field>{alpha("Detail_Articul", 15), logical("Detail_BTop2"),
                       logical("Detail_BBottom2"), logical("Detail_BLeft2"),
                       logical("Detail_BRight2")};

// One order row in the middle layout. Its material reference 7 names the single row of
// Matherials.DB, and its articul W980 matches the first offcut's.
std::vector<Value> orderBetween(int no, const char *name, QDate day)
{
    // MaxRez 2800 and DopuskList 3 close the run of shorts; the import is expected to give
    // DopuskEdge 3, equal to that DopuskList.
    return {
        no, cp1251("Б-1"), day, cp1251(name),   2800, 2070,         1, 0, 0, 0, 0, 1, 4, 2800, 0,
        3,  cp1251("ПВХ"), 7,   cp1251("W980"), 2,    cp1251("АБС")};
}

// A database between: materials, offcuts and statistics are tables, second bands exist, the
// product catalogue does not yet. Text typed under Windows in 1251 tables.
QString databaseBetween(const QString &name, int orders = 1)
{
    const QString folder = freshFolder(name);
    std::vector<std::vector<Value>> rows;
    // Order i is dated i - 1 days after 29 February 2004, so the last order copied can be found by
    // its date as well as by its number.
    for (int i = 1; i <= orders; ++i)
        rows.push_back(orderBetween(i, "Кухня", QDate(2004, 2, 29).addDays(i - 1)));
    writeTable(folder + QStringLiteral("/Zakaz.DB"), kOrderFieldsBetween, rows, 1251, 1);
    // Only order 1 has a detail, and its second bottom band is set.
    writeTable(folder + QStringLiteral("/DETAILS.DB"), kDetailFieldsBetween,
               {{1, 1, 396, 716, 2, 1, true, true, false, false, cp1251("Фасад"), false,
                 cp1251("Ф-1"), false, true, false, false}},
               1251, 2);
    // The sheet table has an articul column but no rows.
    writeTable(folder + QStringLiteral("/DopList.db"),
               {longInt("Zakaz_No"), longInt("ListNo"), shortInt("ListWidth"),
                shortInt("ListHeight"), shortInt("ListNumber"), alpha("ListName", 20),
                alpha("ListArticul", 15)},
               {}, 1251, 2);
    writeTable(folder + QStringLiteral("/Matherials.DB"),
               {autoInc("Matherial_ID"), alpha("Matherial_Name", 50), shortInt("ML_Overwrite"),
                shortInt("ML_Height"), shortInt("ML_Width"), shortInt("ML_Textute"),
                shortInt("ML_Border"), shortInt("ML_Line"), shortInt("ML_Dopusk"),
                shortInt("ML_OthHeight"), shortInt("ML_OthWidth"), shortInt("ML_OthTexture")},
               {{7, cp1251("ЛДСП Дуб"), 1, 2800, 2070, 1, 3, 4, 10, 300, 200, 1}}, 1251, 1);
    // The second offcut's empty braces select the variant's first alternative, std::monostate, so
    // its articul stays empty and comes back NULL.
    writeTable(folder + QStringLiteral("/AddOth.DB"),
               {longInt("Add_ID"), longInt("Add_Matherial"), shortInt("Add_Height"),
                shortInt("Add_Width"), shortInt("Add_Count"), alpha("Add_Articul", 15)},
               {{1, 7, 900, 400, 2, cp1251("W980")}, {2, 7, 650, 300, 1, {}}}, 1251, 2);
    // One statistics row for order 1 and material 7, its values written as doubles.
    writeTable(folder + QStringLiteral("/info.db"),
               {autoInc("ID"), longInt("Zakaz_ID"), longInt("Matherial_ID"), number("S_Math"),
                number("S_Details"), number("S_DelOth"), number("S_Oth"), number("P_Details"),
                number("L_Rez"), number("L_RezBounds"), number("L_Kromk"), number("L_Kromk2")},
               {{1, 1, 7, 5.8, 4.25, 0.5, 1.05, 73.28, 42.5, 11.2, 6.1, 0.0}}, 1251, 1);
    return folder;
}

// Orders enough for two data blocks.
constexpr int kManyOrders = 150;

// The first data block of a table points at a block that does not exist: the records after it
// cannot be reached.
void breakFirstBlock(const QString &path)
{
    pxdoc_t *px = PX_new();
    ASSERT_EQ(PX_open_file(px, QFile::encodeName(path).constData()), 0);
    // The first data block begins right after the header. Its size is read through pxlib, and the
    // document is closed before QFile opens the file for writing.
    const qint64 first = px->px_head->px_headersize;
    // The table must span at least two blocks, so that records lie past the first one.
    ASSERT_GE(px->px_head->px_fileblocks, 2u);
    PX_close(px);
    PX_delete(px);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(first));
    // Only the first two bytes of that block's head are overwritten; nothing else in the file
    // changes.
    ASSERT_EQ(f.write(QByteArray("\x09\x00", 2)), 2);
}

// Where a table's records lie: after the header, blocks in file order, each a six-byte head and
// its records.
struct RecordPlaces
{
    // The header size in bytes, one block's size in bytes from pxlib's table size in kilobytes,
    // and one record's size.
    qint64 header = 0;
    qint64 block = 0;
    qint64 record = 0;

    explicit RecordPlaces(const QString &path)
    {
        pxdoc_t *px = PX_new();
        EXPECT_EQ(PX_open_file(px, QFile::encodeName(path).constData()), 0);
        header = px->px_head->px_headersize;
        block = px->px_head->px_maxtablesize * 1024;
        record = px->px_head->px_recordsize;
        PX_close(px);
        PX_delete(px);
    }
    // Of the record of a number (1-based).
    qint64 at(int number) const
    {
        // Each block holds as many whole records as fit after its six-byte head. With 2048-byte
        // blocks and 100-byte records, for instance, perBlock is 2042 / 100 = 20, so record 21
        // lands at header + 2048 + 6, the start of the second block's records.
        const qint64 perBlock = (block - 6) / record;
        return header + (number - 1) / perBlock * block + 6 + (number - 1) % perBlock * record;
    }
};

// The file ends in the middle of a record: those before it are whole.
void cutInRecord(const QString &path, int number)
{
    // Three bytes into the record, so that record is partial and it and every later one are lost,
    // while those before it stay whole.
    const qint64 at = RecordPlaces(path).at(number) + 3;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(at));
}

// Flips one bit of a record's byte.
void flipBit(const QString &path, int number, int byte)
{
    // XOR with 1 flips the lowest bit: the byte is read, the position is sought again, and the
    // changed byte is written back over it.
    const qint64 at = RecordPlaces(path).at(number) + byte;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    char c = 0;
    ASSERT_TRUE(f.getChar(&c));
    ASSERT_TRUE(f.seek(at));
    ASSERT_TRUE(f.putChar(char(c ^ 1)));
}

// Rows of a statement on the database.
QList<QVariantList> rowsIn(Database &db, const QString &sql)
{
    QList<QVariantList> result;
    QSqlQuery q = sql::query(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i) {
            // Booleans and integers of either width are turned into int so the expected rows can
            // use plain numbers; NULL becomes an invalid QVariant, and anything else passes
            // through.
            const QVariant v = q.value(i);
            // Booleans and integers read alike from either kind.
            row.append(v.isNull() ? QVariant()
                       : v.typeId() == QMetaType::Bool || v.typeId() == QMetaType::LongLong ||
                               v.typeId() == QMetaType::Int
                           ? QVariant(v.toInt())
                           : v);
        }
        result.append(row);
    }
    return result;
}

int rowCount(Database &db)
{
    int rows = 0;
    // Counts rows across every table of the final layout, so zero means the database holds nothing
    // at all.
    for (const TableDef &t : finalLayout())
        rows +=
            rowsIn(db, QStringLiteral("SELECT COUNT(*) FROM ") + t.name).value(0).value(0).toInt();
    return rows;
}

// Temporary folders of the import go into a folder of the test, to be looked at.
QString importTempFolder()
{
    const QString tmp = freshFolder(QStringLiteral("tmp"));
    // TMPDIR is set for the whole test process, so the import's temporary folders land here and a
    // test can check that the folder is empty afterwards.
    qputenv("TMPDIR", QFile::encodeName(tmp));
    return tmp;
}

// Runs each TEST_P below on both database kinds; GetParam gives the kind that freshDatabase takes.
class ParadoxImport : public test::OnBothKinds
{
};

// An import of damaged records that the user declines: one question, nothing stored. Returns the
// question.
QString declinedQuestion(const QString &old, const QString &location)
{
    // No answers are scripted, and the import is expected to end declined after a single question.
    // That question is the one about damaged records, so it comes before the usual conversion
    // question.
    ScriptedPrompt declining;
    Database refused(location);
    EXPECT_TRUE(importParadoxDatabase(old, refused, declining).result.isDeclined());
    EXPECT_EQ(declining.questions.size(), 1);
    // A declined import may leave the database unopened; if it is open, it must hold no rows.
    if (refused.isOpen()) {
        EXPECT_EQ(rowCount(refused), 0);
    }
    return declining.questions.value(0).text;
}

// The same import agreed to: the damaged records are left out and nothing else is told.
DbResult<ParadoxImportResult> agreedImport(const QString &old, Database &db)
{
    ScriptedPrompt agreeing;
    // Two yeses: one to skip the damaged records and one for the conversion question that follows.
    agreeing.answers = {Answer::Yes, Answer::Yes};
    Reported<ParadoxImportResult> imported = importParadoxDatabase(old, db, agreeing);
    // Apart from the two questions, the prompt must have shown nothing, and the import must return
    // no notices.
    EXPECT_TRUE(agreeing.messages.isEmpty()) << agreeing.messages.value(0).text.toStdString();
    EXPECT_TRUE(imported.notices.empty());
    return imported.result;
}

TEST_P(ParadoxImport, AnOldDatabaseArrivesUpgradedWithEveryRecordAndItsDosNamesConverted)
{
    const QString old = databaseBeforeMaterials(QStringLiteral("old"));
    const QString tmp = importTempFolder();
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    RecordingProgress progress;
    Database db(freshDatabase(GetParam()));
    const DbResult<ParadoxImportResult> imported =
        importParadoxDatabase(old, db, prompt, &progress).result;
    ASSERT_TRUE(imported) << imported.error().text().toStdString();
    // All three tables are found although their file names differ in case: ZAKAZ.DB, Details.db
    // and doplist.DB.
    EXPECT_EQ(imported->tables, 3);
    EXPECT_EQ(imported->copied.orders, 2);
    EXPECT_EQ(imported->skipped, 0);
    // The usual conversion question, then nothing else.
    ASSERT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(prompt.questions[0].text, msg::upgradeQuestion());
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.value(0).text.toStdString();
    EXPECT_TRUE(progress.finished);
    // The temporary folders made during the import are gone once it succeeds.
    EXPECT_TRUE(QDir(tmp).isEmpty());

    ASSERT_TRUE(db.isOpen());
    // Each row's DopuskEdge equals its DopuskList (5 and 0), and Zakaz_MTemplate equals
    // Zakaz_MatherialID. Order 2's empty border is NULL, and the names come back as the Cyrillic
    // text typed. The two different old material names become two material rows.
    EXPECT_EQ(
        rowsIn(db,
               QStringLiteral("SELECT z.Zakaz_No, Zakaz_Number, Zakaz_Date, Zakaz_Name, "
                              "Zakaz_ListHeight, Zakaz_MaxRez, Zakaz_DopuskList, Zakaz_Border, "
                              "m.Matherial_Name, Zakaz_MTemplate = Zakaz_MatherialID, "
                              "Zakaz_DopuskEdge FROM zakaz z JOIN matherials m ON m.Matherial_ID "
                              "= z.Zakaz_MatherialID ORDER BY z.Zakaz_No")),
        (QList<QVariantList>{
            {1, QStringLiteral("А-12"), QStringLiteral("1998-03-17"), QStringLiteral("Прихожая"),
             2750, 2750, 5, QStringLiteral("ПВХ 2мм"), QStringLiteral("ЛДСП Белый"), 1, 5},
            {2, QStringLiteral("7"), QStringLiteral("1999-12-31"), QStringLiteral("Шкаф"), 2440,
             2440, 0, QVariant(), QStringLiteral("МДФ"), 1, 0}}));
    // Detail_BTop2, absent from this layout, comes back as 0.
    EXPECT_EQ(
        rowsIn(db, QStringLiteral("SELECT Zakaz_No, Detail_No, Detail_Width, Detail_Height, "
                                  "Detail_Number, Detail_Texture, Detail_BTop, Detail_BRight, "
                                  "Detail_BLeft, Detail_BBottom, Detail_Name, Detail_Union, "
                                  "Detail_BTop2 FROM details ORDER BY Zakaz_No, Detail_No")),
        (QList<QVariantList>{
            {1, 1, 300, 700, 2, 1, 1, 0, 0, 1, QStringLiteral("Дверь"), 0, 0},
            {1, 2, 450, 1200, 1, 0, 0, 0, 0, 0, QStringLiteral("Полка"), 1, 0},
            {2, 1, 560, 2000, 4, 1, 0, 1, 1, 0, QStringLiteral("Боковина"), 0, 0}}));
    EXPECT_EQ(rowsIn(db, QStringLiteral("SELECT Zakaz_No, ListNo, ListWidth, ListHeight, "
                                        "ListNumber, ListName FROM doplist")),
              (QList<QVariantList>{{1, 1, 1200, 800, 3, QStringLiteral("Обрезок")}}));
    // One material for each old name.
    EXPECT_EQ(rowsIn(db, QStringLiteral("SELECT COUNT(*) FROM matherials")),
              (QList<QVariantList>{{2}}));
}

TEST_P(ParadoxImport, ALaterOldLayoutKeepsItsMaterialsOffcutsAndStatistics)
{
    const QString old = databaseBetween(QStringLiteral("between"));
    importTempFolder();
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    Database db(freshDatabase(GetParam()));
    const DbResult<ParadoxImportResult> imported = importParadoxDatabase(old, db, prompt).result;
    ASSERT_TRUE(imported) << imported.error().text().toStdString();
    // Six tables in this layout: orders, details, sheets, materials, offcuts and statistics.
    EXPECT_EQ(imported->tables, 6);
    // DopuskEdge is 3, the row's DopuskList, and AddB1, which this layout lacks, is 0.
    EXPECT_EQ(rowsIn(db, QStringLiteral("SELECT Zakaz_No, Zakaz_Number, Zakaz_Date, Zakaz_Name, "
                                        "Zakaz_MatherialID, Zakaz_ListArticul, Zakaz_Border2, "
                                        "Zakaz_DopuskEdge, Zakaz_AddB1 FROM zakaz")),
              (QList<QVariantList>{{1, QStringLiteral("Б-1"), QStringLiteral("2004-02-29"),
                                    QStringLiteral("Кухня"), 7, QStringLiteral("W980"),
                                    QStringLiteral("АБС"), 3, 0}}));
    // Detail_DontUse, absent here, comes back NULL, unlike Detail_BTop2 in the older layout, which
    // came back 0.
    EXPECT_EQ(
        rowsIn(db, QStringLiteral("SELECT Detail_Name, Detail_Articul, Detail_BBottom2, "
                                  "Detail_DontUse FROM details")),
        (QList<QVariantList>{{QStringLiteral("Фасад"), QStringLiteral("Ф-1"), 1, QVariant()}}));
    // ML_Edge, absent from the old materials table, takes ML_Border's value of 3.
    EXPECT_EQ(rowsIn(db, QStringLiteral("SELECT Matherial_ID, Matherial_Name, ML_Height, "
                                        "ML_Border, ML_Edge, ML_OthTexture FROM matherials")),
              (QList<QVariantList>{{7, QStringLiteral("ЛДСП Дуб"), 2800, 3, 3, 1}}));
    EXPECT_EQ(rowsIn(db, QStringLiteral("SELECT Add_ID, Add_Matherial, Add_Height, Add_Width, "
                                        "Add_Count, Add_Articul FROM addoth ORDER BY Add_ID")),
              (QList<QVariantList>{{1, 7, 900, 400, 2, QStringLiteral("W980")},
                                   {2, 7, 650, 300, 1, QVariant()}}));
    EXPECT_EQ(rowsIn(db, QStringLiteral("SELECT Zakaz_ID, S_Math, P_Details, L_Kromk FROM info")),
              (QList<QVariantList>{{1, 5.8, 73.28, 6.1}}));
    // The catalogue table exists in the new database but stays empty.
    EXPECT_EQ(rowsIn(db, QStringLiteral("SELECT COUNT(*) FROM un_kat")),
              (QList<QVariantList>{{0}}));
}

TEST_P(ParadoxImport, DamagedRecordsAreCountedAndSkippedOnlyWhenTheUserAgrees)
{
    const QString old = databaseBetween(QStringLiteral("damaged"), kManyOrders);
    breakFirstBlock(old + QStringLiteral("/Zakaz.DB"));
    importTempFolder();
    const QString location = freshDatabase(GetParam());

    // The declined run comes first on the same location, so the agreed run below also shows that a
    // declined import left nothing in the way.
    const QString question = declinedQuestion(old, location);
    EXPECT_TRUE(question.endsWith(QStringLiteral("Пропустить повреждённые записи?")));

    Database db(location);
    const DbResult<ParadoxImportResult> imported = agreedImport(old, db);
    ASSERT_TRUE(imported) << imported.error().text().toStdString();
    // At least one order must have been lost behind the broken block.
    EXPECT_GT(imported->skipped, 0);
    // Every order is either copied or skipped, 150 in all.
    EXPECT_EQ(imported->copied.orders + imported->skipped, kManyOrders);
    // The question gives the total skipped and then the count per table, ": N (Zakaz.DB: N)". The
    // check below that the highest number and date both match the count copied shows the copied
    // orders are 1 up to that count.
    EXPECT_TRUE(question.contains(QStringLiteral(": %1 (Zakaz.DB: %1)").arg(imported->skipped)))
        << question.toStdString();
    // The records before the damage are there, in order.
    EXPECT_EQ(
        rowsIn(db, QStringLiteral("SELECT MAX(Zakaz_No), MAX(Zakaz_Date) FROM zakaz")),
        (QList<QVariantList>{
            {imported->copied.orders,
             QDate(2004, 2, 29).addDays(imported->copied.orders - 1).toString(Qt::ISODate)}}));
}

// A cut file and a flipped bit: the records past the cut cannot be read, and the bit makes a
// detail's number that of the detail before it. Either way the rest comes over once the user
// agrees, and nothing before.
TEST_P(ParadoxImport, CutFilesAndRepeatedKeysAreDamagedRecordsNamedByNumber)
{
    importTempFolder();
    // What to damage, the phrase the question must contain, and the expected skipped count and
    // rows left.
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> damage;
        QString told;
        int skipped;
        int orders;
        int details;
    };
    // Cutting inside record 101 leaves 100 whole orders, reports orders 101 to 150, and still
    // brings over order 1's single detail.
    const Case cases[] = {
        {"cut order table",
         [](const QString &old) { cutInRecord(old + QStringLiteral("/Zakaz.DB"), 101); },
         QStringLiteral("Zakaz.DB: записи 101–150 не читаются"), 50, 100, 1},
        {"flipped bit in a detail's number",
         [](const QString &old) {
             const QString details = old + QStringLiteral("/DETAILS.DB");
             std::vector<std::vector<Value>> rows;
             for (int no = 1; no <= 4; ++no)
                 rows.push_back({1, no, 396, 716, 1, 1, true, true, false, false, cp1251("Фасад"),
                                 false, cp1251("Ф-1"), false, true, false, false});
             // The details table is rewritten with four details of order 1, numbered 1 to 4. The
             // flip turns 3 into 3 ^ 1 = 2, repeating record 2's key, so that record alone is
             // skipped and three details remain.
             writeTable(details, kDetailFieldsBetween, rows, 1251, 2);
             // The last byte of the detail number 3 (big-endian after the order's four bytes).
             flipBit(details, 3, 7);
         },
         QStringLiteral("DETAILS.DB: запись 3 повторяет ключ записи 2"), 1, kManyOrders, 3},
    };
    // Each case builds its own old database and target location, so the damage of one cannot reach
    // the other.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString old = databaseBetween(QStringLiteral("damaged"), kManyOrders);
        c.damage(old);
        const QString location = freshDatabase(GetParam());

        const QString question = declinedQuestion(old, location);
        EXPECT_TRUE(question.contains(c.told)) << question.toStdString();
        // The count line names the table given in told, the text before its colon.
        EXPECT_TRUE(question.contains(
            QStringLiteral(": %1 (%2: %1)").arg(c.skipped).arg(c.told.section(u':', 0, 0))));

        Database db(location);
        const DbResult<ParadoxImportResult> imported = agreedImport(old, db);
        ASSERT_TRUE(imported) << imported.error().text().toStdString();
        EXPECT_EQ(imported->skipped, c.skipped);
        // MAX(Zakaz_No) equal to the order count shows the orders kept are numbered 1 up without
        // gaps.
        EXPECT_EQ(rowsIn(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM zakaz), MAX(Zakaz_No), "
                                            "(SELECT COUNT(*) FROM details) FROM zakaz")),
                  (QList<QVariantList>{{c.orders, c.orders, c.details}}));
    }
}

TEST_P(ParadoxImport, ATargetWithDataIsRefusedAndAFailureLeavesNothingBehind)
{
    const QString tmp = importTempFolder();
    const QString location = freshDatabase(GetParam());
    {
        // A database that holds a material.
        ScriptedPrompt prompt;
        Database db(location);
        // The target is opened and given one material row, so it is not empty when the import
        // starts.
        ASSERT_TRUE(db.OpenDatabase(prompt));
        ASSERT_TRUE(sql::query(db).exec(
            QStringLiteral("INSERT INTO matherials (Matherial_Name) VALUES ('ЛДСП')")));
        ScriptedPrompt importing;
        importing.answers = {Answer::Yes};
        const auto imported =
            importParadoxDatabase(databaseBetween(QStringLiteral("full")), db, importing);
        ASSERT_TRUE(imported.result.failed());
        EXPECT_EQ(imported.result.error().fault, DbFault::Refused);
        // The refusal comes before any question, with one notice reporting one row under the
        // import's own caption.
        EXPECT_TRUE(importing.questions.isEmpty());
        ASSERT_EQ(imported.notices.size(), 1u);
        EXPECT_TRUE(imported.notices[0].text.contains(paradoxmsg::notEmpty(1)));
        EXPECT_EQ(imported.notices[0].caption, paradoxmsg::caption());
        // The target still holds only its own row; it is emptied afterwards for the cases below.
        EXPECT_EQ(rowCount(db), 1);
        ASSERT_TRUE(sql::query(db).exec(QStringLiteral("DELETE FROM matherials")));
    }

    // A detail table with two fields of one name: it cannot be written.
    const QString old = databaseBeforeMaterials(QStringLiteral("broken"));
    // Details.db is overwritten with two columns both named Detail_No.
    writeTable(old + QStringLiteral("/Details.db"),
               {longInt("Zakaz_No"), longInt("Detail_No"), longInt("Detail_No")}, {{1, 1, 2}}, 1251,
               2);
    ScriptedPrompt prompt;
    prompt.answers = {Answer::Yes};
    Database db(location);
    const auto imported = importParadoxDatabase(old, db, prompt);
    // The failure is reported in one notice naming the file, with no question asked, and leaves
    // neither temporary folders nor rows.
    ASSERT_TRUE(imported.result.failed());
    ASSERT_EQ(imported.notices.size(), 1u);
    const QString told = imported.notices[0].text;
    EXPECT_TRUE(told.contains(QStringLiteral("Details.db"))) << told.toStdString();
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(QDir(tmp).isEmpty());
    EXPECT_EQ(rowCount(db), 0);

    // An old folder without an order table.
    QFile::remove(old + QStringLiteral("/ZAKAZ.DB"));
    // The notice must contain the text paradoxmsg::noOrderTable gives for the old folder.
    ScriptedPrompt noOrders;
    const auto withoutOrders = importParadoxDatabase(old, db, noOrders);
    EXPECT_TRUE(withoutOrders.result.failed());
    ASSERT_EQ(withoutOrders.notices.size(), 1u);
    EXPECT_TRUE(withoutOrders.notices[0].text.contains(paradoxmsg::noOrderTable(old)));
}

// Instantiates the ParadoxImport tests for both database kinds.
VEDOLAN_ON_BOTH_KINDS(ParadoxImport);

TEST(ParadoxImportCommand, AnswersItsTwoQuestionsFromItsOptionsAndMakesNoFolderOnFailure)
{
    const QString old = databaseBetween(QStringLiteral("cli"), kManyOrders);
    breakFirstBlock(old + QStringLiteral("/Zakaz.DB"));
    // The target is a folder not yet made, inside a fresh one.
    const QString target = freshFolder(QStringLiteral("target")) + QStringLiteral("/new");
    struct Case
    {
        QStringList options;
        int exitCode;
        bool made;
    };
    // --yes and --skip-damaged each answer one of the two questions. Only both together let the
    // import finish with exit code 0 and make the database; either alone gives exit code 2 and no
    // file.
    const Case cases[] = {
        {{QStringLiteral("--yes")}, 2, false},
        {{QStringLiteral("--skip-damaged")}, 2, false},
        {{QStringLiteral("--yes"), QStringLiteral("--skip-damaged")}, 0, true},
    };
    for (const Case &c : cases) {
        QProcess p;
        // VEDOLAN_CLI is the program's path, given at build time. The arguments name the target
        // with --db, then the db import-paradox command and the old folder.
        p.start(QStringLiteral(VEDOLAN_CLI),
                QStringList{QStringLiteral("--db"), target, QStringLiteral("db"),
                            QStringLiteral("import-paradox"), old} +
                    c.options);
        // Waits up to sixty seconds for the program to end.
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.options.join(u' ').toStdString() << "\n"
                                            << err.toStdString();
        // The program's own messages only: the library's English diagnostics stay inside.
        static const QRegularExpression russian(QStringLiteral("[А-Яа-я]"));
        // Every non-empty line on standard error must contain a Cyrillic letter.
        for (const QString &line : err.split(u'\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.contains(russian)) << line.toStdString();
        // zakaz.db must exist in the target only when the run succeeded.
        EXPECT_EQ(QFileInfo::exists(target + QStringLiteral("/zakaz.db")), c.made);
        if (c.made) {
            // The summary is checked by its start only, since the counts of copied orders and
            // skipped records depend on where the broken block cuts the table.
            EXPECT_TRUE(out.startsWith(QStringLiteral("Перенесено таблиц: 6, заказов: ")))
                << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("Пропущено поврежденных записей: ")));
        }
    }
}

} // namespace
} // namespace vedolan
