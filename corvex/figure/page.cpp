/*
 * Turns a Figure into the interactive library's JSON and into a standalone HTML page that draws
 * it. AxisNames first numbers the axes and scenes of every grid cell in row-major order. The trace
 * builders and add_cell_axes then look names up in it, so traces and layout keys agree.
 * figure_json assembles data, layout and config, repairs invalid UTF-8 in every string and escapes
 * '<', '>' and '&' so the JSON can sit inside a script element. figure_page embeds that text and
 * parses it at load time, and write_figure_page puts the library's script next to the page before
 * writing the page atomically.
 */
#include "corvex/figure/page.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/program_directory.h"
#include "common/utc_time.h"
#include "common/utf8.h"
#include "corvex/figure/rich_text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <map>

namespace corvex::figure {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The library's axis and scene names of every cell ("x3", "y4", "scene2").
struct CellIds {
    // Zero means the cell has no such axis: x, y and y2 are set only for xy cells, and scene only
    // for scene cells.
    int x = 0, y = 0, y2 = 0, scene = 0;
};

class AxisNames {
public:
    // Counters run across the whole grid in row-major order. In a 1×2 grid whose first cell has a
    // secondary y, the cells get x1/y1/y2 and x2/y3. Cells of other kinds still get an all-zero
    // entry, so lookups by position succeed.
    explicit AxisNames(const Grid& grid) : grid_(grid) {
        int xs = 0, ys = 0, scenes = 0;
        for (int r = 1; r <= grid.rows(); ++r)
            for (int c = 1; c <= grid.cols(); ++c) {
                const Cell& cell = grid.cell(r, c);
                CellIds& ids = ids_[{r, c}];
                if (cell.kind == CellKind::xy) {
                    ids.x = ++xs;
                    ids.y = ++ys;
                    if (cell.secondary_y)
                        ids.y2 = ++ys;
                } else if (cell.kind == CellKind::scene) {
                    ids.scene = ++scenes;
                }
            }
    }

