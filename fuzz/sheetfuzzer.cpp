// The spreadsheet reader and the column mapping over arbitrary file contents: the first byte
// chooses the encoding a text sheet is read in, the second whether the size columns are given.
// Start it on the .xlsx and .ods files the tests write and on tests/data/pricelist.xls, so that the
// archive and compound-file readers are reached.

#include "exchange/sheetimport.h"

#include <QCoreApplication>
#include <QFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vedolan;
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = QStringLiteral("fuzz-input");
    try {
        SheetReadOptions options;
        options.encoding = size > 0 ? SheetEncoding(data[0] % 5) : SheetEncoding::Auto;
        const Sheet sheet = readSheetBytes(bytes, path, options);
        SheetMapping mapping;
        if (size > 1 && (data[1] & 1))
            mapping.columns = {{SheetField::Length, 0}, {SheetField::Width, 1}};
        sheetDetails(sheet, mapping, path);
    } catch (const importing::FormatError &) {
    }
    return 0;
}
