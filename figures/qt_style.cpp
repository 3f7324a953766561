/*
 * Turns the figure model's colour strings, font families and rich text into Qt colours, fonts and
 * plain strings. Family lookups are cached behind a mutex, so each family queries the font
 * database only once.
 */
#include "figures/qt_style.h"

#include "corvex/figure/rich_text.h"

#include <QFontDatabase>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace corvex::figure {

QColor to_qcolor(const Color& color, double opacity) {
    // Accepts rgb() and rgba() with decimal or exponent numbers; the fourth capture is the
    // optional alpha.
    static const QRegularExpression RGB(
        R"(^\s*rgba?\(\s*([-\d.eE+]+)\s*,\s*([-\d.eE+]+)\s*,\s*([-\d.eE+]+)\s*(?:,\s*([-\d.eE+]+)\s*)?\)\s*$)");
    QColor c;
    const QString text = QString::fromStdString(color);
    if (const auto m = RGB.match(text); m.hasMatch()) {
        const auto channel = [&](int k) {
            // Channels are rounded and clamped, so "rgb(300, 12.6, -4)" gives 255, 13, 0.
            return std::clamp(static_cast<int>(std::lround(m.captured(k).toDouble())), 0, 255);
        };
        c = QColor(channel(1), channel(2), channel(3));
        if (m.capturedLength(4))
            c.setAlphaF(std::clamp(m.captured(4).toDouble(), 0.0, 1.0));
    } else {
        c = QColor(text.trimmed());
        if (!c.isValid())
            c = Qt::black;
    }
    // Opacity multiplies any alpha already in the colour: rgba alpha 0.5 with opacity 0.4 gives
    // 0.2.
    c.setAlphaF(c.alphaF() * std::clamp(opacity, 0.0, 1.0));
    return c;
}

QString installed_family(const std::string& family) {
    static std::mutex mutex;
    static std::unordered_map<std::string, QString> known;
    std::lock_guard lock(mutex);
    if (const auto it = known.find(family); it != known.end())
        return it->second;
    const QStringList families = QFontDatabase().families();
    QString chosen = QString::fromStdString(family);
    // Only Times New Roman gets a substitute; any other missing family is kept as given and left
    // to QFont's own matching.
    if (!families.contains(chosen, Qt::CaseInsensitive) && family == "Times New Roman" &&
        families.contains("Liberation Serif", Qt::CaseInsensitive))
        chosen = "Liberation Serif";
    known.emplace(family, chosen);
    return chosen;
}

QFont figure_font(const FigureStyle& style, double pixel_size, bool bold) {
    QFont font(installed_family(style.font_family));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixel_size))));
    font.setBold(bold);
    return font;
}

QString static_text(const std::string& html) {
    return QString::fromStdString(plain_text(html));
}

} // namespace corvex::figure
