// Pages drawn again with their own calls: on a picture they give the picture's pixels, in PDF and
// SVG the texts stay texts and no page is a picture, and a pattern's DXF drawing reads in a CAD
// reader with every blank on its layer.
#include "documents/pdfpages.h"
#include "documents/specification.h"
#include "engine/calculationjob.h"
#include "maps/dxfmap.h"
#include "maps/mapdrawing.h"
#include "maps/mapfiles.h"
#include "testsupport.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace vedolan;
using vedolan::test::namedOrder;
using vedolan::test::plainDetail;

namespace {

// An order of two patterns (the long sides take a sheet of their own), with Cyrillic names and a
// name long enough to wrap in the specification.
TZakaz sampleOrder()
{
    TZakaz order = namedOrder(2750, 1830);
    order.Name = QStringLiteral("Шкаф-купе");
    order.Number = QStringLiteral("17/2");
    order.ListDopusk = 2;
    order.DopuskList = 10;
    TDetailInfo side = plainDetail(2700, 600, 2);
    side.Name = QStringLiteral("Боковина");
    side.BLeft = true;
    TDetailInfo shelf = plainDetail(560, 400, 9);
    shelf.Name = QStringLiteral("Полка съемная с длинным названием");
    order.Details = {side, shelf};
    return order;
}

struct Calculated
{
    explicit Calculated(const TZakaz &order) : job(order, CuttingOptions{}), maps(job)
    {
        job.execute({}, &maps);
    }
    const CalculationRun &run() const { return *job.calculation(); }
    std::vector<const MapCanvas *> pages() const
    {
        std::vector<const MapCanvas *> p;
        for (const MapCanvas &c : maps.pages())
            p.push_back(&c);
        return p;
    }
    CalculationJob job;
    MapDrawingObserver maps;
};

QImage replayed(const MapCanvas &page)
{
    QImage image(page.image().size(), QImage::Format_RGB32);
    image.fill(Qt::black); // the replay paints the page's own white ground
    QPainter painter(&image);
    page.replay(painter, QRectF(image.rect()));
    return image;
}

QString writeTemp(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size()) << name.toStdString();
    return path;
}

} // namespace

TEST(VectorPages, ReplayOnAPictureGivesItsPixels)
{
    const Calculated c(sampleOrder());
    ASSERT_TRUE(c.job.result().finished());
    const std::vector<const MapCanvas *> pages = c.pages();
    ASSERT_GE(pages.size(), 3u); // two patterns and the summary
    const std::vector<MapCanvas> spec = specificationPages(sampleOrder());
    const std::vector<PrintedPage> sheets = printedPages(pages);
    // Pattern maps, a summary, a specification page and a printed sheet of two small maps: the
    // frames, fills, solid and dotted lines and texts land on the same pixels.
    std::vector<std::pair<std::string, const MapCanvas *>> cases = {
        {"pattern", pages[0]}, {"summary", pages.back()}, {"specification", &spec[0]}};
    ASSERT_FALSE(sheets.empty());
    cases.emplace_back("printed sheet", sheets[0].drawing.get());
    for (const auto &[name, page] : cases) {
        ASSERT_NE(page, nullptr) << name;
        EXPECT_EQ(replayed(*page), page->image()) << name;
    }
    EXPECT_EQ(sheets[0].drawing->image(), sheets[0].image);
}

TEST(VectorPages, PdfAndSvgKeepTheTextsAndHoldNoPictures)
{
    const Calculated c(sampleOrder());
    const std::vector<const MapCanvas *> pages = c.pages();
    QTemporaryDir dir;
    QString error;
    const std::optional<QByteArray> maps =
        pagesPdf(pages, PdfFit::KeepShape, QStringLiteral("maps.pdf"), &error);
    ASSERT_TRUE(maps) << error.toStdString();
    const QString mapsPdf = writeTemp(dir, QStringLiteral("maps.pdf"), *maps);
    const QString specPdf = dir.filePath(QStringLiteral("spec.pdf"));
    ASSERT_EQ(writePagesPdf(specificationPages(sampleOrder()), specPdf), QString());

    const struct
    {
        QString file;
        QStringList texts;
    } documents[] = {
        {mapsPdf,
         {QStringLiteral("\"Шкаф-купе\""), QStringLiteral("Раскладка № 1/2"),
          QStringLiteral("Площадь деталей:"), QStringLiteral("Раскладка № 2/2")}},
        {specPdf,
         {QStringLiteral("Боковина"), QStringLiteral("Наименование"),
          QStringLiteral("Полка съемная с"), QStringLiteral("Лист № 1")}},
    };
    for (const auto &d : documents) {
        const std::optional<QString> text =
            test::toolOutput(QStringLiteral("pdftotext"), {d.file, QStringLiteral("-")});
        if (!text)
            GTEST_SKIP() << "pdftotext is missing";
        for (const QString &t : d.texts)
            EXPECT_TRUE(text->contains(t)) << t.toStdString() << " in " << d.file.toStdString();
        // The listing has its two heading lines and no picture.
        const std::optional<QString> images =
            test::toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), d.file});
        ASSERT_TRUE(images);
        EXPECT_EQ(images->trimmed().split(QLatin1Char('\n')).size(), 2) << images->toStdString();
    }

    // Every page as SVG: well-formed, every text of the page in its text elements (a text may
    // come in pieces, one per run of a script).
    auto bare = [](QString t) { return t.remove(QLatin1Char(' ')); };
    for (const MapCanvas *page : pages) {
        QXmlStreamReader xml(pageSvg(*page));
        QString texts;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text")
                texts += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
        ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        texts = bare(texts);
        for (const DrawnText &t : page->texts())
            EXPECT_TRUE(texts.contains(bare(t.text)))
                << t.text.toStdString() << " on " << page->caption().toStdString();
    }
}

TEST(VectorPages, DxfDrawingsReadInACadReader)
{
    // Debian's ezdxf lives with the system's interpreter.
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is missing";
    TZakaz order = sampleOrder();
    // A usable offcut as well: the rule keeps any piece of 100 x 100 and more.
    order.OthodW = 100;
    order.OthodH = 100;
    const Calculated c(order);
    ASSERT_TRUE(c.job.result().finished());
    QTemporaryDir dir;
    for (const ChosenPattern &chosen : c.run().patterns()) {
        const QString file = writeTemp(dir, QStringLiteral("sheet_%1.dxf").arg(chosen.number),
                                       patternDxf(c.job.order(), chosen, c.run().params()));
        QProcess check;
        check.start(python, {QStringLiteral(VEDOLAN_DXF_CHECK), file,
                             QString::number(chosen.pattern.path.size())});
        ASSERT_TRUE(check.waitForFinished(60000));
        if (check.exitCode() == 77)
            GTEST_SKIP() << "python3-ezdxf is missing";
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    }
}
