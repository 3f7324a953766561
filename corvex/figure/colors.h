#pragma once
// Colour helpers of the figures: wavelengths as colours, values on a colour scale, palettes.
#include "corvex/figure/figure.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace corvex::figure {

// The visible colour of a wavelength (nm) as integer (r, g, b) from 0 to 255; black outside
// 380 to 750 nm.
std::array<int, 3> wavelength_to_rgb(double wavelength, double gamma = 0.8);
// "rgb(r, g, b)" of integer components.
std::string rgb_text(const std::array<int, 3>& rgb);
// "rgb(r, g, b)" of "#RRGGBB"; the text itself when it is no hexadecimal colour.
std::string hex_to_rgb(const std::string& color);

// The Viridis scale (ten stops at k/9) and the same reversed.
const ColorScale& viridis();
const ColorScale& viridis_reversed();

// The colour at `value` in [0, 1] on `scale`: the first colour at or below 0 (or for a one-colour
// scale), the last at or above 1, "black" for not-a-number, else the two surrounding stops
// blended in RGB ("rgb(127.5, 127.5, 127.5)"). ValueError "colorscale must have at least one
// color" for an empty scale.
std::string get_continuous_color(const ColorScale& scale, double value);

// Each value's colour on `scale` after (v - low) / (high - low) (v - low when low equals high);
// low and high default to the smallest and largest finite value.
std::vector<std::string> values_to_colors(std::span<const double> values,
                                          std::optional<double> low = std::nullopt,
                                          std::optional<double> high = std::nullopt,
                                          const ColorScale& scale = viridis());

// The library's default qualitative palette (#636EFA, #EF553B, #00CC96, #AB63FA, #FFA15A,
// #19D3F3, ...) and the ten-colour D3 category palette of the reports (#1F77B4 first).
extern const std::array<Color, 10> QUALITATIVE;
extern const std::array<Color, 10> CATEGORY10;

} // namespace corvex::figure
