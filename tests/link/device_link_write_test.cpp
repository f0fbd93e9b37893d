// Frames, the health check and closing.

#include <cstdint>
#include <numeric>
#include <vector>

#include "tests/link/device_link_fixture.h"

namespace halo {
namespace {

using D = D2xxFunction;

// Gives the link a handle and fills FrameBuffer with 1, 2, 3 and onward, the bytes wrapping past
// 255 as std::uint8_t does.
class DeviceLinkWriteTest : public DeviceLinkTest {
  protected:
    void SetUp() override {
        link.DeviceHandle = &device;
        // Every byte differs from its neighbours, so a shifted or longer frame shows.
        std::iota(link.FrameBuffer.begin(), link.FrameBuffer.end(), std::uint8_t{1});
    }

    // The first count bytes of the buffer, the frame the driver should have been handed.
    std::vector<std::uint8_t> FirstBytes(std::size_t count) const {
        return {link.FrameBuffer.begin(),
                link.FrameBuffer.begin() + static_cast<std::ptrdiff_t>(count)};
    }

    int device = 0;
};

// Counts include 0 and the full 32768; the driver must receive a pointer to FrameBuffer itself,
// and when it writes everything the return equals the count.
TEST_F(DeviceLinkWriteTest, WritesExactlyTheFirstCountBytesFromTheBufferItself) {
    for (const std::uint32_t count : {10u, 1u, 0u, 256u, 32768u}) {
        SCOPED_TRACE(count);
        driver.ClearCalls();
        EXPECT_EQ(link.WriteBuffer(count), count);
        const FakeD2xxCall& call = driver.Calls().at(0);
        EXPECT_EQ(call.handle, &device);
        EXPECT_EQ(call.arg1, link.FrameBuffer.data());
        EXPECT_EQ(call.count, count);
        EXPECT_EQ(call.bytes, FirstBytes(count));
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

// Counts above 32768, up to the largest 32-bit value, are cut to the buffer's size before the
// driver sees them.
TEST_F(DeviceLinkWriteTest, NeverOffersTheDriverMoreThanTheBufferHolds) {
    EXPECT_EQ(link.WriteBuffer(40000), 32768u);
    EXPECT_EQ(driver.Calls().at(0).count, 32768u);
    EXPECT_EQ(link.WriteBuffer(0xFFFFFFFFu), 32768u);
}

// The return is the count the driver reports written, not the count requested.
TEST_F(DeviceLinkWriteTest, ReturnsTheCountTheDriverReportsWritten) {
    driver.writtenCount = 3;
    EXPECT_EQ(link.WriteBuffer(10), 3u);
}

// ScriptStatuses gives successive calls successive statuses; only the failing second call shows a
// box.
TEST_F(DeviceLinkWriteTest, HealthCheckPassesTheHandleAndReturnsTheStatus) {
    driver.ScriptStatuses(D::GetQueueStatus, {kFtOk, kFtIoError});
    EXPECT_EQ(link.GetQueueStatus(), kFtOk);
    EXPECT_EQ(link.GetQueueStatus(), kFtIoError);
    EXPECT_EQ(driver.Calls().at(0).handle, &device);
    EXPECT_EQ(dialogs.shown,
              std::vector<DialogRecord>{ErrorBox("FT_GetQueueStatus - General IO Error...")});
}

// CloseDevice never clears DeviceHandle, whether the close succeeds or fails, so the link still
// holds the closed device's handle afterwards.
TEST_F(DeviceLinkWriteTest, CloseLeavesTheHandleAsItWas) {
    EXPECT_EQ(link.CloseDevice(), kFtOk);
    EXPECT_EQ(driver.Calls().at(0).handle, &device);
    EXPECT_EQ(link.DeviceHandle, &device);

    driver.SetStatus(D::Close, kFtInvalidHandle);
    EXPECT_EQ(link.CloseDevice(), kFtInvalidHandle);
    EXPECT_EQ(link.DeviceHandle, &device);
}

}  // namespace
}  // namespace halo
