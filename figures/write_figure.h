#pragma once
// Figures to files, by the file name's extension.
#include "corvex/figure/figure.h"

#include <filesystem>

namespace corvex::figure {

struct ExportOptions {
    double scale = 1.0; // raster pictures: pixels per figure pixel
};

// .png .jpg .jpeg .webp: width x height pixels (times the scale); .pdf: one page of width x
// height points; .svg: viewBox 0 0 width height; .eps: bounding box 0 0 width height (a raster
// inside); .html: the interactive page, the library's script beside it. Static files draw what
// the interactive figure first shows. Any other extension: ValueError "Figure output format not
// supported.". The file is written whole or not at all (IoError).
void write_figure(const std::filesystem::path& filename, const Figure& fig, int width = 600,
                  int height = 800, const ExportOptions& options = {});

} // namespace corvex::figure
