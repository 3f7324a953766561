// Frame search and parsing on arbitrary bytes, with a binary, a text and an auxiliary frame
// type; the same bytes also go through the block-by-block MrdView reader.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/instrument.h"
#include "codecs/meridane/mrdview_stream.h"

#include "common/errors.h"

#include <cstdint>
#include <sstream>

namespace {

// Reads a definition text through the driver's own Parser::read; a reader error is not caught
// here, so each of the three built-in texts below must read cleanly or the codec() initializer
// throws.
meridane::Parser definition(const std::string& text) {
    meridane::Parser parser;
    std::istringstream in(text);
    parser.read(in, [](const std::string&) {});
    return parser;
}

const meridane::Instrument& codec() {
    // Built once per process on first use and shared by every input, so all three frame types are
    // registered before any search.
    static const meridane::Instrument instance = [] {
        meridane::Instrument c([](const std::string&) {});
        // Binary frame type: a six-byte header, fixed-width fields, a one-byte checksum and a
        // two-byte terminator, so every field has a known width.
        c.register_parser(definition("INSTRUMENT MRDHPL '' 6 AS 0 NONE\nSN 0001 '' 4 AS 0 NONE\n"
                                     "INTTIME LU 'sec' 2 BU 1 POLYU\n0 0.001\n"
                                     "LU 412 'uW' 2 BU 1 OPTIC3\n1000 0.002 1.3 0.128\n"
                                     "LU 443 'uW' 2 BU 1 OPTIC3\n1010 0.0025 1.3 0.128\n"
                                     "TEMP SPEC 'C' 4 BF 1 POLYU\n-5 0.5\n"
                                     "STATUS NONE '' 2 AS 0 COUNT\n"
                                     "CHECK SUM '' 1 BU 0 COUNT\n"
                                     "CRLF TERMINATOR '' 2 BU 0 NONE\n"));
        // Text frame type of variable length: comma-delimited fields of width V, a '*' before an
        // NMEA-style checksum, and CR LF as the terminator.
        c.register_parser(definition("VLF_INSTRUMENT MRDYLZ0123 '' 10 AS 0 NONE\n"
                                     "FIELD NONE ',' 1 AS 0 DELIMITER\n"
                                     "DATEFIELD NONE '' V AI 0 COUNT\n"
                                     "FIELD NONE ',' 1 AS 0 DELIMITER\n"
                                     "TIME NONE '' V AF 0 HHMMSS\n"
                                     "FIELD NONE ',' 1 AS 0 DELIMITER\n"
                                     "LU 412 'uW' V AI 1 OPTIC2\n100 0.01 1.2\n"
                                     "FIELD NONE ',' 1 AS 0 DELIMITER\n"
                                     "HEMI NONE '' V AS 0 GPSHEMI\n"
                                     "FIELD NONE '*' 1 AS 0 DELIMITER\n"
                                     "NMEA CHECKSUM '' V AS 0 COUNT\n"
                                     "TERMINATOR NONE '\\x0d\\x0a' 2 AS 0 DELIMITER\n"));
        // Auxiliary binary type, with date, time and position fields between the header and the
        // checksum.
        c.register_parser(definition("INSTRUMENT MRDHED '' 6 AS 0 NONE\nSN 0001 '' 4 AS 0 NONE\n"
                                     "DATE NONE '' 4 BU 0 DDMMYY\n"
                                     "TIME NONE '' 8 BD 0 TIME2\n"
                                     "POS NONE '' 4 BF 0 DDMM\n"
                                     "CHECK SUM '' 1 BU 0 COUNT\n"
                                     "TERMINATOR NONE '\\r\\n' 2 AS 0 DELIMITER\n"));
        return c;
    }();
    return instance;
}

// Only the two expected error kinds are swallowed; any other exception leaves the target and stops
// the fuzzer, which separates a refusal from a fault.
void parse(std::string_view frame, const std::optional<std::string>& header) {
    try {
        (void)codec().parse_frame(frame, header, {true});
    } catch (const meridane::MeridaneInstrumentError&) {
    } catch (const selkora::ValueError&) {
    }
}

// Handler for the block reader: unrecognised bytes are dropped, and each complete frame goes
// through the same parse as the one-shot search below.
class ParsingHandler final : public meridane::MrdViewStream::Handler {
public:
    void unrecognised(std::string_view, const std::optional<std::string>&) override {}
    void frame(std::string_view frame, const std::string& header, std::string_view) override {
        parse(frame, header);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string_view buffer = bytes;
    // The loop ends only when a search returns neither a frame nor unrecognised bytes; otherwise
    // it continues from found.rest, parsing each frame found on the way.
    while (true) {
        const meridane::FrameSearch found = codec().find_frame(buffer);
        if (found.frame.empty() && found.unrecognised.empty())
            break;
        if (!found.frame.empty())
            parse(found.frame, found.frame_header);
        buffer = found.rest;
    }
    // The whole input is also parsed with no header, so parse_frame sees bytes the search would
    // never have cut out as a frame.
    parse(bytes, std::nullopt);

    meridane::MrdViewStream stream(codec());
    ParsingHandler handler;
    // Block length 1 to 64 from the first byte: a first byte of 200 gives 200 % 64 = 8, so blocks
    // of 9 bytes; the loop starts at 0, so that byte is also fed as data.
    const std::size_t block = size == 0 ? 1 : 1 + data[0] % 64;
    for (std::size_t i = 0; i < size; i += block)
        stream.feed(std::string_view(bytes).substr(i, block), handler);
    return 0;
}
