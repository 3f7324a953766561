#pragma once
// The interactive page of a figure: UTF-8 HTML holding the figure as strict JSON in the
// interactive library's schema, drawn by the library's script beside the page. Pages never load
// anything from the network: ships are offline.
#include "corvex/figure/figure.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvex::figure {

// The pinned script of the interactive figure library (npm's plotly.js-dist-min), installed by
// scripts/install-deps into resources/web and copied beside every page that lacks it.
inline constexpr const char* PLOTLY_SCRIPT = "plotly-2.35.2.min.js";
std::filesystem::path plotly_script_source();

// A figure's size in pixels on the page; without one the figure fills the window.
struct PageSize {
    int width, height;
};

// {"data": [...], "layout": {...}, "config": GRAPH_CFG} in the library's names, strict JSON
// (null for not-a-number and infinities), with "<", ">" and "&" written as \u escapes so that
// the text never closes the script element that holds it, whatever the names.
std::string figure_json(const Figure& fig, std::optional<PageSize> size = std::nullopt);

// The page's HTML.
std::string figure_page(const Figure& fig, std::optional<PageSize> size = std::nullopt);

// Writes the page whole (or not at all) and copies the library's script beside it when missing.
// IoError when the script is not installed or a file cannot be written.
void write_figure_page(const std::filesystem::path& file, const Figure& fig,
                       std::optional<PageSize> size = std::nullopt);

} // namespace corvex::figure
