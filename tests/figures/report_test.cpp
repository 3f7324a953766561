// Reports on one letter landscape page: the PDF read by poppler-utils (one page, its size, the
// title and table cells as text), the picture's size and colours, the self-contained HTML.
#include "render_test_support.h"

#include "common/errors.h"
#include "common/utf8.h"
#include "corvex/figure/colors.h"
#include "figures/report.h"

#include <QImage>

#include <cmath>

namespace corvex::figure {
namespace {

using testing::count_color;
using testing::poppler;
using testing::read_file;
using testing::RenderTest;
using testing::trace;
namespace fs = std::filesystem;

// The shape of a calibration report: plots with a secondary axis, a pass-criteria table that
// spans two rows, a graded value that fails (red) and one that passes.
Figure report_figure() {
    // Three rows and two columns, with the columns taking 70% and 30% of the width.
    Grid grid(3, 2);
    grid.shared_x = true;
    grid.horizontal_spacing = 0.1;
    grid.vertical_spacing = 0.08;
    grid.column_widths = {0.7, 0.3};
    grid.title_font_size = 22;
    // Cell (1,1) has two y axes: the dark axis is on the right and the blue-titled light axis is
    // on the left.
    grid.cell(1, 1).secondary_y = true;
    grid.cell(1, 1).title = "Light (n=<b>41</b>) and Dark (n=40) Mean Counts ";
    grid.cell(1, 1).y.title = "Dark (counts)";
    grid.cell(1, 1).y.side = Side::right;
    grid.cell(1, 1).y2.title = "Light (counts)";
    grid.cell(1, 1).y2.title_color = "blue";
    grid.cell(1, 1).y2.side = Side::left;
    // The table spans rows 1 and 2 of column 2, so cell (2,2) is marked empty, which leaves it to
    // the span.
    grid.cell(1, 2).kind = CellKind::table;
    grid.cell(1, 2).rowspan = 2;
    grid.cell(1, 2).title = "Pass Criteria";
    grid.cell(2, 2).kind = CellKind::empty;
    grid.cell(2, 1).title = "Light and Dark Noise";
    grid.cell(3, 1).title = "Relative Difference of Calibration Coefficients";
    grid.cell(3, 1).x.title = "Wavelength (nm)";
    // The x range is fixed to 350–780 nm. The wavelengths run from 350 to 350 + 2.15·199 = 777.85,
    // so they fit inside it.
    grid.cell(3, 1).x.range = std::array<double, 2>{350, 780};
    grid.cell(3, 2).title = "Timeseries (λ=443.4 nm)";
    Figure fig(grid);
    fig.title = {"Corvex_20210201 KVS_SN=1002", 26};
    fig.margin = {100, 50, 100, 50};
    std::vector<double> wl, light, dark;
    for (int k = 0; k < 200; ++k) {
        wl.push_back(350 + 2.15 * k);
        light.push_back(20000 + 10000 * std::sin(k / 30.0));
        dark.push_back(1000 + 50 * std::cos(k / 10.0));
    }
    Scatter d = trace("dark", wl, dark);
    d.line.color = "black";
    d.show_legend = false;
    fig.add(d);
    Scatter l = trace("light", wl, light);
    // The light trace goes on the secondary axis in CATEGORY10[0], the colour the picture tests
    // count.
    l.line.color = CATEGORY10[0];
    l.cell.secondary_y = true;
    l.show_legend = false;
    fig.add(l);
    Scatter noise = trace("noise", wl, dark);
    noise.cell = {2, 1};
    noise.line.color = "black";
    noise.show_legend = false;
    fig.add(noise);
    // Only the two comparison traces in row 3 appear in the legend.
    Scatter vs = trace("vs Corvex_20200101", wl, std::vector<double>(wl.size(), 0.5));
    vs.cell = {3, 1};
    vs.line.color = CATEGORY10[1];
    fig.add(vs);
    Scatter other = trace("vs Corvex_20190101", wl, std::vector<double>(wl.size(), -0.5));
    other.cell = {3, 1};
    other.line.color = CATEGORY10[2];
    fig.add(other);
    Table table;
    table.cell = {1, 2};
    table.font_size = 12;
    table.cell_height = 20;
    // One column of four HTML cells. The red span is what the PDF and picture tests count as red
    // pixels, and the HTML test expects it verbatim.
    table.columns = {{"Integration Time: <b>[40]</b> ms<br>", "<br><b>Mean Count Grader</b>",
                      "Dark range: <span style=\"color:red\"><b>512</b></span> counts<br>",
                      "Mean Rel. Diff.: <b>3.1</b> %<br>"}};
    fig.add(table);
    // The legend is anchored by its bottom-right corner at x 0.58, near the bottom, with no
    // background and no border.
    fig.legend.x = 0.58;
    fig.legend.y = 0.01;
    fig.legend.xanchor = XAnchor::right;
    fig.legend.yanchor = YAnchor::bottom;
    fig.legend.bg_color = "rgba(0,0,0,0)";
    fig.legend.border_width = 0;
    return fig;
}

TEST_F(RenderTest, ReportPdfIsOneLandscapeLetterPageOfText) {
    // The report goes on a landscape letter page, 792 × 612 points (11 × 8.5 inches at 72 points
    // per inch).
    write_report_to_pdf(path("report.pdf"), report_figure());
    const QString pdf = QString::fromStdString(path("report.pdf").string());
    const std::string info = poppler("pdfinfo", {pdf});
    EXPECT_EQ(testing::pdf_field(info, "Pages"), "1") << info;
    EXPECT_EQ(testing::pdf_field(info, "Page size"), "792 x 612 pts (letter)") << info;
    // The -layout text must show the table cells with their tags removed, for example "Dark range:
    // 512 counts".
    const std::string text = poppler("pdftotext", {"-layout", pdf, "-"});
    for (const char* expected :
         {"Corvex_20210201 KVS_SN=1002", "Pass Criteria", "Integration Time: [40] ms",
          "Mean Count Grader", "Dark range: 512 counts", "Mean Rel. Diff.: 3.1 %",
          "Timeseries (λ=443.4 nm)", "Relative Difference of Calibration Coefficients",
          "vs Corvex_20200101"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // At 96 dpi the page rasterises to 11·96 = 1056 by 8.5·96 = 816 pixels.
    poppler("pdftoppm", {"-png", "-r", "96", "-singlefile", pdf,
                         QString::fromStdString(path("page").string())});
    const QImage page(QString::fromStdString(path("page.png").string()));
    EXPECT_EQ(page.size(), QSize(1056, 816));
    // The light trace supplies the CATEGORY10[0] pixels. The red cell text needs the looser
    // tolerance of 60.
    EXPECT_GT(count_color(page, QColor(CATEGORY10[0].c_str()), {}, 30), 150);
    EXPECT_GT(count_color(page, Qt::red, {}, 60), 5);
}

TEST_F(RenderTest, ReportPictureIsElevenByEightAndAHalfInches) {
    // The file extension picks the output: .png gives a picture at 96 dpi by default, and the
    // extra 72 gives 792 × 612.
    write_report_to_pdf(path("report.png"), report_figure());
    const QImage image(QString::fromStdString(path("report.png").string()));
    EXPECT_EQ(image.size(), QSize(1056, 816));
    EXPECT_GT(count_color(image, QColor(CATEGORY10[0].c_str()), {}, 30), 300);
    EXPECT_GT(count_color(image, QColor(CATEGORY10[1].c_str()), {}, 30), 100);
    EXPECT_GT(count_color(image, Qt::red, {}, 60), 5);
    write_report_to_pdf(path("small.png"), report_figure(), 72);
    EXPECT_EQ(QImage(QString::fromStdString(path("small.png").string())).size(), QSize(792, 612));
}

TEST_F(RenderTest, ReportHtmlIsOneSelfContainedFile) {
    Figure fig = report_figure();
    // Script text is added to the title, which must then appear escaped.
    fig.title.text += " <script>alert(1)</script>";
    write_report_to_pdf(path("report.html"), fig);
    const std::string html = read_file(path("report.html"));
    EXPECT_TRUE(selkora::is_valid_utf8(html));
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("Corvex_20210201 KVS_SN=1002 &lt;script&gt;"), std::string::npos);
    // No script tag appears anywhere, so the title's tag was escaped and the page loads no script.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    // Unlike the title, the table cells' HTML is written as is.
    EXPECT_NE(html.find("Dark range: <span style=\"color:red\"><b>512</b></span> counts<br>"),
              std::string::npos);
    EXPECT_NE(html.find("Timeseries (λ=443.4 nm)"), std::string::npos);
    // The picture is embedded as base64 PNG, so nothing is fetched.
    EXPECT_NE(html.find("src=\"data:image/png;base64,"), std::string::npos);
    for (const char* remote : {"http://", "https://", "src=\"//", "url("})
        EXPECT_EQ(html.find(remote), std::string::npos) << remote;
    // The HTML is the only file written; no side files are left in the folder.
    EXPECT_EQ(fs::directory_iterator(path("")) == fs::directory_iterator(), false);
    EXPECT_EQ(std::distance(fs::directory_iterator(path("")), fs::directory_iterator()), 1);
}

TEST_F(RenderTest, ReportsRefuseOtherFormats) {
    // Reports take only PDF, PNG and HTML. Even svg and jpg, which write_figure accepts, are
    // refused, and the refusal creates no file.
    for (const char* name : {"r.svg", "r.jpg", "r.txt"}) {
        try {
            write_report_to_pdf(path(name), report_figure());
            ADD_FAILURE() << name;
        } catch (const selkora::ValueError& e) {
            EXPECT_STREQ(e.what(), "Figure output format not supported.");
        }
        EXPECT_FALSE(fs::exists(path(name)));
    }
}

} // namespace
} // namespace corvex::figure
