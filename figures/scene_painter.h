#pragma once
// A 3-D scene drawn flat: every surface projected from the camera's eye in perspective and
// painted back to front, with the scene's box, ticks and titles.
#include "corvex/figure/figure.h"

#include <QRectF>

class QPainter;

namespace corvex::figure {

void paint_scene_cell(QPainter& painter, const QRectF& box, const Figure& fig, int row, int col);

} // namespace corvex::figure
