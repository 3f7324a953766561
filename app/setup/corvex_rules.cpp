/*
 * Checks a corvex entry before it is saved: both serial numbers must end up stored as integers.
 * Each head that names a pixel registration path must also point to a file that can be read. save
 * converts the serial numbers in place, then reads each named file. Any failure while reading
 * becomes a SetupRefused, so the dialog shows it instead of saving.
 */
#include "app/setup/corvex_rules.h"

#include "app/setup/setup_refusal.h"
#include "codecs/corvex/pixel_registration.h"
#include "codecs/meridane/parser.h"
#include "common/errors.h"
#include "common/number_text.h"

#include <filesystem>

namespace selkora {
namespace {

// Leaves an integer as it is and replaces text that parses as one with the number, so "1234"
// becomes 1234. Anything else is refused with `message`, including text that does not parse and
// non-text values. The key is read with at(), so it is expected to be present.
void integer_key(Map& entry, const char* key, const char* message) {
    const Value& value = entry.at(key);
    if (value.is_int())
        return;
    const std::optional<std::int64_t> number =
        value.is_text() ? parse_int(value.as_text()) : std::nullopt;
    if (!number)
        throw SetupRefused(message);
    entry[key] = *number;
}

// A registration (.cgs) or a definition of text frames (.cal, .tdf); throws what reading it
// throws, or ValueError naming what the file should be.
void check_registration(const std::string& path) {
    // Only the last extension counts, and it is compared case-sensitively, so "head.cal.bak" and
    // "head.CGS" are both rejected.
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".cgs") {
        // The file is read only so that reading can throw; the result is discarded.
        corvex::read_cgs(path);
    } else if (extension == ".cal" || extension == ".tdf") {
        const meridane::Parser definition{std::filesystem::path(path)};
        // A frame definition passes only when the parser reports variable-length frames.
        if (!definition.variable_frame_length)
            throw ValueError("Selkora only supports MRDY*Z files for corvex.");
    } else {
        throw ValueError("Invalid file extension, only support .cal, .tdfand .cgs.");
    }
}

void save(QWidget&, Map& entry) {
    integer_key(entry, "prt_kvs_sn", "Port side serial number must be an integer.");
    integer_key(entry, "sbd_kvs_sn", "Starboard serial number must be an integer.");
    // A head whose path is absent, not text or empty is skipped, so naming a registration is
    // optional for each head.
    for (const char* key : {"px_reg_path_prt", "px_reg_path_sbd"}) {
        if (!entry.contains(key) || !entry.at(key).is_text() || entry.at(key).as_text().empty())
            continue;
        try {
            check_registration(entry.at(key).as_text());
        } catch (const std::exception& e) {
            throw SetupRefused("Error in Corvex configuration.", e.what());
        }
    }
}

} // namespace

// Only the save hook is set; the dialog checks each hook before calling it, so the empty ones are
// skipped.
ModuleRules corvex_rules() {
    ModuleRules rules;
    rules.save = save;
    return rules;
}

} // namespace selkora
