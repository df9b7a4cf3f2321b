#pragma once

#include "maps/mapcanvas.h"

#include <QTabWidget>

#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QScrollArea;

namespace vedolan {

// The cutting maps of the last calculation as tab pages ("Лист N", "Итог", "Итог N"): each page
// a scroll box with the picture, at its pixel size until the user zooms. The pages own their
// pictures until they are removed (before a new calculation, or when the order is replaced). The
// keys, the wheel and dragging with the left button move the active page's map. Ctrl with +, -
// or the wheel zooms every page in steps, Ctrl+0 fits each page to the window (until the next
// zoom step); Ctrl+Tab and Ctrl+Page Down go to the next page, Ctrl+Shift+Tab and Ctrl+Page Up to
// the previous one. The keys work while the pages are visible.
class MapPages : public QTabWidget
{
    Q_OBJECT
public:
    explicit MapPages(QWidget *parent = nullptr);
    ~MapPages() override;

    // The pop-up menu of every page's scroll box (made by the main window from its commands).
    void setPopupMenu(QMenu *menu) { m_popup = menu; }

    // A page captioned with the picture's caption.
    void addPage(MapCanvas picture);
    // Frees the pages one by one, the active one first, until none is left.
    void removeAllPages();

    int pageCount() const { return int(m_pictures.size()); }
    const MapCanvas &picture(int index) const { return *m_pictures.at(std::size_t(index)); }
    MapCanvas &picture(int index) { return *m_pictures.at(std::size_t(index)); }
    // Every picture in page order, for printing and saving.
    std::vector<const MapCanvas *> pictures() const;
    std::vector<MapCanvas *> editablePictures();
    // The picture of the active page; null without pages.
    const MapCanvas *activePicture() const;
    static MapKind kindOf(const MapCanvas &picture) { return picture.kind(); }

    // Page navigation; next and previous wrap around at both ends.
    void firstPage();
    void lastPage();
    void nextPage();
    void previousPage();
    // Makes the first summary page active (the end of a complete calculation).
    void activateFirstSummary();

    // The scroll box of the active page; null without pages.
    QScrollArea *activeScrollBox() const;
    // Page Up/Down, Home, End and the arrows move the active map; false for any other key.
    bool scrollByKey(int key);
    // One notch of the wheel moves by 10 pixels, vertically or (Shift held) horizontally.
    void scrollByWheel(QPoint angleDelta, bool horizontal);
    // Redraws the pictures after their drawing changed (titles added at the end of a run).
    void refreshPictures();

    // The zoom: the scale of the active page's picture (1 at pixel size), and whether the pages
    // are fitted to the window.
    double zoomFactor() const;
    bool fitsWindow() const { return m_fit; }
    // The next larger or smaller step (from a fitted page, the step beyond its scale); the
    // point of the viewport given stays where it is (by default its centre).
    void zoomIn(std::optional<QPointF> anchor = std::nullopt);
    void zoomOut(std::optional<QPointF> anchor = std::nullopt);
    void fitToWindow();
    // The wheel with Ctrl: a step in (turned away from the user) or out for each notch, about
    // the point of the map under the mouse (global position).
    void zoomByWheel(QPoint angleDelta, QPointF globalPosition);
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 4.0;

signals:
    // A mouse button went down on a map picture.
    void picturePressed();

private:
    friend class MapBox;
    void scrollBy(int dx, int dy);
    void setScroll(int x, int y);
    void zoomTo(double factor, bool fit, std::optional<QPointF> anchor);
    // Sizes the box's picture for the zoom, keeping the anchor's point of the map in place.
    void applyZoom(QScrollArea *box, std::optional<QPointF> anchor = std::nullopt);
    double fitFactor(const QScrollArea *box) const;
    std::vector<QScrollArea *> scrollBoxes() const;

    QMenu *m_popup = nullptr;
    std::vector<std::unique_ptr<MapCanvas>> m_pictures;
    double m_zoom = 1.0;
    bool m_fit = false;
    int m_wheelZoom = 0; // what the wheel turned towards the next step
};

} // namespace vedolan
