// Texts a product file carries about its profile: the id (first byte even) and the processing
// history (odd). Whatever parses must write the same id back.
#include "common/ascii_case.h"
#include "common/errors.h"
#include "corvex/reference.h"
#include "fuzz/seed_corpus.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    selkora::fuzzing::write_seeds(
        *argc, *argv,
        {std::string(1, '\0') + "0042_0007.20240315T093005.HA.L1B",
         std::string("\0", 1) + "0007.20240315T093005.L1A",
         "\1" +
             std::string("2024-03-15T12:00:00Z,ops,calibrate,{\"a\": 1}\n"
                         "2024-03-15T12:05:00Z,ops,selkora-process,{\"crvx\": {\"sn\": 12}}\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        if (data[0] % 2 == 0) {
            const corvex::ParsedId parsed = corvex::Reference::parse_id(text);
            corvex::Reference ref(parsed.uid.instrument, parsed.uid.platform, parsed.uid.udt,
                                  parsed.uid.site, parsed.level, parsed.uid.platform ? "DM" : "FF");
            // An id that parses is one the library could have written, unless its site is not
            // the upper-case code of two letters at most it writes, or its platform is 0 (the
            // form of free-fall ids).
            if (parsed.uid.site.size() <= 2 &&
                parsed.uid.site == selkora::ascii_upper(parsed.uid.site) &&
                parsed.uid.platform != 0 && corvex::Reference::parse_id(ref.id()) != parsed)
                std::abort();
        } else {
            corvex::Reference ref;
            ref.history = text;
            ref.unpack_history();
        }
    } catch (const selkora::ValueError&) {
    }
    return 0;
}
