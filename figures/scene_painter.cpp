/*
 * Draws one 3-D scene cell flat with QPainter. It gathers the cell's surfaces and scales their x,
 * y and z onto a unit cube centred on the origin. A perspective Camera projects the cube, and a
 * Fit maps the cube's projected extent into the cell box. Each surface becomes shaded quads that
 * are sorted far to near and painted over the cube's edges. The axis lines, ticks and titles are
 * drawn last, so they stay on top.
 */
#include "figures/scene_painter.h"

#include "corvex/figure/colors.h"
#include "figures/axis_ranges.h"
#include "figures/qt_style.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace corvex::figure {
namespace {

// Plain 3-vector used for scene points and camera directions; unit() returns a zero vector
// unchanged instead of dividing by zero.
struct Vec {
    double x = 0, y = 0, z = 0;
    Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator*(double k) const { return {x * k, y * k, z * k}; }
    double dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec cross(const Vec& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    Vec unit() const {
        const double n = std::sqrt(dot(*this));
        return n > 0 ? *this * (1 / n) : *this;
    }
};

// A perspective camera looking from the eye at the centre of the scene's unit cube, z up.
class Camera {
public:
    // forward points from the eye to the origin, and right is forward crossed with +z. When the
    // eye is straight above or below, that cross product is zero, so right falls back to +x. up =
    // right × forward completes a right-handed screen frame.
    explicit Camera(const Eye& eye) : eye_{eye.x, eye.y, eye.z} {
        forward_ = (Vec{} - eye_).unit();
        right_ = forward_.cross({0, 0, 1}).unit();
        if (right_.dot(right_) == 0)
            right_ = {1, 0, 0};
        up_ = right_.cross(forward_);
    }
    // Screen position (x right, y up) before fitting, and the distance from the eye.
    std::pair<QPointF, double> project(const Vec& p) const {
        const Vec d = p - eye_;
        // Clamping the depth keeps points level with or behind the eye from dividing by zero or
        // flipping sign; they land far off-screen instead.
        const double depth = std::max(1e-6, d.dot(forward_));
        // 2.414 is 1 / tan(22.5°), half the field of view.
        constexpr double FOCAL = 2.414; // 45° field of view
        return {QPointF(d.dot(right_) / depth * FOCAL, d.dot(up_) / depth * FOCAL),
                std::sqrt(d.dot(d))};
    }
    const Vec& eye() const { return eye_; }

private:
    Vec eye_, forward_, right_, up_;
};

// Maps projected points into the cell's box, keeping the aspect.
struct Fit {
    double scale = 1, cx = 0, cy = 0;
    QPointF box_center;
    QPointF operator()(const QPointF& p) const {
        return box_center + QPointF((p.x() - cx) * scale, -(p.y() - cy) * scale);
    }
};

// Round tick steps over [lo, hi]: 1, 2 or 5 times a power of ten, about five ticks.
std::vector<double> nice_ticks(double lo, double hi) {
    // An empty, inverted or NaN range gives a single tick at lo.
    if (!(hi > lo))
        return {lo};
    // Example lo = 0, hi = 7: raw = 1.4, power = 1, and the first multiple ≥ 1.4 is 2, giving
    // ticks 0, 2, 4, 6. For lo = -1, hi = 1 the step is 0.5, giving five ticks.
    const double raw = (hi - lo) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    std::vector<double> ticks;
    // The 1e-9 tolerance keeps hi itself when repeated addition lands just above it. Values within
    // that tolerance of zero are written as exactly 0, so no "-1e-17" label appears.
    for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9; t += step)
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
    return ticks;
}

// On log axes the value is an exponent, so it is shown as 10^value with three significant digits;
// value 2 shows as "100".
QString tick_text(double value, AxisType type) {
    if (type == AxisType::log)
        return QString::number(std::pow(10.0, value), 'g', 3);
    return QString::number(value, 'g', 6);
}

// One surface patch already on screen; depth is the eye's distance to the patch centre and orders
// the painting.
struct Quad {
    std::array<QPointF, 4> corners;
    double depth;
    QColor color;
};

} // namespace

