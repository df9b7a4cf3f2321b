#pragma once

#include "maps/mapcanvas.h"

#include <QImage>
#include <QString>

#include <vector>

namespace vedolan {

// Writes the page pictures into a PDF file, one A4 portrait page each, every picture stretched
// over the page inside its margins as on paper. An empty text, or what went wrong, naming the
// file; a failure leaves an earlier file as it was.
QString writePagesPdf(const std::vector<QImage> &pages, const QString &path);
// The same pages drawn with their own calls: the same layout, the texts searchable and copyable,
// the lines sharp at any size.
QString writePagesPdf(const std::vector<MapCanvas> &pages, const QString &path);

} // namespace vedolan
