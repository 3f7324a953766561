// selkora-logger and selkora-sim as real processes, over a pseudo-terminal and over UDP.
#include "../instruments/temp_dir.h"
#include "child_process.h"
#include "common/json.h"
#include "generic_profile.h"
#include "loopback_udp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <sys/mount.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <thread>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// Key of the single instrument in every configuration written here; most runs select the
// instrument with the argument "0", while the SIGKILL test passes this key itself.
constexpr const char* UUID = "6b1c2f9e-9b0a-11ef-8a4b-0242ac120002";

// Writes a configuration whose one instrument reads five comma-separated fields ended by "\r\n"
// and logs both raw packets and products into `logs`. Entries of `extra` are added or replace the
// default of the same key, as in {"length", 0.02} or a different "variable_precision" list.
void write_config(const fs::path& file, const fs::path& logs, Map extra = {}) {
    Map entry{{"module", "generic"},
              {"manufacturer", "Demo"},
              {"model", "GEN"},
              {"serial_number", "001"},
              {"separator", Bytes{","}},
              {"terminator", Bytes{"\r\n"}},
              {"log_path", logs.string()},
              {"log_raw", true},
              {"log_products", true},
              {"variable_columns", List{0, 1, 2, 3, 4}},
              {"variable_types", List{"int", "float", "float", "float", "int"}},
              {"variable_names", List{"count", "temp", "cond", "pres", "status"}},
              {"variable_units", List{"1", "degC", "S/m", "dbar", "1"}},
              {"variable_precision", List{"%d", "%.3f", "%.4f", "%.2f", "%d"}}};
    // Assignment through operator[] overwrites a default key instead of adding a second entry.
    for (const auto& [key, value] : extra)
        entry[key] = value;
    std::ofstream(file) << write_json(Map{{"instruments", Map{{UUID, entry}}}});
}

// The packets selkora-sim sends for a seed, without their terminators.
std::vector<std::string> expected_packets(int count, int seed, int corrupt_every) {
    // The options repeat the simulator's --corrupt-every flag so this profile corrupts the same
    // packets the child process sends.
    sim::ProfileOptions options("generic", {"--corrupt-every", std::to_string(corrupt_every)});
    auto profile = sim::make_generic_profile(options, {});
    // A fresh generator seeded with the same number as the simulator's --seed; the comparison only
    // holds if both draw the same sequence packet by packet.
    std::mt19937_64 random(static_cast<std::uint64_t>(seed));
    std::vector<std::string> packets;
    for (int i = 0; i < count; ++i) {
        std::string p = profile->packet(static_cast<std::uint64_t>(i), random);
        // Cuts the last two characters, the two-byte "\r\n" terminator, so packets compare with
        // logged lines that getline has already split off.
        packets.push_back(p.substr(0, p.size() - 2));
    }
    return packets;
}

// What read_logs gathers across all files: file names and records kept apart by extension, each in
// file-name order, and a count of header or time-column mismatches that every test expects to be
// zero.
struct LogFiles {
    std::vector<std::string> raw_names, csv_names;
    std::vector<std::string> raw_records, csv_records; // without the time column
    int bad_lines = 0;
};

// Reads every log file of the folder in name order; checks headers and the time column.
LogFiles read_logs(const fs::path& logs) {
    LogFiles found;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(logs))
        files.push_back(entry.path());
    // Name order is the order the logger wrote the files, since the names carry the date and time
    // (see the name regex in the first test), so the records concatenate into one stream.
    std::sort(files.begin(), files.end());
    // The time prefix "yyyy/mm/dd HH:MM:SS.fff," is 24 characters (10 for the date, a space, 8 for
    // the time, 4 for ".fff", then the comma), which is why each record is stored from offset 24
    // on.
    const std::regex time_field(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3},)");
    for (const auto& file : files) {
        // Any file that is not ".raw" is treated as a products file.
        const bool raw = file.extension() == ".raw";
        (raw ? found.raw_names : found.csv_names).push_back(file.filename().string());
        std::istringstream in(read_all(file));
        std::string line;
        std::getline(in, line);
        const std::string header2 =
            raw ? "yyyy/mm/dd HH:MM:SS.fff,utf-8" : "yyyy/mm/dd HH:MM:SS.fff,1,degC,S/m,dbar,1";
        // The first heading line names the columns; the second, read next, gives their formats and
        // units.
        if (line != (raw ? "time,packet" : "time,count,temp,cond,pres,status"))
            ++found.bad_lines;
        std::getline(in, line);
        if (line != header2)
            ++found.bad_lines;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, time_field))
                ++found.bad_lines;
            (raw ? found.raw_records : found.csv_records).push_back(line.substr(24));
        }
    }
    return found;
}

