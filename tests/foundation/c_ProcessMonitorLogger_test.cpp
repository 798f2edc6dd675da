/*
 * Checks how the logger turns text into device calls, with a fake device layer standing in for the
 * installed one. The fixture swaps the fake in before a test body runs and puts the former layer
 * back afterwards, so a logger created in the body reaches the fake. Failure shows as a false
 * result plus the thread's last error code, which is why some tests reset that code first. The
 * final test covers the error code itself and needs no device.
 */
#include "c_ProcessMonitorLogger.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "LastError.h"

namespace kw {
namespace {

// Records opens and control calls; the device exists once `present` is set.
class FakeDeviceIo : public TDeviceIo {
public:
    uint32_t Open(const std::string& name, DeviceHandle& handle) override
    {
        ++opens;
        openedName = name;
        if (!present) {
            handle = kInvalidDevice;
            return ERROR_FILE_NOT_FOUND;
        }
        handle = 7;
        return 0;
    }
    uint32_t Control(DeviceHandle handle, uint32_t code, const void* input, size_t count) override
    {
        // 7 is the handle that Open gives out, so a control call with a handle from elsewhere
        // fails the test.
        EXPECT_EQ(handle, 7);
        lastCode = code;
        bytes.assign(static_cast<const uint8_t*>(input), static_cast<const uint8_t*>(input) + count);
        return reject;
    }
    void Close(DeviceHandle) noexcept override { ++closes; }

    bool present = false;
    uint32_t reject = 0;
    int opens = 0;
    int closes = 0;
    uint32_t lastCode = 0;
    std::string openedName;
    std::vector<uint8_t> bytes;
};

class ProcessMonitorLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetDeviceIo(&fake_); }
    void TearDown() override { SetDeviceIo(previous_); }

    FakeDeviceIo fake_;
    TDeviceIo* previous_ = nullptr;
};

TEST_F(ProcessMonitorLoggerTest, EmptyTextFailsWith87WithoutOpening)
{
    auto logger = CreateProcessMonitorLogger();
    SetLastError(0);
    EXPECT_FALSE(logger->Output(""));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(fake_.opens, 0);
}

TEST_F(ProcessMonitorLoggerTest, MissingDeviceGives2001AndIsTriedAgainUntilItAppears)
{
    auto logger = CreateProcessMonitorLogger();
    EXPECT_FALSE(logger->Output("x"));
    EXPECT_EQ(GetLastError(), ERROR_BAD_DRIVER);
    EXPECT_FALSE(logger->Output("x"));
    EXPECT_EQ(GetLastError(), ERROR_BAD_DRIVER);
    EXPECT_EQ(fake_.opens, 2);
    EXPECT_EQ(fake_.openedName, R"(\\.\Global\ProcmonDebugLogger)");

    fake_.present = true;
    EXPECT_TRUE(logger->Output("x"));
    EXPECT_TRUE(logger->Output("y"));
    EXPECT_EQ(fake_.opens, 3) << "an open device stays open";
    // Releasing the logger closes its device. The single successful open is matched by one close,
    // and the two failed opens add none.
    logger = nullptr;
    EXPECT_EQ(fake_.closes, 1);
}

TEST_F(ProcessMonitorLoggerTest, SendsUtf16UnitsWithoutTerminatorUnderTheControlCode)
{
    fake_.present = true;
    auto logger = CreateProcessMonitorLogger();
    ASSERT_TRUE(logger->Output("A\xC3\xA4"));  // "Aä"
    EXPECT_EQ(fake_.lastCode, 0x95358204u);
    // "A" is U+0041 and "ä" is U+00E4, one UTF-16 unit each with the low byte first, so three
    // UTF-8 bytes in become four bytes out.
    const std::vector<uint8_t> expected{0x41, 0x00, 0xE4, 0x00};
    EXPECT_EQ(fake_.bytes, expected);
}

TEST_F(ProcessMonitorLoggerTest, RejectionCodes)
{
    struct Case {
        uint32_t deviceError;
        uint32_t lastError;
    };
    const Case cases[] = {{ERROR_INVALID_PARAMETER, ERROR_WRITE_FAULT}, {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED}};
    fake_.present = true;
    auto logger = CreateProcessMonitorLogger();
    for (const Case& c : cases) {
        fake_.reject = c.deviceError;
        SetLastError(0);
        EXPECT_FALSE(logger->Output("line"));
        EXPECT_EQ(GetLastError(), c.lastError) << c.deviceError;
    }
}

TEST_F(ProcessMonitorLoggerTest, WithoutAnInstalledDeviceLayerNoDeviceExists)
{
    // Takes the fixture's fake away again; TearDown still restores the layer that was there before
    // it.
    SetDeviceIo(nullptr);
    auto logger = CreateProcessMonitorLogger();
    EXPECT_FALSE(logger->Output("x"));
    EXPECT_EQ(GetLastError(), ERROR_BAD_DRIVER);
}

TEST(LastErrorTest, EachThreadKeepsItsOwnCode)
{
    SetLastError(5);
    // Starts at 1 so that the expected 0 must come from the new thread's own code and not from the
    // initial value.
    uint32_t seen = 1;
    std::thread([&] { seen = GetLastError(); SetLastError(9); }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
}  // namespace kw
