/*
 * Keeps the instrument and interface maps of the configuration file in memory and keeps them in
 * step with the file across processes. Every public file operation first takes an exclusive flock
 * on a sibling ".lock" file, then calls read_unlocked, write_unlocked or both; write_unlocked
 * writes both maps through write_file_atomically. update is the read-change-write cycle used by
 * the instrument and interface shorthands, so each change applies to the file's current content
 * rather than a stale copy.
 */
#include "common/cfg.h"
#include "common/atomic_file.h"

#include "common/diag_log.h"
#include "common/json.h"
#include "common/number_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace selkora {

namespace fs = std::filesystem;

namespace {

spdlog::logger& log() {
    static const auto logger = diag::get("CFG");
    return *logger;
}

// An exclusive advisory lock on "<file>.lock", held while the object lives. The lock lives
// beside the file because the file itself is replaced by rename on every write.
class FileLock {
public:
    explicit FileLock(const fs::path& file) {
        const std::string lock_path = file.string() + ".lock";
        fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // flock blocks until other holders release the lock and is retried when a signal
        // interrupts it; the lock ends when the destructor closes the descriptor.
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        // Without a lock file (read-only folder) reading still works; writing reports its error.
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw IoError("Unable to read configuration file " + file.string() + ": " +
                      std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace

Cfg::Cfg(fs::path file) : file_(std::move(file)) {}

std::string Cfg::new_uuid() {
    uuid_t id;
    uuid_generate_time(id);
    // 36 characters of hyphenated UUID plus the terminating null.
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

bool Cfg::read_unlocked() {
    log().debug("Reading configuration.");
    // Logs the reason as critical and throws ConfigurationFileError, so every shape problem is
    // reported the same way.
    const auto refuse = [this](const std::string& reason) {
        log().critical("{}: not a valid configuration file: {}", file_.string(), reason);
        throw ConfigurationFileError(file_, reason);
    };
    Value content;
    try {
        content = parse_json(read_file(file_));
    } catch (const ValueError& error) {
        refuse(error.what());
    }
    if (!content.is_map())
        refuse("the file holds no JSON object {...}");
    const Value* found = content.as_map().find("instruments");
    // A missing instruments member raises its own error, distinct from a malformed one.
    if (!found) {
        log().critical("Unable to load instruments from configuration file.");
        throw MissingInstrumentsError();
    }
    if (!found->is_map() && !found->is_list())
        refuse("\"instruments\" is not an object");
    const auto check_entry = [&](const Value& entry) {
        if (!entry.is_map())
            refuse("an entry of \"instruments\" is not an object");
    };
    bool migrated = false;
    // An older file stored instruments as an array. Each entry gets a fresh UUID key, and the
    // caller must write the result back for those keys to persist.
    if (found->is_list()) {
        instruments = Map();
        for (const auto& entry : found->as_list()) {
            check_entry(entry);
            instruments[new_uuid()] = entry;
        }
        migrated = true;
    } else {
        // Every entry is checked before the map is taken over.
        for (const auto& [uuid, entry] : found->as_map())
            check_entry(entry);
        instruments = found->as_map();
    }
    // Without an interfaces member, the in-memory interfaces map keeps its previous content.
    if (const Value* settings = content.as_map().find("interfaces")) {
        if (!settings->is_map())
            refuse("\"interfaces\" is not an object");
        interfaces = settings->as_map();
    }
    return migrated;
}

void Cfg::write_unlocked() {
    log().info("Writing configuration.");
    const Map content{{"instruments", instruments}, {"interfaces", interfaces}};
    write_file_atomically(file_, write_json(content), "configuration file");
}

void Cfg::read() {
    FileLock lock(file_);
    // The migration write happens under the same lock, so no other process can read the array and
    // assign different UUIDs in the meantime.
    if (read_unlocked())
        write_unlocked();
}

bool Cfg::create_if_missing() {
    FileLock lock(file_);
    // The check sits under the lock, so of two processes starting together only the first creates
    // the file.
    if (fs::exists(file_))
        return false;
    log().info("No configuration file: starting one at {}", file_.string());
    instruments = Map();
    interfaces = Map();
    write_unlocked();
    return true;
}

void Cfg::write() {
    FileLock lock(file_);
    write_unlocked();
}

void Cfg::update(const std::function<void(Cfg&)>& change) {
    FileLock lock(file_);
    read_unlocked();
    change(*this);
    write_unlocked();
}

void Cfg::update_instrument(const std::string& uuid, const Map& entry) {
    update([&](Cfg& cfg) { cfg.instruments[uuid] = entry; });
}

void Cfg::remove_instrument(const std::string& uuid) {
    update([&](Cfg& cfg) { cfg.instruments.erase(uuid); });
}

void Cfg::update_interface(const std::string& uuid, const Value& settings) {
    update([&](Cfg& cfg) { cfg.interfaces[uuid] = settings; });
}

std::string Cfg::resolve(const std::string& uuid_or_position) const {
    // Any integer text is taken as a position, never as a UUID. "0" gives the first key in the
    // map's iteration order, and a negative or too large position gives an empty string.
    if (const auto position = parse_int(uuid_or_position)) {
        if (*position >= 0 && static_cast<std::size_t>(*position) < instruments.size()) {
            auto it = instruments.begin();
            std::advance(it, *position);
            return it->first;
        }
        return {};
    }
    return instruments.contains(uuid_or_position) ? uuid_or_position : std::string();
}

} // namespace selkora
