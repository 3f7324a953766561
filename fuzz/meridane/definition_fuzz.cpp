// The definition reader on arbitrary file contents; a definition that reads is then used to
// decode and calibrate a frame of its own length.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/instrument.h"

#include "common/errors.h"

#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    meridane::Parser parser;
    try {
        parser.read(in, [](const std::string&) {});
    } catch (const meridane::MeridaneInstrumentError&) {
        return 0;
    } catch (const selkora::ValueError&) {
        return 0;
    }
    (void)parser.to_string();
    if (parser.variable_frame_length || parser.frame_length < 0 || parser.frame_length > 65536)
        return 0;
    const std::string frame(static_cast<std::size_t>(parser.frame_length), '0');
    try {
        const auto raw = meridane::Instrument::decode(frame, parser);
        (void)meridane::Instrument::calibrate(raw, parser, frame, true);
    } catch (const meridane::MeridaneInstrumentError&) {
    } catch (const selkora::ValueError&) {
    }
    return 0;
}
