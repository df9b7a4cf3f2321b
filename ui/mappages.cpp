#include "mappages.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

namespace vedolan {

namespace {

// Steps of the keys and the wheel, in pixels.
constexpr int kPageStep = 50;
constexpr int kLineStep = 10;
constexpr int kWheelStep = 10;
constexpr int kEndPosition = 2000;
constexpr int kNotch = 120; // QWheelEvent units of one notch

// The picture of a map at its pixel size. Dragging it with the left button moves the scroll box
// by the distance from the point where the button went down; as the picture moves with the
// scroll position, the map follows the mouse.
class MapPicture : public QWidget
{
public:
    MapPicture(const MapCanvas &canvas, MapPages &pages, QWidget *parent)
        : QWidget(parent), m_canvas(canvas), m_pages(pages)
    {
        setObjectName(QStringLiteral("MapPicture"));
        setFixedSize(canvas.image().size());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.drawImage(event->rect(), m_canvas.image(), event->rect());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_anchor = event->position().toPoint();
            setCursor(Qt::ClosedHandCursor);
        }
        emit m_pages.picturePressed();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const QPoint now = event->position().toPoint();
        if (QScrollArea *box = m_pages.activeScrollBox()) {
            box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->value() +
                                                 m_anchor.x() - now.x());
            box->verticalScrollBar()->setValue(box->verticalScrollBar()->value() + m_anchor.y() -
                                               now.y());
        }
    }
    void mouseReleaseEvent(QMouseEvent *) override { unsetCursor(); }

private:
    const MapCanvas &m_canvas;
    MapPages &m_pages;
    QPoint m_anchor;
};

} // namespace

MapPages::MapPages(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("Notebook"));
    tabBar()->setFocusPolicy(Qt::NoFocus); // the tabs are not a tab stop
    setFocusPolicy(Qt::NoFocus);
}

MapPages::~MapPages()
{
    // The pictures paint from the canvases: the pages go first.
    while (count() > 0) {
        QWidget *page = widget(0);
        removeTab(0);
        delete page;
    }
}

void MapPages::addPage(MapCanvas canvas)
{
    m_pictures.push_back(std::make_unique<MapCanvas>(std::move(canvas)));
    const MapCanvas &picture = *m_pictures.back();

    auto *page = new QWidget;
    auto *box = new QScrollArea(page);
    box->setObjectName(QStringLiteral("ScrollBox"));
    box->setFrameShape(QFrame::NoFrame);
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box->setFocusPolicy(Qt::NoFocus);
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint &pos) {
        if (m_popup)
            m_popup->exec(box->mapToGlobal(pos));
    });
    box->setWidget(new MapPicture(picture, *this, box));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    addTab(page, picture.caption());
}

void MapPages::removeAllPages()
{
    while (count() > 0) {
        const int active = currentIndex();
        QWidget *page = widget(active);
        removeTab(active);
        delete page;
        m_pictures.erase(m_pictures.begin() + active);
    }
}

std::vector<const MapCanvas *> MapPages::pictures() const
{
    std::vector<const MapCanvas *> result;
    for (const auto &picture : m_pictures)
        result.push_back(picture.get());
    return result;
}

std::vector<MapCanvas *> MapPages::editablePictures()
{
    std::vector<MapCanvas *> result;
    for (const auto &picture : m_pictures)
        result.push_back(picture.get());
    return result;
}

const MapCanvas *MapPages::activePicture() const
{
    const int active = currentIndex();
    return active < 0 ? nullptr : m_pictures.at(std::size_t(active)).get();
}

void MapPages::firstPage()
{
    if (count() > 0)
        setCurrentIndex(0);
}

void MapPages::lastPage()
{
    if (count() > 0)
        setCurrentIndex(count() - 1);
}

void MapPages::nextPage()
{
    if (count() > 0)
        setCurrentIndex((currentIndex() + 1) % count());
}

void MapPages::previousPage()
{
    if (count() > 0)
        setCurrentIndex((currentIndex() + count() - 1) % count());
}

void MapPages::activateFirstSummary()
{
    for (int i = 0; i < pageCount(); ++i) {
        if (kindOf(picture(i)) == MapKind::Summary) {
            setCurrentIndex(i);
            return;
        }
    }
}

QScrollArea *MapPages::activeScrollBox() const
{
    QWidget *page = currentWidget();
    return page ? page->findChild<QScrollArea *>(QStringLiteral("ScrollBox")) : nullptr;
}

void MapPages::scrollBy(int dx, int dy)
{
    if (QScrollArea *box = activeScrollBox()) {
        box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->value() + dx);
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->value() + dy);
    }
}

void MapPages::setScroll(int x, int y)
{
    if (QScrollArea *box = activeScrollBox()) {
        box->horizontalScrollBar()->setValue(x);
        box->verticalScrollBar()->setValue(y);
    }
}

bool MapPages::scrollByKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
        scrollBy(0, -kPageStep);
        return true;
    case Qt::Key_PageDown:
        scrollBy(0, kPageStep);
        return true;
    case Qt::Key_Home:
        setScroll(0, 0);
        return true;
    case Qt::Key_End:
        setScroll(kEndPosition, kEndPosition);
        return true;
    case Qt::Key_Left:
        scrollBy(-kLineStep, 0);
        return true;
    case Qt::Key_Right:
        scrollBy(kLineStep, 0);
        return true;
    case Qt::Key_Up:
        scrollBy(0, -kLineStep);
        return true;
    case Qt::Key_Down:
        scrollBy(0, kLineStep);
        return true;
    default:
        return false;
    }
}

void MapPages::scrollByWheel(QPoint angleDelta, bool horizontal)
{
    // One notch (120 units) up moves the map 10 pixels towards the top (or the left); finer
    // wheels and touch pads move it in proportion.
    const int delta = angleDelta.y() != 0 ? angleDelta.y() : angleDelta.x();
    const int step = -delta * kWheelStep / kNotch;
    if (horizontal)
        scrollBy(step, 0);
    else
        scrollBy(0, step);
}

void MapPages::refreshPictures()
{
    for (QScrollArea *box : findChildren<QScrollArea *>(QStringLiteral("ScrollBox")))
        box->widget()->update();
}

} // namespace vedolan
