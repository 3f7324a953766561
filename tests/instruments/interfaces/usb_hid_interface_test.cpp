/*
 * Tests USBHIDInterface through a fake HidBackend passed in at construction. FakeHid is shared
 * state: the fixture owns it, and the backend and every device it opens refer to it. A test
 * scripts attachment and reports there, then inspects the recorded read requests and writes. Cases
 * cover open failures, naming by serial number, read sizes and time-outs, and report writes.
 */
#include "instruments/interfaces/usb_hid_interface.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <deque>

using namespace selkora;

namespace {

// What the fake HID library holds and records.
struct FakeHid {
    bool attached = true;
    std::deque<std::string> reports; // "!" stands for a read failure
    // One (size, timeout_ms) pair per device read, in call order.
    std::vector<std::pair<std::size_t, int>> read_requests;
    std::vector<std::string> written;
};

class FakeDevice : public HidDevice {
public:
    explicit FakeDevice(FakeHid& hid) : hid_(hid) {}
    // Logs the request, consumes one scripted report and truncates it to size; a missing report
    // returns "", as a time-out would.
    std::string read(std::size_t size, int timeout_ms) override {
        hid_.read_requests.emplace_back(size, timeout_ms);
        std::string report = hid_.reports.empty() ? "" : hid_.reports.front();
        if (!hid_.reports.empty())
            hid_.reports.pop_front();
        if (report == "!")
            throw IoError("read error");
        return report.substr(0, size);
    }
    std::size_t write(std::string_view report) override {
        hid_.written.emplace_back(report);
        return report.size();
    }
    std::string serial_number() override { return "B02347"; }

private:
    // A reference, so FakeHid must outlive every device the backend opens.
    FakeHid& hid_;
};

class FakeBackend : public HidBackend {
public:
    explicit FakeBackend(FakeHid& hid) : hid_(hid) {}
    std::unique_ptr<HidDevice> open(std::uint16_t, std::uint16_t) override {
        if (!hid_.attached)
            throw IoError("open failed");
        return std::make_unique<FakeDevice>(hid_);
    }

private:
    FakeHid& hid_;
};

const Map kIds{{"vendor_id", 0x0a07}, {"product_id", 0x00d0}};

class USBHIDInterfaceTest : public ::testing::Test {
protected:
    FakeHid hid;
    // Declared after hid, so hid is built first and destroyed last.
    USBHIDInterface device{std::make_unique<FakeBackend>(hid)};
};

TEST_F(USBHIDInterfaceTest, AFailedOpenCarriesTheLibraryErrorAndStaysClosed) {
    hid.attached = false;
    try {
        device.open(kIds);
        FAIL() << "opened without a device";
    } catch (const InterfaceException& error) {
        // The caller receives an InterfaceException whose message is the backend's text,
        // unchanged.
        EXPECT_STREQ(error.what(), "open failed");
    }
    EXPECT_FALSE(device.is_open());
    EXPECT_EQ(device.name(), "usb-hid");
    // 0x10000 is 65536, one past the 16-bit ID range.
    EXPECT_THROW(device.open({{"vendor_id", 0x10000}, {"product_id", 1}}), ValueError);
}

TEST_F(USBHIDInterfaceTest, NamesTheSerialNumberWhileOpen) {
    device.open(kIds);
    EXPECT_TRUE(device.is_open());
    EXPECT_EQ(device.name(), "usb-hid:B02347");
    device.close();
    EXPECT_FALSE(device.is_open());
    EXPECT_EQ(device.name(), "usb-hid");
}

TEST_F(USBHIDInterfaceTest, ReadTakesUpToSizeBytesOfOneReportWithinTheTimeout) {
    device.open(kIds);
    hid.reports = {"A1234", "B5678", "", "!"};
    // The default read asks for 1 byte with 200 ms, so "A1234" becomes "A".
    EXPECT_EQ(device.read(), "A");
    device.set_timeout(0.25);
    EXPECT_EQ(device.timeout(), 0.25);
    EXPECT_EQ(device.read(8), "B5678");
    // The empty scripted report is returned as an empty read.
    EXPECT_EQ(device.read(8), "") << "no report within the time-out";
    try {
        device.read(8);
        FAIL() << "a failed read returned";
    } catch (const InterfaceException& error) {
        EXPECT_STREQ(error.what(), "read error");
    }
    const std::vector<std::pair<std::size_t, int>> requests = {
        {1, 200}, {8, 250}, {8, 250}, {8, 250}};
    EXPECT_EQ(hid.read_requests, requests);
}

TEST_F(USBHIDInterfaceTest, WriteSendsOneReportAndCountsIt) {
    device.open(kIds);
    // The leading NUL is kept: the full 4-byte report is sent and counted.
    EXPECT_EQ(device.write(std::string("\0RK1", 4)), 4u);
    EXPECT_EQ(hid.written, std::vector<std::string>{std::string("\0RK1", 4)});
}

} // namespace
