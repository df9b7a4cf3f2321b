// Bringing over the tables of an earlier version. The old tables are first written, in their old
// layout and with their old column names, into a temporary database folder; opening that folder
// finds the old layout and runs the lettered upgrade with its usual question, exactly as for an
// old database folder. Only the upgraded database is copied into the target, in one transaction.
#include "paradoximport.h"

#include "paradoxtable.h"

#include "core/database.h"
#include "core/dbcopy.h"
#include "core/prompt.h"
#include "core/stagingfolder.h"
#include "core/tablefilestorage.h"
#include "core/tablelayout.h"
#include "settings/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace vedolan {

namespace paradoxmsg {

QString caption()
{
    return QStringLiteral("Импорт базы данных предыдущей версии");
}

QString progressText()
{
    return QStringLiteral("Идет перенос старой базы данных...");
}

QString skipQuestion()
{
    return QStringLiteral("Пропустить повреждённые записи?");
}

QString notEmpty(int rows)
{
    return QStringLiteral("В базе данных уже есть данные (строк: %1). Базу данных предыдущей "
                          "версии можно перенести только в пустую базу данных.")
        .arg(rows);
}

QString noOrderTable(const QString &folder)
{
    return QStringLiteral("В папке «%1» нет таблицы заказов базы данных предыдущей версии "
                          "(Zakaz.DB).")
        .arg(QDir::toNativeSeparators(folder));
}

namespace {

// Records by number, consecutive ones as a range: "запись 7", "записи 5, 7, 101–150"; the first
// few only.
QString recordList(const std::vector<int> &records)
{
    constexpr int kListed = 5;
    QStringList parts;
    std::size_t i = 0;
    while (i < records.size() && parts.size() < kListed) {
        std::size_t last = i;
        while (last + 1 < records.size() && records[last + 1] == records[last] + 1)
            ++last;
        parts.append(last == i ? QString::number(records[i])
                               : QStringLiteral("%1–%2").arg(records[i]).arg(records[last]));
        i = last + 1;
    }
    if (i < records.size())
        parts.append(QStringLiteral("…"));
    return (records.size() == 1 ? QStringLiteral("запись ") : QStringLiteral("записи ")) +
           parts.join(QStringLiteral(", "));
}

} // namespace

QString damagedRecords(const QString &fileName, const ParadoxTable &table)
{
    constexpr std::size_t kListed = 5;
    QStringList parts;
    if (!table.damaged.empty())
        parts.append(recordList(table.damaged) + (table.damaged.size() == 1
                                                      ? QStringLiteral(" не читается")
                                                      : QStringLiteral(" не читаются")));
    for (std::size_t i = 0; i < table.repeats.size() && i < kListed; ++i)
        parts.append(QStringLiteral("запись %1 повторяет ключ записи %2")
                         .arg(table.repeats[i].record)
                         .arg(table.repeats[i].earlier));
    if (table.repeats.size() > kListed)
        parts.append(QStringLiteral("еще записей с повторенным ключом: %1")
                         .arg(table.repeats.size() - kListed));
    return fileName + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
}

QString damagedQuestion(int skipped, const QStringList &perFile, const QStringList &records)
{
    return QStringLiteral("Записи таблиц базы данных предыдущей версии, которые не удалось "
                          "прочитать (поврежденные блоки) или ключ которых повторяет ключ другой "
                          "записи: %1 (%2).\r")
               .arg(skipped)
               .arg(perFile.join(QStringLiteral(", "))) +
           records.join(QLatin1Char('\r')) + QStringLiteral("\r\r") + skipQuestion();
}

} // namespace paradoxmsg

