#pragma once
// The style every figure starts with, and the display configuration of shown figures.
#include <optional>
#include <string>

namespace corvex::figure {

// A plain white style: axes framed on all sides (mirrored), exponents written as powers, and,
// with `border`, a black legend border of width 1.
struct FigureStyle {
    std::string font_family = "Times New Roman";
    bool border = true;
};

// Makes the style the default of every later figure; a renderer name becomes the default way
// of showing figures. Safe to call from any thread.
void set_figure_template(std::optional<std::string> renderer = std::nullopt,
                         std::string font = "Times New Roman", bool border = true);
// The current default style, and the renderer named last (none until one is named).
FigureStyle figure_template();
std::optional<std::string> default_renderer();

// The display configuration of shown figures: no library logo, not editable, mode bar shown,
// no tips.
struct GraphConfig {
    bool displaylogo = false;
    bool editable = false;
    bool display_mode_bar = true;
    bool show_tips = false;
};
inline constexpr GraphConfig GRAPH_CFG{};

} // namespace corvex::figure
