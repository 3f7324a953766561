#include "frame_scan.h"

#include "console.h"
#include "file_handle.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace brosnel {

namespace {

// Read granularity: large enough to keep system calls rare, small enough to stay in cache.
constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;

enum class FrameKind { Dark, Light };
enum class ReadResult { Ok, CannotAllocate, CannotRead };

struct ScanTarget {
    FrameKind kind;
    std::string header;
    FrameStores& stores;
    uint64_t next = 0;
    bool done = false;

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

// Searches the bytes [start, start + length) of a recording of size bytes for the target's frames,
// leaving target.next where the search must go on once more of the file is in memory.
void search_window(ScanTarget& target, const unsigned char* data, uint64_t start,
                   std::size_t length, uint64_t size) {
    const uint64_t end = start + length;
    const auto* header = reinterpret_cast<const unsigned char*>(target.header.data());
    const std::size_t header_length = target.header.size();
    while (!target.done) {
        if (target.next + header_length > size) {
            target.done = true;
            return;
        }
        if (target.next + header_length > end) {
            return;
        }
        const unsigned char* from = data + (target.next - start);
        const std::size_t candidates =
            static_cast<std::size_t>(end - header_length + 1 - target.next);
        const void* hit = std::memchr(from, header[0], candidates);
        if (hit == nullptr) {
            target.next = end - header_length + 1;
            continue;
        }
        const auto* at = static_cast<const unsigned char*>(hit);
        const uint64_t position = start + static_cast<uint64_t>(at - data);
        if (std::memcmp(at, header, header_length) != 0) {
            target.next = position + 1;
            continue;
        }
        // A frame must be followed by at least one more byte, so one that ends exactly at the
        // end of the file is not taken.
        if (size - position <= FRAME_LENGTH) {
            target.done = true;
            return;
        }
        if (position + FRAME_LENGTH > end) {
            target.next = position;
            return;
        }
        store_frame(target, at);
        target.next = position + FRAME_LENGTH;
        target.done = target.count() >= target.capacity();
    }
}

// Streams the file once through a fixed buffer, searching for every target's frames.
ReadResult scan_stream(std::FILE* file, uint64_t size, const std::vector<ScanTarget*>& targets) {
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(CHUNK_SIZE);
    } catch (const std::bad_alloc&) {
        return ReadResult::CannotAllocate;
    }
    uint64_t window_start = 0;
    std::size_t window_length = 0;
    while (true) {
        const uint64_t window_end = window_start + window_length;
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<uint64_t>(buffer.size() - window_length, size - window_end));
        if (std::fread(buffer.data() + window_length, 1, wanted, file) != wanted) {
            return ReadResult::CannotRead;
        }
        window_length += wanted;
        uint64_t keep_from = window_start + window_length;
        for (ScanTarget* target : targets) {
            search_window(*target, buffer.data(), window_start, window_length, size);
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
        std::memmove(buffer.data(), buffer.data() + drop, window_length - drop);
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