    // at() throws std::out_of_range for a position the constructor did not visit.
    const CellIds& ids(int row, int col) const { return ids_.at({row, col}); }
    const CellIds& ids(const CellRef& c) const {
        grid_.cell(c.row, c.col);
        return ids(c.row, c.col);
    }
    // "x3" or "y4" of a cell; the primary y when the cell has no secondary one.
    std::string x(const CellRef& c) const { return id("x", ids(c).x); }
    std::string y(const CellRef& c) const {
        const auto& i = ids(c);
        // secondary_y on the reference asks for the y2 axis; when the cell has none (y2 == 0), the
        // primary y is used instead.
        return id("y", c.secondary_y && i.y2 ? i.y2 : i.y);
    }
    std::string scene(const CellRef& c) const { return id("scene", ids(c).scene); }
    // The layout key: "xaxis3", "yaxis", "scene2".
    static std::string layout_key(const std::string& id) {
        // Splits the id at its first digit: "x3" gives base "x" and suffix "3", so "xaxis3". "y"
        // has no digit, so npos keeps the whole id and the suffix is empty, giving "yaxis". Scene
        // ids keep their base, so "scene2" stays "scene2".
        const auto digits = id.find_first_of("0123456789");
        const std::string base = id.substr(0, digits);
        return (base == "scene" ? base : base + "axis") +
               (digits == std::string::npos ? "" : id.substr(digits));
    }

private:
    // Numbers 1 and the unused 0 give the bare base, because the library calls its first axis "x",
    // not "x1": id("x", 1) gives "x" and id("x", 3) gives "x3".
    static std::string id(const char* base, int n) {
        return n <= 1 ? std::string(base) : base + std::to_string(n);
    }
    // Held by reference, so the Grid must outlive this AxisNames.
    const Grid& grid_;
    std::map<std::pair<int, int>, CellIds> ids_;
};

// Anything other than left, center or right, including auto_, maps to the library's "auto".
const char* anchor_name(XAnchor a) {
    switch (a) {
    case XAnchor::left:
        return "left";
    case XAnchor::center:
        return "center";
    case XAnchor::right:
        return "right";
    default:
        return "auto";
    }
}

const char* anchor_name(YAnchor a) {
    switch (a) {
    case YAnchor::top:
        return "top";
    case YAnchor::middle:
        return "middle";
    case YAnchor::bottom:
        return "bottom";
    default:
        return "auto";
    }
}

// Symbols not listed here, including the default, fall back to "circle".
const char* symbol_name(Symbol s) {
    switch (s) {
    case Symbol::circle_open:
        return "circle-open";
    case Symbol::x_thin:
        return "x-thin-open";
    case Symbol::cross:
        return "cross";
    case Symbol::square:
        return "square";
    case Symbol::diamond:
        return "diamond";
    default:
        return "circle";
    }
}

// Bottom is the fallback for any value other than left, right and top.
const char* side_name(Side s) {
    switch (s) {
    case Side::left:
        return "left";
    case Side::right:
        return "right";
    case Side::top:
        return "top";
    default:
        return "bottom";
    }
}

// Numbers, with not-a-number and infinities as null (the library's gap).
Json numbers(const std::vector<double>& values) {
    Json a = Json::array();
    // Reserves through the underlying array so long series do not regrow it.
    a.get_ref<Json::array_t&>().reserve(values.size());
    for (double v : values)
        a.push_back(std::isfinite(v) ? Json(v) : Json(nullptr));
    return a;
}

// Date axes read "YYYY-MM-DD HH:MM:SS.fff" in UTC.
Json date_texts(const std::vector<double>& seconds) {
    Json a = Json::array();
    for (double s : seconds) {
        if (!std::isfinite(s)) {
            a.push_back(nullptr);
            continue;
        }
        const long long ms = selkora::utc_whole_millis(s);
        // Works in whole milliseconds so the fraction and the seconds come from the same rounded
        // value. The double modulo keeps the fraction in 0..999 before 1970: with ms = -1500,
        // -1500 % 1000 = -500, then (-500 + 1000) % 1000 = 500, and (ms - frac) / 1000 = -2
        // seconds, so the text ends ":58.500".
        const long long frac = ((ms % 1000) + 1000) % 1000;
        // A dot, three digits and the terminator fit in 8 bytes because frac is below 1000.
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03lld", frac);
        a.push_back(
            selkora::format_utc(static_cast<double>((ms - frac) / 1000), "%Y-%m-%d %H:%M:%S") +
            buf);
    }
    return a;
}

// Rows of `columns` values.
Json matrix(const std::vector<double>& values, std::size_t columns) {
    Json rows = Json::array();
    if (columns == 0)
        return rows;
    // Values fill rows left to right, columns per row, and a trailing partial row is dropped: 7
    // values with columns = 3 give two rows, and the last value is not written. The columns == 0
    // return above also keeps start += columns from looping forever.
    for (std::size_t start = 0; start + columns <= values.size(); start += columns) {
        Json row = Json::array();
        row.get_ref<Json::array_t&>().reserve(columns);
        for (std::size_t j = start; j < start + columns; ++j)
            row.push_back(std::isfinite(values[j]) ? Json(values[j]) : Json(nullptr));
        rows.push_back(std::move(row));
    }
    return rows;
}

Json color_scale(const ColorScale& scale) {
    Json a = Json::array();
    // Each pair becomes a two-element [cut, color] array, the library's colorscale form.
    for (const auto& [cut, color] : scale)
        a.push_back(Json::array({cut, color}));
    return a;
}

// Unset fields are left out so the library's defaults apply; an empty result tells callers there
// is nothing to emit.
Json line_json(const Line& line) {
    Json j = Json::object();
    if (line.color)
        j["color"] = *line.color;
    if (line.width)
        j["width"] = *line.width;
    // Only non-solid dashes are written, and any dash other than Dash::dash becomes "dot".
    if (line.dash != Dash::solid)
        j["dash"] = line.dash == Dash::dash ? "dash" : "dot";
    return j;
}

Json marker_json(const Marker& m) {
    Json j = Json::object();
    if (m.symbol)
        j["symbol"] = symbol_name(*m.symbol);
    if (m.size)
        j["size"] = *m.size;
    // Colors follow a precedence. A scaled color (values mapped through a scale) wins over a
    // per-point list, which wins over a single color, and only one of them is written.
    if (m.scaled) {
        j["color"] = numbers(m.scaled->values);
        j["colorscale"] = color_scale(m.scaled->scale);
        if (m.scaled->cmin)
            j["cmin"] = *m.scaled->cmin;
        if (m.scaled->cmax)
            j["cmax"] = *m.scaled->cmax;
        j["showscale"] = m.scaled->show_scale;
        if (!m.scaled->colorbar_title.empty())
            j["colorbar"] = {{"title", {{"text", m.scaled->colorbar_title}}}};
    } else if (!m.colors.empty()) {
        j["color"] = m.colors;
    } else if (m.color) {
        j["color"] = *m.color;
    }
    // A "line" object is written only when a width or a color is set.
    if (m.line_width || m.line_color) {
        j["line"] = Json::object();
        if (m.line_width)
            j["line"]["width"] = *m.line_width;
        if (m.line_color)
            j["line"]["color"] = *m.line_color;
    }
    return j;
}

// A cell's x values are written as date texts when the cell leading its x axis has a date axis, so
// follower cells take their leader's type.
bool date_axis(const Grid& grid, const CellRef& c) {
    const CellRef lead = x_axis_leader(grid, c.row, c.col);
    return grid.cell(lead.row, lead.col).x.type == AxisType::date;
}

Json scatter_json(const Scatter& t, const Grid& grid, const AxisNames& names) {
    static constexpr const char* MODES[] = {"lines", "markers", "lines+markers"};
    Json j = {{"type", "scatter"}, {"name", t.name}};
    j["x"] = date_axis(grid, t.cell) ? date_texts(t.x) : numbers(t.x);
    j["y"] = numbers(t.y);
    // MODES is indexed by the enum value, so its order must match the order of t.mode's
    // enumerators.
    j["mode"] = MODES[static_cast<int>(t.mode)];
    // line_json and marker_json return empty objects when nothing is set, and then these keys are
    // omitted.
    if (const auto line = line_json(t.line); !line.empty())
        j["line"] = line;
    if (const auto marker = marker_json(t.marker); !marker.empty())
        j["marker"] = marker;
    if (t.fill != Fill::none)
        j["fill"] = t.fill == Fill::to_next_y ? "tonexty" : "tozeroy";
    if (t.fill_color)
        j["fillcolor"] = *t.fill_color;
    if (t.opacity != 1.0)
        j["opacity"] = t.opacity;
    j["showlegend"] = t.show_legend;
    if (t.visible == Visibility::legend_only)
        j["visible"] = "legendonly";
    if (!t.legend_group.empty())
        j["legendgroup"] = t.legend_group;
    if (!t.legend_group_title.empty())
        j["legendgrouptitle"] = {{"text", t.legend_group_title}};
    // These names come from the same AxisNames that add_cell_axes uses for the layout, so a trace
    // lands on the axes laid out for its cell.
    j["xaxis"] = names.x(t.cell);
    j["yaxis"] = names.y(t.cell);
    return j;
}

Json surface_json(const Surface& t, const AxisNames& names) {
    Json j = {{"type", "surface"}, {"name", t.name}};
    j["x"] = numbers(t.x);
    j["y"] = numbers(t.y);
    // z and surfacecolor are cut into rows of x.size() values, so z must hold x.size() × (number
    // of rows) values. With an empty x, both become empty arrays.
    j["z"] = matrix(t.z, t.x.size());
    if (!t.surface_color.empty())
        j["surfacecolor"] = matrix(t.surface_color, t.x.size());
    if (!t.color_scale.empty())
        j["colorscale"] = color_scale(t.color_scale);
    if (t.cmin)
        j["cmin"] = *t.cmin;
    if (t.cmax)
        j["cmax"] = *t.cmax;
    if (t.opacity != 1.0)
        j["opacity"] = t.opacity;
    if (t.lighting_roughness)
        j["lighting"] = {{"roughness", *t.lighting_roughness}};
    j["showscale"] = t.show_scale;
    j["scene"] = names.scene(t.cell);
    return j;
}

Json table_json(const Table& t, const Grid& grid) {
    static constexpr const char* ALIGN[] = {"left", "center", "right"};
    // Tables have no axes; they are placed by the cell's paper-fraction domain instead.
    const Domain d = cell_domain(grid, t.cell.row, t.cell.col);
    // ALIGN is indexed by the t.align enum value, so its order must match that enum.
    Json cells = {{"values", t.columns}, {"align", ALIGN[static_cast<int>(t.align)]}};
    if (t.font_size)
        cells["font"] = {{"size", *t.font_size}};
    if (t.cell_height)
        cells["height"] = *t.cell_height;
    cells["line"] = {{"color", t.line_color}};
    cells["fill"] = {{"color", t.fill_color}};
    // The header is kept empty and zero-height so only the columns show, and its fill matches the
    // cells.
    return {{"type", "table"},
            {"header",
             {{"values", Json::array()},
              {"height", 0},
              {"line", {{"width", 0}}},
              {"fill", {{"color", t.fill_color}}}}},
            {"cells", cells},
            {"domain", {{"x", {d.x0, d.x1}}, {"y", {d.y0, d.y1}}}}};
}

// The style's frame, exponents and grid, then the axis' own settings.
Json axis_json(const Axis& a, bool show_tick_labels) {
    // TYPES is indexed by the AxisType value, so its order must track that enum.
    static constexpr const char* TYPES[] = {"linear", "log", "date"};
    Json j = {{"showline", true},   {"linecolor", "black"},      {"mirror", true},
              {"ticks", "outside"}, {"exponentformat", "power"}, {"zeroline", false}};
    j["type"] = TYPES[static_cast<int>(a.type)];
    if (!a.title.empty()) {
        j["title"] = {{"text", a.title}};
        if (a.title_color)
            j["title"]["font"] = {{"color", *a.title_color}};
    }
    // A reversed axis with a fixed range swaps the ends: range [0, 10] reversed gives [10, 0].
    // Without a range, the library is asked to reverse its own autorange.
    if (a.range)
        j["range"] = a.reversed ? Json::array({(*a.range)[1], (*a.range)[0]})
                                : Json::array({(*a.range)[0], (*a.range)[1]});
    else if (a.reversed)
        j["autorange"] = "reversed";
    if (a.range_from_zero)
        j["rangemode"] = "tozero";
    // "d" formats tick labels as integers.
    if (a.integer_ticks)
        j["tickformat"] = "d";
    j["showticklabels"] = show_tick_labels;
    // Grid lines are off when show_grid is unset.
    j["showgrid"] = a.show_grid.value_or(false);
    if (a.show_grid.value_or(false))
        j["gridcolor"] = "rgb(232, 232, 232)";
    // The zero line is off in the base style. It is turned on when either its width or its color
    // is given, with width 1 or black filling in whichever is unset.
    if (a.zero_line_width || a.zero_line_color) {
        j["zeroline"] = true;
        j["zerolinewidth"] = a.zero_line_width.value_or(1);
        j["zerolinecolor"] = a.zero_line_color.value_or("black");
    }
    if (a.side)
        j["side"] = side_name(*a.side);
    if (!a.visible)
        j["visible"] = false;
    return j;
}

// Writes the layout entries for the cell at (r, c). A titled cell also gets an annotation centered
// above its domain, at its top edge in paper coordinates. Scene cells get one scene entry, xy
// cells get an x, a y and an optional overlaying y2, and other kinds get only the title.
void add_cell_axes(Json& layout, Json& annotations, const Figure& fig, const AxisNames& names,
                   int r, int c) {
    const Grid& grid = fig.grid;
    const Cell& cell = grid.cell(r, c);
    const Domain d = cell_domain(grid, r, c);
    const CellRef here{r, c};
    if (!cell.title.empty())
        annotations.push_back(
            {{"text", cell.title},
             {"x", (d.x0 + d.x1) / 2},
             {"y", d.y1},
             {"xref", "paper"},
             {"yref", "paper"},
             {"xanchor", "center"},
             {"yanchor", "bottom"},
             {"showarrow", false},
             {"font", {{"size", grid.title_font_size.value_or(DEFAULT_SUBPLOT_TITLE_SIZE)}}}});
    // Scene axes always show tick labels, and the function returns right after because a scene has
    // no 2-D axes.
    if (cell.kind == CellKind::scene) {
        Json scene = {
            {"domain", {{"x", {d.x0, d.x1}}, {"y", {d.y0, d.y1}}}},
            {"xaxis", axis_json(cell.scene.x, true)},
            {"yaxis", axis_json(cell.scene.y, true)},
            {"zaxis", axis_json(cell.scene.z, true)},
            {"camera",
             {{"eye",
               {{"x", cell.scene.eye.x}, {"y", cell.scene.eye.y}, {"z", cell.scene.eye.z}}}}}};
        layout[AxisNames::layout_key(names.scene(here))] = scene;
        return;
    }
    if (cell.kind != CellKind::xy)
        return;
    const std::string x = names.x(here), y = names.y(here);
    Json xa = axis_json(cell.x, shows_tick_labels(grid, r, c, true));
    xa["domain"] = {d.x0, d.x1};
    // Each 2-D axis is anchored to its partner in the same cell.
    xa["anchor"] = y;
    // A cell that follows another cell's axis gets "matches" naming the leader's axis, so the
    // library keeps their ranges linked. The leader itself gets no "matches".
    if (const CellRef lead = x_axis_leader(grid, r, c); !(lead == here))
        xa["matches"] = names.x(lead);
    Json ya = axis_json(cell.y, shows_tick_labels(grid, r, c, false));
    ya["domain"] = {d.y0, d.y1};
    ya["anchor"] = x;
    if (const CellRef lead = y_axis_leader(grid, r, c); !(lead == here))
        ya["matches"] = names.y(lead);
    layout[AxisNames::layout_key(x)] = xa;
    layout[AxisNames::layout_key(y)] = ya;
    // The secondary y shares the cell's x anchor and overlays the primary y. It goes on the right
    // unless a side is set, and mirror is turned off because the primary axis already draws the
    // frame on both sides.
    if (cell.secondary_y) {
        Json y2 = axis_json(cell.y2, cell.y2.show_tick_labels.value_or(true));
        y2["anchor"] = x;
        y2["overlaying"] = y;
        if (!cell.y2.side)
            y2["side"] = "right";
        y2["mirror"] = false;
        // {r, c, true} asks names.y for the cell's secondary axis.
        layout[AxisNames::layout_key(names.y({r, c, true}))] = y2;
    }
}

// Paper refs ignore the cell. Domain refs append " domain", as in "x2 domain", so coordinates are
// fractions of that axis' span rather than data values.
std::string ref_name(const Ref& ref, bool x_axis, const AxisNames& names) {
    if (ref.kind == RefKind::paper)
        return "paper";
    const std::string axis = x_axis ? names.x(ref.cell) : names.y(ref.cell);
    return ref.kind == RefKind::domain ? axis + " domain" : axis;
}

Json legend_json(const Legend& l, const FigureStyle& style) {
    Json j = Json::object();
    if (l.x)
        j["x"] = *l.x;
    if (l.y)
        j["y"] = *l.y;
    if (l.xanchor != XAnchor::auto_)
        j["xanchor"] = anchor_name(l.xanchor);
    if (l.yanchor != YAnchor::auto_)
        j["yanchor"] = anchor_name(l.yanchor);
    j["orientation"] = l.horizontal ? "h" : "v";
    if (l.bg_color)
        j["bgcolor"] = *l.bg_color;
    // A figure-wide border style forces a border: black unless a color is given, and width 1
    // unless a width is set. A border color alone gives width 0 unless a width is set. With
    // neither, only an explicit width is written.
    if (l.border_color || style.border) {
        j["bordercolor"] = l.border_color.value_or("black");
        j["borderwidth"] = l.border_width.value_or(style.border ? 1.0 : 0.0);
    } else if (l.border_width) {
        j["borderwidth"] = *l.border_width;
    }
    if (l.group_gap)
        j["tracegroupgap"] = *l.group_gap;
    if (l.click_toggles_item)
        j["groupclick"] = "toggleitem";
    return j;
}

Json layout_json(const Figure& fig, const AxisNames& names, std::optional<PageSize> size) {
    const ResolvedMargins m = resolved_margins(fig.margin);
    Json layout = {
        {"font",
         {{"family", fig.style.font_family},
          {"size", fig.font_size.value_or(DEFAULT_FONT_SIZE)},
          {"color", "black"}}},
        {"paper_bgcolor", "white"},
        {"plot_bgcolor", "white"},
        {"margin", {{"l", m.l}, {"r", m.r}, {"t", m.t}, {"b", m.b}}},
    };
    // With a size, the figure is fixed in pixels; without one, autosize lets it fill the page's
    // plot element.
    if (size) {
        layout["width"] = size->width;
        layout["height"] = size->height;
    } else {
        layout["autosize"] = true;
    }
    if (!fig.title.text.empty())
        layout["title"] = {
            {"text", fig.title.text},
            {"x", 0.5},
            {"xanchor", "center"},
            {"font", {{"size", fig.title.font_size.value_or(DEFAULT_TITLE_FONT_SIZE)}}}};
    // showlegend is written only when the legend's visibility is set; otherwise the library
    // decides.
    if (fig.legend.visible)
        layout["showlegend"] = *fig.legend.visible;
    layout["legend"] = legend_json(fig.legend, fig.style);
    // Cell titles and the figure's own annotations share one array, with cell titles first in
    // row-major order.
    Json annotations = Json::array();
    for (int r = 1; r <= fig.grid.rows(); ++r)
        for (int c = 1; c <= fig.grid.cols(); ++c)
            add_cell_axes(layout, annotations, fig, names, r, c);
    for (const Annotation& a : fig.annotations) {
        Json j = {{"text", a.text},
                  {"x", a.x},
                  {"y", a.y},
                  {"xref", ref_name(a.xref, true, names)},
                  {"yref", ref_name(a.yref, false, names)},
                  {"showarrow", a.show_arrow}};
        if (a.xanchor != XAnchor::auto_)
            j["xanchor"] = anchor_name(a.xanchor);
        if (a.yanchor != YAnchor::auto_)
            j["yanchor"] = anchor_name(a.yanchor);
        if (a.font_size || a.font_color) {
            j["font"] = Json::object();
            if (a.font_size)
                j["font"]["size"] = *a.font_size;
            if (a.font_color)
                j["font"]["color"] = *a.font_color;
        }
        annotations.push_back(std::move(j));
    }
    layout["annotations"] = std::move(annotations);
    Json shapes = Json::array();
    // Every shape is written as a straight line from (x0, y0) to (x1, y1) in its own references.
    for (const Shape& s : fig.shapes)
        shapes.push_back({{"type", "line"},
                          {"x0", s.x0},
                          {"y0", s.y0},
                          {"x1", s.x1},
                          {"y1", s.y1},
                          {"xref", ref_name(s.xref, true, names)},
                          {"yref", ref_name(s.yref, false, names)},
                          {"line", line_json(s.line)}});
    layout["shapes"] = std::move(shapes);
    return layout;
}

// Names and texts come from anywhere: invalid UTF-8 is replaced as everywhere else in the system.
void make_valid_utf8(Json& j) {
    // Recurses through objects and arrays and repairs only string values that fail validation.
    // Object keys are not visited; the replace handler in figure_json's dump covers any left.
    if (j.is_string()) {
        auto& text = j.get_ref<std::string&>();
        if (!selkora::is_valid_utf8(text))
            text = selkora::to_valid_utf8(text);
    } else if (j.is_structured()) {
        for (auto& element : j)
            make_valid_utf8(element);
    }
}

// Only strings can hold these characters in JSON text, where their \u escapes read the same.
std::string script_safe(const std::string& json) {
    // Works byte by byte. '<', '>' and '&' are ASCII and never occur inside a multibyte UTF-8
    // sequence, so all other bytes are copied unchanged. The reserve allows for roughly one escape
    // per 64 bytes.
    std::string out;
    out.reserve(json.size() + json.size() / 64);
    for (char c : json) {
        switch (c) {
        case '<':
            out += "\\u003c";
            break;
        case '>':
            out += "\\u003e";
            break;
        case '&':
            out += "\\u0026";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

fs::path plotly_script_source() {
    return selkora::resources_directory() / "web" / PLOTLY_SCRIPT;
}

std::string figure_json(const Figure& fig, std::optional<PageSize> size) {
    // Built once from the grid and shared by the traces and the layout, so their axis names agree.
    const AxisNames names(fig.grid);
    Json data = Json::array();
    for (const Trace& trace : fig.traces) {
        if (const auto* s = std::get_if<Scatter>(&trace))
            data.push_back(scatter_json(*s, fig.grid, names));
        else if (const auto* f = std::get_if<Surface>(&trace))
            data.push_back(surface_json(*f, names));
        else
            data.push_back(table_json(std::get<Table>(trace), fig.grid));
    }
    const Json config = {{"displaylogo", GRAPH_CFG.displaylogo},
                         {"editable", GRAPH_CFG.editable},
                         {"displayModeBar", GRAPH_CFG.display_mode_bar},
                         {"showTips", GRAPH_CFG.show_tips}};
    Json figure = {
        {"data", std::move(data)}, {"layout", layout_json(fig, names, size)}, {"config", config}};
    make_valid_utf8(figure);
    // Indent -1 gives compact text, ensure_ascii false keeps UTF-8, and the replace handler
    // substitutes invalid bytes instead of throwing. Escaping runs after dumping so it applies to
    // the final text.
    return script_safe(figure.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string figure_page(const Figure& fig, std::optional<PageSize> size) {
    // The title is first reduced to plain text and then escaped, so markup in it shows in the
    // browser title neither as tags nor as entities.
    const std::string title = fig.title.text.empty() ? "Figure" : plain_text(fig.title.text);
    // The Content-Security-Policy blocks network connections from the page. The library's script
    // is loaded by a bare relative name, so it must sit in the page's folder.
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"connect-src 'none'\">\n"
        "<title>" +
        escape_html(title) + "</title>\n<script src=\"" + PLOTLY_SCRIPT +
        "\"></script>\n<style>html, body { margin: 0; height: 100%; } "
        "#selkora-plot { width: 100%; height: 100%; }</style>\n"
        "</head>\n<body>\n<div id=\"selkora-plot\"></div>\n"
        "<script type=\"application/json\" id=\"selkora-figure\">";
    // The JSON sits in a non-executing application/json script element and is parsed at load. The
    // escaping done by figure_json keeps it from closing that element.
    page += figure_json(fig, size);
    page += "</script>\n<script>\n"
            "const figure = JSON.parse(document.getElementById(\"selkora-figure\").textContent);\n"
            "Plotly.newPlot(\"selkora-plot\", figure.data, figure.layout, figure.config);\n"
            "</script>\n</body>\n</html>\n";
    return page;
}

void write_figure_page(const fs::path& file, const Figure& fig, std::optional<PageSize> size) {
    const fs::path source = plotly_script_source();
    // The installed script is checked first, so nothing is written when it is missing.
    if (!fs::is_regular_file(source))
        throw selkora::IoError("The figure library is not installed: " + source.string() +
                               " (run scripts/install-deps).");
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const fs::path beside = folder / PLOTLY_SCRIPT;
    // An existing file beside the page is kept as it is. The copy goes to a hidden ".part" name
    // and is then renamed, so an interrupted copy never leaves a partial script under the real
    // name.
    if (!fs::exists(beside)) {
        std::error_code ec;
        const fs::path temporary = folder / (std::string(".") + PLOTLY_SCRIPT + ".part");
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::rename(temporary, beside, ec);
        if (ec) {
            // The message is saved before remove reuses ec and overwrites it.
            const std::string reason = ec.message();
            fs::remove(temporary, ec);
            throw selkora::IoError("Unable to copy the figure library to " + beside.string() +
                                   ": " + reason);
        }
    }
    // The page is written only after its script is in place.
    selkora::write_file_atomically(file, figure_page(fig, size), "figure");
}

} // namespace corvex::figure
