/*
 * Turns wavelengths and numbers into colour texts for the figures. Hex and "rgb(...)" texts are
 * parsed by parse_rgb, and the Viridis scales are built once from ten hex stops converted to
 * "rgb(...)" form. values_to_colors maps each value into 0 to 1 against a low and a high bound,
 * then asks get_continuous_color, which blends the two stops around the value, for its colour.
 */
#include "corvex/figure/colors.h"

#include "common/errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace corvex::figure {
namespace {

// Shortest text that reads back to the same double, without a trailing ".0".
std::string shortest(double v) {
    // std::to_chars with no format gives the shortest form that reads back exactly, so 127.5 stays
    // "127.5" and 127.0 becomes "127"; 32 bytes holds any double in that form.
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end);
}

// The components of "rgb(r, g, b)" (or "rgba(...)") or "#RRGGBB"; false for anything else.
bool parse_rgb(const std::string& text, std::array<double, 3>& rgb) {
    // Each pair of hex digits must be consumed completely: "#FF8000" gives 255, 128 and 0, while
    // "#FG8000" fails.
    if (text.size() == 7 && text[0] == '#') {
        for (int k = 0; k < 3; ++k) {
            unsigned v = 0;
            const char* p = text.data() + 1 + 2 * k;
            if (std::from_chars(p, p + 2, v, 16).ptr != p + 2)
                return false;
            rgb[k] = v;
        }
        return true;
    }
    // Only text after the first '(' is read; spaces and commas are skipped before each of the
    // three numbers, and nothing after the third, such as an alpha value or the closing
    // parenthesis, is looked at.
    const auto open = text.find('(');
    if (open == std::string::npos || text.rfind("rgb", 0) != 0)
        return false;
    const char* p = text.data() + open + 1;
    const char* end = text.data() + text.size();
    for (int k = 0; k < 3; ++k) {
        while (p < end && (*p == ' ' || *p == ','))
            ++p;
        const auto r = std::from_chars(p, end, rgb[k]);
        if (r.ec != std::errc())
            return false;
        p = r.ptr;
    }
    return true;
}

// Stop k sits at k/9, so the ten stops run 0, 1/9, ..., 1; reversed takes the hex list from its
// end.
ColorScale scale_of(const std::array<const char*, 10>& hex, bool reversed) {
    ColorScale scale;
    for (int k = 0; k < 10; ++k)
        scale.emplace_back(k / 9.0, hex_to_rgb(hex[reversed ? 9 - k : k]));
    return scale;
}

constexpr std::array<const char*, 10> VIRIDIS_HEX = {"#440154", "#482878", "#3e4989", "#31688e",
                                                     "#26828e", "#1f9e89", "#35b779", "#6ece58",
                                                     "#b5de2b", "#fde725"};

} // namespace

const std::array<Color, 10> QUALITATIVE = {"#636EFA", "#EF553B", "#00CC96", "#AB63FA", "#FFA15A",
                                           "#19D3F3", "#FF6692", "#B6E880", "#FF97FF", "#FECB52"};
const std::array<Color, 10> CATEGORY10 = {"#1F77B4", "#FF7F0E", "#2CA02C", "#D62728", "#9467BD",
                                          "#8C564B", "#E377C2", "#7F7F7F", "#BCBD22", "#17BECF"};

