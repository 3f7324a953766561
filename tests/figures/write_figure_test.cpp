// write_figure in every format, read back: picture sizes and drawn colours, PDF pages through
// poppler-utils, the SVG's view box through QtSvg, the page's JSON through a strict parser.
#include "render_test_support.h"

#include "common/errors.h"
#include "corvex/figure/colors.h"
#include "corvex/figure/page.h"
#include "figures/write_figure.h"

#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace corvex::figure {
namespace {

using testing::count_color;
using testing::poppler;
using testing::read_file;
using testing::RenderTest;
using testing::trace;
namespace fs = std::filesystem;

// A NaN breaks the red line and is written as null in the HTML's JSON.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A red line, blue markers and a green trace hidden in the legend, in one plot whose data area
// is the canvas less 50-pixel margins; the legend sits in the right margin.
Figure small_figure() {
    // Margins of 50 all round with the legend hidden, so the plot covers the 200 × 100 centre of a
    // 300 × 200 canvas.
    Figure fig;
    fig.margin = {50, 50, 50, 50};
    fig.legend.visible = false;
    Scatter red;
    red.name = "red";
    red.x = {0, 1, 2, NaN, 4};
    red.y = {0, 2, 1, 3, 4};
    red.line = {"red", 4};
    fig.add(red);
    Scatter blue;
    blue.name = "blue";
    blue.mode = Mode::markers;
    blue.x = {0.5, 1.5, 2.5, 3.5};
    blue.y = {3, 3, 3, 3};
    blue.marker.color = "rgb(0, 0, 255)";
    blue.marker.size = 12;
    fig.add(blue);
    Scatter green;
    green.name = "green";
    green.x = {0, 4};
    green.y = {1, 1};
    green.line = {"rgb(0, 200, 0)", 6};
    // The green trace appears only in the (hidden) legend, so its colour must never be found in
    // the plot.
    green.visible = Visibility::legend_only;
    fig.add(green);
    return fig;
}

// A 2-pixel inset from the 50-pixel margins keeps the frame lines out of the counts.
const QRect DATA_AREA(52, 52, 196, 96); // of a 300 x 200 canvas, inside the frame

TEST_F(RenderTest, RasterFormatsHaveTheSizeAndDrawWhatIsShown) {
    // The extension check ignores case. JPEG and WebP are lossy, which the default colour
    // tolerance of 40 allows for.
    for (const char* name : {"f.png", "f.jpg", "f.jpeg", "f.webp", "F.PNG"}) {
        const fs::path file = path(name);
        write_figure(file, small_figure(), 300, 200);
        QImageReader reader(QString::fromStdString(file.string()));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << name << ": " << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), QSize(300, 200)) << name;
        EXPECT_GT(count_color(image, Qt::red, DATA_AREA), 200) << name;
        EXPECT_GT(count_color(image, Qt::blue, DATA_AREA), 150) << name;
        // Zero green pixels even at tolerance 60, so the hidden trace really was not drawn.
        EXPECT_EQ(count_color(image, QColor(0, 200, 0), DATA_AREA, 60), 0) << name;
    }
}

TEST_F(RenderTest, ScaleMultipliesRasterPixels) {
    // The scale multiplies the pixel size: 300 × 200 at 2.0 gives 600 × 400.
    write_figure(path("f.png"), small_figure(), 300, 200, {2.0});
    EXPECT_EQ(QImage(QString::fromStdString(path("f.png").string())).size(), QSize(600, 400));
}

