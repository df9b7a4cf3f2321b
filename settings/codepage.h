#pragma once

#include <QByteArray>
#include <QString>

namespace vedolan {

// The single-byte Cyrillic code pages the program meets in files of other programs and in old
// tables: Windows 1251 ("ANSI") and DOS 866 ("OEM").
enum class CodePage { Cp1251, Cp866 };

QString decode(const QByteArray &bytes, CodePage page);
// A character the code page cannot hold becomes '?'.
QByteArray encode(const QString &text, CodePage page);

bool isValidUtf8(const QByteArray &bytes);
// Internal files are UTF-8; a file written by an older version in code page 1251 is still read.
QString decodeUtf8OrCp1251(const QByteArray &bytes);

} // namespace vedolan
