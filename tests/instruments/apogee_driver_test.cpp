// The Apogee quantum sensor's polling loop on a scripted line with a fake clock.
#include "instruments/apogee.h"

#include "common/errors.h"
#include "scripted_interface.h"
#include "signal_recorder.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

using namespace selkora;

namespace {

// Fixed start time; each scripted read is at T0 plus an offset.
constexpr double T0 = 1710495005.0;
// The eight bytes every poll must write; all writes are compared to it below.
const std::string REQUEST("\x01\x03\x00\x00\x00\x02\xC4\x0B", 8);

// Builds a Modbus RTU reply: address, function 3, byte count 4, the float's bits most significant
// byte first, then the CRC low byte first. For 1.0f the data bytes are 3F 80 00 00.
std::string reply(float par, int address = 1) {
    std::uint32_t bits;
    std::memcpy(&bits, &par, 4);
    std::string frame{static_cast<char>(address), 0x03, 0x04};
    for (int shift = 24; shift >= 0; shift -= 8)
        frame += static_cast<char>((bits >> shift) & 0xFF);
    const std::uint16_t crc = modbus::crc16(frame);
    frame += static_cast<char>(crc & 0xFF);
    frame += static_cast<char>(crc >> 8);
    return frame;
}

// Swaps the sensor's interface_ for a scripted one driven by the fake clock. The sensor owns it,
// so the returned reference stays valid as long as the sensor lives.
class TestApogee : public ApogeeQuantumSensor {
public:
    using ApogeeQuantumSensor::ApogeeQuantumSensor;
    ScriptedInterface& use_script(FakeClock& clock, std::deque<ScriptStep> script) {
        auto scripted = std::make_unique<ScriptedInterface>(clock, std::move(script));
        ScriptedInterface& raw = *scripted;
        interface_ = std::move(scripted);
        return raw;
    }
};

Map apogee_cfg(const std::string& log_path) {
    return Map{{"model", "SQ-522"},    {"serial_number", "1234"}, {"module", "apogee"},
               {"log_path", log_path}, {"log_raw", true},         {"log_products", true}};
}

} // namespace

TEST(ApogeeQuantumSensor, PollsReadsSplitRepliesCountsBadOnesAndRaisesTheDataAlarm) {
    TempDir dir;
    InstrumentSignals signal;
    Recorder recorder(signal);
    FakeClock clock;
    TestApogee sensor("u1", apogee_cfg(dir.path().string()), signal);
    sensor.setup(apogee_cfg(dir.path().string()));
    sensor.set_clock(clock);
    // 0.1 s is the read timeout; the empty steps 0.1 s after each reply are the silence that ends
    // it.
    EXPECT_EQ(sensor.default_serial_timeout, 0.1);
    const std::string good = reply(1234.5f);
    std::string bad_crc = reply(1.0f);
    // Flipping the low bit of the CRC's high byte spoils only the checksum.
    bad_crc.back() ^= 1;
    const std::string exception_reply("\x01\x83\x02\xC0\xF1", 5);
    ScriptedInterface& line =
        sensor.use_script(clock, {
                                     {good.substr(0, 3), T0},     // a reply split across two reads
                                     {good.substr(3), T0 + 0.05}, //
                                     {"", T0 + 0.15},             // silence ends it: one reply
                                     {bad_crc, T0 + 0.2},         //
                                     {"", T0 + 0.3},              // corrupted
                                     {reply(2.0f, 2), T0 + 0.4},  //
                                     {"", T0 + 0.5},              // foreign address: corrupted
                                     {exception_reply, T0 + 0.6}, //
                                     {"", T0 + 0.7},              // exception 02: corrupted
                                     {"", T0 + 0.8},              // no reply pending: ask again
                                     {"", T0 + 70},               // more than 60 s without data
                                     {"", T0 + 70.1},             // the alarm is raised once
                                     {good, T0 + 71},             // data clear it
                                     {"", T0 + 71.1},
                                 });
    // Logging on before the reader starts: the script plays out at once.
    sensor.log_start();
    sensor.open({});
    // Waits up to 2000 × 5 ms = 10 s for the reader thread to stop once the script is used up.
    for (int i = 0; i < 2000 && sensor.alive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(sensor.alive());

    // Five replies arrive: two good ones, the bad CRC, the foreign address and the exception. The
    // middle three are the corrupted ones.
    EXPECT_EQ(recorder.received, 5);
    EXPECT_EQ(recorder.corrupted, 3);
    ASSERT_EQ(recorder.ts_data.size(), 2U);
    EXPECT_EQ(recorder.ts_data[0], std::vector<double>{1234.5});
    // The good reply's time is that of the read that completed it, not T0.
    EXPECT_EQ(recorder.ts_times[0], T0 + 0.05);
    EXPECT_EQ(recorder.aux_data[0], List{"1234.500"});
    // The alarm is raised once at T0 + 70, more than 60 s after the last data at T0 + 0.05,
    // despite the further silence at T0 + 70.1. The good reply at T0 + 71 clears it.
    EXPECT_EQ(recorder.alarms, (std::vector<bool>{true, false}));
    // First request, one after each handled reply, one after each silent read.
    const auto requests = line.written();
    EXPECT_EQ(requests.size(), 10U);
    for (const auto& request : requests)
        EXPECT_EQ(request, REQUEST);

    // Raw log: each reply as upper-case hexadecimal; products: PAR.
    std::string raw, products;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        (entry.path().extension() == ".raw" ? raw : products) = text.str();
    }
    EXPECT_NE(raw.find("yyyy/mm/dd HH:MM:SS.fff,hex\n"), std::string::npos);
    // 0x44 is the top byte of 1234.5f's bits, so this is the good reply.
    EXPECT_NE(raw.find(",01030444"), std::string::npos) << raw;
    // The exception reply is logged raw although it counts as corrupted.
    EXPECT_NE(raw.find(",018302C0F1\n"), std::string::npos) << raw;
    EXPECT_NE(products.find("time,PAR\nyyyy/mm/dd HH:MM:SS.fff,umol/m2/s\n"), std::string::npos)
        << products;
    // Products give PAR with five decimals, while the aux data above have three.
    EXPECT_NE(products.find(",1234.50000\n"), std::string::npos) << products;
}

TEST(ApogeeQuantumSensor, CountsARegularReplyWhoseDataIsNotOneFloat) {
    InstrumentSignals signal;
    Recorder recorder(signal);
    TestApogee sensor("u1", apogee_cfg("/tmp"), signal);
    sensor.setup(apogee_cfg("/tmp"));
    // Byte count 2 and two data bytes with a valid CRC: well formed, but not one float.
    std::string two_bytes{0x01, 0x03, 0x02, 0x00, 0x00};
    const std::uint16_t crc = modbus::crc16(two_bytes);
    two_bytes += static_cast<char>(crc & 0xFF);
    two_bytes += static_cast<char>(crc >> 8);
    sensor.data_received(two_bytes, T0);
    // A two-byte fragment handed straight to data_received is already counted corrupted.
    sensor.data_received(std::string("\x01\x03", 2), T0);
    EXPECT_EQ(recorder.corrupted, 2);
    EXPECT_TRUE(recorder.ts_data.empty());
}
