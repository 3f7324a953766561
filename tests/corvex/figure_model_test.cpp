// The figure model read as data, without Qt: colours, sizes, texts, the subplot grid, the
// template, and the figure as the interactive page's JSON.
#include "common/errors.h"
#include "corvex/figure/colors.h"
#include "corvex/figure/figure.h"
#include "corvex/figure/page.h"
#include "corvex/figure/rich_text.h"
#include "corvex/figure/size_text.h"
#include "corvex/figure/style.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace corvex::figure {
namespace {

using Json = nlohmann::json;
// Stands for a missing value throughout: the colour helpers turn it into "black" and the JSON
// writer turns it into null.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The listed stops are the corners of the spectrum ramp. 380 and 750 are dimmed edge values, and
// anything outside them, even 379.9, is black.
TEST(WavelengthToRgb, FollowsTheVisibleSpectrumAndIsBlackOutsideIt) {
    const struct {
        double wavelength;
        std::array<int, 3> rgb;
    } cases[] = {
        {380, {97, 0, 97}},   {440, {0, 0, 255}},   {490, {0, 255, 255}}, {510, {0, 255, 0}},
        {580, {255, 255, 0}}, {645, {255, 0, 0}},   {750, {97, 0, 0}},    {800, {0, 0, 0}},
        {379.9, {0, 0, 0}},   {465, {0, 146, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wavelength_to_rgb(c.wavelength), c.rgb) << c.wavelength;
    // At 465, halfway between the 440 and 490 stops, green is 146 by default but 127 with the
    // second argument at 1.0. The argument reshapes the ramp, and 0.5 × 255 = 127.5 shows the
    // fraction is dropped, not rounded.
    EXPECT_EQ(wavelength_to_rgb(465, 1.0), (std::array<int, 3>{0, 127, 255}));
    EXPECT_EQ(rgb_text(wavelength_to_rgb(440)), "rgb(0, 0, 255)");
}

// Colours are interpolated channel by channel between the two stops around the value. Whole
// results are written without decimals, so 0.2 gives 51 while 0.5 keeps 127.5.
TEST(ContinuousColor, BlendsNeighbouringStopsInShortestForm) {
    const ColorScale grey = {{0.0, "rgb(0, 0, 0)"}, {1.0, "rgb(255, 255, 255)"}};
    EXPECT_EQ(get_continuous_color(grey, 0.5), "rgb(127.5, 127.5, 127.5)");
    EXPECT_EQ(get_continuous_color(grey, 0.2), "rgb(51, 51, 51)");
    // Values below the first stop or above the last are clamped, so -1 and 7 give the end colours.
    EXPECT_EQ(get_continuous_color(grey, -1), "rgb(0, 0, 0)");
    EXPECT_EQ(get_continuous_color(grey, 0), "rgb(0, 0, 0)");
    EXPECT_EQ(get_continuous_color(grey, 1), "rgb(255, 255, 255)");
    EXPECT_EQ(get_continuous_color(grey, 7), "rgb(255, 255, 255)");
    // Not-a-number gets the fixed text "black" rather than a blended colour.
    EXPECT_EQ(get_continuous_color(grey, NaN), "black");
    // A scale with one stop returns that colour for every value.
    EXPECT_EQ(get_continuous_color({{0.0, "rgb(1, 2, 3)"}}, 0.7), "rgb(1, 2, 3)");
    // 1/18 lies halfway between viridis stops 0 and 1/9, so each channel is the mean: (68+72)/2 =
    // 70, (1+40)/2 = 20.5, (84+120)/2 = 102.
    EXPECT_EQ(get_continuous_color(viridis(), 1.0 / 18), "rgb(70, 20.5, 102)");
    // Both the exception type and its message are checked; FAIL is reached only if nothing is
    // thrown.
    try {
        get_continuous_color({}, 0.5);
        FAIL();
    } catch (const selkora::ValueError& e) {
        EXPECT_STREQ(e.what(), "colorscale must have at least one color");
    }
}

TEST(ColorScales, ViridisHasTenStopsAndItsReverse) {
    const ColorScale& v = viridis();
    ASSERT_EQ(v.size(), 10u);
    EXPECT_EQ(v.front(), (std::pair<double, Color>{0.0, "rgb(68, 1, 84)"}));
    EXPECT_EQ(v[1].second, "rgb(72, 40, 120)");
    // Stop k sits at k/9, so stop 4 is at 4/9.
    EXPECT_DOUBLE_EQ(v[4].first, 4.0 / 9);
    EXPECT_EQ(v.back(), (std::pair<double, Color>{1.0, "rgb(253, 231, 37)"}));
    // The reversed scale keeps the same positions and takes the colours in the opposite order.
    const ColorScale& r = viridis_reversed();
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_DOUBLE_EQ(r[k].first, v[k].first);
        EXPECT_EQ(r[k].second, v[9 - k].second);
    }
    EXPECT_EQ(QUALITATIVE[4], "#FFA15A");
    EXPECT_EQ(QUALITATIVE[5], "#19D3F3");
    EXPECT_EQ(CATEGORY10[0], "#1F77B4");
    EXPECT_EQ(CATEGORY10[9], "#17BECF");
}

TEST(ValuesToColors, NormalisesBetweenLowAndHigh) {
    // With no bounds given, low and high are the smallest and largest finite values, here 10 and
    // 30. So 20 maps to 0.5, and NaN maps to "black".
    const std::vector<double> values = {10, 20, NaN, 30};
    EXPECT_EQ(values_to_colors(values),
              (std::vector<std::string>{"rgb(68, 1, 84)", get_continuous_color(viridis(), 0.5),
                                        "black", "rgb(253, 231, 37)"}));
    const ColorScale grey = {{0.0, "rgb(0, 0, 0)"}, {1.0, "rgb(255, 255, 255)"}};
    // With bounds 0 and 40, the value 20 maps to (20 - 0) / 40 = 0.5, which is mid grey.
    EXPECT_EQ(values_to_colors(values, 0.0, 40.0, grey)[1], "rgb(127.5, 127.5, 127.5)");
    // Equal bounds: the offset from low is used as it stands.
    const std::vector<double> same = {5, 5.5};
    // Here 5 gives offset 0, which is black, and 5.5 gives offset 0.5, which is mid grey, since no
    // division by the zero span happens.
    EXPECT_EQ(values_to_colors(same, 5.0, 5.0, grey),
              (std::vector<std::string>{"rgb(0, 0, 0)", "rgb(127.5, 127.5, 127.5)"}));
}

// The number is divided by 1024 while its magnitude is at least 1024, up to the last unit Y. So
// 1024^9 stays at 1024.0 YB, and -2048 keeps its sign as -2.0 KB. The suffix follows the unit
// letter, giving KiB for "iB".
TEST(SizeofFmt, WritesOneDecimalAndTheUnit) {
    const struct {
        double n;
        const char* suffix;
        const char* text;
    } cases[] = {
        {0, "B", "0.0 B"},
        {1, "B", "1.0 B"},
        {512, "B", "512.0 B"},
        {1023, "B", "1023.0 B"},
        {1536, "B", "1.5 KB"},
        {1048576, "B", "1.0 MB"},
        {-2048, "B", "-2.0 KB"},
        {1536, "iB", "1.5 KiB"},
        {std::pow(1024.0, 8), "B", "1.0 YB"},
        {std::pow(1024.0, 9), "B", "1024.0 YB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizeof_fmt(c.n, c.suffix), c.text) << c.n;
}

// Superscript digits and minus signs become Unicode superscript characters, while other
// superscripts like "ab" just lose their tags. Every other tag is dropped, <br> becomes a newline,
// entities are decoded, and a bare "<" or "&" that starts no tag or entity stays as written.
TEST(RichText, StaticFilesDrawSuperscriptTwoAndDropOtherTags) {
    const struct {
        const char* html;
        const char* plain;
    } cases[] = {
        {"E<sub>d</sub> (µW/cm²/nm)", "Ed (µW/cm²/nm)"},
        {"Lw (uW/cm<sup>2</sup>/nm/sr)", "Lw (uW/cm²/nm/sr)"},
        {"10<sup>-3</sup>", "10⁻³"},
        {"x<sup>ab</sup>", "xab"},
        {"<b>3.1</b>", "3.1"},
        {"<span style=\"color:red\"><b>40</b></span>", "40"},
        {"a<br>b", "a\nb"},
        {"1 &lt; 2 &amp;&amp; 3 &gt; 2 &#955;", "1 < 2 && 3 > 2 λ"},
        {"a < b", "a < b"},
        {"R&D", "R&D"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain_text(c.html), c.plain) << c.html;
}

// Only b, span and br survive as tags. Attributes are dropped except a span style that sets a
// colour. Any other tag is escaped as text, and a lone "&" is escaped while an existing entity is
// kept.
TEST(RichText, SafeHtmlKeepsTheSubsetAndEscapesTheRest) {
    const struct {
        const char* html;
        const char* safe;
    } cases[] = {
        {"<b>TEXT</b>", "<b>TEXT</b>"},
        {"<span style=\"color:red\"><b>TEXT</b></span>",
         "<span style=\"color:red\"><b>TEXT</b></span>"},
        {"Integration Time: <b>[40]</b> ms<br>", "Integration Time: <b>[40]</b> ms<br>"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"<b onclick=\"x()\">y</b>", "<b>y</b>"},
        {"<span style=\"background:url(http://x)\">y</span>", "<span>y</span>"},
        {"a < b & c > d &amp; &#955;", "a &lt; b &amp; c &gt; d &amp; &#955;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_html(c.html), c.safe) << c.html;
    // All five markup characters are escaped, the single quote as a numeric entity.
    EXPECT_EQ(escape_html("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

// The worked numbers below use the usable width 1 - 0.1 = 0.9. Column 1 is 0.9 × 0.7 = 0.63 wide
// and column 2 starts 0.1 later, at 0.73. Each row is (1 - 2 × 0.08) / 3 = 0.28 high, counted from
// the top.
TEST(Grid, PlacesCellsAsTheLibraryDoes) {
    Grid grid(3, 2);
    grid.horizontal_spacing = 0.1;
    grid.vertical_spacing = 0.08;
    grid.column_widths = {0.7, 0.3};
    grid.cell(1, 2).kind = CellKind::table;
    grid.cell(1, 2).rowspan = 2;
    // The cell under the two-row table is marked empty because the span covers it.
    grid.cell(2, 2).kind = CellKind::empty;
    const double row = (1 - 2 * 0.08) / 3;
    const Domain a = cell_domain(grid, 1, 1);
    EXPECT_NEAR(a.x0, 0, 1e-12);
    EXPECT_NEAR(a.x1, 0.9 * 0.7, 1e-12);
    EXPECT_NEAR(a.y1, 1, 1e-12);
    EXPECT_NEAR(a.y0, 1 - row, 1e-12);
    const Domain table = cell_domain(grid, 1, 2);
    EXPECT_NEAR(table.x0, 0.9 * 0.7 + 0.1, 1e-12);
    EXPECT_NEAR(table.x1, 1, 1e-12);
    // The spanning table reaches down two rows plus the gap between them: 1 - 0.56 - 0.08 = 0.36.
    EXPECT_NEAR(table.y0, 1 - 2 * row - 0.08, 1e-12);
    const Domain bottom = cell_domain(grid, 3, 1);
    EXPECT_NEAR(bottom.y0, 0, 1e-12);
    // Indices are 1-based, so row 4 of three rows and a grid of zero rows are refused.
    EXPECT_THROW(grid.cell(4, 1), selkora::IndexError);
    EXPECT_THROW(Grid(0, 1), selkora::ValueError);
    // Library defaults.
    const Grid two(2, 2);
    // These defaults are fixed for a 2 × 2 grid; the other tests set their spacings explicitly.
    EXPECT_DOUBLE_EQ(two.horizontal_spacing, 0.1);
    EXPECT_DOUBLE_EQ(two.vertical_spacing, 0.15);
}

// With shared x, every column's axis follows its lowest plotting cell. The table at (3,2) is
// skipped, so column 2 follows (2,2). The last argument of shows_tick_labels picks the x axis when
// true and the y axis when false.
TEST(Grid, SharedAxesFollowTheLowestOrFirstPlot) {
    Grid grid(3, 2);
    grid.shared_x = true;
    grid.cell(3, 2).kind = CellKind::table;
    EXPECT_EQ(x_axis_leader(grid, 1, 1), (CellRef{3, 1}));
    EXPECT_EQ(x_axis_leader(grid, 1, 2), (CellRef{2, 2}));
    EXPECT_FALSE(shows_tick_labels(grid, 1, 1, true));
    EXPECT_TRUE(shows_tick_labels(grid, 3, 1, true));
    grid.cell(1, 1).x.show_tick_labels = true;
    EXPECT_TRUE(shows_tick_labels(grid, 1, 1, true));
    // The y axes of this grid are not shared, so their labels stay on.
    EXPECT_TRUE(shows_tick_labels(grid, 1, 2, false));
    Grid row(1, 4);
    row.shared_y = true;
    // A shared y axis follows the first cell of the row instead.
    EXPECT_EQ(y_axis_leader(row, 1, 3), (CellRef{1, 1}));
    EXPECT_FALSE(shows_tick_labels(row, 1, 3, false));
}

// Each Figure copies the template current at its construction, so the earlier figure keeps its
// font. The template is process-wide state: the reset at the end matters, because the JSON tests
// expect the default font.
TEST(FigureTemplate, NewFiguresTakeTheTemplateOfTheirTime) {
    const Figure before;
    EXPECT_EQ(before.style.font_family, "Times New Roman");
    EXPECT_TRUE(before.style.border);
    set_figure_template("browser", "Arial", false);
    const Figure after;
    EXPECT_EQ(after.style.font_family, "Arial");
    EXPECT_FALSE(after.style.border);
    EXPECT_EQ(before.style.font_family, "Times New Roman");
    EXPECT_EQ(default_renderer(), "browser");
    // The reset restores font and border but leaves the renderer as it was set.
    set_figure_template();
    EXPECT_EQ(Figure().style.font_family, "Times New Roman");
    EXPECT_EQ(default_renderer(), "browser");
    // GRAPH_CFG is usable at compile time, so its switches are fixed when the program is built.
    static_assert(!GRAPH_CFG.displaylogo && !GRAPH_CFG.editable && GRAPH_CFG.display_mode_bar &&
                  !GRAPH_CFG.show_tips);
}

// A two-row figure with a secondary axis, a table, a hidden trace and not-a-number values.
Figure sample_figure() {
    // Cell (1,1) uses axes x/y and its secondary y2, so cell (2,1) becomes x2/y3. The table and
    // the 3-D scene get no x/y axes.
    Grid grid(2, 2);
    grid.shared_x = true;
    grid.cell(1, 1).secondary_y = true;
    grid.cell(1, 1).title = "Light and Dark";
    grid.cell(1, 1).y.title = "Dark (counts)";
    grid.cell(1, 1).y.side = Side::right;
    grid.cell(1, 1).y2.title = "Light (counts)";
    grid.cell(1, 1).y2.title_color = "blue";
    grid.cell(1, 1).y2.side = Side::left;
    grid.cell(2, 1).x.title = "Wavelength (nm)";
    grid.cell(2, 1).x.range = std::array<double, 2>{350, 780};
    grid.cell(2, 1).y.type = AxisType::log;
    grid.cell(1, 2).kind = CellKind::table;
    grid.cell(2, 2).kind = CellKind::scene;
    grid.cell(2, 2).scene.x.title = "Wavelength (nm)";
    grid.cell(2, 2).scene.x.reversed = true;
    grid.cell(2, 2).scene.y.title = "Depth (m)";
    grid.cell(2, 2).scene.z.title = "Lu (uW/cm<sup>2</sup>/nm/sr)";
    grid.cell(2, 2).scene.eye = {-1.5, 1.5, 0.2};
    // Traces are added in order, and that order is their index in the JSON data array.
    Figure fig(grid);
    fig.title = {"REF KVS_SN=1002", 26};
    Scatter dark;
    dark.name = "DARK(443.4)";
    dark.x = {400, 500, 600};
    dark.y = {1, NaN, 3};
    dark.line.color = "black";
    fig.add(dark);
    // The light trace starts as a copy of dark and changes only the fields set below.
    Scatter light = dark;
    light.name = "LIGHT(443.4)";
    light.cell.secondary_y = true;
    light.line.color = "blue";
    light.visible = Visibility::legend_only;
    // Infinity, like NaN, has no JSON form and comes out as null.
    light.y = {std::numeric_limits<double>::infinity(), 2, 4};
    fig.add(light);
    Scatter colored;
    colored.name = "Lu";
    colored.cell = {2, 1};
    colored.mode = Mode::markers;
    colored.x = {400, 500};
    colored.y = {0.1, 0.2};
    colored.marker.colors = {"rgb(97, 0, 97)", "rgb(0, 255, 255)"};
    colored.show_legend = false;
    fig.add(colored);
    Table table;
    table.cell = {1, 2};
    // Cell texts are kept as rich text here; the JSON shows them unchanged.
    table.columns = {{"<b>40</b>", "<span style=\"color:red\"><b>3.1</b></span>"}};
    table.font_size = 12;
    table.cell_height = 20;
    fig.add(table);
    Surface surface;
    surface.cell = {2, 2};
    surface.x = {400, 500, 600};
    surface.y = {1, 2};
    // Six z values over 3 x and 2 y values fill two rows of three, one row per y value.
    surface.z = {1, 2, 3, 4, NaN, 6};
    surface.surface_color = {400, 500, 600, 400, 500, 600};
    surface.color_scale = viridis();
    surface.opacity = 0.8;
    surface.lighting_roughness = 0.9;
    surface.show_scale = false;
    fig.add(surface);
    Annotation note;
    note.text = "Only one side available.";
    note.x = 550;
    // A data reference names the cell's x axis, and a domain reference names the cell's y axis
    // followed by " domain".
    note.xref = {RefKind::data, {2, 1}};
    note.yref = {RefKind::domain, {2, 1}};
    note.font_size = 18;
    fig.annotations.push_back(note);
    Shape peak;
    peak.x0 = peak.x1 = 404.7;
    peak.y1 = 1;
    peak.xref = {RefKind::data, {1, 1}};
    peak.yref = {RefKind::domain, {1, 1}};
    peak.line = {"black", 2};
    fig.shapes.push_back(peak);
    fig.legend.x = 0.58;
    fig.legend.y = 0.01;
    fig.legend.xanchor = XAnchor::right;
    fig.legend.yanchor = YAnchor::bottom;
    fig.legend.bg_color = "rgba(0,0,0,0)";
    return fig;
}

// The JSON text held by the page, parsed strictly (no NaN, no comments).
Json page_json(const std::string& page) {
    // Takes the text between the figure's JSON script tag and the next closing script tag. The
    // strict parser fails on any NaN or comment that reaches the page.
    const std::string open = "<script type=\"application/json\" id=\"selkora-figure\">";
    const auto start = page.find(open);
    const auto end = page.find("</script>", start);
    EXPECT_NE(start, std::string::npos);
    return Json::parse(page.substr(start + open.size(), end - start - open.size()));
}

// The figure must come out in the plotting library's own key names: camelCase config keys,
// "legendonly", axis ids like "y2", and lower-case trace types.
TEST(FigureJson, SpeaksTheLibrarysSchema) {
    const Json j = Json::parse(figure_json(sample_figure()));
    const Json config = {
        {"displaylogo", false}, {"editable", false}, {"displayModeBar", true}, {"showTips", false}};
    EXPECT_EQ(j["config"], config);
    const Json& data = j["data"];
    ASSERT_EQ(data.size(), 5u);
    EXPECT_EQ(data[0]["type"], "scatter");
    EXPECT_EQ(data[0]["name"], "DARK(443.4)");
    EXPECT_EQ(data[0]["x"], Json::parse("[400.0, 500.0, 600.0]"));
    // NaN in the data is written as null.
    EXPECT_EQ(data[0]["y"], Json::parse("[1.0, null, 3.0]"));
    EXPECT_EQ(data[0]["line"]["color"], "black");
    EXPECT_EQ(data[0]["xaxis"], "x");
    EXPECT_EQ(data[0]["yaxis"], "y");
    EXPECT_EQ(data[1]["yaxis"], "y2");
    EXPECT_EQ(data[1]["visible"], "legendonly");
    EXPECT_EQ(data[1]["y"][0], nullptr);
    EXPECT_EQ(data[2]["marker"]["color"],
              Json::parse(R"j(["rgb(97, 0, 97)", "rgb(0, 255, 255)"])j"));
    EXPECT_EQ(data[2]["showlegend"], false);
    EXPECT_EQ(data[2]["mode"], "markers");
    // Trace 2 sits in cell (2,1), so it uses x2 and y3, which follow the secondary axis of cell
    // (1,1).
    EXPECT_EQ(data[2]["xaxis"], "x2");
    EXPECT_EQ(data[2]["yaxis"], "y3");
    EXPECT_EQ(data[3]["type"], "table");
    EXPECT_EQ(data[3]["cells"]["values"][0][1], "<span style=\"color:red\"><b>3.1</b></span>");
    EXPECT_EQ(data[3]["cells"]["height"], 20.0);
    EXPECT_EQ(data[3]["cells"]["align"], "left");
    EXPECT_EQ(data[4]["type"], "surface");
    // The flat z list comes out as two rows of three, with NaN as null.
    EXPECT_EQ(data[4]["z"], Json::parse("[[1.0, 2.0, 3.0], [4.0, null, 6.0]]"));
    EXPECT_EQ(data[4]["lighting"]["roughness"], 0.9);
    EXPECT_EQ(data[4]["showscale"], false);
    EXPECT_EQ(data[4]["scene"], "scene");

    const Json& layout = j["layout"];
    EXPECT_EQ(layout["title"]["text"], "REF KVS_SN=1002");
    EXPECT_EQ(layout["title"]["font"]["size"], 26.0);
    EXPECT_EQ(layout["font"]["family"], "Times New Roman");
    // Under the shared x axis, the top cell's axis matches the bottom one, x2, and hides its tick
    // labels.
    EXPECT_EQ(layout["xaxis"]["matches"], "x2");
    EXPECT_EQ(layout["xaxis"]["showticklabels"], false);
    EXPECT_EQ(layout["xaxis2"]["title"]["text"], "Wavelength (nm)");
    EXPECT_EQ(layout["xaxis2"]["range"], Json::parse("[350.0, 780.0]"));
    EXPECT_EQ(layout["yaxis"]["side"], "right");
    EXPECT_EQ(layout["yaxis2"]["overlaying"], "y");
    EXPECT_EQ(layout["yaxis2"]["side"], "left");
    EXPECT_EQ(layout["yaxis2"]["title"]["font"]["color"], "blue");
    EXPECT_EQ(layout["yaxis3"]["type"], "log");
    EXPECT_EQ(layout["yaxis"]["exponentformat"], "power");
    EXPECT_EQ(layout["yaxis"]["mirror"], true);
    EXPECT_EQ(layout["scene"]["xaxis"]["title"]["text"], "Wavelength (nm)");
    EXPECT_EQ(layout["scene"]["xaxis"]["autorange"], "reversed");
    EXPECT_EQ(layout["scene"]["yaxis"]["title"]["text"], "Depth (m)");
    EXPECT_EQ(layout["scene"]["zaxis"]["title"]["text"], "Lu (uW/cm<sup>2</sup>/nm/sr)");
    EXPECT_EQ(layout["scene"]["camera"]["eye"], Json::parse(R"({"x": -1.5, "y": 1.5, "z": 0.2})"));
    // The legend border comes from the template's border setting, which is on by default.
    EXPECT_EQ(layout["legend"]["bordercolor"], "black");
    EXPECT_EQ(layout["legend"]["borderwidth"], 1.0);
    EXPECT_EQ(layout["legend"]["xanchor"], "right");
    EXPECT_EQ(layout["legend"]["x"], 0.58);
    // Subplot titles are written as the first annotations, so the user's note is second.
    EXPECT_EQ(layout["annotations"][0]["text"], "Light and Dark");
    EXPECT_EQ(layout["annotations"][1]["xref"], "x2");
    // The note's domain reference on cell (2,1) becomes its y axis id plus " domain".
    EXPECT_EQ(layout["annotations"][1]["yref"], "y3 domain");
    EXPECT_EQ(layout["annotations"][1]["font"]["size"], 18.0);
    EXPECT_EQ(layout["shapes"][0]["yref"], "y domain");
    EXPECT_EQ(layout["shapes"][0]["line"]["width"], 2.0);
    // showlegend is left out so the library decides.
    EXPECT_FALSE(layout.contains("showlegend"));
}

// On a date axis, seconds since the epoch become UTC texts with milliseconds, so the .5 fraction
// becomes ".500". NaN stays null.
TEST(FigureJson, DateAxesReadUtcTexts) {
    Figure fig;
    fig.grid.cell(1, 1).x.type = AxisType::date;
    Scatter s;
    s.x = {1612186200.5, NaN};
    s.y = {1, 2};
    fig.add(s);
    const Json j = Json::parse(figure_json(fig));
    EXPECT_EQ(j["data"][0]["x"], Json::parse(R"(["2021-02-01 13:30:00.500", null])"));
    EXPECT_EQ(j["layout"]["xaxis"]["type"], "date");
}

// Titles and trace names carrying closing script tags, comment openers, U+2028 and an invalid byte
// must neither end the JSON script early nor break parsing.
TEST(FigurePage, NamesNeverCloseTheScriptElement) {
    Figure fig;
    fig.title.text = "</script><script>alert('t')</script>";
    Scatter s;
    s.name = "</SCRIPT><!-- <script> & \u2028 \xff invalid";
    s.x = {1};
    s.y = {NaN};
    fig.add(s);
    const std::string page = figure_page(fig, PageSize{600, 800});
    // The page's own three script elements close, and nothing else does.
    std::size_t closes = 0;
    // Every "</" is checked for "</script" in either of the two spellings. Only the page's own
    // three closing tags may match, so escaped names must not produce one.
    for (auto at = page.find("</"); at != std::string::npos; at = page.find("</", at + 1))
        closes += page.compare(at, 8, "</script") == 0 || page.compare(at, 8, "</SCRIPT") == 0;
    EXPECT_EQ(closes, 3u);
    EXPECT_EQ(page.find("<!--"), std::string::npos);
    const Json j = page_json(page);
    EXPECT_EQ(j["layout"]["title"]["text"], fig.title.text);
    // The invalid byte comes back as the UTF-8 replacement character, while the other characters
    // survive.
    EXPECT_EQ(j["data"][0]["name"], "</SCRIPT><!-- <script> & \u2028 \xef\xbf\xbd invalid");
    EXPECT_EQ(j["data"][0]["y"][0], nullptr);
    EXPECT_EQ(j["layout"]["width"], 600);
    // The page title is the figure title with its tags dropped and the quote escaped.
    EXPECT_NE(page.find("<title>alert(&#39;t&#39;)</title>"), std::string::npos);
    EXPECT_NE(page.find(std::string("<script src=\"") + PLOTLY_SCRIPT + "\"></script>"),
              std::string::npos);
    // The plotting script is named by PLOTLY_SCRIPT and nothing is fetched from elsewhere.
    for (const char* remote : {"http://", "https://", "src=\"//"})
        EXPECT_EQ(page.find(remote), std::string::npos) << remote;
}

} // namespace
} // namespace corvex::figure
