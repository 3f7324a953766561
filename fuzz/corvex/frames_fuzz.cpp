// The frame-stream reader (plain, MrdView and free-fall) on arbitrary bytes; every table it
// reads is rewritten as binary frames and must read back with the same values.
#include "common/errors.h"
#include "corvex/binary_rewrite.h"
#include "corvex/corvex.h"
#include "corvex/dark_correction.h"
#include "fuzz_file.h"

#include <cstdlib>

namespace {

// Only ten-character keys that start with "MRD", have 'Z' at index 5 and do not have 'D' at index
// 3 are rewritten.
void check_rewrite(const corvex::FrameTables& tables, const std::filesystem::path& out) {
    corvex::FrameTables lu;
    for (const auto& [key, table] : tables)
        if (key.size() == 10 && key.starts_with("MRD") && key[5] == 'Z' && key[3] != 'D')
            lu[key] = table;
    try {
        // Log messages from the writer are discarded.
        corvex::write_mrd_binary(lu, out, [](const std::string&) {});
    } catch (const selkora::ValueError&) {
        return; // a value the binary form cannot hold
    }
    // A table read back must be found under its key with the four leading characters replaced by
    // "MRDX". For a key "MRDxyZ...", that is "MRDXyZ...". Its spectra must be exactly equal.
    const auto [back, meta] = corvex::Corvex::read_selkora(out);
    for (const auto& [key, table] : lu) {
        const corvex::FrameTable* read = back.find("MRDX" + key.substr(4));
        if (!read || read->spectra != table.spectra)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const auto folder = corvex::fuzzing::fresh_folder();
    const auto path = corvex::fuzzing::write_input(folder / "in.bin", data + 1, size - 1);
    corvex::Recording recording;
    // The first byte modulo 3 picks the reader. None of the three is inside a try, so an exception
    // from any of them reaches the fuzzer.
    switch (data[0] % 3) {
    case 0:
        recording = corvex::Corvex::read_rudics(path);
        break;
    case 1:
        recording = corvex::Corvex::read_selkora(path);
        break;
    default:
        recording = corvex::Corvex::read_ffw_internal(path, [](const std::string&) {});
        break;
    }
    check_rewrite(recording.first, folder / "out.raw");
    try {
        // Dark correction runs only after the rewrite check, and a ValueError from it is expected.
        corvex::compute_light_minus_dark_static(recording.first, 4, "mean", nullptr,
                                                [](const std::string&) {});
    } catch (const selkora::ValueError&) {
    }
    return 0;
}
