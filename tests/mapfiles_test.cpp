// Saving the map pages as pictures with their HTML index, and putting them on printed pages.
#include "maps/mapcanvas.h"
#include "maps/mapfiles.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>

using namespace vedolan;

namespace {

// A page filled with one colour, so that its place on a printed page can be told by a pixel.
MapCanvas page(int width, int height, MapKind kind, QColor color)
{
    MapCanvas c(width, height);
    c.setKind(kind);
    c.fillRect(0, 0, width, height, color);
    return c;
}

// The pointers aim into the caller's vector, so that vector must outlive the result and must not
// grow while it is in use; each test keeps its pages in a named local for this reason.
std::vector<const MapCanvas *> pointers(const std::vector<MapCanvas> &pages)
{
    std::vector<const MapCanvas *> p;
    for (const MapCanvas &c : pages)
        p.push_back(&c);
    return p;
}

// A file that cannot be opened reads as an empty array, so a missing file fails the comparison
// that follows instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(MapFiles, BaseNameBlanksWhatAFileNameCannotHold)
{
    // Each pair is a title and the base name expected from it: characters a file name cannot hold,
    // including control characters, become spaces, and outer spaces are trimmed while inner runs
    // stay. For example, the quoted title below gives "Шкаф" followed by three spaces (from the
    // quote, the colon and the space) and then "вариант". A result that is empty or only dots
    // falls back to "noname", while '|' and a trailing dot are kept.
    const QList<std::pair<QString, QString>> cases = {
        {QString(), QStringLiteral("noname")},
        {QStringLiteral("   "), QStringLiteral("noname")},
        {QStringLiteral("\"*/:<>?\\"), QStringLiteral("noname")},
        {QStringLiteral("Кухня 1/2"), QStringLiteral("Кухня 1 2")},
        {QStringLiteral("\"Шкаф\": вариант?"), QStringLiteral("Шкаф   вариант")},
        {QStringLiteral(" a<b>c*d\\e "), QStringLiteral("a b c d e")},
        {QStringLiteral("Стол|№5."), QStringLiteral("Стол|№5.")},
        // Names that would make the folder itself or hidden files.
        {QStringLiteral("."), QStringLiteral("noname")},
        {QStringLiteral(" .. "), QStringLiteral("noname")},
        {QStringLiteral("/.?."), QStringLiteral("noname")},
        // A NUL would cut the file name short; control characters are blanked like the others.
        {QString::fromUtf16(u"Шкаф\0 1", 7), QStringLiteral("Шкаф  1")},
        {QStringLiteral("\x1b[31mКрасный\n"), QStringLiteral("[31mКрасный")},
    };
    // The title is streamed into the failure message so that a failing case can be told apart from
    // the rest.
    for (const auto &[name, base] : cases)
        EXPECT_EQ(mapBaseName(name), base) << name.toStdString();
}

TEST(MapFiles, EveryPageAndTheIndexInBothFormats)
{
    std::vector<MapCanvas> pages;
    // The two pages have different heights, so both the size check and the width and height in the
    // index show which page went where.
    pages.push_back(page(900, 650, MapKind::Pattern, Qt::green));
    pages.push_back(page(900, 1300, MapKind::Summary, Qt::white));
    for (const QString &format : {QStringLiteral("bmp"), QStringLiteral("png")}) {
        // A fresh folder for each format means that files left from the bmp pass cannot satisfy
        // the png checks.
        QTemporaryDir dir;
        QString error;
        ASSERT_TRUE(
            saveMapsTo(dir.path(), QStringLiteral("Шкаф/1"), pointers(pages), format, &error))
            << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        for (int i = 1; i <= 2; ++i) {
            // Pictures are numbered from 1 after the base name, and the slash in "Шкаф/1" has
            // become a space.
            QImageReader reader(dir.filePath(QStringLiteral("Шкаф 1_%1.%2").arg(i).arg(format)));
            EXPECT_EQ(reader.format(), format.toLatin1());
            EXPECT_EQ(reader.size(), pages[std::size_t(i - 1)].image().size());
        }
        // The index is compared byte for byte. It starts with a UTF-8 byte order mark, ends every
        // line with CRLF, and has one img per page in page order. Each img carries the
        // percent-encoded file name (the space becomes %20), the page's pixel size, and an <hr>
        // after it.
        const QByteArray expected = "\xEF\xBB\xBF<html><body>\r\n"
                                    "<img src=\"%D0%A8%D0%BA%D0%B0%D1%84%201_1." +
                                    format.toLatin1() +
                                    "\" width=\"900\" height=\"650\"><hr>\r\n"
                                    "<img src=\"%D0%A8%D0%BA%D0%B0%D1%84%201_2." +
                                    format.toLatin1() +
                                    "\" width=\"900\" height=\"1300\"><hr>\r\n"
                                    "</body></html>\r\n";
        EXPECT_EQ(readAll(dir.filePath(QStringLiteral("Шкаф 1.htm"))), expected)
            << format.toStdString();
    }
}

TEST(MapFiles, IndexLinksFindTheirPicturesWhateverTheName)
{
    std::vector<MapCanvas> pages;
    pages.push_back(page(900, 650, MapKind::Pattern, Qt::green));
    for (const QString &name : {QStringLiteral("Шкаф #2 100%"), QStringLiteral("x&y"),
                                QStringLiteral("a'b c=d;e"), QStringLiteral("%41 <b>")}) {
        QTemporaryDir dir;
        QString error;
        ASSERT_TRUE(saveMapsTo(dir.path(), name, pointers(pages), QStringLiteral("bmp"), &error))
            << error.toStdString();
        const QString html =
            QString::fromUtf8(readAll(dir.filePath(mapBaseName(name) + QStringLiteral(".htm"))));
        // When "src=\"" is missing, indexOf gives -1 and from becomes 4, which the next assertion
        // rejects.
        const qsizetype from = html.indexOf(QStringLiteral("src=\"")) + 5;
        ASSERT_GT(from, 4) << html.toStdString();
        // The link runs from the opening quote up to the next quote.
        const QString src = html.mid(from, html.indexOf(QLatin1Char('"'), from) - from);
        // What a browser does with the link: resolve it against the index and open the file.
        const QUrl picture = QUrl::fromLocalFile(dir.path() + QLatin1Char('/')).resolved(QUrl(src));
        EXPECT_TRUE(QFile::exists(picture.toLocalFile()))
            << name.toStdString() << " -> " << src.toStdString();
        EXPECT_EQ(picture.fileName(), mapBaseName(name) + QStringLiteral("_1.bmp"));
        // None of these may appear raw in the link. '#' would start a fragment, '&' and '<' would
        // be read as HTML, the quote could end the attribute, and a space is not allowed in a URL.
        for (const char *raw : {"&", "#", "<", "'", " "})
            EXPECT_FALSE(src.contains(QLatin1String(raw))) << name.toStdString();
    }
}

TEST(MapFiles, AFailedSaveNamesTheFileAndLeavesTheOldMaps)
{
    std::vector<MapCanvas> pages;
    pages.push_back(page(900, 650, MapKind::Pattern, Qt::green));
    pages.push_back(page(900, 650, MapKind::Pattern, Qt::yellow));
    pages.push_back(page(900, 1300, MapKind::Summary, Qt::white));

    // A missing folder is made; one that cannot be made is named, not the first picture.
    QTemporaryDir dir;
    QString error;
    // Both missing levels are created, and an empty title falls back to "noname". With three
    // pages, the third picture being present shows that every page was written.
    ASSERT_TRUE(saveMapsTo(dir.filePath(QStringLiteral("нет/такой")), QString(), pointers(pages),
                           QStringLiteral("bmp"), &error))
        << error.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("нет/такой/noname_3.bmp"))));
    // A plain file takes the place of a parent folder, so the folder below it cannot be created.
    QFile plain(dir.filePath(QStringLiteral("файл")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString blocked = dir.filePath(QStringLiteral("файл/карты"));
    EXPECT_FALSE(saveMapsTo(blocked, QString(), pointers(pages), QStringLiteral("bmp"), &error));
    // The message quotes the folder that could not be made, followed by the system's reason.
    EXPECT_EQ(error, QStringLiteral("Не удалось создать папку \"") + blocked +
                         QStringLiteral("\": Это не каталог"));

    // The second picture is in the way of a folder: the message names it, and the old first
    // picture and the old index stay as they were, with no temporary file left behind.
    QTemporaryDir old;
    for (const char *name : {"noname_1.bmp", "noname.htm"}) {
        QFile f(old.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // A folder named like the second picture makes writing that picture fail after the first has
    // been produced.
    ASSERT_TRUE(QDir(old.path()).mkdir(QStringLiteral("noname_2.bmp")));
    // The trailing slash on the folder must not double up in the message, which expects a single
    // slash before the file name.
    EXPECT_FALSE(saveMapsTo(old.path() + QLatin1Char('/'), QString(), pointers(pages),
                            QStringLiteral("bmp"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось записать файл \"") + old.path() +
                                 QStringLiteral("/noname_2.bmp\": ")))
        << error.toStdString();
    EXPECT_EQ(readAll(old.filePath(QStringLiteral("noname_1.bmp"))), "old");
    EXPECT_EQ(readAll(old.filePath(QStringLiteral("noname.htm"))), "old");
    // The three entries are the two old files and the blocking folder. A new first or third
    // picture, or a leftover temporary file (hidden ones included), would raise the count.
    EXPECT_EQ(
        QDir(old.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        3);
}

TEST(MapFiles, SinglePageFormatFollowsTheExtension)
{
    const MapCanvas c = page(900, 650, MapKind::Pattern, Qt::green);
    QTemporaryDir dir;
    QString error;
    // The extension picks the format regardless of case, and a name with no extension is saved as
    // BMP. Each head is the opening bytes of a file in that format.
    const std::pair<const char *, QByteArray> cases[] = {
        {"лист.PNG", "\x89PNG"}, {"лист.bmp", "BM"},    {"лист", "BM"},
        {"лист.pdf", "%PDF"},    {"лист.Svg", "<?xml"},
    };
    for (const auto &[name, head] : cases) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(savePage(path, c, &error)) << name;
        EXPECT_TRUE(readAll(path).startsWith(head)) << name;
    }
    // Unlike saveMapsTo, savePage does not create the missing folder here, and its error names the
    // path it failed to write.
    EXPECT_FALSE(savePage(dir.filePath(QStringLiteral("нет/лист.bmp")), c, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("нет/лист.bmp")));
}

TEST(MapFiles, PrintedPagesPairSmallMapsAndKeepSummariesApart)
{
    std::vector<MapCanvas> small;
    small.push_back(page(900, 650, MapKind::Pattern, Qt::red));
    small.push_back(
        page(900, 1300, MapKind::Summary, Qt::white)); // a summary among the maps is printed last
    small.push_back(page(900, 650, MapKind::Pattern, Qt::green));
    small.push_back(page(900, 650, MapKind::Pattern, Qt::blue));
    // Two 900x650 pattern maps share one 900x1300 portrait sheet in their original order, so red
    // fills rows 0–649 and green starts at row 650. The blue map, left without a partner, sits at
    // the top of the next sheet with white below it. The summary comes last even though it was
    // second, and it is printed unchanged.
    const std::vector<PrintedPage> printed = printedPages(pointers(small));
    ASSERT_EQ(printed.size(), 3u);
    for (const PrintedPage &p : printed) {
        EXPECT_FALSE(p.landscape);
        EXPECT_EQ(p.image.size(), QSize(900, 1300));
    }
    EXPECT_EQ(printed[0].image.pixel(10, 10), QColor(Qt::red).rgb());
    EXPECT_EQ(printed[0].image.pixel(10, 649), QColor(Qt::red).rgb());
    EXPECT_EQ(printed[0].image.pixel(10, 650), QColor(Qt::green).rgb());
    EXPECT_EQ(printed[1].image.pixel(10, 10), QColor(Qt::blue).rgb());
    EXPECT_EQ(printed[1].image.pixel(10, 1000), QColor(Qt::white).rgb());
    EXPECT_EQ(printed[2].image, small[1].image());

    std::vector<MapCanvas> large;
    // A 1300x900 map is printed alone on a landscape sheet. Summaries stay portrait, order is
    // kept, and each sheet's image equals the page's own image.
    large.push_back(page(1300, 900, MapKind::Pattern, Qt::red));
    large.push_back(page(1300, 900, MapKind::Pattern, Qt::green));
    large.push_back(page(900, 1300, MapKind::Summary, Qt::white));
    large.push_back(page(900, 1300, MapKind::Summary, Qt::yellow));
    const std::vector<PrintedPage> one = printedPages(pointers(large));
    ASSERT_EQ(one.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(one[i].landscape, i < 2);
        EXPECT_EQ(one[i].image, large[i].image());
    }

    // No pages produce no sheets.
    EXPECT_TRUE(printedPages({}).empty());
}

TEST(MapFiles, TheKeyToTheFillsSitsUnderThePictureOfAPrintedSheet)
{
    // The printable area is offset from the origin, so the layout must keep those offsets rather
    // than start at zero.
    const QRect printable(30, 40, 900, 1300);
    const PrintedLayout plain = printedLayout(printable, false);
    EXPECT_EQ(plain.picture, printable);
    EXPECT_TRUE(plain.legend.isEmpty());

    // With a legend, the strip is the bottom 1300 / 40 = 32 rows and the picture keeps the rest.
    // Here the picture covers rows 40–1307 and the legend covers rows 1308–1339.
    const PrintedLayout keyed = printedLayout(printable, true);
    EXPECT_EQ(keyed.picture.united(keyed.legend), printable);
    EXPECT_FALSE(keyed.picture.intersects(keyed.legend));
    EXPECT_EQ(keyed.legend.top(), keyed.picture.bottom() + 1);
    EXPECT_EQ(keyed.legend.height(), 1300 / 40);

    // Drawn on a grey sheet: the three swatches in the strip, nothing outside it.
    QImage sheet(printable.right() + 31, printable.bottom() + 41, QImage::Format_RGB32);
    sheet.fill(Qt::gray);
    QPainter painter(&sheet);
    drawFillLegend(painter, keyed.legend);
    painter.end();
    std::set<QRgb> inside;
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            if (keyed.legend.contains(x, y))
                inside.insert(sheet.pixel(x, y));
            else
                ASSERT_EQ(sheet.pixel(x, y), QColor(Qt::gray).rgb()) << x << "," << y;
        }
    }
    // Other colours, such as outlines or text, are allowed inside the strip; only these three
    // swatch colours are required there.
    EXPECT_TRUE(inside.count(QColor(Qt::white).rgb()));
    EXPECT_TRUE(inside.count(QColor(0, 255, 0).rgb()));
    EXPECT_TRUE(inside.count(QColor(255, 255, 0).rgb()));
}
