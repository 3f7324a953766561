// The internal-memory reader on arbitrary files; the first byte picks the head's extension.
#include "common/errors.h"
#include "corvex/corvex.h"
#include "corvex/timestamps.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte modulo 6 picks the name; for example, 7 gives 1, which is "P.SBD".
    static const char* const NAMES[] = {"P.PRT",           "P.SBD",           "P.QUILLET",
                                        "LOG_SBD0001.dat", "LOG_PRT0002.dat", "P.bad"};
    const auto folder = corvex::fuzzing::fresh_folder();
    const auto path = corvex::fuzzing::write_input(folder / NAMES[data[0] % 6], data + 1, size - 1);
    try {
        // The same file is passed as both paths of the pair.
        auto [tables, meta] = corvex::Corvex::read_pfw_internal({path, path});
        // The timestamp calls run in this order on the tables read; a ValueError from any of them
        // ends the run quietly.
        corvex::format_timestamp(tables);
        corvex::fix_timestamp(tables, "fuzz");
        corvex::time_coverage(tables);
    } catch (const selkora::ValueError&) {
    }
    return 0;
}