// Only Surface traces placed in this row and column are drawn. The painter state is saved and
// restored around the whole cell.
void paint_scene_cell(QPainter& painter, const QRectF& box, const Figure& fig, int row, int col) {
    const Scene& scene = fig.grid.cell(row, col).scene;
    const Camera camera(scene.eye);
    const double font_size = fig.font_size.value_or(DEFAULT_FONT_SIZE);

    // The coordinates of every surface in the cell are pooled, so the three scene ranges cover all
    // of them together.
    std::vector<const Surface*> surfaces;
    std::vector<double> xs, ys, zs;
    for (const Trace& t : fig.traces)
        if (const auto* s = std::get_if<Surface>(&t);
            s && s->cell.row == row && s->cell.col == col) {
            surfaces.push_back(s);
            xs.insert(xs.end(), s->x.begin(), s->x.end());
            ys.insert(ys.end(), s->y.begin(), s->y.end());
            zs.insert(zs.end(), s->z.begin(), s->z.end());
        }
    const std::array<const Axis*, 3> axes = {&scene.x, &scene.y, &scene.z};
    const std::array<std::pair<double, double>, 3> ranges = {
        scene_range(scene.x, xs), scene_range(scene.y, ys), scene_range(scene.z, zs)};
    std::array<AxisScale, 3> scales;
    for (int k = 0; k < 3; ++k)
        scales[k] = AxisScale{ranges[k].first, ranges[k].second, axes[k]->type, axes[k]->reversed};
    // Scene coordinates: each axis over [-0.5, 0.5], reversed axes mirrored.
    const auto to_scene = [&](double x, double y, double z) {
        return Vec{scales[0].fraction(x) - 0.5, scales[1].fraction(y) - 0.5,
                   scales[2].fraction(z) - 0.5};
    };

    // The eight corners of the scene cube, used both to fit the view and to draw the cube's edges.
    std::vector<std::array<double, 3>> corners;
    for (double a : {-0.5, 0.5})
        for (double b : {-0.5, 0.5})
            for (double c : {-0.5, 0.5})
                corners.push_back({a, b, c});
    // The screen bounding box of the projected cube sets the fit, so the cube fits whole whatever
    // the eye position.
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (const auto& c : corners) {
        const QPointF p = camera.project({c[0], c[1], c[2]}).first;
        xmin = std::min(xmin, p.x());
        xmax = std::max(xmax, p.x());
        ymin = std::min(ymin, p.y());
        ymax = std::max(ymax, p.y());
    }
    Fit fit;
    // The 0.8 leaves a 10% margin on each side for tick labels and titles. Example: box 400 × 300
    // with projected span 2 × 1.5 gives min(200, 200) × 0.8 = 160 pixels per unit.
    fit.scale = 0.8 * std::min(box.width() / (xmax - xmin), box.height() / (ymax - ymin));
    fit.cx = (xmin + xmax) / 2;
    fit.cy = (ymin + ymax) / 2;
    fit.box_center = box.center();
    const auto screen = [&](const Vec& v) { return fit(camera.project(v).first); };

    painter.save();
    painter.setClipRect(box);
    painter.setFont(figure_font(fig.style, font_size));

    // The three back walls' edges in grey, so the surface sits in its box.
    painter.setPen(QPen(QColor(200, 200, 200), 1));
    // Corner pairs that differ in exactly one coordinate are the cube's twelve edges. They are
    // drawn before the quads so the surfaces cover the edges behind them.
    for (std::size_t i = 0; i < corners.size(); ++i)
        for (std::size_t j = i + 1; j < corners.size(); ++j) {
            int differing = 0;
            for (int k = 0; k < 3; ++k)
                differing += corners[i][k] != corners[j][k];
            if (differing == 1)
                painter.drawLine(screen({corners[i][0], corners[i][1], corners[i][2]}),
                                 screen({corners[j][0], corners[j][1], corners[j][2]}));
        }

    // Shading uses the absolute cosine against this direction, so a patch is equally lit whichever
    // side faces the eye.
    const Vec light = (camera.eye() * -1).unit();
    std::vector<Quad> quads;
    for (const Surface* s : surfaces) {
        const std::size_t nx = s->x.size(), ny = s->y.size();
        // z is read row-major as ny rows of nx values, z[i * nx + j]; a surface too small or with
        // too few z values is skipped.
        if (nx < 2 || ny < 2 || s->z.size() < nx * ny)
            continue;
        // Colour comes from surface_color when it has a value for every grid point; otherwise it
        // comes from z.
        const std::vector<double>& shade =
            s->surface_color.size() >= nx * ny ? s->surface_color : s->z;
        // Only the bounds not given are taken from the finite shade values. If none are finite, hi
        // stays below lo and every patch gets the lowest colour.
        double lo = s->cmin.value_or(1e300), hi = s->cmax.value_or(-1e300);
        if (!s->cmin || !s->cmax)
            for (std::size_t k = 0; k < nx * ny; ++k)
                if (std::isfinite(shade[k])) {
                    if (!s->cmin)
                        lo = std::min(lo, shade[k]);
                    if (!s->cmax)
                        hi = std::max(hi, shade[k]);
                }
        // The colour scale is sampled once into 256 entries, and each patch uses the nearest
        // entry.
        const ColorScale& scale = s->color_scale.empty() ? viridis() : s->color_scale;
        std::vector<QColor> table(256);
        for (int k = 0; k < 256; ++k)
            table[k] = to_qcolor(get_continuous_color(scale, k / 255.0));
        // No more quads than a picture can show: every step-th row and column.
        const std::size_t sx = std::max<std::size_t>(1, nx / 200),
                          sy = std::max<std::size_t>(1, ny / 200);
        std::vector<std::size_t> ix, iy;
        for (std::size_t j = 0; j < nx; j += sx)
            ix.push_back(j);
        // The last row or column is always kept, so the drawn surface reaches its true edge.
        // Example: nx = 1000 gives step 5, so indices 0, 5, …, 995 plus 999.
        if (ix.back() != nx - 1)
            ix.push_back(nx - 1);
        for (std::size_t i = 0; i < ny; i += sy)
            iy.push_back(i);
        if (iy.back() != ny - 1)
            iy.push_back(ny - 1);
        // Grid point (row i, column j) in scene coordinates: x from column j, y from row i.
        const auto point = [&](std::size_t i, std::size_t j) {
            return to_scene(s->x[j], s->y[i], s->z[i * nx + j]);
        };
        for (std::size_t a = 0; a + 1 < iy.size(); ++a)
            for (std::size_t b = 0; b + 1 < ix.size(); ++b) {
                const std::size_t i0 = iy[a], i1 = iy[a + 1], j0 = ix[b], j1 = ix[b + 1];
                const std::array<Vec, 4> v = {point(i0, j0), point(i0, j1), point(i1, j1),
                                              point(i1, j0)};
                // A patch with any non-finite corner, from NaN data or a log scale of a
                // non-positive value, is left out.
                if (std::any_of(v.begin(), v.end(), [](const Vec& p) {
                        return !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
                    }))
                    continue;
                // The patch colour uses the mean of its corners' finite shade values.
                double value = 0;
                int counted = 0;
                for (std::size_t k : {i0 * nx + j0, i0 * nx + j1, i1 * nx + j1, i1 * nx + j0})
                    if (std::isfinite(shade[k])) {
                        value += shade[k];
                        ++counted;
                    }
                // Example: lo 0, hi 10, mean 2.5 gives t = 0.25 and table entry lround(63.75) =
                // 64. t is 0 when no corner counted or the range is empty.
                const double t = counted && hi > lo ? (value / counted - lo) / (hi - lo) : 0.0;
                QColor color =
                    table[static_cast<std::size_t>(std::lround(std::clamp(t, 0.0, 1.0) * 255))];
                // The cross product of the two diagonals is normal to the patch even when its four
                // corners are not coplanar.
                const Vec normal = (v[2] - v[0]).cross(v[3] - v[1]).unit();
                // Brightness runs from 0.55 for a patch seen edge-on to 1 for one facing the eye;
                // the surface's opacity becomes the alpha.
                const double lit = 0.55 + 0.45 * std::abs(normal.dot(light));
                color = QColor::fromRgbF(color.redF() * lit, color.greenF() * lit,
                                         color.blueF() * lit, s->opacity);
                Quad q{{}, camera.project((v[0] + v[2]) * 0.5).second, color};
                for (int k = 0; k < 4; ++k)
                    q.corners[k] = screen(v[k]);
                quads.push_back(q);
            }
    }
    // Painter's algorithm: the farthest patches are drawn first, and nearer ones paint over them.
    std::sort(quads.begin(), quads.end(),
              [](const Quad& a, const Quad& b) { return a.depth > b.depth; });
    // Without antialiasing, neighbouring patches meet without pale seams. The pen in the fill
    // colour closes any remaining gaps.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Quad& q : quads) {
        painter.setPen(QPen(q.color, 0.8));
        painter.setBrush(q.color);
        painter.drawPolygon(q.corners.data(), 4);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Each axis along the bottom edge nearest the eye (z along the leftmost vertical edge).
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(painter.font());
    // k = 0, 1, 2 are x, y, z. The x and y axes lie on the floor of the cube (z = -0.5), on the
    // side facing the eye.
    for (int k = 0; k < 3; ++k) {
        std::array<double, 3> from{}, to{};
        if (k < 2) {
            const int other = 1 - k;
            from[2] = to[2] = -0.5;
            // For the x axis this picks the y side nearer the eye, and for the y axis the x side.
            const double near = (other == 0 ? camera.eye().x : camera.eye().y) > 0 ? 0.5 : -0.5;
            from[other] = to[other] = near;
            from[k] = -0.5;
            to[k] = 0.5;
        } else {
            // The z axis uses the floor corner that appears leftmost on screen.
            double best = 1e300;
            for (double a : {-0.5, 0.5})
                for (double b : {-0.5, 0.5}) {
                    const double x = screen({a, b, -0.5}).x();
                    if (x < best) {
                        best = x;
                        from = {a, b, -0.5};
                    }
                }
            to = from;
            to[2] = 0.5;
        }
        const Vec a{from[0], from[1], from[2]}, b{to[0], to[1], to[2]};
        painter.drawLine(screen(a), screen(b));
        // Tick labels and titles are pushed 14 pixels away from the box centre, in the direction
        // of the axis's start point, so they sit outside the cube.
        const QPointF outward = screen(a * 1.0) - box.center();
        const double len = std::hypot(outward.x(), outward.y());
        const QPointF push = len > 0 ? outward / len * 14 : QPointF();
        for (double t : nice_ticks(std::min(scales[k].lo, scales[k].hi),
                                   std::max(scales[k].lo, scales[k].hi))) {
            // The tick's position along the drawn edge is its fraction of the axis range, mirrored
            // for reversed axes the same way to_scene mirrors data.
            double f = (t - scales[k].lo) / (scales[k].hi - scales[k].lo);
            if (scales[k].reversed)
                f = 1 - f;
            const QPointF at = screen(a + (b - a) * f) + push;
            const QString text = tick_text(t, scales[k].type);
            painter.drawText(QRectF(at.x() - 60, at.y() - 10, 120, 20), Qt::AlignCenter, text);
        }
        // Titles sit 2.8 pushes (about 39 pixels) out, beyond the tick labels.
        const QPointF mid = screen((a + b) * 0.5) + push * 2.8;
        const QString title = static_text(axes[k]->title);
        painter.drawText(
            QRectF(mid.x() - 150, mid.y() - metrics.height(), 300, 2 * metrics.height()),
            Qt::AlignCenter, title);
    }
    // Undoes the clip, font, pen, brush and render hints set for this cell.
    painter.restore();
}

} // namespace corvex::figure
