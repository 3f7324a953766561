/*
 * Writes a figure to a file in a format chosen by the lower-cased file extension. HTML goes to the
 * page writer. Every other format is looked up in a static table of writers; each writer paints
 * the figure with paint_figure into an in-memory buffer and returns the encoded bytes.
 * write_figure checks the size, makes sure the GUI application exists before any painting, and
 * hands the bytes to write_file_atomically.
 */
#include "figures/write_figure.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "corvex/figure/page.h"
#include "figures/figure_painter.h"
#include "figures/gui_application.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QImage>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>

namespace corvex::figure {
namespace {

namespace fs = std::filesystem;
using Writer = std::function<std::string(const Figure&, int, int, const ExportOptions&)>;

// Lays out at width × height figure units and scales the painter, so a larger scale gives more
// pixels, not a different layout. Example: 600 × 800 at scale 2 gives 1200 × 1600; each side is at
// least one pixel.
QImage raster(const Figure& fig, int width, int height, double scale) {
    QImage image(std::max(1, static_cast<int>(std::lround(width * scale))),
                 std::max(1, static_cast<int>(std::lround(height * scale))), QImage::Format_RGB32);
    // A new QImage's pixels are undefined, and RGB32 has no alpha, so the background is filled
    // white first.
    image.fill(Qt::white);
    QCPPainter painter(&image);
    painter.scale(scale, scale);
    paint_figure(painter, QSize(width, height), fig);
    painter.end();
    return image;
}

// Copies with the explicit size, so zero bytes inside binary data are kept.
std::string bytes(const QByteArray& data) {
    return std::string(data.constData(), data.size());
}

// Quality -1 leaves Qt's default; the table uses it for PNG and 95 for JPEG and WebP. The scale
// option applies only to these raster formats and EPS.
Writer image_writer(const char* format, int quality) {
    return [format, quality](const Figure& fig, int w, int h, const ExportOptions& o) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!raster(fig, w, h, o.scale).save(&buffer, format, quality))
            throw selkora::IoError(std::string("Unable to encode the figure as ") + format +
                                   " (is the Qt image format plugin installed?)");
        return bytes(data);
    };
}

// The figure is painted as vectors onto a single PDF page.
std::string pdf(const Figure& fig, int w, int h, const ExportOptions&) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator("Selkora");
    // At 72 dpi one device unit is one point, so a figure of w × h units fills a w × h point page.
    writer.setResolution(72);
    // ExactMatch keeps Qt from snapping the size to a nearby standard paper size; with no margins
    // the figure fills the page.
    writer.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QCPPainter painter(&writer);
    paint_figure(painter, QSize(w, h), fig);
    painter.end();
    return bytes(data);
}

std::string svg(const Figure& fig, int w, int h, const ExportOptions&) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(w, h));
    // The view box equals the size, so SVG user units are figure pixels.
    generator.setViewBox(QRect(0, 0, w, h));
    generator.setResolution(96);
    generator.setTitle(QString::fromStdString(fig.title.text));
    QCPPainter painter(&generator);
    paint_figure(painter, QSize(w, h), fig);
    painter.end();
    return bytes(data);
}

// Encapsulated PostScript holding the figure as one RGB picture over the bounding box.
std::string eps(const Figure& fig, int w, int h, const ExportOptions& o) {
    // The raster has at least twice the figure's resolution, so the embedded picture stays sharp
    // when the page is printed.
    const QImage image = raster(fig, w, h, std::max(o.scale, 2.0));
    std::string out = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + std::to_string(w) + " " +
                      std::to_string(h) + "\n%%HiResBoundingBox: 0 0 " + std::to_string(w) + " " +
                      std::to_string(h) + "\n%%Creator: Selkora\n%%Pages: 1\n%%EndComments\n";
    const int iw = image.width(), ih = image.height();
    // "w h scale" stretches the unit square over the bounding box. The matrix [iw 0 0 -ih 0 ih]
    // flips the rows, so the first scan line is the top of the picture.
    out += "gsave\n" + std::to_string(w) + " " + std::to_string(h) + " scale\n" +
           std::to_string(iw) + " " + std::to_string(ih) + " 8 [" + std::to_string(iw) + " 0 0 -" +
           std::to_string(ih) + " 0 " + std::to_string(ih) +
           "]\ncurrentfile /ASCIIHexDecode filter false 3 colorimage\n";
    static constexpr char HEX[] = "0123456789abcdef";
    // Each pixel takes six hex characters. Lines break after every 12 pixels (72 characters) and
    // at the end of each row.
    out.reserve(out.size() + static_cast<std::size_t>(iw) * ih * 6 + ih * 2);
    for (int y = 0; y < ih; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < iw; ++x) {
            for (int c : {qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) {
                out += HEX[c >> 4];
                out += HEX[c & 15];
            }
            if (x % 12 == 11)
                out += '\n';
        }
        out += '\n';
    }
    // ">" ends the ASCIIHexDecode data.
    out += ">\ngrestore\nshowpage\n%%EOF\n";
    return out;
}

struct Format {
    std::string_view extension;
    Writer write;
};

const std::vector<Format>& formats() {
    static const std::vector<Format> table = {
        {".png", image_writer("PNG", -1)},
        {".jpg", image_writer("JPEG", 95)},
        {".jpeg", image_writer("JPEG", 95)},
        {".webp", image_writer("WEBP", 95)},
        {".pdf", pdf},
        {".svg", svg},
        {".eps", eps},
    };
    return table;
}

} // namespace

void write_figure(const fs::path& filename, const Figure& fig, int width, int height,
                  const ExportOptions& options) {
    // Lower-casing lets ".PNG" or ".Pdf" match the table.
    std::string extension = filename.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // HTML skips the format table and the size check; width and height go straight into the page
    // size.
    if (extension == ".html") {
        write_figure_page(filename, fig, PageSize{width, height});
        return;
    }
    const auto& table = formats();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const Format& f) { return f.extension == extension; });
    // The extension is checked before the size, so an unsupported format reports that first.
    if (it == table.end())
        throw selkora::ValueError("Figure output format not supported.");
    if (width < 1 || height < 1)
        throw selkora::ValueError("A figure needs a width and a height of at least one.");
    // Every writer paints with Qt, so the application object must exist before the writer runs.
    ensure_gui_application();
    selkora::write_file_atomically(filename, it->write(fig, width, height, options), "figure");
}

} // namespace corvex::figure
