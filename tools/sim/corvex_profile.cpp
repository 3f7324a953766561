/*
 * Simulates a Corvex radiometer on a serial line. While sampling, each packet carries one ASCII
 * spectrum frame per head whose serial is not zero and, with --quillet, a binary frame once every
 * round(rate) packets. Typed lines ending in CR, LF or CRLF are echoed and answered with a status
 * line. "stop" enters command mode, where streaming() is false and each reply ends with the
 * prompt; "start" or "cal" resume sampling and re-read the head serials from the parameters.
 * prompt_shown_ ties packet() to answer() so the prompt is not repeated. "list" and "dump" browse
 * the CorvexFile tree.
 */
#include "corvex_profile.h"

#include "corvex_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <strings.h>
#include <utility>
#include <vector>

namespace selkora::sim {
namespace {

constexpr std::string_view PROMPT = "Corvex> ";
constexpr int CHANNELS = 2048;
constexpr std::size_t QUILLET_LENGTH = 46;

// The parameters "get cfg" lists, in the instrument's order, with plausible values.
std::vector<std::pair<std::string, std::string>> default_parameters(long prt_sn, long sbd_sn) {
    return {
        {"SENSTYPE", "CorvexRadiometer"},
        {"SENSVERS", "V1"},
        {"SERIALNO", "12"},
        {"PWRSVISR", "0"},
        {"USBSWTCH", "1"},
        {"SPCSBDSN", std::to_string(sbd_sn)},
        {"SPCPRTSN", std::to_string(prt_sn)},
        {"FRMSBDSN", std::to_string(sbd_sn)},
        {"FRMPRTSN", std::to_string(prt_sn)},
        {"ACCMNTNG", "90.0"},
        {"ACCVERTX", "0.01"},
        {"ACCVERTY", "-0.02"},
        {"ACCVERTZ", "0.99"},
        {"MAG_MINX", "-512"},
        {"MAG_MAXX", "498"},
        {"MAG_MINY", "-507"},
        {"MAG_MAXY", "503"},
        {"MAG_MINZ", "-488"},
        {"MAG_MAXZ", "521"},
        {"GPS_LATI", "43.6833"},
        {"GPS_LONG", "7.3167"},
        {"MAGDECLI", "2.1"},
        {"DIGIQZSN", "140236"},
        {"DIGIQZU0", "5.876"},
        {"DIGIQZY1", "-3912.4"},
        {"DIGIQZY2", "-10612.1"},
        {"DIGIQZY3", "0.0"},
        {"DIGIQZC1", "302.59"},
        {"DIGIQZC2", "4.2318"},
        {"DIGIQZC3", "-91.9"},
        {"DIGIQZD1", "0.036"},
        {"DIGIQZD2", "0.0"},
        {"DIGIQZT1", "30.41"},
        {"DIGIQZT2", "-0.55"},
        {"DIGIQZT3", "4.37"},
        {"DIGIQZT4", "0.0"},
        {"DIGIQZT5", "0.0"},
        {"DQTEMPDV", "4096"},
        {"DQPRESDV", "4096"},
        {"SIMDEPTH", "0"},
        {"SIMASCNT", "0.5"},
        {"PUPPIVAL", "2"},
        {"PUPPSTRT", "10"},
        {"PMIDIVAL", "5"},
        {"PMIDSTRT", "50"},
        {"PLOWIVAL", "10"},
        {"PLOWSTRT", "100"},
        {"STUPSTUS", "1"},
        {"MSGLEVEL", "2"},
        {"MSGFSIZE", "1048576"},
        {"DATFSIZE", "10485760"},
        {"OUTFRSUB", "1"},
        {"LOGFRAMS", "1"},
        {"ACQCOUNT", "10"},
        {"CNTCOUNT", "5"},
        {"DATAMODE", "0"},
    };
}

bool equals_icase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Splits only on single spaces and skips empty words, so "get  cfg" gives two words, but a tab
// stays inside a word.
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start)
            words.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Bytes of a file sent at once; a multiple of a hexadecimal line's 32 bytes.
constexpr std::size_t DUMP_PIECE = 32 * 2048;

// Each byte becomes two uppercase hex digits, with CRLF after every 32 bytes and after the last
// byte. For 70 bytes that gives lines of 64, 64 and 12 digits. The reserve covers one CRLF for
// every 32 bytes plus one more.
std::string hex_lines(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2 + bytes.size() / 16 + 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
        if (i % 32 == 31 || i + 1 == bytes.size())
            text += "\r\n";
    }
    return text;
}

class CorvexProfile final : public Profile {
public:
    CorvexProfile(long prt_sn, long sbd_sn, CorvexFile files, bool quillet, double rate, bool split)
        : parameters_(default_parameters(prt_sn, sbd_sn)), files_(std::move(files)),
          quillet_(quillet), rate_(rate), split_(split) {
        // Reads the head serials from the parameters just built, so the first packet already uses
        // them.
        apply_heads();
    }

