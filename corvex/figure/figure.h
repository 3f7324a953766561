#pragma once
// The figure model: what the processing plots and the calibration reports draw, as typed data
// that tests read without Qt. It holds exactly what those figures use; the page writer gives it
// the interactive figure library's names and the renderer in figures/ draws it to files.
// Texts (titles, names, table cells) are the library's HTML subset: <b>, <i>, <br>, <sub>,
// <sup>, <span style="...">.
#include "corvex/figure/style.h"

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvex::figure {

// A colour as the library reads it: "rgb(r, g, b)", "rgba(r, g, b, a)", "#RRGGBB" or a CSS name.
using Color = std::string;
// (cutoff, colour) pairs with cutoffs ascending from 0 to 1.
using ColorScale = std::vector<std::pair<double, Color>>;

// The subplot a trace, shape or annotation belongs to (1-based), and which of its y axes.
struct CellRef {
    int row = 1;
    int col = 1;
    bool secondary_y = false;
    bool operator==(const CellRef&) const = default;
};

enum class Mode { lines, markers, lines_markers };
enum class Fill { none, to_next_y, to_zero_y };
enum class Symbol { circle, circle_open, x_thin, cross, square, diamond };
enum class Dash { solid, dash, dot };

struct Line {
    std::optional<Color> color;
    std::optional<double> width; // pixels; the library's default is 2
    Dash dash = Dash::solid;
};

// Per-point colours given as numbers on a colour scale, optionally with its colour bar.
struct ScaledColors {
    std::vector<double> values;
    ColorScale scale;
    std::optional<double> cmin, cmax; // default: the smallest and largest finite value
    bool show_scale = false;
    std::string colorbar_title;
};

struct Marker {
    std::optional<Symbol> symbol;
    std::optional<double> size; // diameter in pixels; the library's default is 6
    std::optional<Color> color;
    std::vector<Color> colors;          // one per point, over `color`
    std::optional<ScaledColors> scaled; // one number per point, over both
    std::optional<double> line_width;
    std::optional<Color> line_color;
};

// A trace that starts hidden: drawn only once its legend item is clicked.
enum class Visibility { shown, legend_only };

struct Scatter {
    std::string name;
    std::vector<double> x, y; // date axes: seconds since 1970 UTC
    Mode mode = Mode::lines;
    Line line;
    Marker marker;
    Fill fill = Fill::none;
    std::optional<Color> fill_color; // default: the line's colour, half transparent
    double opacity = 1.0;
    bool show_legend = true;
    Visibility visible = Visibility::shown;
    std::string legend_group;
    std::string legend_group_title;
    CellRef cell;
};

// Values over a grid: z[i * x.size() + j] is at (x[j], y[i]); surface_color (same shape) picks
// each point's colour on the scale, z itself when empty.
struct Surface {
    std::string name;
    std::vector<double> x, y, z, surface_color;
    ColorScale color_scale;
    std::optional<double> cmin, cmax;
    double opacity = 1.0;
    std::optional<double> lighting_roughness;
    bool show_scale = true;
    CellRef cell;
};

enum class HAlign { left, center, right };

// A table of HTML fragments, column by column, without a header.
struct Table {
    std::vector<std::vector<std::string>> columns;
    HAlign align = HAlign::left;
    std::optional<double> font_size;
    std::optional<double> cell_height;
    Color line_color = "white";
    Color fill_color = "white";
    CellRef cell;
};

using Trace = std::variant<Scatter, Surface, Table>;

enum class AxisType { linear, log, date };
enum class Side { left, right, top, bottom };

struct Axis {
    std::string title;
    std::optional<Color> title_color;
    std::optional<std::array<double, 2>> range; // log axes: the range of log10 of the values
    AxisType type = AxisType::linear;
    bool reversed = false;
    bool range_from_zero = false;
    bool integer_ticks = false;
    std::optional<bool> show_tick_labels; // default: shown, except inside shared axes
    std::optional<bool> show_grid;        // default: the style's (off)
    std::optional<double> zero_line_width;
    std::optional<Color> zero_line_color;
    std::optional<Side> side;
    bool visible = true;
};

struct Eye {
    double x = 1.25, y = 1.25, z = 1.25;
};

// A 3-D scene: x, y and z axes seen from the camera's eye.
struct Scene {
    Axis x, y, z;
    Eye eye;
};

enum class CellKind { xy, table, scene, empty };

struct Cell {
    CellKind kind = CellKind::xy;
    int rowspan = 1, colspan = 1;
    bool secondary_y = false;
    std::string title;
    Axis x, y, y2;
    Scene scene;
};

// The subplot grid. Spacings and sizes are fractions of the plotting area.
class Grid {
public:
    // The library's defaults: horizontal spacing 0.2 / columns, vertical spacing 0.3 / rows.
    explicit Grid(int rows = 1, int cols = 1);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    Cell& cell(int row, int col);
    const Cell& cell(int row, int col) const;

    bool shared_x = false; // each column's x axes follow its bottom plot; labels there only
    bool shared_y = false; // each row's y axes follow its first plot; labels there only
    double horizontal_spacing, vertical_spacing;
    std::vector<double> column_widths; // relative; empty: equal
    std::vector<double> row_heights;   // relative, top row first; empty: equal
    std::optional<double> title_font_size;

private:
    int rows_, cols_;
    std::vector<Cell> cells_;
};

// A cell's box in fractions of the plotting area, y upwards (as the library places them).
struct Domain {
    double x0, x1, y0, y1;
};
Domain cell_domain(const Grid& grid, int row, int col);

enum class RefKind { paper, data, domain };
// Where coordinates are measured: the plotting area, a cell's axes, or a cell's box.
struct Ref {
    RefKind kind = RefKind::paper;
    CellRef cell;
};

enum class XAnchor { auto_, left, center, right };
enum class YAnchor { auto_, top, middle, bottom };

struct Annotation {
    std::string text;
    double x = 0.5, y = 0.5;
    Ref xref, yref;
    std::optional<double> font_size;
    std::optional<Color> font_color;
    XAnchor xanchor = XAnchor::auto_;
    YAnchor yanchor = YAnchor::auto_;
    bool show_arrow = false;
};

// A straight line, for example a vertical line across a cell (x data, y domain 0 to 1).
struct Shape {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Ref xref, yref;
    Line line;
};

struct Legend {
    std::optional<bool> visible; // default: shown when two or more traces have legend items
    std::optional<double> x, y;
    XAnchor xanchor = XAnchor::auto_;
    YAnchor yanchor = YAnchor::auto_;
    bool horizontal = false;
    std::optional<Color> bg_color;
    std::optional<Color> border_color; // default: the style's
    std::optional<double> border_width;
    std::optional<double> group_gap;
    bool click_toggles_item = false; // a click on a group's item toggles that item alone
};

struct Margins {
    std::optional<double> l, r, t, b; // library defaults: 80, 80, 100, 80
};

struct Title {
    std::string text;
    std::optional<double> font_size;
};

struct Figure {
    // A figure starts with the current template (`set_figure_template`).
    Figure();
    explicit Figure(Grid grid);

    FigureStyle style;
    Title title;
    Grid grid;
    std::vector<Trace> traces;
    std::vector<Annotation> annotations;
    std::vector<Shape> shapes;
    Legend legend;
    Margins margin;
    std::optional<double> font_size; // default 12

    Scatter& add(Scatter trace);
    Surface& add(Surface trace);
    Table& add(Table trace);
};

// The library's defaults where the model leaves a value unset.
constexpr double DEFAULT_FONT_SIZE = 12;
constexpr double DEFAULT_TITLE_FONT_SIZE = 17;
constexpr double DEFAULT_SUBPLOT_TITLE_SIZE = 16;
constexpr double DEFAULT_LINE_WIDTH = 2;
constexpr double DEFAULT_MARKER_SIZE = 6;
constexpr Margins DEFAULT_MARGINS{80, 80, 100, 80};

// The margins with the library's defaults filled in.
struct ResolvedMargins {
    double l, r, t, b;
};
ResolvedMargins resolved_margins(const Margins& margins);

// Shared axes: with `shared_x` every plot of a column follows the x axis of the column's lowest
// plot, which alone shows its tick labels; with `shared_y` every plot of a row follows the y axis
// of the row's first plot, likewise. Without sharing a cell leads itself.
CellRef x_axis_leader(const Grid& grid, int row, int col);
CellRef y_axis_leader(const Grid& grid, int row, int col);
// Whether the cell's x (or y) axis shows tick labels: the axis' own choice, else as above.
bool shows_tick_labels(const Grid& grid, int row, int col, bool x_axis);

// Whether the legend is drawn: its own choice, else when two or more scatter traces have items.
bool legend_shown(const Figure& fig);

// The cell a trace belongs to.
const CellRef& trace_cell(const Trace& trace);

} // namespace corvex::figure
