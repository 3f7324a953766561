/*
 * Renders a figure as a landscape US Letter report in PDF, PNG or standalone HTML. page_layout
 * fixes the page in 96-dpi layout pixels, and cell_boxes divides it into one box per shown cell.
 * Each non-table cell becomes a QCustomPlot picture, and each table becomes HTML. For PDF and PNG,
 * paint_page embeds the pictures as resources in a QTextDocument that lays out the title and cells
 * as an HTML table, then paints paper annotations and the legend over it. HTML output places the
 * same boxes absolutely, and write_report_to_pdf picks the format from the file extension.
 */
#include "figures/report.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "corvex/figure/rich_text.h"
#include "figures/figure_painter.h"
#include "figures/gui_application.h"
#include "figures/qt_style.h"
#include "figures/xy_painter.h"

#include <qcustomplot.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace corvex::figure {
namespace {

namespace fs = std::filesystem;
using Scales = std::map<std::pair<int, int>, CellScales>;

// The page is laid out in CSS pixels (96 to the inch), as the figure's sizes are given; other
// resolutions scale the whole page, so a report looks the same at every resolution.
constexpr double LAYOUT_DPI = 96;

// Where everything sits on the page, in layout pixels.
struct PageLayout {
    // The page size in layout pixels; page_layout always sets 1056 by 816.
    int width = 0, height = 0;
    ResolvedMargins margin{};
    Placement place;
    double title_height = 0; // a subplot title's line
};

// One shown cell's rectangles on the page in layout pixels; row and col are the one-based grid
// position where the cell starts, and any span extends right and down from it.
struct CellBox {
    int row, col;
    QRectF box;  // the cell's share of the page: its domain and half the gaps around it
    QRectF plot; // its picture: the box below the title
    QRectF data; // the domain, where the axes frame the data (within the picture)
};

PageLayout page_layout(const Figure& fig) {
    PageLayout p;
    // Letter landscape: 11 × 96 = 1056 by 8.5 × 96 = 816 layout pixels.
    p.width = static_cast<int>(LAYOUT_DPI * 11);
    p.height = static_cast<int>(LAYOUT_DPI * 8.5);
    p.margin = resolved_margins(fig.margin);
    // The plot area stays at least one pixel wide and tall, even when the margins exceed the page.
    p.place.plot_area =
        QRectF(p.margin.l, p.margin.t, std::max(1.0, p.width - p.margin.l - p.margin.r),
               std::max(1.0, p.height - p.margin.t - p.margin.b));
    // The line QTextDocument gives a subplot title.
    p.title_height = std::ceil(
        QFontMetricsF(
            figure_font(fig.style, fig.grid.title_font_size.value_or(DEFAULT_SUBPLOT_TITLE_SIZE)))
            .height());
    return p;
}

// Room that a cell's axis labels need outside its data rectangle on one side (pixels).
double label_room(const Grid& grid, int row, int col, Side side) {
    const Cell& cell = grid.cell(row, col);
    // Any cell that is not xy, tables included, reserves no label room.
    if (cell.kind != CellKind::xy)
        return 0;
    // A hidden axis needs nothing, and an axis without tick labels needs 8. An axis with labels
    // needs its label room plus 20 for a title: a labelled, titled y axis needs 45 + 20 = 65.
    const auto room = [](bool labels, const Axis& axis, double labels_room) {
        return !axis.visible ? 0.0
               : !labels     ? 8.0
                             : labels_room + (axis.title.empty() ? 0.0 : 20.0);
    };
    // The bottom side uses the x axis with 22 for tick labels. Every other side, top included,
    // goes through the y-axis logic below.
    if (side == Side::bottom)
        return room(shows_tick_labels(grid, row, col, true), cell.x, 22);
    const Side y_side = cell.y.side.value_or(Side::left);
    // The secondary y axis defaults to the side opposite the primary one.
    const Side y2_side = cell.y2.side.value_or(y_side == Side::left ? Side::right : Side::left);
    // A side with no axis on it still keeps 8 pixels.
    double need = 8;
    if (y_side == side)
        need = std::max(need, room(shows_tick_labels(grid, row, col, false), cell.y, 45));
    if (cell.secondary_y && y2_side == side)
        need = std::max(need, room(cell.y2.show_tick_labels.value_or(true), cell.y2, 45));
    return need;
}

// Each shown cell's box; boxes of neighbours meet halfway across the gap between them. The data
// rectangle is the cell's domain, narrowed where the box leaves its labels too little room (by
// as much in every cell of a column or row, so shared axes stay aligned).
std::vector<CellBox> cell_boxes(const Figure& fig, const PageLayout& p) {
    const Grid& grid = fig.grid;
    std::vector<CellBox> boxes;
    // Indexed by one-based column or row, hence one extra slot. Left room is keyed by a cell's
    // first column, and right and bottom room by its last column and row, so a spanning cell
    // shares the edge of the cells it ends with.
    std::vector<double> left_room(grid.cols() + 1), right_room(grid.cols() + 1),
        bottom_room(grid.rows() + 1);
    // First pass: the largest room any cell needs in each column or row, so every cell there is
    // narrowed alike.
    for (int r = 1; r <= grid.rows(); ++r)
        for (int c = 1; c <= grid.cols(); ++c) {
            const Cell& cell = grid.cell(r, c);
            if (cell.kind == CellKind::empty)
                continue;
            const int last_col = c + cell.colspan - 1, last_row = r + cell.rowspan - 1;
            left_room[c] = std::max(left_room[c], label_room(grid, r, c, Side::left));
            right_room[last_col] =
                std::max(right_room[last_col], label_room(grid, r, c, Side::right));
            bottom_room[last_row] =
                std::max(bottom_room[last_row], label_room(grid, r, c, Side::bottom));
        }
    // Half the gap between neighbouring cells in pixels: horizontal_spacing 0.2 over an
    // 800-pixel-wide plot area gives 80.
    const double hs = grid.horizontal_spacing * p.place.plot_area.width() / 2;
    const double vs = grid.vertical_spacing * p.place.plot_area.height() / 2;
    for (int r = 1; r <= grid.rows(); ++r)
        for (int c = 1; c <= grid.cols(); ++c) {
            const Cell& cell = grid.cell(r, c);
            if (cell.kind == CellKind::empty)
                continue;
            const QRectF d = p.place.cell_box(grid, r, c);
            // Edge cells reach the page edge instead of the halfway point, so their labels can use
            // the margin.
            const double left = c == 1 ? 0.0 : d.left() - hs;
            const double right = c + cell.colspan - 1 == grid.cols() ? p.width : d.right() + hs;
            // The first row extends up by only a subplot title line, leaving the band above for
            // the figure title; other rows extend by half the gap.
            const double top = r == 1 ? d.top() - p.title_height : d.top() - vs;
            const double bottom = r + cell.rowspan - 1 == grid.rows() ? p.height : d.bottom() + vs;
            // data starts as the domain d. Only its left, right and bottom are then pulled inward;
            // its top stays at the domain's top.
            CellBox b{r, c, QRectF(QPointF(left, top), QPointF(right, bottom)), {}, d};
            b.plot = QRectF(QPointF(left, top + p.title_height), QPointF(right, bottom));
            // The data rectangle only ever shrinks. With a box left edge at 100 and 65 of room, a
            // domain starting at 150 moves to 165, while one starting at 180 stays.
            b.data.setLeft(std::max(d.left(), left + left_room[c]));
            b.data.setRight(std::min(d.right(), right - right_room[c + cell.colspan - 1]));
            b.data.setBottom(std::min(d.bottom(), bottom - bottom_room[r + cell.rowspan - 1]));
            boxes.push_back(b);
        }
    return boxes;
}

// One cell's picture: axes and traces drawn by QCustomPlot around the data rectangle.
QImage cell_picture(const Figure& fig, const CellBox& b, const Scales& scales, double scale) {
    // Sized in layout pixels. The image holds scale times as many device pixels, and the painter's
    // scale maps layout coordinates onto them.
    const QSize size(std::max(1, static_cast<int>(std::lround(b.plot.width()))),
                     std::max(1, static_cast<int>(std::lround(b.plot.height()))));
    QImage image(std::lround(size.width() * scale), std::lround(size.height() * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QCPPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(scale, scale);
    // The data rectangle is moved into the picture's own coordinates, whose origin is the top-left
    // of plot.
    paint_cell(painter, size, b.data.translated(-b.plot.topLeft()), fig, b.row, b.col, scales);
    painter.end();
    return image;
}

bool has_picture(const Figure& fig, const CellBox& b) {
    // Table cells are written as HTML instead of painted; every other kind gets a picture, since
    // cell_boxes has already left out empty cells.
    return fig.grid.cell(b.row, b.col).kind != CellKind::table;
}

std::string px(double v) {
    // Rounds to whole pixels: 12.5 gives "13px".
    return std::to_string(static_cast<long>(std::lround(v))) + "px";
}

std::string cell_table_html(const Figure& fig, const CellBox& b) {
    std::string html;
    // Joins the HTML of every table trace placed in this cell; a cell with none gives an empty
    // string.
    for (const Trace& t : fig.traces)
        if (const auto* table = std::get_if<Table>(&t);
            table && table->cell.row == b.row && table->cell.col == b.col)
            html += table_html(*table, fig.style, fig.font_size.value_or(DEFAULT_FONT_SIZE))
                        .toStdString();
    return html;
}

// The page as HTML for QTextDocument: the title, then one table row per grid row.
std::string document_html(const Figure& fig, const PageLayout& p,
                          const std::vector<CellBox>& boxes) {
    const Grid& grid = fig.grid;
    const double title_size = fig.title.font_size.value_or(DEFAULT_TITLE_FONT_SIZE);
    // first_top is where the first shown cell's box starts, and the title paragraph fills the band
    // above it.
    const double first_top = boxes.empty() ? p.margin.t : boxes.front().box.top();
    const double title_line = std::ceil(QFontMetricsF(figure_font(fig.style, title_size)).height());
    // Centres the title line in that band: with first_top 80 and a 26-pixel line, 27 goes above
    // and 27 below.
    const double above = std::max(0.0, (first_top - title_line) / 2);
    std::string html = "<html><body>";
    // An empty title still takes its line as a non-breaking space, so the cells start at the same
    // height.
    html += "<p align=\"center\" style=\"margin-top: " + px(above) +
            "; margin-bottom: " + px(std::max(0.0, first_top - above - title_line)) +
            "; font-size: " + px(title_size) + "\">" +
            (fig.title.text.empty() ? std::string("&nbsp;") : safe_html(fig.title.text)) + "</p>";
    html += "<table cellspacing=\"0\" cellpadding=\"0\" border=\"0\">";
    for (int r = 1; r <= grid.rows(); ++r) {
        html += "<tr>";
        // cell_boxes lists boxes row by row and left to right, so each table row gets its cells in
        // column order.
        for (const CellBox& b : boxes) {
            if (b.row != r)
                continue;
            const Cell& cell = grid.cell(b.row, b.col);
            // Widths come from the boxes, which meet halfway and reach the page edges, so a row's
            // cells together span about the page width. Spans are passed on so that QTextDocument
            // merges the cells.
            html +=
                "<td valign=\"top\" width=\"" + std::to_string(std::lround(b.box.width())) + "\"" +
                (cell.rowspan > 1 ? " rowspan=\"" + std::to_string(cell.rowspan) + "\"" : "") +
                (cell.colspan > 1 ? " colspan=\"" + std::to_string(cell.colspan) + "\"" : "") + ">";
            html += "<p align=\"center\" style=\"margin: 0; font-size: " +
                    px(grid.title_font_size.value_or(DEFAULT_SUBPLOT_TITLE_SIZE)) + "\">" +
                    (cell.title.empty() ? std::string("&nbsp;") : safe_html(cell.title)) + "</p>";
            // The img source is the same cell-row-col name under which paint_page registers the
            // cell's picture resource.
            if (has_picture(fig, b))
                html += "<p style=\"margin: 0\"><img src=\"cell-" + std::to_string(b.row) + "-" +
                        std::to_string(b.col) + "\" width=\"" +
                        std::to_string(std::lround(b.plot.width())) + "\" height=\"" +
                        std::to_string(std::lround(b.plot.height())) + "\"></p>";
            else
                html += cell_table_html(fig, b);
            html += "</td>";
        }
        html += "</tr>";
    }
    return html + "</table></body></html>";
}

// Draws the page: the document, scaled down should it ever not fit, then the legend and the
// annotations placed on the page itself.
void paint_page(QCPPainter& painter, const Figure& fig, const PageLayout& p, double picture_scale) {
    const auto scales = resolve_scales(fig);
    const auto boxes = cell_boxes(fig, p);
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(figure_font(fig.style, fig.font_size.value_or(DEFAULT_FONT_SIZE)));
    // Each picture is registered under the name its img tag uses, so the document draws the image
    // rendered here.
    for (const CellBox& b : boxes)
        if (has_picture(fig, b))
            doc.addResource(QTextDocument::ImageResource,
                            QUrl(QString("cell-%1-%2").arg(b.row).arg(b.col)),
                            cell_picture(fig, b, scales, picture_scale));
    doc.setHtml(QString::fromStdString(document_html(fig, p, boxes)));
    // Laid out at the page width, so the cell widths, which total about that width, fit in one
    // row.
    doc.setTextWidth(p.width);
    painter.fillRect(QRect(0, 0, p.width, p.height), Qt::white);
    painter.save();
    // Shrinks the document only when it is taller than the page and never enlarges it. A 900-pixel
    // document on an 816-pixel page is drawn at 816/900, about 0.91.
    const double fit = std::min(1.0, p.height / std::max(1.0, doc.size().height()));
    painter.scale(fit, fit);
    QAbstractTextDocumentLayout::PaintContext context;
    // The clip is given in scaled coordinates, so it still covers the whole page.
    context.clip = QRectF(0, 0, p.width / fit, p.height / fit);
    // Text without a colour of its own is drawn black, whatever the application palette holds.
    context.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
    // Only annotations in paper coordinates on both axes are drawn on the page. Those tied to a
    // cell's data or domain come with that cell's picture.
    for (const Annotation& a : fig.annotations)
        if (a.xref.kind == RefKind::paper && a.yref.kind == RefKind::paper) {
            painter.save();
            painter.setFont(figure_font(
                fig.style, a.font_size.value_or(fig.font_size.value_or(DEFAULT_FONT_SIZE))));
            painter.setPen(to_qcolor(a.font_color.value_or("black")));
            // Paper coordinates run from 0 to 1 across the plot area with y pointing up, so y 1 is
            // the area's top.
            const QPointF at(p.place.plot_area.left() + a.x * p.place.plot_area.width(),
                             p.place.plot_area.bottom() - a.y * p.place.plot_area.height());
            // A 4000-pixel square centred on the point, with the text aligned to its centre, puts
            // the text's middle on the point.
            painter.drawText(QRectF(at.x() - 2000, at.y() - 2000, 4000, 4000), Qt::AlignCenter,
                             static_text(a.text));
            painter.restore();
        }
    // The legend is painted last, over the cells and annotations.
    paint_legend(painter, p.place.plot_area, fig);
}

std::string bytes(const QByteArray& data) {
    return std::string(data.constData(), data.size());
}

std::string report_pdf(const Figure& fig, int dpi) {
    const PageLayout p = page_layout(fig);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Zero page margins put the painter's origin at the page corner, which matches the layout's
    // coordinates.
    QPdfWriter writer(&buffer);
    writer.setCreator("Selkora");
    writer.setTitle(static_text(fig.title.text));
    writer.setResolution(dpi);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QCPPainter painter(&writer);
    // Scales layout pixels to device dots: at 300 dpi this is 300/96 = 3.125.
    painter.scale(dpi / LAYOUT_DPI, dpi / LAYOUT_DPI);
    // Cell pictures are rendered at 300/96 of layout size whatever resolution the PDF uses.
    paint_page(painter, fig, p, 300.0 / LAYOUT_DPI);
    painter.end();
    return bytes(data);
}

QImage report_image(const Figure& fig, int dpi) {
    const PageLayout p = page_layout(fig);
    // Letter landscape at dpi dots per inch: 150 dpi gives 1650 by 1275 pixels.
    QImage image(static_cast<int>(std::lround(dpi * 11.0)),
                 static_cast<int>(std::lround(dpi * 8.5)), QImage::Format_RGB32);
    // Stores the resolution in the image, at 0.0254 metres per inch, so the saved PNG carries its
    // dpi.
    const int dots_per_meter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dots_per_meter);
    image.setDotsPerMeterY(dots_per_meter);
    QCPPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(dpi / LAYOUT_DPI, dpi / LAYOUT_DPI);
    // Pictures use the same scale as the page, so their pixels map one to one onto the page's
    // pixels.
    paint_page(painter, fig, p, dpi / LAYOUT_DPI);
    painter.end();
    return image;
}

std::string report_png(const Figure& fig, int dpi) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    report_image(fig, dpi).save(&buffer, "PNG");
    return bytes(data);
}

std::string png_data_url(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Embeds the PNG inline, so the HTML file needs no other files beside it.
    return "data:image/png;base64," + data.toBase64().toStdString();
}

std::string position(const QRectF& r) {
    return "left: " + px(r.left()) + "; top: " + px(r.top()) + "; width: " + px(r.width()) +
           "; height: " + px(r.height()) + ";";
}

// The legend as text on the page, anchored where the figure places it.
std::string legend_html(const Figure& fig, const PageLayout& p) {
    if (!legend_shown(fig))
        return {};
    const Legend& l = fig.legend;
    const QRectF& area = p.place.plot_area;
    // The position defaults to x 1.02, just right of the plot area, and y 1.0, the area's top.
    const double x = area.left() + l.x.value_or(1.02) * area.width();
    const double y = area.bottom() - l.y.value_or(1.0) * area.height();
    // Under auto, an unset x anchors left. A set x anchors left up to one third, right from two
    // thirds, and centre between: x 0.5 centres and x 0.9 anchors right.
    const XAnchor xa = l.xanchor != XAnchor::auto_ ? l.xanchor
                       : !l.x                      ? XAnchor::left
                       : *l.x <= 1.0 / 3           ? XAnchor::left
                       : *l.x >= 2.0 / 3           ? XAnchor::right
                                                   : XAnchor::center;
    const double ly = l.y.value_or(1.0);
    // An unset y counts as 1.0 and so anchors at the top.
    const YAnchor ya = l.yanchor != YAnchor::auto_ ? l.yanchor
                       : ly <= 1.0 / 3             ? YAnchor::bottom
                       : ly >= 2.0 / 3             ? YAnchor::top
                                                   : YAnchor::middle;
    std::string style = "position: absolute; padding: 4px; ";
    // Right anchoring measures from the page's right edge, so the legend's right side lands on x;
    // bottom anchoring likewise measures from the page's bottom.
    style += xa == XAnchor::right ? "right: " + px(p.width - x) + "; " : "left: " + px(x) + "; ";
    style += ya == YAnchor::bottom ? "bottom: " + px(p.height - y) + "; " : "top: " + px(y) + "; ";
    std::string transform;
    // Centre and middle anchors shift the box back by half its own size.
    if (xa == XAnchor::center)
        transform += "translateX(-50%) ";
    if (ya == YAnchor::middle)
        transform += "translateY(-50%)";
    if (!transform.empty())
        style += "transform: " + transform + "; ";
    style += "background: " + escape_html(l.bg_color.value_or("white")) + "; ";
    // An explicit border width wins. Otherwise the border is 1 pixel when the style asks for
    // borders or a border colour is given, and none at all else.
    const double border = l.border_width.value_or(fig.style.border || l.border_color ? 1.0 : 0.0);
    if (border > 0)
        style += "border: " + px(border) + " solid " +
                 escape_html(l.border_color.value_or("black")) + ";";
    std::string html = "<div class=\"legend\" style=\"" + style + "\">";
    std::string group;
    for (std::size_t k = 0; k < fig.traces.size(); ++k) {
        const auto* s = std::get_if<Scatter>(&fig.traces[k]);
        if (!s || !s->show_legend)
            continue;
        // A heading is written when a trace starts a new group that has a title. group holds the
        // last listed trace's group, so traces share one heading only when they are adjacent.
        if (!s->legend_group_title.empty() && s->legend_group != group)
            html += "<div class=\"legend-group\">" + safe_html(s->legend_group_title) + "</div>";
        group = s->legend_group;
        // Swatch colour is the line colour, else the marker colour, else the default colour for
        // the trace's index among all traces.
        const Color color =
            s->line.color.value_or(s->marker.color.value_or(default_trace_color(k)));
        // Traces that are not fully shown are listed at half opacity.
        html += std::string("<div") +
                (s->visible == Visibility::shown ? "" : " style=\"opacity: 0.5\"") +
                "><span class=\"swatch\" style=\"background: " + escape_html(color) + "\"></span>" +
                safe_html(s->name) + "</div>";
    }
    return html + "</div>";
}

std::string report_html(const Figure& fig, int dpi) {
    const PageLayout p = page_layout(fig);
    const auto scales = resolve_scales(fig);
    const auto boxes = cell_boxes(fig, p);
    const double font = fig.font_size.value_or(DEFAULT_FONT_SIZE);
    // The font stack is the requested family, then its installed substitute, then any serif.
    const std::string family = escape_html(installed_family(fig.style.font_family).toStdString());
    // Same band for the title as in the PDF and PNG page: everything above the first cell's box.
    const double first_top = boxes.empty() ? p.margin.t : boxes.front().box.top();
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        escape_html(plain_text(fig.title.text)) +
        "</title>\n<style>\nbody { margin: 0; background: white; font-family: \"" +
        escape_html(fig.style.font_family) + "\", \"" + family +
        "\", serif; font-size: " + px(font) +
        "; }\n.page { position: relative; width: " + px(p.width) + "; height: " + px(p.height) +
        "; overflow: hidden; }\n.title { position: absolute; left: 0; top: 0; width: 100%; "
        "height: " +
        px(first_top) +
        "; display: flex; align-items: center; justify-content: center; font-size: " +
        px(fig.title.font_size.value_or(DEFAULT_TITLE_FONT_SIZE)) +
        "; }\n.cell { position: absolute; }\n.cell-title { text-align: center; font-size: " +
        px(fig.grid.title_font_size.value_or(DEFAULT_SUBPLOT_TITLE_SIZE)) +
        "; height: " + px(p.title_height) +
        "; white-space: nowrap; }\n.cell img { display: block; }\n"
        ".cell table { border-collapse: collapse; }\n.cell td { vertical-align: top; }\n"
        ".legend div { white-space: nowrap; line-height: 1.6; }\n"
        ".swatch { display: inline-block; width: 30px; height: 3px; margin: 0 6px 3px 0; "
        "vertical-align: middle; }\n.legend-group { font-weight: bold; }\n</style>\n</head>\n"
        "<body>\n<div class=\"page\">\n<div class=\"title\">" +
        safe_html(fig.title.text) + "</div>\n";
    for (const CellBox& b : boxes) {
        // Each cell div covers its full box, with the title on top and the picture or table below
        // it, as on the painted page.
        html += "<div class=\"cell\" style=\"" + position(b.box) + "\"><div class=\"cell-title\">" +
                safe_html(fig.grid.cell(b.row, b.col).title) + "</div>";
        if (has_picture(fig, b))
            html += "<img alt=\"\" width=\"" + std::to_string(std::lround(b.plot.width())) +
                    "\" height=\"" + std::to_string(std::lround(b.plot.height())) + "\" src=\"" +
                    png_data_url(cell_picture(fig, b, scales, std::max(2.0, dpi / LAYOUT_DPI))) +
                    "\">";
        else
            html += cell_table_html(fig, b);
        html += "</div>\n";
    }
    // Paper annotations sit on the page, centred on their point by the translate, as in
    // paint_page.
    for (const Annotation& a : fig.annotations)
        if (a.xref.kind == RefKind::paper && a.yref.kind == RefKind::paper) {
            const QPointF at(p.place.plot_area.left() + a.x * p.place.plot_area.width(),
                             p.place.plot_area.bottom() - a.y * p.place.plot_area.height());
            html +=
                "<div style=\"position: absolute; left: " + px(at.x()) + "; top: " + px(at.y()) +
                "; transform: translate(-50%, -50%); font-size: " + px(a.font_size.value_or(font)) +
                "\">" + safe_html(a.text) + "</div>\n";
        }
    // Added after the cells and annotations, so the absolutely placed legend stacks above them.
    html += legend_html(fig, p);
    return html + "\n</div>\n</body>\n</html>\n";
}

} // namespace

void write_report_to_pdf(const fs::path& filename, const Figure& fig, int dpi) {
    // The format comes from the extension, lowercased so ".PNG" also works; PDF, HTML and PNG each
    // have their own writer.
    std::string extension = filename.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::vector<std::pair<std::string, std::string (*)(const Figure&, int)>> FORMATS =
        {{".pdf", report_pdf}, {".html", report_html}, {".png", report_png}};
    const auto it = std::find_if(FORMATS.begin(), FORMATS.end(),
                                 [&](const auto& f) { return f.first == extension; });
    // An unknown extension, or none at all, is refused before anything is drawn.
    if (it == FORMATS.end())
        throw selkora::ValueError("Figure output format not supported.");
    // A resolution of zero or below would scale the page to nothing or flip it.
    if (dpi < 1)
        throw selkora::ValueError("A report needs a resolution of at least 1 dpi.");
    // Drawing needs the QApplication, so it is made before the chosen writer runs.
    ensure_gui_application();
    // The whole output is built in memory first and only then handed to write_file_atomically.
    selkora::write_file_atomically(filename, it->second(fig, dpi), "report");
}

} // namespace corvex::figure