    double default_rate() const override { return 1.0; }
    bool streaming() const override { return !command_mode_; }

    std::string packet(std::uint64_t index, std::mt19937_64& random) override {
        std::string bytes;
        for (std::size_t head = 0; head < heads_.size(); ++head) {
            // A serial of zero, or one that does not parse as a number, disables that head.
            if (heads_[head] == 0)
                continue;
            // Each head counts its own frames; frames 4, 9, 14 and so on are dark, one in five.
            const bool dark = frame_counts_[head] % 5 == 4;
            bytes += spectrum_frame(heads_[head], head, dark, random);
            ++frame_counts_[head];
        }
        // Rounds the rate to whole packets, at least 1: rate 4 gives a quillet frame every 4
        // packets, and rate 0.3 one every packet.
        const auto per_second = static_cast<std::uint64_t>(std::max(1.0, rate_ + 0.5));
        if (quillet_ && index % per_second == 0)
            bytes += quillet_frame(index / per_second, random);
        // Frames now follow any prompt already shown, so the next reply starts with a fresh
        // prompt.
        prompt_shown_ = false;
        return bytes;
    }

    void received(std::string_view bytes, Line& line) override {
        input_ += bytes;
        while (true) {
            const std::size_t end = input_.find_first_of("\r\n");
            if (end == std::string::npos)
                return;
            const std::string command = input_.substr(0, end);
            std::size_t next = end + 1;
            // A lone CR, a lone LF or a CRLF ends a command. If CR and LF arrive in separate
            // calls, the LF yields an empty command, which is skipped.
            if (input_[end] == '\r' && next < input_.size() && input_[next] == '\n')
                ++next;
            input_.erase(0, next);
            if (!command.empty())
                answer(command, line);
        }
    }

private:
    std::string value_of(std::string_view name) const {
        for (const auto& [key, value] : parameters_)
            if (equals_icase(key, name))
                return value;
        return {};
    }

    // The heads sample with the serial numbers set when sampling starts.
    void apply_heads() {
        // Element 0 is the PRT head and element 1 the SBD head; the index is also the side used by
        // frame_counts_ and the first auxiliary value.
        heads_ = {std::strtol(value_of("FRMPRTSN").c_str(), nullptr, 10),
                  std::strtol(value_of("FRMSBDSN").c_str(), nullptr, 10)};
    }

    std::string spectrum_frame(long serial, std::size_t side, bool dark, std::mt19937_64& random) {
        std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char header[64];
        // Serial 1001 at 13:30:00 UTC gives a header such as "MRDYLZ1001,2024123,13.500000", the
        // last field being the hour as a decimal.
        std::snprintf(header, sizeof header, "MRDY%s%04ld,%04d%03d,%09.6f", dark ? "DZ" : "LZ",
                      serial, utc.tm_year + 1900, utc.tm_yday + 1,
                      utc.tm_hour + utc.tm_min / 60.0 + utc.tm_sec / 3600.0);
        std::string frame = header;
        std::normal_distribution<double> noise(0.0, 3.0);
        // The sample number wraps at 100000.
        const int sample = static_cast<int>(frame_counts_[side] % 100000);
        const int aux[] = {static_cast<int>(side),
                           sample,
                           64,
                           1200,
                           4,
                           0,
                           2150,
                           40,
                           0,
                           0,
                           0,
                           0,
                           180,
                           92,
                           1,
                           -2,
                           0,
                           1};
        for (int value : aux)
            frame += "," + std::to_string(value);
        frame += ",T";
        for (int channel = 0; channel < CHANNELS; ++channel) {
            // The light signal is a Gaussian centred on channel 1024, 500 channels wide, 20000
            // counts above a 1200 baseline; dark frames carry only the baseline. Noise with
            // standard deviation 3 is added, and negative counts become 0.
            const double x = (channel - 1024.0) / 500.0;
            const double signal = dark ? 0.0 : 20000.0 * std::exp(-x * x);
            const int counts = static_cast<int>(1200 + signal + noise(random));
            frame += "," + std::to_string(std::max(0, counts));
        }
        unsigned sum = 0;
        // The checksum is the low byte of the sum of every character before it, written in
        // decimal.
        for (unsigned char c : frame)
            sum += c;
        frame += "," + std::to_string(sum & 0xFF) + "\r\n";
        return frame;
    }

    std::string quillet_frame(std::uint64_t second, std::mt19937_64& random) {
        char head[32];
        // A 10-character prefix plus the second number, zero-padded to 10 characters with two
        // decimals, makes the 20 bytes kept.
        std::snprintf(head, sizeof head, "MRDDI40001%010.2f", static_cast<double>(second));
        std::string frame(head, 20);
        frame += std::string("\x00\x05", 2);
        for (int channel = 0; channel < 4; ++channel)
            for (int shift = 24; shift >= 0; shift -= 8)
                frame += static_cast<char>(((1000000u + (random() & 0xFFFF)) >> shift) & 0xFF);
        frame += std::string("\x0C\x80\x01\x90", 4);
        frame += static_cast<char>(second & 0xFF);
        unsigned sum = 0;
        for (unsigned char c : frame)
            sum += c;
        // The last byte makes the sum of all bytes in the frame 0 modulo 256.
        frame += static_cast<char>((256 - (sum & 0xFF)) & 0xFF);
        frame += "\r\n";
        return frame;
    }

