/*
 * Builds the Russian texts of the spreadsheet import as inline functions returning QString. Most
 * are lower-case fragments without a closing full stop, meant to be set into refused(), which adds
 * the file name and the stop; caption() titles the error window. nothingImported is a whole
 * sentence of its own, and the row reasons take the lower-case field words the importer passes in,
 * becoming the reasons of skipped rows.
 */
#pragma once

// The texts of the spreadsheet import, each written once.

#include <QString>

namespace vedolan::sheetmsg {

inline QString caption()
{
    return QStringLiteral("Ошибка импорта таблицы");
}

// The file is refused for the reason; nothing of it is imported.
inline QString refused(const QString &path, const QString &reason)
{
    // The two-argument arg fills both markers in one pass, so a "%" inside the path or the reason
    // is not filled in turn.
    return QStringLiteral("Файл \"%1\" не может быть импортирован: %2.").arg(path, reason);
}

inline QString partTooLarge(const QString &part, qint64 limitBytes)
{
    // Bytes are shown in whole mebibytes by integer division: 52428800 shows as 50, and a limit
    // below 1 MiB shows as 0.
    return QStringLiteral("часть \"%1\" в распакованном виде больше %2 МБ")
        .arg(part)
        .arg(limitBytes / (1024 * 1024));
}
inline QString unpackedTooLarge(qint64 limitBytes)
{
    return QStringLiteral("распакованные данные больше %1 МБ").arg(limitBytes / (1024 * 1024));
}
inline QString tooManyRows(qint64 limit)
{
    return QStringLiteral("в таблице больше %1 строк").arg(limit);
}
inline QString tooManyColumns(qint64 limit)
{
    return QStringLiteral("в таблице больше %1 столбцов").arg(limit);
}
inline QString tooManyCells(qint64 limit)
{
    return QStringLiteral("в таблице больше %1 ячеек").arg(limit);
}
inline QString tooManyStrings(qint64 limit)
{
    return QStringLiteral("в общем списке строк больше %1 записей").arg(limit);
}
inline QString tooManySheets(qint64 limit)
{
    return QStringLiteral("в книге больше %1 листов").arg(limit);
}
inline QString tooDeep(qint64 limit)
{
    return QStringLiteral("вложенность XML глубже %1 уровней").arg(limit);
}
inline QString dtdRefused(const QString &part)
{
    return QStringLiteral("часть \"%1\" содержит объявление DTD").arg(part);
}
inline QString damagedArchive(const QString &detail)
{
    return QStringLiteral("архив повреждён (%1)").arg(detail);
}
inline QString missingPart(const QString &part)
{
    return QStringLiteral("в архиве нет части \"%1\"").arg(part);
}
inline QString badXml(const QString &part, qint64 line, const QString &detail)
{
    // Each chained arg fills the lowest marker left: part, then line, then detail.
    return QStringLiteral("ошибка XML в части \"%1\", строка %2: %3")
        .arg(part)
        .arg(line)
        .arg(detail);
}
inline QString notASpreadsheet()
{
    return QStringLiteral("архив не является книгой .xlsx или таблицей .ods");
}
inline QString damagedXls(const QString &detail)
{
    return QStringLiteral("книга .xls повреждена (%1)").arg(detail);
}
inline QString protectedXls()
{
    return QStringLiteral("книга .xls защищена паролем, снимите защиту и сохраните её снова");
}
inline QString noSuchSheet(const QString &name, const QString &names)
{
    // The names arrive as one text listing the sheets of the book.
    return QStringLiteral("нет листа \"%1\" (листы: %2)").arg(name, names);
}
inline QString noSheets()
{
    return QStringLiteral("в книге нет листов");
}
inline QString badSharedString(qint64 index)
{
    return QStringLiteral("ссылка на строку %1 общего списка, которой нет").arg(index);
}

// The column mapping.
inline QString noSizeColumns()
{
    // The reason tells the user to give the header row or the column mapping.
    return QStringLiteral("не найдены столбцы длины и ширины детали: укажите строку заголовка "
                          "или соответствие столбцов");
}
inline QString headerRowOutside(qint64 row)
{
    return QStringLiteral("строки заголовка %1 в таблице нет").arg(row);
}
inline QString nothingImported(const QString &path)
{
    // Capitalised and ending in a full stop, unlike the fragments, since it is shown on its own.
    return QStringLiteral("В файле \"%1\" нет ни одной детали, которую можно импортировать.")
        .arg(path);
}

// The reasons a row is skipped.
inline QString missingValue(const QString &field)
{
    // The field word follows a feminine verb form, which fits the size words "длина" and "ширина"
    // it receives.
    return QStringLiteral("не указана %1").arg(field);
}
inline QString notANumber(const QString &field, const QString &value)
{
    return QStringLiteral("%1 \"%2\" не является числом").arg(field, value);
}
inline QString notAWholeNumber(const QString &field, const QString &value)
{
    return QStringLiteral("%1 \"%2\" не является целым числом").arg(field, value);
}
inline QString outOfRange(const QString &field, const QString &value, qint64 min, qint64 max)
{
    // Field and value fill %1 and %2 together, then min and max fill %3 and %4.
    return QStringLiteral("%1 %2 вне допустимых пределов (от %3 до %4)")
        .arg(field, value)
        .arg(min)
        .arg(max);
}
inline QString unknownGrain(const QString &value)
{
    return QStringLiteral("направление текстуры \"%1\" не распознано").arg(value);
}
inline QString unknownBand(const QString &value)
{
    // The reason given when a side names a band while both band names of the order are already
    // taken by others.
    return QStringLiteral("кромка \"%1\" не является ни первой, ни второй кромкой заказа")
        .arg(value);
}

} // namespace vedolan::sheetmsg
