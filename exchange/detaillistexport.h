#pragma once

#include "core/zakaz.h"

#include <QByteArray>

namespace vedolan {

// The two layouts of the saved detail list: TAB-separated (what the text-file import reads) and
// the comma-separated layout of the Komandor design system.
enum class DetailListLayout { Tab, Komandor };

// The file's bytes: code page 1251 (a character it lacks becomes "?"), every line ended by CR LF.
QByteArray detailListText(const TZakaz &order, DetailListLayout layout);

// The message of an order without details, which is not saved.
QString noDetailsToSaveMessage();
QString noDetailsToSaveCaption();

// Writes the file at once; false with the error naming the file.
bool saveDetailList(const TZakaz &order, DetailListLayout layout, const QString &path,
                    QString *error);

} // namespace vedolan
