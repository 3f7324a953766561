/*
 * Tests USBInterface over a fake UsbBackend. FakeBackend::find matches only vendor 0x0a07, product
 * 0x00d0 while attached. FakeDevice appends each control call to FakeUsb.calls and can throw on a
 * chosen one. It also plays back scripted bulk reads. Tests check the open and close call
 * sequences, rollback after a failed claim, millisecond time-outs, read results and buffer sizes,
 * the write endpoint and libusb_copy_folder.
 */
#include "instruments/interfaces/usb_interface.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <deque>

using namespace selkora;

namespace {

// What the fake USB library holds and records; the test keeps it while the interface owns the
// backend.
struct FakeUsb {
    bool attached = true;
    bool kernel_driver_active = true;
    std::string failing_call; // this call fails with "Access denied (insufficient permissions)"
    std::vector<std::string> calls;
    // What each bulk read moves and how it ends.
    std::deque<std::pair<std::string, Transfer::End>> reads;
    // One (endpoint, buffer size, timeout ms) per bulk read.
    std::vector<std::tuple<unsigned char, std::size_t, unsigned>> read_requests;
    std::vector<std::pair<unsigned char, std::string>> written;
};

class FakeDevice : public UsbDevice {
public:
    explicit FakeDevice(FakeUsb& usb) : usb_(usb) {}
    bool kernel_driver_active(int) override {
        call("kernel_driver_active");
        return usb_.kernel_driver_active;
    }
    void detach_kernel_driver(int) override { call("detach"); }
    void attach_kernel_driver(int) override { call("attach"); }
    void reset() override { call("reset"); }
    void set_configuration() override { call("set_configuration"); }
    void claim_interface(int) override { call("claim"); }
    void release_interface(int) override { call("release"); }
    std::string serial_number() override { return "ADU208-0042"; }
    Transfer bulk_read(unsigned char endpoint, std::string& buffer, unsigned timeout) override {
        usb_.read_requests.emplace_back(endpoint, buffer.size(), timeout);
        // Bound by value, so data stays valid after pop_front.
        const auto [data, end] = usb_.reads.front();
        usb_.reads.pop_front();
        // The scripted bytes overwrite the start of the interface's buffer; the returned count
        // tells it how many are real.
        buffer.replace(0, data.size(), data);
        // An error text is attached only to a failed transfer.
        return {end, data.size(), end == Transfer::End::failed ? "Pipe error" : ""};
    }
    Transfer bulk_write(unsigned char endpoint, std::string_view data, unsigned) override {
        usb_.written.emplace_back(endpoint, std::string(data));
        // Every write completes in full.
        return {Transfer::End::completed, data.size(), {}};
    }

private:
    // The call is logged before the optional failure, so a failing call still appears in calls.
    void call(const std::string& name) {
        usb_.calls.push_back(name);
        if (name == usb_.failing_call)
            throw IoError("Access denied (insufficient permissions)");
    }

