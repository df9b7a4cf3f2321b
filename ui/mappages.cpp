/*
 * Shows map canvases as tabbed pages, each a scroll box holding a picture widget that paints from
 * a canvas MapPages owns in m_pictures, kept in the same order as the tabs. All pages share one
 * zoom: either the factor m_zoom or fit-to-window (m_fit). zoomTo stores it and applyZoom resizes
 * each picture while keeping the point under an anchor, or under the viewport centre, in place.
 * Keys, the wheel and dragging act on the active page's box, which is found by the object name
 * "ScrollBox". The pictures hold references to the canvases, so the tabs are deleted before
 * m_pictures goes.
 */
#include "mappages.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace vedolan {

namespace {

// Steps of the keys and the wheel, in pixels.
constexpr int kPageStep = 50;
// Scroll bars clamp setValue to their range, so kEndPosition simply pushes both bars towards their
// far ends.
constexpr int kLineStep = 10;
constexpr int kWheelStep = 10;
constexpr int kEndPosition = 2000;
constexpr int kNotch = 120; // QWheelEvent units of one notch

// The scales Ctrl with +, - and the wheel step through.
constexpr std::array<double, 12> kZoomSteps = {
    MapPages::kMinZoom, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.9, 1.0, 1.25, 1.5, 2.0, 3.0,
    MapPages::kMaxZoom};
// Tolerance for comparing a scale with a step, so that at exactly 1.0/3 zoomIn moves on to 0.5 and
// does not land on 1.0/3 again.
constexpr double kSameZoom = 1e-6;

// The picture of a map at its pixel size. Dragging it with the left button moves the scroll box
// by the distance from the point where the button went down; as the picture moves with the
// scroll position, the map follows the mouse.
class MapPicture : public QWidget
{
public:
    // Keeps references to the canvas and the pages, which must outlive the picture; it starts at
    // the image's own size until applyZoom scales it.
    MapPicture(const MapCanvas &canvas, MapPages &pages, QWidget *parent)
        : QWidget(parent), m_canvas(canvas), m_pages(pages)
    {
        setObjectName(QStringLiteral("MapPicture"));
        setFixedSize(canvas.image().size());
    }

    QSize imageSize() const { return m_canvas.image().size(); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        // At 1:1 only the exposed rectangle is copied; at any other size the whole image is scaled
        // into the widget with smoothing.
        if (size() == imageSize()) {
            painter.drawImage(event->rect(), m_canvas.image(), event->rect());
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_canvas.image());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            // The anchor is in picture coordinates. Because the picture moves with the scroll
            // position, the cursor comes back over the same picture point, so the anchor never
            // needs updating. Example: pressing at x=100 and moving to 90 scrolls 10 to the right,
            // and the cursor is over x=100 again.
            m_anchor = event->position().toPoint();
            setCursor(Qt::ClosedHandCursor);
        }
        // Emitted for every button, not only the left one.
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

// A page's scroll box; a page fitted to the window follows the box's size.
class MapBox : public QScrollArea
{
public:
    MapBox(MapPages &pages, QWidget *parent) : QScrollArea(parent), m_pages(pages) {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // A fitted page recomputes its factor for the new viewport size; a fixed zoom is left
        // unchanged.
        if (m_pages.fitsWindow())
            m_pages.applyZoom(this);
    }

private:
    MapPages &m_pages;
};

MapPages::MapPages(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("Notebook"));
    tabBar()->setFocusPolicy(Qt::NoFocus); // the tabs are not a tab stop
    setFocusPolicy(Qt::NoFocus);

