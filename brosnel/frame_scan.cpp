#include "frame_scan.h"

#include "console.h"
#include "file_handle.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

namespace brosnel {

namespace {

// Read granularity: large enough to keep system calls rare, small enough to stay in cache.
constexpr std::size_t CHUNK_SIZE = std::size_t{256} << 10;
// Every header is "MRDX", the frame type, "Z" and four digits of the serial number.
constexpr std::size_t HEADER_LENGTH = 10;

enum class FrameKind { Dark, Light };
enum class ReadResult { Ok, CannotAllocate, CannotRead };

struct ScanTarget {
    FrameKind kind;
    std::string header;
    FrameStores& stores;
    uint64_t next = 0;
    bool done = false;
    // Found a header whose frame reaches past the bytes in memory.
    bool waiting = false;

    int32_t& count() { return kind == FrameKind::Dark ? stores.dark_count : stores.light_count; }
    int32_t capacity() const { return kind == FrameKind::Dark ? DARK_CAPACITY : LIGHT_CAPACITY; }
    const char* word() const { return kind == FrameKind::Dark ? "dark" : "light"; }
};

struct ScanOutcome {
    bool opened = false;
    bool sized = false;
    uint64_t size = 0;
    ReadResult result = ReadResult::Ok;
};

uint16_t raw16(const unsigned char* bytes) {
    uint16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::string frame_header(FrameKind kind, int32_t serial) {
    char header[32];
    std::snprintf(header, sizeof header, "MRDX%cZ%04d", kind == FrameKind::Dark ? 'D' : 'L',
                  static_cast<int>(serial));
    return header;
}

void store_frame(ScanTarget& target, const unsigned char* frame) {
    const int32_t index = target.count()++;
    FrameStores& stores = target.stores;
    if (target.kind == FrameKind::Dark) {
        stores.dark_inttime[index] = raw16(frame + INTTIME_OFFSET);
        stores.dark_average[index] = raw16(frame + DARK_AVE_OFFSET);
        std::memcpy(stores.dark_spectra[index].data(), frame + COUNTS_OFFSET,
                    CHANNEL_COUNT * sizeof(uint16_t));
    } else {
        stores.light_inttime[index] = raw16(frame + INTTIME_OFFSET);
        stores.light_temperature[index] = raw16(frame + TEMP_SPEC_OFFSET);
        std::memcpy(stores.light_spectra[index].data(), frame + COUNTS_OFFSET,
                    CHANNEL_COUNT * sizeof(uint16_t));
    }
}

// Handles a header candidate at position for one target whose search has reached it.
void consider(ScanTarget& target, const unsigned char* data, uint64_t start, uint64_t end,
              uint64_t size, uint64_t position) {
    target.next = position + 1;
    if (position + HEADER_LENGTH > size) {
        target.done = true;
        return;
    }
    const unsigned char* at = data + (position - start);
    if (std::memcmp(at, target.header.data(), HEADER_LENGTH) != 0) {
        return;
    }
    // A frame must be followed by at least one more byte, so one that ends exactly at the end
    // of the file is not taken.
    if (size - position <= FRAME_LENGTH || target.count() >= target.capacity()) {
        target.done = true;
        return;
    }
    if (position + FRAME_LENGTH > end) {
        target.next = position;
        target.waiting = true;
        return;
    }
    store_frame(target, at);
    // Headers inside an accepted frame are never matched.
    target.next = position + FRAME_LENGTH;
    target.done = target.count() >= target.capacity();
}

// The first position from "from" on, below limit, that may start a header; limit when there is
// none. Counts hold the header's first letter often, so candidates are also checked for the
// second one before anything else is done with them.
uint64_t next_candidate(const unsigned char* data, uint64_t start, uint64_t end, uint64_t from,
                        uint64_t limit) {
    while (from < limit) {
        const void* hit =
            std::memchr(data + (from - start), 'M', static_cast<std::size_t>(limit - from));
        if (hit == nullptr) {
            return limit;
        }
        const uint64_t position =
            start + static_cast<uint64_t>(static_cast<const unsigned char*>(hit) - data);
        if (position + 1 >= end || data[position + 1 - start] == 'R') {
            return position;
        }
        from = position + 1;
    }
    return limit;
}

bool searching(const ScanTarget* target) {
    return !target->done && !target->waiting;
}

// Searches the bytes [start, start + length) of a recording of size bytes for the frames of every
// target in one pass. Each target goes on from the end of its own last frame, so the targets never
// hide each other's headers; target.next is where its search resumes with the next bytes.
void search_window(const std::vector<ScanTarget*>& targets, const unsigned char* data,
                   uint64_t start, std::size_t length, uint64_t size) {
    const uint64_t end = start + length;
    const bool at_end = end == size;
    // A header must lie whole in memory unless the file ends first.
    const uint64_t limit = at_end ? size : end - (HEADER_LENGTH - 1);
    for (ScanTarget* target : targets) {
        target->waiting = false;
    }
    while (true) {
        uint64_t from = limit;
        for (const ScanTarget* target : targets) {
            if (searching(target)) {
                from = std::min(from, target->next);
            }
        }
        if (from >= limit) {
            break;
        }
        const uint64_t position = next_candidate(data, start, end, from, limit);
        for (ScanTarget* target : targets) {
            if (!searching(target) || target->next > position) {
                continue;
            }
            if (position == limit) {
                target->next = limit;
            } else {
                consider(*target, data, start, end, size, position);
            }
        }
    }
    if (at_end) {
        for (ScanTarget* target : targets) {
            target->done = true;
        }
    }
}

// Streams the file once through a fixed buffer, searching for every target's frames.
ReadResult scan_stream(std::FILE* file, uint64_t size, const std::vector<ScanTarget*>& targets) {
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[CHUNK_SIZE]);
    if (!buffer) {
        return ReadResult::CannotAllocate;
    }
    uint64_t window_start = 0;
    std::size_t window_length = 0;
    while (true) {
        const uint64_t window_end = window_start + window_length;
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<uint64_t>(CHUNK_SIZE - window_length, size - window_end));
        if (std::fread(buffer.get() + window_length, 1, wanted, file) != wanted) {
            return ReadResult::CannotRead;
        }
        window_length += wanted;
        search_window(targets, buffer.get(), window_start, window_length, size);
        uint64_t keep_from = window_start + window_length;
        for (const ScanTarget* target : targets) {
            if (!target->done) {
                keep_from = std::min(keep_from, target->next);
            }
        }
        const bool all_done = std::all_of(targets.begin(), targets.end(),
                                          [](const ScanTarget* target) { return target->done; });
        if (all_done || window_start + window_length == size) {
            return ReadResult::Ok;
        }
        const auto drop = static_cast<std::size_t>(keep_from - window_start);
        std::memmove(buffer.get(), buffer.get() + drop, window_length - drop);
        window_start = keep_from;
        window_length -= drop;
    }
}

ScanOutcome scan_file(const std::string& path, const std::vector<ScanTarget*>& targets) {
    ScanOutcome outcome;
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return outcome;
    }
    outcome.opened = true;
    std::error_code error;
    outcome.size = std::filesystem::file_size(path, error);
    if (error) {
        outcome.result = ReadResult::CannotRead;
        return outcome;
    }
    outcome.sized = true;
    if (outcome.size == 0) {
        return outcome;
    }
    outcome.result = scan_stream(file.get(), outcome.size, targets);
    if (outcome.result != ReadResult::Ok) {
        // A recording that cannot be read whole contributes no frame at all.
        for (ScanTarget* target : targets) {
            target->count() = 0;
        }
    }
    return outcome;
}

