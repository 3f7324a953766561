/*
 * Lays out the figure model's subplot grid and settles the defaults the model leaves open. Grid
 * keeps its cells in one row-major vector addressed from 1, and cell_domain turns relative widths,
 * heights and spacings into the box a cell covers, rows counted from the top and y flipped
 * upwards. The axis-leader functions choose which cell a shared row or column follows;
 * shows_tick_labels and legend_shown fall back on such rules when a cell or the legend makes no
 * choice.
 */
#include "corvex/figure/figure.h"

#include "common/errors.h"

#include <numeric>

namespace corvex::figure {
namespace {

// Sizes of `n` slots sharing `1 - spacing * (n - 1)` in proportion to `weights`.
std::vector<double> slot_sizes(int n, const std::vector<double>& weights, double spacing) {
    // Weights count only when there is one per slot; otherwise every slot weighs the same.
    std::vector<double> w = weights.size() == static_cast<std::size_t>(n)
                                ? weights
                                : std::vector<double>(static_cast<std::size_t>(n), 1.0);
    const double total = std::accumulate(w.begin(), w.end(), 0.0);
    // With n = 2, spacing 0.1 and weights 1 and 3, room is 0.9 and the sizes are 0.225 and 0.675;
    // all-zero weights fall back to equal shares.
    const double room = 1.0 - spacing * (n - 1);
    for (auto& v : w)
        v = total > 0 ? v / total * room : room / n;
    return w;
}

// Start of slot `i` and the end of slot `i + span - 1`.
std::pair<double, double> slot_extent(const std::vector<double>& sizes, double spacing, int i,
                                      int span) {
    double start = 0;
    // With those sizes slot 1 starts at 0.225 + 0.1 = 0.325 and ends at 1.0; a span running past
    // the last slot stops there.
    for (int k = 0; k < i; ++k)
        start += sizes[k] + spacing;
    double end = start;
    for (int k = i; k < i + span && k < static_cast<int>(sizes.size()); ++k)
        end += sizes[k] + (k > i ? spacing : 0.0);
    return {start, end};
}

template <class T> T& add_trace(Figure& fig, T trace) {
    // The reference points into fig.traces and can be invalidated by the next add, since the
    // vector may reallocate.
    fig.traces.emplace_back(std::move(trace));
    return std::get<T>(fig.traces.back());
}

} // namespace

Grid::Grid(int rows, int cols)
    : horizontal_spacing(0.2 / cols), vertical_spacing(0.3 / rows), rows_(rows), cols_(cols),
      cells_(static_cast<std::size_t>(rows * cols)) {
    if (rows < 1 || cols < 1)
        throw selkora::ValueError("A figure grid needs at least one row and one column.");
}

Cell& Grid::cell(int row, int col) {
    return const_cast<Cell&>(static_cast<const Grid&>(*this).cell(row, col));
}

const Cell& Grid::cell(int row, int col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols_)
        throw selkora::IndexError("No cell (" + std::to_string(row) + ", " + std::to_string(col) +
                                  ") in a grid of " + std::to_string(rows_) + " x " +
                                  std::to_string(cols_) + ".");
    // Row-major: in a 2 × 3 grid, cell (2, 1) is index 3.
    return cells_[static_cast<std::size_t>((row - 1) * cols_ + col - 1)];
}

Domain cell_domain(const Grid& grid, int row, int col) {
    const Cell& cell = grid.cell(row, col);
    const auto widths = slot_sizes(grid.cols(), grid.column_widths, grid.horizontal_spacing);
    const auto heights = slot_sizes(grid.rows(), grid.row_heights, grid.vertical_spacing);
    const auto [x0, x1] = slot_extent(widths, grid.horizontal_spacing, col - 1, cell.colspan);
    const auto [top, bottom] = slot_extent(heights, grid.vertical_spacing, row - 1, cell.rowspan);
    // Rows are laid out from the top, so y is flipped: with two equal rows and spacing 0.15 each
    // row is 0.425 high, and row 2 covers y 0 to 0.425.
    return {x0, x1, 1.0 - bottom, 1.0 - top};
}

Figure::Figure() : style(figure_template()) {}
Figure::Figure(Grid g) : style(figure_template()), grid(std::move(g)) {}

Scatter& Figure::add(Scatter trace) {
    return add_trace(*this, std::move(trace));
}
Surface& Figure::add(Surface trace) {
    return add_trace(*this, std::move(trace));
}
Table& Figure::add(Table trace) {
    return add_trace(*this, std::move(trace));
}

ResolvedMargins resolved_margins(const Margins& m) {
    return {m.l.value_or(*DEFAULT_MARGINS.l), m.r.value_or(*DEFAULT_MARGINS.r),
            m.t.value_or(*DEFAULT_MARGINS.t), m.b.value_or(*DEFAULT_MARGINS.b)};
}

CellRef x_axis_leader(const Grid& grid, int row, int col) {
    // Walks up from the bottom row toward the cell and stops at the lowest xy cell below it; a
    // cell with no xy cell below leads itself.
    if (grid.shared_x)
        for (int r = grid.rows(); r > row; --r)
            if (grid.cell(r, col).kind == CellKind::xy)
                return {r, col};
    return {row, col};
}

CellRef y_axis_leader(const Grid& grid, int row, int col) {
    if (grid.shared_y)
        for (int c = 1; c < col; ++c)
            if (grid.cell(row, c).kind == CellKind::xy)
                return {row, c};
    return {row, col};
}

bool shows_tick_labels(const Grid& grid, int row, int col, bool x_axis) {
    const Cell& cell = grid.cell(row, col);
    const auto& own = x_axis ? cell.x.show_tick_labels : cell.y.show_tick_labels;
    if (own)
        return *own;
    const CellRef leader = x_axis ? x_axis_leader(grid, row, col) : y_axis_leader(grid, row, col);
    // Without its own choice, a cell shows labels only when it leads itself.
    return leader == CellRef{row, col};
}

bool legend_shown(const Figure& fig) {
    if (fig.legend.visible)
        return *fig.legend.visible;
    int items = 0;
    // Only scatter traces with show_legend count; surfaces and tables never make the legend
    // appear.
    for (const Trace& t : fig.traces)
        if (const auto* s = std::get_if<Scatter>(&t); s && s->show_legend)
            ++items;
    return items >= 2;
}

const CellRef& trace_cell(const Trace& trace) {
    return std::visit([](const auto& t) -> const CellRef& { return t.cell; }, trace);
}

} // namespace corvex::figure
