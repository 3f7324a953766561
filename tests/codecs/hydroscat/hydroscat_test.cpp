/*
 * Tests the HydroScat driver over a ScriptedChannel, which records each written command and queues
 * scripted replies, and over a capture file read line by line. make builds every driver from
 * hs6.cal with ',' as separator and a clock fixed at 1718000000 s, so command texts are
 * reproducible. The tests cover command texts, waits for START and STOP replies and their bounds,
 * header lines, records from data and housekeeping packets, and a full run compared with
 * capture.dat.
 */
#include "codecs/hydroscat/hydroscat.h"

#include "hydroscat_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

using namespace hydroscat;

namespace {

// The values are mostly distinct, so the BURST text shows where each lands: warmup 1.5, burst
// duration 60.0, cycle 30.0, total 0.0, log period 0.25 and start delay 10.0, in that order.
Settings burst_settings() {
    Settings s;
    s.burst_mode = true;
    s.sleep_on_memory_full = false;
    s.fluorescence_control = 2;
    s.start_delay = 10;
    s.warmup_time = 1.5;
    s.burst_duration = 60;
    s.burst_cycle = 30;
    s.total_duration = 0;
    s.log_period = 0.25;
    return s;
}

HydroScat make(LineChannel& channel, Settings settings = {}, std::ostream* out = nullptr) {
    return HydroScat(Calibration::read(hydroscat_fixture("hs6.cal")), &channel, out, ",", settings,
                     nullptr, false, [] { return 1718000000.0; });
}

} // namespace

TEST(HydroScatCommands, TextsAndDateInUtc) {
    ScriptedChannel channel;
    HydroScat hs = make(channel, burst_settings());
    hs.date_command();
    hs.flourescence_command();
    hs.burst_command();
    // 1718000000 s is 2024-06-10 06:13:20 UTC whatever the local zone.
    EXPECT_EQ(channel.written,
              (std::vector<std::string>{"DATE,06/10/2024 06:13:20\r\n", "FL,2\r\n",
                                        "BURST,1,1.5,60.0,30.0,0.0,0.25,10.0,0,0\r\n"}));
}

TEST(HydroScatCommands, StartAndStopWaitForTheirReplies) {
    ScriptedChannel channel;
    // START is answered with an echo, a junk line and the quoted confirmation, so start_command
    // has to read past the junk.
    channel.replies = {{"START", {"START,0.0\r\n", "junk\r\n", "'Sampling starts in 1 second\r\n"}},
                       {"STOP", {"STOP\r\n", "'Sampling stopped.\r\n"}}};
    HydroScat hs = make(channel);
    EXPECT_TRUE(hs.start_command());
    EXPECT_TRUE(hs.stop_command());
    EXPECT_EQ(channel.written, (std::vector<std::string>{"START,0.0\r\n", "STOP\r\n"}));
    // The older firmware answers START with its name.
    channel.replies = {{"START", {"HS6 v2\r\n"}}};
    EXPECT_TRUE(hs.start_command());
}

TEST(HydroScatCommands, EveryWaitIsBounded) {
    using Clock = std::chrono::steady_clock;
    ScriptedChannel channel;
    HydroScat hs = make(channel);
    // A stopped channel ends the wait at once.
    channel.stop = true;
    auto begin = Clock::now();
    EXPECT_FALSE(hs.stop_command());
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(1));
    // Discarding input ends after its limit even while an instrument keeps sampling.
    channel.stop = false;
    channel.endless = "*D...\r\n";
    // endless never lets the channel run dry, so only the limit of 0.05 ends consume_available.
    hs.set_consume_limit(0.05);
    begin = Clock::now();
    hs.consume_available();
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(2));
}

TEST(HydroScatHeader, CalibrationSectionsCutAndColumnHeadings) {
    ScriptedChannel channel;
    Settings settings;
    settings.output_cal_header = true;
    const auto lines = make(channel, settings).header_lines();
    const std::vector<std::string> head(lines.begin(), lines.begin() + 8);
    EXPECT_EQ(head, (std::vector<std::string>{"[General]", "serial=HS6T01", "depthcal=0.0125",
                                              "depthoff=1.5", "caltemp=20.0", "caldate=2024-05-01 ",
                                              "owner=Lab ", "[Channel 1]"}));
    for (const auto& line : lines)
        EXPECT_TRUE(line != "[Defaults]" && line != "[End]") << line;
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 3, lines.end()),
        (std::vector<std::string>{
            "[ColumnHeadings]",
            "Time,Depth,betabb420,betabb852,betabb550,betafl470,betafl700,betabb700", "[Data]"}));
    // Without output_cal_header, only the three closing lines remain.
    EXPECT_EQ(make(channel).header_lines().size(), 3u);
}

TEST(HydroScatRecords, DataAndHousekeeping) {
    ScriptedChannel channel;
    HydroScat hs = make(channel);
    const auto packets = golden_packets();
    EXPECT_EQ(hs.aux_data().voltage, 0.0);
    EXPECT_FALSE(hs.aux_data().time.has_value());

    const auto record = hs.rawline2datadict(packets[1].line);
    ASSERT_TRUE(record.has_value());
    // The eight entries are Time, Depth and one value for each of the six channels.
    EXPECT_EQ(record->size(), 8u);
    // Time becomes days as seconds / 86400 + 25569, so 86400 s gives 25570.
    EXPECT_DOUBLE_EQ(record->at("Time").as_double(), packets[1].seconds / 86400 + 25569);
    EXPECT_EQ(record->at("Depth").as_double(), packets[1].depth);
    EXPECT_DOUBLE_EQ(record->at("fl700").as_double(), packets[1].values[4]);
    EXPECT_EQ(hs.aux_data().time, packets[1].seconds);
    EXPECT_EQ(hs.aux_data().temperature, 41.0);

    const auto h = hs.rawline2datadict(packets[3].line);
    ASSERT_TRUE(h.has_value());
    // extract_from_raw_line gives 38 fields for this packet; the record drops the checksum and
    // keeps 37.
    EXPECT_EQ(h->size(), 37u);
    EXPECT_FALSE(h->contains("Checksum"));
    EXPECT_DOUBLE_EQ(hs.aux_data().voltage, 12.1); // the largest of VsupA, VsupB and Vback
    // Housekeeping updates aux_data but yields no data line.
    EXPECT_FALSE(hs.rawline2dataline(packets[3].line).has_value());
}

TEST(HydroScatRun, ConvertsACaptureUntilTheEndOfTheCast) {
    std::ifstream in(hydroscat_fixture("capture.txt"), std::ios::binary);
    struct FileChannel final : LineChannel {
        std::istream& in;
        explicit FileChannel(std::istream& s) : in(s) {}
        void write(std::string_view) override {}
        std::optional<std::string> read_line() override {
            std::string line;
            if (!std::getline(in, line))
                return std::nullopt;
            return line;
        }
        // The stream fails once getline reaches the end of the capture, and that stops run.
        bool stopped() const override { return !in; }
    } channel(in);
    std::ostringstream out;
    HydroScat hs = make(channel, {}, &out);
    hs.run();
    std::ifstream expected(hydroscat_fixture("capture.dat"));
    EXPECT_EQ(out.str(), std::string(std::istreambuf_iterator<char>(expected), {}));
    EXPECT_EQ(hs.counts().records, 4u);
    EXPECT_EQ(hs.counts().skipped, 1u);
}