void report(ScanTarget& target, const std::string& path, const ScanOutcome& outcome) {
    if (!outcome.opened) {
        console_line(std::string("ERROR: Cannot open ") + target.word() + " data file " + path);
        return;
    }
    if (outcome.sized) {
        console_line("File " + path + " size " + std::to_string(outcome.size));
    }
    if (outcome.result == ReadResult::CannotAllocate) {
        console_line("Cannot allocate.");
    } else if (outcome.result == ReadResult::CannotRead) {
        console_line("Cannot read.");
    } else if (outcome.size > 0) {
        console_line("Searching for " + target.header);
    }
    console_line("Have " + std::to_string(target.count()) + " " + target.word() + " spectra");
}

bool same_file(const std::string& first, const std::string& second) {
    std::error_code error;
    return std::filesystem::equivalent(first, second, error) && !error;
}

} // namespace

uint16_t from_big_endian(uint16_t stored) {
    unsigned char bytes[2];
    std::memcpy(bytes, &stored, sizeof bytes);
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

bool scan_recordings(const std::string& dark_path, const std::string& light_path, int32_t serial,
                     FrameStores& stores) {
    ScanTarget dark{FrameKind::Dark, frame_header(FrameKind::Dark, serial), stores};
    ScanTarget light{FrameKind::Light, frame_header(FrameKind::Light, serial), stores};
    // A serial number of more than four digits cannot appear in a frame header.
    dark.done = dark.header.size() != HEADER_LENGTH;
    light.done = light.header.size() != HEADER_LENGTH;
    stores.dark_count = 0;
    stores.light_count = 0;
    // A calibration usually records dark and light frames in one file: reading it once for both
    // searches keeps a run close to the cost of reading the file.
    if (same_file(dark_path, light_path)) {
        const ScanOutcome outcome = scan_file(dark_path, {&dark, &light});
        report(dark, dark_path, outcome);
        report(light, light_path, outcome);
        return outcome.opened;
    }
    const ScanOutcome dark_outcome = scan_file(dark_path, {&dark});
    report(dark, dark_path, dark_outcome);
    const ScanOutcome light_outcome = scan_file(light_path, {&light});
    report(light, light_path, light_outcome);
    return dark_outcome.opened && light_outcome.opened;
}

} // namespace brosnel
