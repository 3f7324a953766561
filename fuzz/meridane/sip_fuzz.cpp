// Loading a .sip archive of arbitrary bytes through the Meridane driver's setup: extraction into
// the archive's own folder, the member filter and the definitions read from what it held.
#include "codecs/meridane/sip_archive.h"
#include "fuzz/scratch_folder.h"
#include "fuzz/seed_corpus.h"
#include "instruments/meridane.h"

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
    static const fs::path path = selkora::fuzzing::scratch_folder("sip");
    return path;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a zip archive holding `members` (name, content), or empty when libzip fails.
std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& members) {
    const fs::path path = folder() / "seed.zip";
    fs::create_directories(folder());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    for (const auto& [name, content] : members) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
            zip_source_free(source);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    return read_file(path);
}

} // namespace

// Seeds: the fixture definitions packed as an archive, and one with a name that would leave
// its folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const fs::path fixtures = fs::path(SELKORA_FIXTURES) / "meridane";
    const std::string hpl = read_file(fixtures / "hpl.cal");
    selkora::fuzzing::write_seeds(
        *argc, *argv,
        {zip_bytes({{"hpl.cal", hpl},
                    {"hed.cal", read_file(fixtures / "hed.cal")},
                    {"ylz.tdf", read_file(fixtures / "ylz.tdf")}}),
         zip_bytes({{"hpl.cal", hpl}, {"../escape.cal", hpl}, {"readme.txt", "notes"}})});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fs::remove_all(folder());
    fs::create_directories(folder());
    const fs::path sip = folder() / "package.sip";
    std::ofstream(sip, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    static selkora::InstrumentSignals signal_set;
    try {
        // One flag per definition member, so that setup reads every one of them.
        selkora::List flags;
        for (const auto& name : meridane::archive_member_names(sip))
            if (meridane::is_definition_member(name))
                flags.emplace_back(false);
        const selkora::Map cfg{{"module", "meridane"},  {"model", "Fuzz"},
                               {"serial_number", "1"},  {"log_path", folder().string()},
                               {"log_products", false}, {"tdf_files", sip.string()},
                               {"immersed", flags}};
        selkora::Meridane driver("fuzz", cfg, signal_set);
        driver.setup(cfg);
    } catch (const std::exception&) {
        // Refusals are the expected outcome of most inputs; crashes and leaks are not.
    }
    return 0;
}
