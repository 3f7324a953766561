#include "codecs/acs/bin_reader.h"
#include "codecs/acs/errors.h"

#include <fstream>

namespace acs {

void BinReader::run(const std::filesystem::path& filename, bool reset_buffer) {
    if (reset_buffer)
        buffer_.clear();
    std::ifstream in(filename, std::ios::binary);
    if (!in)
        throw ACSError("Unable to open " + filename.string());
    char block[READ_SIZE];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        data_read(std::string_view(block, static_cast<std::size_t>(in.gcount())));
    if (in.bad())
        throw ACSError("Unable to read " + filename.string());
}

void BinReader::data_read(std::string_view data) {
    buffer_.append(data);
    std::string_view rest(buffer_);
    while (true) {
        const FrameSearch found = instrument_.find_frame(rest);
        if (found.frame.empty())
            break;
        if (!found.unknown.empty())
            handle_unknown_bytes(found.unknown);
        if (*found.valid)
            handle_frame(found.frame);
        else
            handle_bad_frame(found.frame);
        rest = found.rest;
    }
    // Without a registration in sight, all but a possible start of one is unknown: a long run
    // of noise in a capture then neither grows the buffer nor is searched again and again.
    if (rest.find(std::string_view(ACS::REGISTRATION_BYTES.data(), 4)) == std::string_view::npos &&
        rest.size() > 3) {
        handle_unknown_bytes(rest.substr(0, rest.size() - 3));
        rest.remove_prefix(rest.size() - 3);
    }
    buffer_.erase(0, buffer_.size() - rest.size());
}

} // namespace acs