// Each test gets its own temporary folder holding the configuration, the log folder the logger
// creates, and the path where the simulator creates its pseudo-terminal.
class LoggerEndToEnd : public ::testing::Test {
protected:
    TempDir dir;
    fs::path config = dir.path() / "selkora_cfg.json";
    fs::path logs = dir.path() / "logs";
    fs::path port = dir.path() / "port";

    // Returns 0 until the logger has created the log folder, so it can be polled from the moment
    // the logger starts.
    std::size_t raw_records_on_disk() const {
        return fs::exists(logs) ? read_logs(logs).raw_records.size() : 0;
    }
};

} // namespace

// At 40 packets a second the 120 packets take 3 s, and with a 1.2 s file length this spans at
// least two roll-overs, which the check on raw_names relies on.
TEST_F(LoggerEndToEnd, LogsASplitStreamWithCorruptPacketsAcrossRollOvers) {
    // 0.02 minutes: a new pair of files every 1.2 s
    write_config(config, logs, {{"length", 0.02}});
    ChildProcess sim("selkora-sim",
                     {"generic", "--pty", port.string(), "--rate", "40", "--count", "120", "--seed",
                      "7", "--split", "--corrupt-every", "10"},
                     dir.path() / "sim.out");
    // The logger is started only once the simulator has created the pseudo-terminal, otherwise it
    // would fail to open the port.
    ASSERT_TRUE(eventually([&] { return fs::exists(port); }));
    ChildProcess logger(
        "selkora-logger",
        {"--config", config.string(), "0", "--port", port.string(), "--prefix", "DIW"},
        dir.path() / "logger.out");
    ASSERT_TRUE(eventually([&] { return raw_records_on_disk() >= 100; }));
    // the first packets may come before the logger opened the port; the last ones must arrive
    ASSERT_TRUE(eventually([&] {
        const auto files = read_logs(logs);
        // Record 119 is the simulator's last packet; the first field of each packet is its count.
        return !files.raw_records.empty() && files.raw_records.back().rfind("119,", 0) == 0;
    }));
    logger.signal(SIGTERM);
    // A SIGTERM must end the logger with status 0; its output is printed if not.
    EXPECT_EQ(logger.wait(), 0) << read_all(dir.path() / "logger.out");

    const LogFiles files = read_logs(logs);
    EXPECT_EQ(files.bad_lines, 0);
    EXPECT_GE(files.raw_names.size(), 2u);
    // Every roll-over opens a raw and a products file together, so the counts match.
    EXPECT_EQ(files.raw_names.size(), files.csv_names.size());
    for (const auto& name : files.raw_names)
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(DIW_GEN001_\d{8}_\d{6}\.raw)"))) << name;

    // The logger may open the port in the middle of a packet: that first piece is a packet's
    // tail; from the next terminator on, every packet is whole and in order.
    const auto all = expected_packets(120, 7, 10);
    auto records = files.raw_records;
    // A first record missing from the expected list can only be a packet's tail.
    auto first = std::find(all.begin(), all.end(), records.front());
    if (first == all.end()) {
        ASSERT_GE(records.size(), 2u);
        // The second record must then be whole, and the packet before it in the stream is the one
        // whose end was logged.
        first = std::find(all.begin(), all.end(), records[1]);
        ASSERT_NE(first, all.end());
        ASSERT_NE(first, all.begin());
        const std::string& whole = *(first - 1);
        // The tail must equal the last characters of that packet.
        EXPECT_EQ(whole.substr(whole.size() - records.front().size()), records.front());
        records.erase(records.begin());
    }
    // From the first whole packet on, nothing is missing, duplicated or reordered, up to packet
    // 119.
    EXPECT_EQ(records, std::vector<std::string>(first, all.end()));
    std::vector<std::string> good;
    // Corrupt packets are the ones holding an 'x'; only the others should become products.
    std::copy_if(first, all.end(), std::back_inserter(good),
                 [](const std::string& p) { return p.find('x') == std::string::npos; });
    // The good packets are compared with the last products, as many as there are good packets.
    const std::vector<std::string> csv(files.csv_records.end() - static_cast<long>(good.size()),
                                       files.csv_records.end());
    EXPECT_EQ(csv, good);
    // At most one product may precede them, such as one parsed from a tail.
    EXPECT_LE(files.csv_records.size(), good.size() + 1);
    const std::string output = read_all(dir.path() / "logger.out");
    // The logger reports the number received, which counts the tail as a record too.
    EXPECT_NE(output.find("received " + std::to_string(files.raw_records.size())),
              std::string::npos)
        << output;
}

