#pragma once

// Workbooks of the old binary format (.xls): a compound file holding a "Workbook" stream of
// records. The cells are read through FreeXL; before it gets the file, the stream is walked here
// so that the room its sheets declare, the number of sheets and of shared strings stay within the
// limits of the other readers, and so that merged areas and the saved results of formulas are
// known (FreeXL gives neither).

#include "sheetreader.h"

namespace vedolan::sheetreading {

// Whether the bytes begin as a compound file does.
bool isCompoundFile(const QByteArray &bytes);

// Reads the named sheet, or without a name the first sheet that holds a cell. Numbers come as the
// sheet shows them ("1200", "396.5"), dates and times as their day numbers, as the other readers
// give them. A damaged file, a protected one or one past the limits is refused naming `path`.
Sheet readXls(const QByteArray &bytes, const QString &path, const QString &sheetName);

// The names of the sheets of the book, in their order.
QStringList xlsSheetNames(const QByteArray &bytes, const QString &path);

} // namespace vedolan::sheetreading