    void answer(const std::string& command, Line& line) {
        std::string lines;
        const CorvexFile* dumped = nullptr;
        std::string status = "$Ok ";
        const std::vector<std::string> words = words_of(command);
        const std::string verb = words.empty() ? "" : words[0];
        // Every command demands its exact word count; anything else falls through to error (1).
        if (equals_icase(verb, "stop") && words.size() == 1) {
            command_mode_ = true;
        } else if ((equals_icase(verb, "start") && words.size() == 1) ||
                   (equals_icase(verb, "cal") && words.size() == 3)) {
            command_mode_ = false;
            apply_heads();
        } else if (equals_icase(verb, "get") && words.size() == 2 &&
                   equals_icase(words[1], "cfg")) {
            for (const auto& [key, value] : parameters_)
                lines += key + " " + value + "\r\n";
        } else if (equals_icase(verb, "get") && words.size() == 2) {
            const std::string value = value_of(words[1]);
            status = value.empty() ? "$Error: (2)" : "$Ok " + value;
        } else if (equals_icase(verb, "set") && words.size() == 3) {
            status = "$Error: (2)";
            for (auto& [key, value] : parameters_)
                if (equals_icase(key, words[1])) {
                    value = words[2];
                    status = "$Ok ";
                }
        } else if (equals_icase(verb, "list") && words.size() <= 2) {
            status = list(words.size() == 2 ? words[1] : "0:", lines);
        } else if (equals_icase(verb, "dump") && words.size() == 3 && words[1] == "*") {
            const CorvexFile* file = find_corvex_file(files_, words[2]);
            if (file && !file->is_dir)
                dumped = file;
            else
                status = "$Error: (3)";
        } else {
            status = "$Error: (1)";
        }
        // When the last reply ended with the prompt and no frame came after it, the echo is sent
        // without a second prompt.
        std::string head = prompt_shown_ ? "" : std::string(PROMPT);
        head += command + "\r\n";
        std::string rest = lines + status + "\r\n";
        if (command_mode_)
            rest += PROMPT;
        prompt_shown_ = command_mode_;
        if (dumped) {
            // Piece by piece, whole hexadecimal lines each: a large file is never held whole.
            line.send(head);
            // DUMP_PIECE is a multiple of 32, so only the final piece can end in a short hex line.
            dumped->read_pieces(DUMP_PIECE,
                                [&](std::string_view bytes) { line.send(hex_lines(bytes)); });
            line.send(rest);
        } else if (split_ && !command_mode_) {
            // While sampling, frames may come between the echo and the rest of the reply.
            line.send(head);
            // At rate 1 the rest of the reply comes 1.5 seconds after the echo.
            line.send_after(1.5 / rate_, rest);
        } else {
            line.send(head + rest);
        }
    }

    std::string list(const std::string& path, std::string& lines) const {
        std::string canonical;
        const CorvexFile* folder = find_corvex_file(files_, path, &canonical);
        if (!folder || !folder->is_dir)
            return "$Error: (3)";
        lines += "DIR name is " + canonical + "\r\n";
        lines += "Type\tSize\tDate\tName\r\n";
        for (const CorvexFile& entry : folder->children)
            lines += std::string(entry.is_dir ? "Dir" : "File") + "\t" +
                     std::to_string(entry.is_dir ? 0 : entry.size()) + "\t" + entry.date + "\t" +
                     entry.name + "\r\n";
        lines += std::to_string(folder->children.size()) + " entries\r\n";
        return "$Ok ";
    }

    std::vector<std::pair<std::string, std::string>> parameters_;
    CorvexFile files_;
    bool quillet_;
    double rate_;
    bool split_;
    bool command_mode_ = false;
    bool prompt_shown_ = false;
    std::vector<long> heads_;
    std::uint64_t frame_counts_[2] = {0, 0};
    std::string input_;
};

} // namespace

std::unique_ptr<Profile> make_corvex_profile(ProfileOptions& options, const Settings& settings) {
    const auto prt_sn = static_cast<long>(options.count("--prt-sn", 1001));
    const auto sbd_sn = static_cast<long>(options.count("--sbd-sn", 1002));
    const std::optional<std::string> folder = options.text("--files");
    const bool quillet = options.flag("--quillet");
    options.finish();
    std::mt19937_64 random(settings.seed);
    CorvexFile files = folder ? corvex_files_from(*folder) : seeded_corvex_files(random);
    return std::make_unique<CorvexProfile>(prt_sn, sbd_sn, std::move(files), quillet,
                                           settings.rate.value_or(1.0), settings.split);
}

} // namespace selkora::sim