// The first simulator sends 60 packets at 20 a second, so about 3 s of data before the drop.
TEST_F(LoggerEndToEnd, ReconnectsWhenThePseudoTerminalComesBackAndLogsIntoNewFiles) {
    write_config(config, logs);
    auto first = std::make_unique<ChildProcess>(
        "selkora-sim",
        std::vector<std::string>{"generic", "--pty", port.string(), "--rate", "20", "--count", "60",
                                 "--seed", "3"},
        dir.path() / "sim1.out");
    ASSERT_TRUE(eventually([&] { return fs::exists(port); }));
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", port.string()},
                        dir.path() / "logger.out");
    // Peak number of the logger's threads named "GEN 001", sampled at every poll; expecting
    // exactly 1 shows a reconnection replaces the reading thread rather than adding one.
    int most_readers = 0;
    const auto last_record_is = [&](const std::string& count) {
        most_readers = std::max(most_readers, threads_named(logger.pid(), "GEN 001"));
        const auto files = read_logs(logs);
        return !files.raw_records.empty() && files.raw_records.back().rfind(count + ",", 0) == 0;
    };
    // The folder check comes first because read_logs cannot list a folder that does not exist yet.
    ASSERT_TRUE(eventually([&] { return fs::exists(logs) && last_record_is("59"); }));
    // Snapshot taken before the drop, against which later records must begin unchanged.
    const auto before_drop = read_logs(logs);

    // The pseudo-terminal goes away, and comes back with another instrument's stream.
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0);
    // Destroying the process object releases the first simulator before the second one creates its
    // own pseudo-terminal at the same path.
    first.reset();
    // Waiting for "Connection lost" makes sure the logger has seen the drop before the port comes
    // back.
    ASSERT_TRUE(eventually([&] {
        return read_all(dir.path() / "logger.out").find("Connection lost") != std::string::npos;
    }));
    ChildProcess second(
        "selkora-sim",
        {"generic", "--pty", port.string(), "--rate", "20", "--count", "120", "--seed", "4"},
        dir.path() / "sim2.out");
    ASSERT_TRUE(eventually([&] { return last_record_is("119"); }));
    logger.signal(SIGTERM);
    EXPECT_EQ(logger.wait(), 0);
    EXPECT_EQ(most_readers, 1);

    const auto files = read_logs(logs);
    EXPECT_EQ(files.bad_lines, 0);
    // a new pair of files after the return
    EXPECT_EQ(files.raw_names.size(), before_drop.raw_names.size() + 1);
    EXPECT_EQ(files.csv_names.size(), files.raw_names.size());
    // everything before the drop is kept; after the return the second stream follows whole
    // and in order up to its last packet (what it sent before the port was opened is gone)
    ASSERT_GT(files.raw_records.size(), before_drop.raw_records.size());
    // The records from before the drop must open the stream unchanged.
    EXPECT_TRUE(std::equal(before_drop.raw_records.begin(), before_drop.raw_records.end(),
                           files.raw_records.begin()));
    const std::vector<std::string> after(files.raw_records.begin() +
                                             static_cast<long>(before_drop.raw_records.size()),
                                         files.raw_records.end());
    const auto second_stream = expected_packets(120, 4, 0);
    // Enough records from the second stream to make the comparison meaningful.
    ASSERT_GE(after.size(), 10u);
    // The first record after the return may be a tail, so it is skipped; the rest must be the last
    // packets of seed 4, ending at packet 119.
    EXPECT_TRUE(std::equal(after.begin() + 1, after.end(),
                           second_stream.end() - static_cast<long>(after.size() - 1)));
    const std::string output = read_all(dir.path() / "logger.out");
    // The reconnection and data messages are searched from the alarm's position, so they must come
    // after it.
    const auto alarm = output.find("ALARM:");
    EXPECT_NE(alarm, std::string::npos) << output;
    EXPECT_NE(output.find("Reconnected com:", alarm), std::string::npos) << output;
    EXPECT_NE(output.find("Data flowing again", alarm), std::string::npos) << output;
}

