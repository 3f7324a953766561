/*
 * Reads a whole text file into a string and splits a line into views at a separator; the views
 * point into the given line.
 */
#include "calibrate/text_lines.h"

#include "corvex/recording_files.h"

namespace calibration {

std::string read_text_file(const std::filesystem::path& path) {
    const corvex::FileContent content = corvex::read_whole_file(path);
    return std::string(content.data(), content.size());
}

std::vector<std::string_view> split(std::string_view line, char separator) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = line.find(separator, start);
        // When no separator follows, end is npos and substr clamps to the rest of the line. So
        // "a,,b" gives "a", "", "b", and an empty line gives one empty piece.
        pieces.push_back(line.substr(start, end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

} // namespace calibration
