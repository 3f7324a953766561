// One file transfer reading arbitrary bytes from a scripted line: the first input byte cuts
// the rest into reads, the second says how much of it the stream had already brought, the third
// when the driver closes. The transfer must end (silence counts on a clock that moves with every
// read), write only a complete file under its folder and leave nothing else behind.
#include "fuzz_support.h"
#include "instruments/corvex/file_download.h"

#include <cstdint>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;

class StepClock final : public selkora::Clock {
public:
    double now() const override { return now_; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_ = 1710495005;
};

// Plays the reads; once they run out, every read is empty and a second long.
class ScriptedLine final : public selkora::Interface {
public:
    ScriptedLine(StepClock& clock, std::string_view bytes, std::size_t chunk)
        : clock_(clock), bytes_(bytes), chunk_(chunk) {}

    bool is_open() const override { return true; }
    std::optional<double> timeout() const override { return 0.25; }
    std::string name() const override { return "scripted"; }
    void open(const selkora::Map&) override {}
    std::size_t write(std::string_view data) override { return data.size(); }
    std::string read(std::optional<std::size_t>) override {
        ++reads;
        if (bytes_.empty()) {
            clock_.advance(1);
            return {};
        }
        clock_.advance(0.1);
        const std::string_view chunk = bytes_.substr(0, chunk_);
        bytes_.remove_prefix(chunk.size());
        return std::string(chunk);
    }

    int reads = 0;

private:
    StepClock& clock_;
    std::string_view bytes_;
    std::size_t chunk_;
};

// Every regular file under `folder`.
std::vector<fs::path> files_under(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    corvex_console::fuzzing::write_seeds(
        *argc, *argv,
        {"\x05\x28\xff"
         "dump * 0:\\\\DATA\\\\LOG0010.TXT\r\n48656C6C6F0D0A\r\n$Ok \r\nCorvex> ",
         "\x02\x10\xff"
         "dump * 0:\\\\CONFIG.BCK\r\n$Error: (3)\r\nCorvex> ",
         "\x09\x00\x03"
         "dump * 0:\\\\..\\\\up.txt\r\n00FF\r\n$Ok \r\n",
         "\x07\x30\xff"
         "dump * 0:\\\\FREEFALL\\\\A.BIN\r\n0A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20\r\n"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    static const fs::path scratch = corvex_console::fuzzing::scratch_folder("download");
    const fs::path folder = scratch / "logs";
    fs::remove_all(folder);
    fs::create_directories(folder);

    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);
    const std::size_t already = std::min<std::size_t>(data[1], bytes.size());
    const int closes_after = data[2];

    StepClock clock;
    ScriptedLine line(clock, bytes.substr(already), chunk);
    selkora::FileDownload transfer(line, clock,
                                   {[&] { return line.reads < closes_after; },
                                    [](std::int64_t bytes) {
                                        if (bytes < 0)
                                            std::abort();
                                    },
                                    {}});
    const auto result = transfer.run(std::string(bytes.substr(0, already)), folder);

    for (const auto& entry : fs::directory_iterator(scratch))
        if (entry.path() != folder)
            std::abort(); // written beside the folder
    const std::vector<fs::path> files = files_under(folder);
    if (result.bytes < 0) {
        if (!files.empty() || result.error.empty())
            std::abort(); // a failed transfer leaves nothing
        return 0;
    }
    // One complete file, where the result says, inside the folder.
    const fs::path written = fs::path(result.local_path);
    const fs::path relative = written.lexically_relative(folder);
    if (files.size() != 1 || files.front() != written ||
        fs::file_size(written) != static_cast<std::uintmax_t>(result.bytes) || relative.empty() ||
        *relative.begin() == "..")
        std::abort();
    return 0;
}