    FakeUsb& usb_;
};

class FakeBackend : public UsbBackend {
public:
    explicit FakeBackend(FakeUsb& usb) : usb_(usb) {}
    std::unique_ptr<UsbDevice> find(std::uint16_t vendor, std::uint16_t product) override {
        const bool match = usb_.attached && vendor == 0x0a07 && product == 0x00d0;
        // nullptr signals no matching device.
        return match ? std::make_unique<FakeDevice>(usb_) : nullptr;
    }

private:
    FakeUsb& usb_;
};

const Map kIds{{"vendor_id", 0x0a07}, {"product_id", 0x00d0}};

class USBInterfaceTest : public ::testing::Test {
protected:
    FakeUsb usb;
    // Declared after usb, so usb outlives the interface that owns the backend.
    USBInterface device{std::make_unique<FakeBackend>(usb)};
};

TEST_F(USBInterfaceTest, NoMatchingDeviceIsReported) {
    usb.attached = false;
    try {
        device.open(kIds);
        FAIL() << "opened without a device";
    } catch (const InterfaceException& error) {
        EXPECT_STREQ(error.what(), "USB device not found. Please ensure it is connected.");
    }
    EXPECT_FALSE(device.is_open());
    EXPECT_EQ(device.name(), "usb");
}

TEST_F(USBInterfaceTest, OpenClaimsInterfaceZeroAndCloseGivesItBackToTheKernel) {
    struct Case {
        bool kernel_driver_active;
        std::vector<std::string> opening, closing;
    };
    // With the kernel driver active, it is detached before reset and re-attached after release on
    // close. Without it, neither detach nor attach happens.
    const std::vector<Case> cases = {
        {true,
         {"kernel_driver_active", "detach", "reset", "set_configuration", "claim"},
         {"release", "attach"}},
        {false, {"kernel_driver_active", "reset", "set_configuration", "claim"}, {"release"}},
    };
    // The same device is reopened in each case, which also shows that close allows a later open.
    for (const Case& c : cases) {
        usb.kernel_driver_active = c.kernel_driver_active;
        usb.calls.clear();
        device.open(kIds);
        EXPECT_TRUE(device.is_open());
        EXPECT_EQ(device.name(), "usb:ADU208-0042");
        EXPECT_EQ(usb.calls, c.opening);
        usb.calls.clear();
        device.close();
        EXPECT_EQ(usb.calls, c.closing);
        EXPECT_FALSE(device.is_open());
        EXPECT_EQ(device.name(), "usb");
    }
}

TEST_F(USBInterfaceTest, AFailedClaimLeavesItClosedAndTheKernelDriverBack) {
    usb.failing_call = "claim";
    try {
        device.open(kIds);
        FAIL() << "opened with a failed claim";
    } catch (const InterfaceException& error) {
        // The interface prefixes the backend's message with a hint line.
        EXPECT_STREQ(error.what(),
                     "Try with another USB interface.\nAccess denied (insufficient permissions)");
    }
    EXPECT_FALSE(device.is_open());
    // The kernel driver was active by default and detached during open, so rollback ends by
    // re-attaching it.
    EXPECT_EQ(usb.calls.back(), "attach");
}

TEST_F(USBInterfaceTest, TimeoutIsKeptInWholeMilliseconds) {
    // The default of 0.2 s already holds before open.
    EXPECT_EQ(device.timeout(), 0.2);
    // Each case pairs seconds with the whole milliseconds passed to the transfer, e.g. 0.57 s
    // gives 570.
    const std::vector<std::pair<double, unsigned>> cases = {{0.25, 250}, {0.57, 570}, {2, 2000}};
    device.open(kIds);
    for (const auto& [seconds, ms] : cases) {
        device.set_timeout(seconds);
        EXPECT_EQ(device.timeout(), seconds);
        // Every read consumes one scripted transfer; an empty timed-out one lets read return at
        // once.
        usb.reads.emplace_back("", Transfer::End::timed_out);
        device.read();
        EXPECT_EQ(std::get<2>(usb.read_requests.back()), ms);
    }
    // nullopt means no time-out and is reported back as such.
    device.set_timeout(std::nullopt);
    EXPECT_EQ(device.timeout(), std::nullopt);
}

TEST_F(USBInterfaceTest, ReadReturnsWhatATimedOutTransferMovedAndRaisesOnFailure) {
    device.open(kIds);
    usb.reads = {{"partial", Transfer::End::timed_out},
                 {"", Transfer::End::timed_out},
                 {"12345678", Transfer::End::completed},
                 {"", Transfer::End::failed}};
    // A timed-out transfer that moved bytes still returns them.
    EXPECT_EQ(device.read(), "partial");
    EXPECT_EQ(device.read(), "");
    // A requested size of 4 still uses a 32-byte buffer, and all 8 moved bytes come back.
    EXPECT_EQ(device.read(4), "12345678");
    try {
        device.read();
        FAIL() << "a failed transfer returned";
    } catch (const InterfaceException& error) {
        EXPECT_STREQ(error.what(), "Pipe error");
    }
    const std::vector<std::tuple<unsigned char, std::size_t, unsigned>> requests = {
        {0x81, 8, 200}, {0x81, 8, 200}, {0x81, 32, 200}, {0x81, 8, 200}};
    EXPECT_EQ(usb.read_requests, requests);
}

TEST_F(USBInterfaceTest, WriteGoesToBulkOutOne) {
    device.open(kIds);
    EXPECT_EQ(device.write("RK1"), 3u);
    // 0x01 is bulk OUT endpoint 1.
    const std::vector<std::pair<unsigned char, std::string>> written = {{0x01, "RK1"}};
    EXPECT_EQ(usb.written, written);
}

TEST(LibusbCopy, FollowsTheProcessArchitecture) {
    // "32bit" maps to "x86" and "64bit" to "x64"; anything else raises ValueError naming the
    // architecture.
    EXPECT_EQ(libusb_copy_folder("32bit"), "x86");
    EXPECT_EQ(libusb_copy_folder("64bit"), "x64");
    try {
        libusb_copy_folder("16bit");
        FAIL() << "accepted an unknown architecture";
    } catch (const ValueError& error) {
        EXPECT_STREQ(error.what(), "Architecture 16bit not supported.");
    }
}

} // namespace