TEST_F(RenderTest, PdfIsOnePageOfWidthByHeightPoints) {
    // The PDF page is the width by the height in points. Rasterising at 72 dpi gives one pixel per
    // point, so DATA_AREA still applies.
    write_figure(path("f.pdf"), small_figure(), 300, 200);
    const std::string info = poppler("pdfinfo", {QString::fromStdString(path("f.pdf").string())});
    EXPECT_EQ(testing::pdf_field(info, "Pages"), "1") << info;
    EXPECT_EQ(testing::pdf_field(info, "Page size"), "300 x 200 pts") << info;
    poppler("pdftoppm",
            {"-png", "-r", "72", "-singlefile", QString::fromStdString(path("f.pdf").string()),
             QString::fromStdString(path("page").string())});
    const QImage page(QString::fromStdString(path("page.png").string()));
    ASSERT_EQ(page.size(), QSize(300, 200));
    EXPECT_GT(count_color(page, Qt::red, DATA_AREA), 200);
    EXPECT_GT(count_color(page, Qt::blue, DATA_AREA), 150);
    EXPECT_EQ(count_color(page, QColor(0, 200, 0), DATA_AREA, 60), 0);
}

TEST_F(RenderTest, SvgHasTheViewBoxAndEpsTheBoundingBox) {
    // The SVG is checked by its view box and by drawing it onto a white canvas of the same size.
    write_figure(path("f.svg"), small_figure(), 300, 200);
    QSvgRenderer svg(QString::fromStdString(path("f.svg").string()));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 300, 200));
    QImage drawn(300, 200, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    svg.render(&painter);
    painter.end();
    EXPECT_GT(count_color(drawn, Qt::red, DATA_AREA), 200);

    // EPS is checked as text: the header first, the bounding box in points, and a colorimage
    // operator.
    write_figure(path("f.eps"), small_figure(), 300, 200);
    const std::string eps = read_file(path("f.eps"));
    EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
    EXPECT_NE(eps.find("%%BoundingBox: 0 0 300 200\n"), std::string::npos);
    EXPECT_NE(eps.find("colorimage"), std::string::npos);
}

TEST_F(RenderTest, HtmlIsThePageWithTheLibraryBesideIt) {
    Figure fig = small_figure();
    // This trace's name contains </script>. The JSON is cut at the first </script> after the
    // opening tag, so the parse only works if the name was written without closing the block
    // early.
    fig.add(testing::trace("<b>n</b></script>", {1}, {NaN}));
    write_figure(path("f.html"), fig, 300, 200);
    const std::string page = read_file(path("f.html"));
    const std::string open = "<script type=\"application/json\" id=\"selkora-figure\">";
    const auto start = page.find(open) + open.size();
    const auto json =
        nlohmann::json::parse(page.substr(start, page.find("</script>", start) - start));
    // NaN values come back as JSON null.
    EXPECT_EQ(json["data"][0]["x"], nlohmann::json::parse("[0.0, 1.0, 2.0, null, 4.0]"));
    EXPECT_EQ(json["data"][2]["visible"], "legendonly");
    EXPECT_EQ(json["data"][3]["name"], "<b>n</b></script>");
    EXPECT_EQ(json["layout"]["width"], 300);
    // The plotting library is copied beside the page, byte for byte, and is over 1 MB.
    EXPECT_EQ(read_file(path(PLOTLY_SCRIPT)), read_file(plotly_script_source()));
    EXPECT_GT(fs::file_size(path(PLOTLY_SCRIPT)), 1000000u);
}

TEST_F(RenderTest, UnsupportedFormatsWriteNothing) {
    // Only the last extension counts, and .htm is not .html. No file is left behind.
    for (const char* name : {"f.gif", "f", "f.htm", "f.png.bak"}) {
        try {
            write_figure(path(name), small_figure());
            ADD_FAILURE() << name;
        } catch (const selkora::ValueError& e) {
            EXPECT_STREQ(e.what(), "Figure output format not supported.");
        }
        EXPECT_FALSE(fs::exists(path(name)));
    }
}