    // The keys of the pages (shortcuts of the window, active while the pages are visible).
    const auto bind = [this](std::initializer_list<QKeySequence> keys, auto slot) {
        // Each shortcut is a child of the pages, so it is active only while they are visible.
        for (const QKeySequence &key : keys)
            connect(new QShortcut(key, this), &QShortcut::activated, this, slot);
    };
    // Ctrl+= also zooms in, so the command works without Shift where + and = share a key.
    bind({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
         [this] { zoomIn(); });
    bind({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { zoomOut(); });
    bind({QKeySequence(Qt::CTRL | Qt::Key_0)}, &MapPages::fitToWindow);
    bind({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
         &MapPages::nextPage);
    // Qt often reports Shift+Tab as Backtab, so both forms are bound.
    bind({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
         &MapPages::previousPage);
}

MapPages::~MapPages()
{
    // The pictures paint from the canvases: the pages go first.
    while (count() > 0) {
        // Deleting the tabs here, before the members are destroyed, keeps each picture from
        // outliving the canvas it references.
        QWidget *page = widget(0);
        removeTab(0);
        delete page;
    }
}

void MapPages::addPage(MapCanvas canvas)
{
    // Each canvas is held through a unique_ptr so its address stays fixed while the vector grows;
    // the picture keeps a reference to it.
    m_pictures.push_back(std::make_unique<MapCanvas>(std::move(canvas)));
    const MapCanvas &picture = *m_pictures.back();

    auto *page = new QWidget;
    auto *box = new MapBox(*this, page);
    box->setObjectName(QStringLiteral("ScrollBox"));
    box->setFrameShape(QFrame::NoFrame);
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box->setFocusPolicy(Qt::NoFocus);
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu appears only once a popup has been set; without one a right click does nothing.
    connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint &pos) {
        if (m_popup)
            m_popup->exec(box->mapToGlobal(pos));
    });
    box->setWidget(new MapPicture(picture, *this, box));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    addTab(page, picture.caption());
    // A new page takes the current zoom or fit mode straight away.
    applyZoom(box);
}

void MapPages::removeAllPages()
{
    while (count() > 0) {
        // Removing the current tab changes currentIndex. Erasing m_pictures at the same index
        // keeps the canvases aligned with the tabs throughout.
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
    // Tab index i corresponds to m_pictures[i]; no page gives null.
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
    // Wraps around: with 3 pages, index 2 goes to 0. previousPage takes 0 to (0+3-1)%3 = 2.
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
    // Null while there are no pages.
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

// Returns whether the key was used, so the caller can pass on any other key.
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
    // A notch up (120) gives -10, moving towards the top; a delta of 60 gives -5.
    const int step = -delta * kWheelStep / kNotch;
    if (horizontal)
        scrollBy(step, 0);
    else
        scrollBy(0, step);
}

void MapPages::refreshPictures()
{
    // Repaints the pictures on every page, not only the active one.
    for (QScrollArea *box : findChildren<QScrollArea *>(QStringLiteral("ScrollBox")))
        box->widget()->update();
}

std::vector<QScrollArea *> MapPages::scrollBoxes() const
{
    std::vector<QScrollArea *> boxes;
    for (int i = 0; i < count(); ++i)
        boxes.push_back(widget(i)->findChild<QScrollArea *>(QStringLiteral("ScrollBox")));
    return boxes;
}

double MapPages::fitFactor(const QScrollArea *box) const
{
    // Uses maximumViewportSize, the room without scroll bars, and the smaller ratio so the whole
    // image fits. Example: room 800x600 and image 1600x800 give min(0.5, 0.75) = 0.5. The max with
    // 1 avoids dividing by zero.
    const QSize image = static_cast<const MapPicture *>(box->widget())->imageSize();
    const QSize room = box->maximumViewportSize();
    const double factor = std::min(double(room.width()) / std::max(image.width(), 1),
                                   double(room.height()) / std::max(image.height(), 1));
    return std::clamp(factor, kMinZoom, kMaxZoom);
}

double MapPages::zoomFactor() const
{
    const QScrollArea *box = activeScrollBox();
    // While fitting, the factor depends on the active box; with no pages it falls back to m_zoom.
    return box && m_fit ? fitFactor(box) : m_zoom;
}

void MapPages::applyZoom(QScrollArea *box, std::optional<QPointF> anchor)
{
    auto *picture = static_cast<MapPicture *>(box->widget());
    const double factor = m_fit ? fitFactor(box) : m_zoom;
    const QSize image = picture->imageSize();
    const QSize before = picture->size();
    const QSize after(std::max(1, qRound(image.width() * factor)),
                      std::max(1, qRound(image.height() * factor)));
    // An unchanged size also leaves the scroll position untouched.
    if (after == before)
        return;
    QScrollBar *h = box->horizontalScrollBar();
    QScrollBar *v = box->verticalScrollBar();
    const QPointF at = anchor.value_or(QRectF(box->viewport()->rect()).center());
    // The fraction of the picture under the anchor is kept. Example: width 1000, scroll 200,
    // anchor x 300 gives fx 0.5. At width 2000 the scroll becomes 1000 - 300 = 700, so the same
    // point stays under the anchor.
    const double fx = (h->value() + at.x()) / before.width();
    const double fy = (v->value() + at.y()) / before.height();
    picture->setFixedSize(after);
    h->setValue(qRound(fx * after.width() - at.x()));
    v->setValue(qRound(fy * after.height() - at.y()));
}

void MapPages::zoomTo(double factor, bool fit, std::optional<QPointF> anchor)
{
    // In fit mode m_zoom still keeps the last manual factor.
    m_zoom = std::clamp(factor, kMinZoom, kMaxZoom);
    m_fit = fit;
    QScrollArea *active = activeScrollBox();
    for (QScrollArea *box : scrollBoxes())
        applyZoom(box, box == active ? anchor : std::nullopt);
}

void MapPages::zoomIn(std::optional<QPointF> anchor)
{
    // Starting from the shown factor means zooming out of fit mode steps from what is on screen.
    // Example: fitted at 0.8, zoomIn goes to 0.9 and leaves fit mode.
    const double now = zoomFactor();
    const auto step = std::find_if(kZoomSteps.begin(), kZoomSteps.end(),
                                   [now](double z) { return z > now + kSameZoom; });
    // Past the last step the zoom stays at kMaxZoom.
    zoomTo(step == kZoomSteps.end() ? kMaxZoom : *step, false, anchor);
}

void MapPages::zoomOut(std::optional<QPointF> anchor)
{
    const double now = zoomFactor();
    const auto step = std::find_if(kZoomSteps.rbegin(), kZoomSteps.rend(),
                                   [now](double z) { return z < now - kSameZoom; });
    zoomTo(step == kZoomSteps.rend() ? kMinZoom : *step, false, anchor);
}

void MapPages::fitToWindow()
{
    // Keeps m_zoom, so a later manual zoom has a factor to fall back on.
    zoomTo(m_zoom, true, std::nullopt);
}

void MapPages::zoomByWheel(QPoint angleDelta, QPointF globalPosition)
{
    const QScrollArea *box = activeScrollBox();
    if (!box)
        return;
    // The mouse position becomes the anchor in viewport coordinates, so the map point under the
    // cursor stays put.
    const QPointF at = box->viewport()->mapFromGlobal(globalPosition);
    // Finer wheels and touch pads take a step once they have turned as far as one notch.
    m_wheelZoom += angleDelta.y() != 0 ? angleDelta.y() : angleDelta.x();
    // Deltas accumulate, and any remainder carries over to the next event. Example: three events
    // of 40 reach 120 on the third, give one zoomIn, and leave 0.
    for (; m_wheelZoom >= kNotch; m_wheelZoom -= kNotch)
        zoomIn(at);
    for (; m_wheelZoom <= -kNotch; m_wheelZoom += kNotch)
        zoomOut(at);
}

} // namespace vedolan