// Without --seed; the test only compares records with each other, never with expected_packets.
TEST_F(LoggerEndToEnd, SigkillLosesNothingThatArrivedASecondBefore) {
    write_config(config, logs);
    ChildProcess sim("selkora-sim",
                     {"generic", "--pty", port.string(), "--rate", "20", "--count", "30"},
                     dir.path() / "sim.out");
    ASSERT_TRUE(eventually([&] { return fs::exists(port); }));
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), UUID, "--port", port.string()},
                        dir.path() / "logger.out");
    // the simulator goes silent after its 30 packets; a second later everything is on disk
    ASSERT_TRUE(eventually(
        [&] { return read_all(dir.path() / "sim.out").find("30 packets") != std::string::npos; }));
    // Sleeps 1.5 s after the simulator's last packet, more than the second the test name allows
    // for the logger to flush.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto before_kill = read_logs(logs);
    logger.signal(SIGKILL);
    // wait() reports a child ended by a signal as that signal's number negated.
    EXPECT_EQ(logger.wait(), -SIGKILL);
    const auto files = read_logs(logs);
    ASSERT_FALSE(files.raw_records.empty());
    // Packet 29 is the thirtieth and last, as counts start at 0, and it must be in both raw and
    // products files.
    EXPECT_EQ(files.raw_records.back().rfind("29,", 0), 0u);
    EXPECT_EQ(files.csv_records.back().rfind("29,", 0), 0u);
    // SIGKILL must not change what was on disk just before it.
    EXPECT_EQ(files.raw_records, before_kill.raw_records);
}

TEST_F(LoggerEndToEnd, LogsDatagramsFromUdp) {
    const int udp_port = loopback::free_udp_port();
    // "interface" set to "socket" makes the logger listen for UDP datagrams instead of opening a
    // port.
    write_config(config, logs, {{"interface", "socket"}});
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--ip", "127.0.0.1", "--udp-port",
                         std::to_string(udp_port)},
                        dir.path() / "logger.out");
    // The simulator starts only once the logger says it is listening, since datagrams sent to a
    // port no one has bound are dropped.
    ASSERT_TRUE(eventually([&] {
        return read_all(dir.path() / "logger.out").find("Logging GEN 001 on socket:") !=
               std::string::npos;
    }));
    ChildProcess sim("selkora-sim",
                     {"generic", "--udp", "127.0.0.1:" + std::to_string(udp_port), "--rate", "50",
                      "--count", "25", "--split"},
                     dir.path() / "sim.out");
    // Waits for exactly all 25 packets.
    ASSERT_TRUE(eventually([&] { return raw_records_on_disk() == 25; }));
    // SIGINT must end the logger as cleanly as SIGTERM.
    logger.signal(SIGINT);
    EXPECT_EQ(logger.wait(), 0);
    const auto files = read_logs(logs);
    // Compared with seed 1, which the test takes as the simulator's seed when none is given.
    EXPECT_EQ(files.raw_records, expected_packets(25, 1, 0));
    // With no corrupt packets and these precisions, each product prints as the same text as its
    // packet.
    EXPECT_EQ(files.csv_records, expected_packets(25, 1, 0));
}

