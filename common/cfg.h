#pragma once
// The configuration store: one JSON file of every configured instrument (keyed by a
// time-based UUID) and of the connection settings last used for each. Several running copies
// of the program share the file: every change re-reads it, changes one member and writes it
// back whole, under an advisory lock, by replacing the file atomically.
#include "common/errors.h"
#include "common/value.h"

#include <filesystem>
#include <functional>
#include <string>

namespace selkora {

// The file has no `instruments` member: the program cannot start.
class MissingInstrumentsError : public ValueError {
public:
    MissingInstrumentsError() : ValueError("Unable to load instruments from configuration file.") {}
};

// The file cannot be the configuration: "FILE: not a valid configuration file: REASON", where
// REASON says in plain words what is wrong and where.
class ConfigurationFileError : public ValueError {
public:
    ConfigurationFileError(const std::filesystem::path& file, const std::string& reason)
        : ValueError(file.string() + ": not a valid configuration file: " + reason) {}
};

class Cfg {
public:
    explicit Cfg(std::filesystem::path file);

    // Reloads both maps. Entries of an older file holding `instruments` as an array get new
    // UUIDs and are written back at once, so their UUIDs stay stable. Throws IoError (missing
    // or unreadable file), ConfigurationFileError (not JSON, or not the shape of a
    // configuration) or MissingInstrumentsError.
    void read();
    // Writes the program's default configuration, no instrument yet, when the file does not
    // exist; true when it did so.
    bool create_if_missing();
    // Writes both maps to the file.
    void write();
    // Re-reads the file, lets `change` edit the maps, writes the file; the lock is held
    // throughout, so concurrent updates from other processes are never lost.
    void update(const std::function<void(Cfg&)>& change);

    // Shorthands for the common updates.
    void update_instrument(const std::string& uuid, const Map& entry);
    void remove_instrument(const std::string& uuid);
    void update_interface(const std::string& uuid, const Value& settings);

    // The UUID at `position` in configuration order, or of that text; empty when neither.
    std::string resolve(const std::string& uuid_or_position) const;

    const std::filesystem::path& file() const { return file_; }

    Map instruments;
    Map interfaces;

    // A new time-based (version 1) UUID in canonical hyphenated form.
    static std::string new_uuid();

private:
    bool read_unlocked();
    void write_unlocked();

    std::filesystem::path file_;
};

} // namespace selkora
