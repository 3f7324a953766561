// Product files as the library reads them back, from memory: the first byte picks the calibrated
// data container, the products container or the global attributes alone; the rest is the file.
// Seeds: a small L1A file and a small L2 file written by the library itself.
#include "common/errors.h"
#include "corvex/netcdf_support.h"
#include "fuzz/seed_corpus.h"
#include "fuzz_file.h"
#include "tests/corvex/container_fixtures.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

std::string file_content(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ignore(const std::string&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const auto folder = corvex::fuzzing::fresh_folder();
    const auto data = corvex::testing::calibrated("L1A").write_netcdf(folder, false);
    const auto prod = corvex::testing::products().write_netcdf(folder, false);
    const auto l1b = corvex::testing::calibrated("L1B", false).write_netcdf(folder / "l1b", false);
    selkora::fuzzing::write_seeds(*argc, *argv,
                                  {'\0' + file_content(data), '\1' + file_content(prod),
                                   '\2' + file_content(l1b), '\0' + file_content(l1b)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The library only reads the bytes, but takes them without const.
    const std::vector<std::byte> content(reinterpret_cast<const std::byte*>(data) + 1,
                                         reinterpret_cast<const std::byte*>(data) + size);
    try {
        switch (data[0] % 3) {
        case 0:
            corvex::CorvexData::from_netcdf_memory(content, "fuzz.nc", ignore);
            break;
        case 1:
            corvex::CorvexProd::from_netcdf_memory(content, "fuzz.nc", ignore);
            break;
        default: {
            const auto file = corvex::nc::File::open_memory(content, "fuzz.nc");
            corvex::read_global_attributes(file.id(), std::nullopt, ignore);
            break;
        }
        }
    } catch (const selkora::ValueError&) {
    } catch (const selkora::IoError&) {
    } catch (const selkora::IndexError&) {
    }
    return 0;
}