std::array<int, 3> wavelength_to_rgb(double wl, double gamma) {
    double r = 0, g = 0, b = 0;
    // The ranges share their endpoints and the first matching one wins; at 440 nm both neighbours
    // give pure blue anyway. At 550 nm with gamma 0.8, r = (40/70)^0.8 ≈ 0.64 and g = 1, giving
    // (162, 255, 0).
    if (wl >= 380 && wl <= 440) {
        const double a = 0.3 + 0.7 * (wl - 380) / 60;
        r = std::pow(-(wl - 440) / 60 * a, gamma);
        b = std::pow(a, gamma);
    } else if (wl >= 440 && wl <= 490) {
        g = std::pow((wl - 440) / 50, gamma);
        b = 1;
    } else if (wl >= 490 && wl <= 510) {
        g = 1;
        b = std::pow(-(wl - 510) / 20, gamma);
    } else if (wl >= 510 && wl <= 580) {
        r = std::pow((wl - 510) / 70, gamma);
        g = 1;
    } else if (wl >= 580 && wl <= 645) {
        r = 1;
        g = std::pow(-(wl - 645) / 65, gamma);
    } else if (wl >= 645 && wl <= 750) {
        // Intensity fades from 1 at 645 nm down to 0.3 at 750 nm.
        r = std::pow(0.3 + 0.7 * (750 - wl) / 105, gamma);
    }
    // Components are truncated toward zero, not rounded.
    return {static_cast<int>(r * 255), static_cast<int>(g * 255), static_cast<int>(b * 255)};
}

std::string rgb_text(const std::array<int, 3>& c) {
    return "rgb(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
           std::to_string(c[2]) + ")";
}

std::string hex_to_rgb(const std::string& color) {
    std::array<double, 3> rgb{};
    // Only seven-character texts are tried, so names like "black" and existing "rgb(...)" texts
    // pass through unchanged.
    if (color.size() != 7 || !parse_rgb(color, rgb))
        return color;
    return rgb_text({static_cast<int>(rgb[0]), static_cast<int>(rgb[1]), static_cast<int>(rgb[2])});
}

const ColorScale& viridis() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const ColorScale scale = scale_of(VIRIDIS_HEX, false);
    return scale;
}

const ColorScale& viridis_reversed() {
    static const ColorScale scale = scale_of(VIRIDIS_HEX, true);
    return scale;
}

std::string get_continuous_color(const ColorScale& scale, double value) {
    if (scale.empty())
        throw selkora::ValueError("colorscale must have at least one color");
    if (std::isnan(value))
        return "black";
    // The ends and the one-stop case return the stop's text as stored, so it may be any colour
    // form; only a blend needs parse_rgb to succeed.
    if (value <= 0 || scale.size() == 1)
        return scale.front().second;
    if (value >= 1)
        return scale.back().second;
    // hi stops at the first stop whose cutoff reaches the value, or at the last stop. On Viridis
    // with 0.5, 4/9 < 0.5 ≤ 5/9, so stops 4 and 5 are blended with t = 0.5.
    std::size_t hi = 1;
    while (hi + 1 < scale.size() && scale[hi].first < value)
        ++hi;
    const auto& [low_cut, low_color] = scale[hi - 1];
    const auto& [high_cut, high_color] = scale[hi];
    std::array<double, 3> a{}, b{};
    if (!parse_rgb(low_color, a) || !parse_rgb(high_color, b))
        throw selkora::ValueError("Colour scale colours must be rgb(r, g, b) or #RRGGBB: " +
                                  low_color + ", " + high_color);
    // Two stops with the same cutoff give t = 0, the lower colour, instead of a division by zero.
    const double t = high_cut > low_cut ? (value - low_cut) / (high_cut - low_cut) : 0.0;
    std::string out = "rgb(";
    for (int k = 0; k < 3; ++k)
        out += (k ? ", " : "") + shortest(a[k] + t * (b[k] - a[k]));
    return out + ")";
}

std::vector<std::string> values_to_colors(std::span<const double> values, std::optional<double> low,
                                          std::optional<double> high, const ColorScale& scale) {
    // Non-finite values are left out of the default bounds; they still get a colour, "black" for
    // NaN.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double v : values)
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    const double l = low.value_or(lo), h = high.value_or(hi);
    std::vector<std::string> colors;
    colors.reserve(values.size());
    // With bounds 2 and 6, the values 2, 4 and 6 map to 0, 0.5 and 1; when the bounds are equal, a
    // value at that bound gets the first colour.
    for (double v : values)
        colors.push_back(get_continuous_color(scale, l == h ? v - l : (v - l) / (h - l)));
    return colors;
}

} // namespace corvex::figure