namespace {

// The text columns that the conversion from the DOS code page turns, by table; it runs on a
// database whose orders have no Zakaz_ListArticul yet.
const QMap<QString, QStringList> &dosConvertedColumns()
{
    static const QMap<QString, QStringList> columns = {
        {QStringLiteral("zakaz"),
         {QStringLiteral("zakaz_number"), QStringLiteral("zakaz_name"),
          QStringLiteral("zakaz_border")}},
        {QStringLiteral("details"), {QStringLiteral("detail_name")}},
        {QStringLiteral("doplist"), {QStringLiteral("listname")}},
    };
    return columns;
}

bool isSqliteFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// The old table file of each of the nine tables found in the folder, by table name.
DbResult<QMap<QString, QString>> findTableFiles(const QString &folder)
{
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir())
        return DbError{DbFault::NotAFolder, folder, QStringLiteral("Папка не найдена"), {}};
    QMap<QString, QString> found;
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::Name)) {
        const QString lower = file.fileName().toLower();
        if (!lower.endsWith(QLatin1String(".db")))
            continue;
        const TableDef *table = findTable(lower.chopped(3));
        // This program's own table files may stand beside the old ones.
        if (!table || isSqliteFile(file.filePath()))
            continue;
        if (found.contains(table->name))
            return DbError{
                DbFault::Refused,
                folder,
                QStringLiteral("Две таблицы %1: «%2» и «%3»; оставьте одну")
                    .arg(table->name, QFileInfo(found[table->name]).fileName(), file.fileName()),
                {}};
        found.insert(table->name, file.filePath());
    }
    if (!found.contains(QStringLiteral("zakaz")))
        return DbError{DbFault::NoOrderTable, folder, paradoxmsg::noOrderTable(folder), {}};
    return found;
}

// Writes one old table, in its old layout, into its own file of the folder. Text is decoded in
// the file's code page, except in the columns the DOS conversion will turn: those keep the bytes
// of the file, which that conversion reads in the DOS code page. (Read as 1251 first, a DOS
// letter such as "Ш" would be lost: its byte is no character of 1251.)
DbResult<> writeOldTable(const QString &folder, const QString &name, const ParadoxTable &t,
                         bool dosConversionFollows)
{
    const CodePage filePage = t.codePage == 866 ? CodePage::Cp866 : CodePage::Cp1251;
    std::vector<bool> keepBytes;
    const QStringList dosColumns =
        dosConversionFollows ? dosConvertedColumns().value(name) : QStringList();
    for (const ParadoxColumn &c : t.columns)
        keepBytes.push_back(dosColumns.contains(c.name.toLower()));

    TableFileContent content;
    content.table = name;
    for (const ParadoxColumn &c : t.columns)
        content.columns.push_back({c.name, c.type, c.autoInc});
    content.keyColumns = t.keyColumns;
    content.rows = t.rows.size();
    content.record = [&](std::size_t row) { return t.rows[row].record; };
    content.value = [&](std::size_t row, std::size_t column) {
        const QVariant &v = t.rows[row].values.at(column);
        return v.typeId() == QMetaType::QByteArray && !keepBytes[column]
                   ? QVariant(decode(v.toByteArray(), filePage))
                   : v;
    };
    return writeTableFile(folder + QLatin1Char('/') + name + QStringLiteral(".db"), content,
                          t.path);
}

// Hides the progress window on every way out.
struct ProgressGuard
{
    ProgressSink *progress;
    ~ProgressGuard()
    {
        if (progress)
            progress->finish();
    }
};

} // namespace

