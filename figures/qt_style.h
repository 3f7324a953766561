#pragma once
// The model's colours, fonts and texts as Qt draws them.
#include "corvex/figure/figure.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace corvex::figure {

// "rgb(r, g, b)", "rgba(r, g, b, a)", "#RRGGBB" or a CSS name; black when unreadable.
QColor to_qcolor(const Color& color, double opacity = 1.0);

// The family itself when installed; for Times New Roman its metric-compatible Liberation Serif
// when that is what is installed.
QString installed_family(const std::string& family);
QFont figure_font(const FigureStyle& style, double pixel_size, bool bold = false);

// A figure text as static files draw it: <sup>2</sup> as "²", other tags dropped.
QString static_text(const std::string& html);

} // namespace corvex::figure