TEST_F(RenderTest, PerPointColoursAndFillsAreDrawn) {
    Figure fig;
    fig.margin = {40, 40, 40, 40};
    std::vector<double> x, y, depth;
    // 50 rows of 40 points each, with depth equal to the row, coloured along the reversed viridis
    // scale.
    for (int row = 0; row < 50; ++row)
        for (int k = 0; k < 40; ++k) {
            x.push_back(400 + 5 * k);
            y.push_back(row + std::sin(k / 5.0));
            depth.push_back(row);
        }
    Scatter cloud;
    cloud.mode = Mode::markers;
    cloud.x = x;
    cloud.y = y;
    cloud.marker.scaled = ScaledColors{depth, viridis_reversed(), {}, {}, true, "Depth (m)"};
    fig.add(cloud);
    write_figure(path("cloud.png"), fig, 400, 300);
    const QImage image(QString::fromStdString(path("cloud.png").string()));
    // Both ends of the viridis scale, #fde725 and #440154, must appear inside the 320 × 220 data
    // area.
    EXPECT_GT(count_color(image, QColor("#fde725"), QRect(40, 40, 320, 220), 20), 50);
    EXPECT_GT(count_color(image, QColor("#440154"), QRect(40, 40, 320, 220), 20), 50);

    Figure band;
    band.margin = {40, 40, 40, 40};
    // Two flat lines at y = 2 and y = 1, with the lower one filling towards the other.
    Scatter upper = trace("p95", {0, 1, 2}, {2, 2, 2});
    upper.line = {"rgb(255, 0, 0)", 0.5};
    band.add(upper);
    Scatter lower = trace("p5", {0, 1, 2}, {1, 1, 1});
    lower.line = {"rgb(255, 0, 0)", 0.5};
    lower.fill = Fill::to_next_y;
    lower.fill_color = "rgb(0, 0, 255)";
    band.add(lower);
    write_figure(path("band.png"), band, 300, 300);
    const QImage filled(QString::fromStdString(path("band.png").string()));
    // Between the lines (y 1 to 2 of the padded range 0.95 to 2.05) the fill is solid.
    EXPECT_EQ(count_color(filled, Qt::blue, QRect(60, 110, 180, 80), 5), 180 * 80);
}

TEST_F(RenderTest, SurfacesAreProjectedAndPainted) {
    Grid grid(1, 1);
    // A single 3D scene cell, with a set eye position, a reversed x axis and a log z axis.
    grid.cell(1, 1).kind = CellKind::scene;
    grid.cell(1, 1).scene.eye = {-1.5, 1.5, 0.2};
    grid.cell(1, 1).scene.x.reversed = true;
    grid.cell(1, 1).scene.z.type = AxisType::log;
    Figure fig(grid);
    Surface s;
    // 300 wavelengths from 350 to 798.5 and 120 y values from 0 to 59.5.
    for (int j = 0; j < 300; ++j)
        s.x.push_back(350 + j * 1.5);
    for (int i = 0; i < 120; ++i)
        s.y.push_back(i * 0.5);
    // z and surface_color are filled y by y, with x running fastest. The colour value is the
    // wavelength limited to 380–750, mapped from red to blue.
    for (double y : s.y)
        for (double x : s.x) {
            s.z.push_back(std::exp(-y / 10) * (1 + x / 500));
            s.surface_color.push_back(std::clamp(x, 380.0, 750.0));
        }
    s.color_scale = {{0.0, "rgb(255, 0, 0)"}, {1.0, "rgb(0, 0, 255)"}};
    s.opacity = 1.0;
    fig.add(s);
    write_figure(path("surface.png"), fig, 600, 800);
    const QImage image(QString::fromStdString(path("surface.png").string()));
    EXPECT_EQ(image.size(), QSize(600, 800));
    // Shaded reds and blues: strong in one channel, weak in the others.
    int reds = 0, blues = 0;
    // Pixels count as red or blue when one channel is strong and the others are weak, which allows
    // for shading.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            reds += c.red() > 120 && c.green() < 30 && c.blue() < 60;
            blues += c.blue() > 120 && c.green() < 30 && c.red() < 60;
        }
    EXPECT_GT(reds, 1000);
    EXPECT_GT(blues, 1000);
}

} // namespace
} // namespace corvex::figure