Reported<ParadoxImportResult> importParadoxDatabase(const QString &oldFolder, Database &target,
                                                    QuestionAsker &asker, ProgressSink *progress)
{
    using Outcome = Reported<ParadoxImportResult>;
    auto refuse = [](const DbError &error) -> Outcome {
        return {error, {{error.text(), paradoxmsg::caption(), Icon::Warning}}};
    };
    // A database not opened: declined, or its failure, with the opening's messages.
    auto notOpened = [](const Reported<> &opened) -> Outcome {
        return {opened.result.isDeclined() ? DbResult<ParadoxImportResult>::declined()
                                           : DbResult<ParadoxImportResult>(opened.result.error()),
                opened.notices};
    };

    // The target first: one that holds anything is refused before the old tables are read. A
    // folder without table files stays as it is until the import has succeeded.
    const QString targetFolder = target.folder();
    const bool targetFolderExisted = !targetFolder.isEmpty() && QFileInfo::exists(targetFolder);
    auto hasTableFiles = [&] {
        for (const TableDef &t : finalLayout()) {
            if (QFileInfo::exists(targetFolder + QLatin1Char('/') + t.fileName()))
                return true;
        }
        return false;
    };
    if (!target.isOpen() && (targetFolder.isEmpty() || hasTableFiles())) {
        if (const Reported<> opened = target.OpenDatabase(asker); !opened)
            return notOpened(opened);
    }
    if (target.isOpen()) {
        const DbResult<int> rows = storedRows(target);
        if (!rows)
            return refuse(rows.error());
        if (*rows > 0)
            return refuse(
                {DbFault::Refused, target.displayName(), paradoxmsg::notEmpty(*rows), {}});
    }

    const DbResult<QMap<QString, QString>> files = findTableFiles(oldFolder);
    if (!files)
        return refuse(files.error());

    ProgressGuard guard{progress};
    if (progress)
        progress->start(paradoxmsg::progressText(), int(files->size()) * 2);
    ParadoxImportResult result;
    QMap<QString, ParadoxTable> tables;
    QStringList damaged;
    QStringList damagedByRecord;
    for (auto it = files->cbegin(); it != files->cend(); ++it) {
        DbResult<ParadoxTable> table = readParadoxTable(it.value());
        if (!table)
            return refuse(table.error());
        ++result.tables;
        result.records += int(table->rows.size());
        if (const int skipped = table->skipped(); skipped > 0) {
            const QString fileName = QFileInfo(it.value()).fileName();
            result.skipped += skipped;
            damaged.append(QStringLiteral("%1: %2").arg(fileName).arg(skipped));
            damagedByRecord.append(paradoxmsg::damagedRecords(fileName, *table));
        }
        tables.insert(it.key(), std::move(table.value()));
        if (progress)
            progress->step();
    }
    if (result.skipped > 0) {
        if (progress)
            progress->finish();
        if (asker.ask(paradoxmsg::damagedQuestion(result.skipped, damaged, damagedByRecord),
                      paradoxmsg::caption(), Buttons::YesNo) != Answer::Yes)
            return {DbResult<ParadoxImportResult>::declined(), {}};
        if (progress)
            progress->start(paradoxmsg::progressText(), int(files->size()) * 2);
    }

    // A work folder whose lock tells a later run when this one was killed and left it behind.
    DbError workError;
    const std::unique_ptr<StagingFolder> staging =
        StagingFolder::create(QDir::tempPath(), &workError);
    if (!staging)
        return refuse(workError);
    const StagingFolder &work = *staging;
    const bool dosConversionFollows =
        !tables[QStringLiteral("zakaz")].column(QStringLiteral("Zakaz_ListArticul"));
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        if (const DbResult<> written =
                writeOldTable(work.path(), it.key(), it.value(), dosConversionFollows);
            !written)
            return refuse(written.error());
        if (progress)
            progress->step();
    }
    tables.clear();

    // The usual opening of an old database: its question, its progress, its messages. This
    // import's progress window goes first, so that it does not stand over the question.
    if (progress)
        progress->finish();
    Database converted(work.path(), target.waits());
    if (const Reported<> opened = converted.OpenDatabase(asker, progress); !opened)
        return notOpened(opened);

    if (!target.isOpen()) {
        if (const Reported<> opened = target.OpenDatabase(asker); !opened)
            return notOpened(opened);
    }
    const DbResult<CopyCount> copied = copyDatabase(converted, target, false);
    converted.close();
    if (!copied) {
        // A folder this import made goes again.
        if (!targetFolderExisted && !targetFolder.isEmpty()) {
            target.close();
            QDir(targetFolder).removeRecursively();
        }
        return refuse(copied.error());
    }
    result.copied = *copied;
    return {result, {}};
}

} // namespace vedolan
