#include "figures/write_figure.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "corvex/figure/page.h"
#include "figures/encoded.h"
#include "figures/figure_painter.h"
#include "figures/gui_application.h"
#include "figures/qt_style.h"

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
using Encoder = std::function<std::string(const Figure&, int, int, const ExportOptions&)>;
using Writer = std::function<void(const fs::path&, const Figure&, int, int, const ExportOptions&)>;

QImage raster(const Figure& fig, int width, int height, double scale) {
    QImage image(std::max(1, static_cast<int>(std::lround(width * scale))),
                 std::max(1, static_cast<int>(std::lround(height * scale))), QImage::Format_RGB32);
    image.fill(Qt::white);
    QCPPainter painter(&image);
    painter.scale(scale, scale);
    paint_figure(painter, QSize(width, height), fig);
    painter.end();
    return image;
}

Encoder image_encoder(const char* format, int quality) {
    return [format, quality](const Figure& fig, int w, int h, const ExportOptions& o) {
        return encode_image(raster(fig, w, h, o.scale), format, quality);
    };
}

std::string pdf(const Figure& fig, int w, int h, const ExportOptions&) {
    return encode_pdf(
        [&](QPdfWriter& writer) {
            writer.setResolution(72);
            writer.setPageSize(
                QPageSize(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch));
        },
        [&](QCPPainter& painter) { paint_figure(painter, QSize(w, h), fig); });
}

std::string svg(const Figure& fig, int w, int h, const ExportOptions&) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(w, h));
    generator.setViewBox(QRect(0, 0, w, h));
    generator.setResolution(96);
    generator.setTitle(static_text(fig.title.text));
    QCPPainter painter(&generator);
    paint_figure(painter, QSize(w, h), fig);
    painter.end();
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

// Encapsulated PostScript holding the figure as one RGB picture over the bounding box.
std::string eps(const Figure& fig, int w, int h, const ExportOptions& o) {
    const QImage image = raster(fig, w, h, std::max(o.scale, 2.0));
    std::string out = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + std::to_string(w) + " " +
                      std::to_string(h) + "\n%%HiResBoundingBox: 0 0 " + std::to_string(w) + " " +
                      std::to_string(h) + "\n%%Creator: Selkora\n%%Pages: 1\n%%EndComments\n";
    const int iw = image.width(), ih = image.height();
    out += "gsave\n" + std::to_string(w) + " " + std::to_string(h) + " scale\n" +
           std::to_string(iw) + " " + std::to_string(ih) + " 8 [" + std::to_string(iw) + " 0 0 -" +
           std::to_string(ih) + " 0 " + std::to_string(ih) +
           "]\ncurrentfile /ASCIIHexDecode filter false 3 colorimage\n";
    static constexpr char HEX[] = "0123456789abcdef";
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
    out += ">\ngrestore\nshowpage\n%%EOF\n";
    return out;
}

// A static file: drawn in memory, then written whole.
Writer static_file(Encoder encode) {
    return [encode](const fs::path& file, const Figure& fig, int w, int h,
                    const ExportOptions& options) {
        ensure_gui_application();
        selkora::write_file_atomically(file, encode(fig, w, h, options), "figure");
    };
}

void page(const fs::path& file, const Figure& fig, int w, int h, const ExportOptions&) {
    write_figure_page(file, fig, PageSize{w, h});
}

struct Format {
    std::string_view extension;
    Writer write;
};

const std::vector<Format>& formats() {
    static const std::vector<Format> table = {
        {".png", static_file(image_encoder("PNG", -1))},
        {".jpg", static_file(image_encoder("JPEG", 95))},
        {".jpeg", static_file(image_encoder("JPEG", 95))},
        {".webp", static_file(image_encoder("WEBP", 95))},
        {".pdf", static_file(pdf)},
        {".svg", static_file(svg)},
        {".eps", static_file(eps)},
        {".html", page},
    };
    return table;
}

} // namespace

void write_figure(const fs::path& filename, const Figure& fig, int width, int height,
                  const ExportOptions& options) {
    std::string extension = filename.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto& table = formats();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const Format& f) { return f.extension == extension; });
    if (it == table.end())
        throw selkora::ValueError("Figure output format not supported.");
    if (width < 1 || height < 1)
        throw selkora::ValueError("A figure needs a width and a height of at least one.");
    it->write(filename, fig, width, height, options);
}

} // namespace corvex::figure
