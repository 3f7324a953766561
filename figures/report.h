#pragma once
// Reports: a figure of plots and tables on one US-letter landscape page.
#include "corvex/figure/figure.h"

#include <filesystem>

namespace corvex::figure {

// By the file name's extension: .pdf exactly one US-letter landscape page (the page laid out as
// HTML by QTextDocument, plots drawn with QCustomPlot); .html one self-contained UTF-8 file with
// the plots as embedded PNG pictures; .png a picture of dpi x 11 by dpi x 8.5 pixels (1056 x 816
// at 96 dpi). Titles and table cells are text in all of them. Any other extension: ValueError
// "Figure output format not supported.". The file is written whole or not at all (IoError).
void write_report_to_pdf(const std::filesystem::path& filename, const Figure& fig, int dpi = 96);

} // namespace corvex::figure