// Each case writes its configuration text, runs the logger with the case's arguments, and checks
// both the exit status and that the message appears in the output.
TEST_F(LoggerEndToEnd, ConfigurationErrorsEndWithAMessage) {
    struct Case {
        std::string config_text;
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // Status 255 when no instruments can be loaded, 1 for an unknown instrument or module, and 2
    // for an option value that is not a whole number.
    const std::vector<Case> cases = {
        {R"({"interfaces": {}})",
         {"0"},
         255,
         "Unable to load instruments from configuration file."},
        {R"({"instruments": {}})", {"3"}, 1, "No configured instrument 3"},
        {R"({"instruments": {"u": {"module": "teleporter"}}})",
         {"u"},
         1,
         "Instrument module not supported"},
        {"", {"0", "--baudrate", "fast"}, 2, "--baudrate takes a whole number"},
    };
    for (const auto& c : cases) {
        std::ofstream(config) << c.config_text;
        std::vector<std::string> arguments{"--config", config.string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess logger("selkora-logger", arguments, dir.path() / "logger.out");
        EXPECT_EQ(logger.wait(), c.status) << c.message;
        EXPECT_NE(read_all(dir.path() / "logger.out").find(c.message), std::string::npos)
            << read_all(dir.path() / "logger.out");
    }
    // A valid configuration with a port path that does not exist must end with status 1 and a
    // connection message.
    write_config(config, logs);
    ChildProcess logger(
        "selkora-logger",
        {"--config", config.string(), "0", "--port", (dir.path() / "none").string()},
        dir.path() / "logger.out");
    EXPECT_EQ(logger.wait(), 1);
    EXPECT_NE(read_all(dir.path() / "logger.out").find("Unable to connect port"),
              std::string::npos);
}

TEST_F(LoggerEndToEnd, RefusesAPrecisionTheSetupFormRefusesBeforeAnyFileOpens) {
    struct Case {
        List precision;
        std::string message;
    };
    // Four refused shapes: a %n conversion, two conversions in one field, a width of 999999999,
    // and text with no conversion at all.
    const Case cases[] = {
        {{"%n%s", "%.3f", "%.4f", "%.2f", "%d"},
         "Invalid variable precision format for count: %n%s."},
        {{"%d", "%d%d", "%.4f", "%.2f", "%d"}, "Invalid variable precision format for temp: %d%d."},
        {{"%d", "%.3f", "%999999999d", "%.2f", "%d"},
         "Invalid variable precision format for cond: %999999999d."},
        {{"%d", "%.3f", "%.4f", "%.2f", "degrees"},
         "Invalid variable precision format for status: degrees."},
    };
    for (const Case& c : cases) {
        write_config(config, logs, {{"variable_precision", c.precision}});
        ChildProcess logger("selkora-logger",
                            {"--config", config.string(), "0", "--port", port.string()},
                            dir.path() / "logger.out");
        // Each bad precision ends the logger with status 1 and the message naming the offending
        // variable.
        EXPECT_EQ(logger.wait(), 1) << c.message;
        const std::string output = read_all(dir.path() / "logger.out");
        EXPECT_NE(output.find(c.message + " Expect type specific formatting (e.g. %d or %.3f) "
                                          "separated by commas."),
                  std::string::npos)
            << output;
        // The log folder must not even be created, so the check happens before any file opens.
        EXPECT_FALSE(fs::exists(logs));
    }
}

TEST_F(LoggerEndToEnd, AFullDiskLosesWholeRecordsOnlyAndLoggingResumesByItself) {
    // Mounting needs root, so other users skip the test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    fs::create_directories(logs);
    // A 256 KiB tmpfs on the log folder lets the disk fill quickly without touching the real one.
    if (::mount("tmpfs", logs.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Unmounts on every way out of the test, a failed ASSERT included; it is created only after
    // the mount succeeded, and MNT_DETACH lets it unmount even while the logger still holds files
    // open.
    struct Unmount {
        fs::path folder;
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{logs};

    write_config(config, logs);
    // Without --count the simulator sends at 100 a second until it is destroyed.
    ChildProcess sim("selkora-sim", {"generic", "--pty", port.string(), "--rate", "100"},
                     dir.path() / "sim.out");
    ASSERT_TRUE(eventually([&] { return fs::exists(port); }));
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", port.string()},
                        dir.path() / "logger.out");
    const auto output = [&] { return read_all(dir.path() / "logger.out"); };
    // Twenty records show logging is under way before the disk fills.
    ASSERT_TRUE(eventually([&] { return raw_records_on_disk() >= 20; }));

    // The disk fills up...
    const fs::path filler = logs / "filler";
    {
        // Writes 4096-byte blocks, flushing each so a failed write shows on the stream at once,
        // until the file system has no room left.
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), block.size()))
            out.flush();
    }
    ASSERT_TRUE(eventually([&] {
        return output().find("ALARM: Unable to write the log files") != std::string::npos;
    })) << output();
    // Keeps the disk full for a second so some records are certainly lost.
    std::this_thread::sleep_for(std::chrono::seconds(1)); // records are lost meanwhile
    // ... and space comes back: logging goes on by itself, into the same files.
    fs::remove(filler);
    ASSERT_TRUE(eventually([&] {
        return output().find("Writing the log files works again") != std::string::npos;
    })) << output();
    // Count at recovery; twenty more records show logging truly resumed.
    const std::size_t after = raw_records_on_disk();
    ASSERT_TRUE(eventually([&] { return raw_records_on_disk() >= after + 20; }));
    logger.signal(SIGTERM);
    EXPECT_EQ(logger.wait(), 0) << output();

    const LogFiles files = read_logs(logs);
    EXPECT_EQ(files.bad_lines, 0);
    // One raw and one products file: the failure must not make the logger open new files.
    EXPECT_EQ(files.raw_names.size(), 1u);
    EXPECT_EQ(files.csv_names.size(), 1u);
    // Every record whole: the packet's five fields, the time first.
    const std::regex packet(R"(^\d+,-?[\d.]+,-?[\d.]+,-?[\d.]+,\d+$)");
    for (const auto* records : {&files.raw_records, &files.csv_records})
        for (std::size_t i = 1; i < records->size(); ++i) // the first may be a packet's tail
            EXPECT_TRUE(std::regex_match((*records)[i], packet)) << (*records)[i];
    // One report when writing starts failing, one when it works again, with the loss.
    const std::string text = output();
    // Counts occurrences of a text, resuming one character after each match.
    const auto count = [&](const std::string& needle) {
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    };
    // Exactly one report when writing fails and one when it works again, not one per lost record.
    EXPECT_EQ(count("Unable to write the log files"), 1u) << text;
    EXPECT_EQ(count("Writing the log files works again"), 1u) << text;
    // The recovery report must give a loss of at least one record.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(works again; [1-9]\d* records were not)")))
        << text;
    // "logged" counts the records on disk, less a first packet's tail that did not parse.
    const bool tail = !std::regex_match(files.raw_records.front(), packet);
    EXPECT_NE(text.find("logged " + std::to_string(files.raw_records.size() - tail) + " "),
              std::string::npos)
        << text;
}

TEST_F(LoggerEndToEnd, ACorvexLinkThatDiesRaisesTheDataAlarm) {
    // A corvex instrument with two sensor serial numbers and empty register paths.
    const Map entry{{"module", "corvex"},    {"manufacturer", "Corvex"},  {"model", "CVX"},
                    {"serial_number", "12"}, {"log_path", logs.string()}, {"log_products", true},
                    {"prt_kvs_sn", 1001},    {"sbd_kvs_sn", 1002},        {"px_reg_path_prt", ""},
                    {"px_reg_path_sbd", ""}};
    std::ofstream(config) << write_json(Map{{"instruments", Map{{UUID, entry}}}});
    auto sim = std::make_unique<ChildProcess>(
        "selkora-sim", std::vector<std::string>{"corvex", "--pty", port.string(), "--rate", "5"},
        dir.path() / "sim.out");
    ASSERT_TRUE(eventually([&] { return fs::exists(port); }));
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", port.string()},
                        dir.path() / "logger.out");
    // Some file in the log folder shows data was flowing before the link dies.
    ASSERT_TRUE(eventually([&] { return fs::exists(logs) && !fs::is_empty(logs); }));
    // Destroying the simulator kills it and removes the pseudo-terminal without an orderly end.
    sim.reset(); // killed: the pseudo-terminal goes away
    // The data alarm must appear; the 10 given to eventually widens its limit for this check.
    EXPECT_TRUE(eventually(
        [&] {
            return read_all(dir.path() / "logger.out")
                       .find("ALARM: no data from the instrument, or the connection failed") !=
                   std::string::npos;
        },
        10))
        << read_all(dir.path() / "logger.out");
    logger.signal(SIGTERM);
    EXPECT_EQ(logger.wait(), 0);
}
