// The zone editor's one LED-test link, given a driver: opened as Halovane opens the controller,
// a failure kept as one line (no box), the device let go after a failed write.

#include "halozones/led_test_link.h"

#include <gtest/gtest.h>

#include <array>

#include "tools/fakes/fake_d2xx.h"

namespace halozones {
namespace {

TEST(LedTestLink, ChoosesTheDriverOnceAndSendsFrames) {
    halo::FakeD2xx driver;
    int choices = 0;
    LedTestLink link([&](halo::MessageDialogs&) {
        ++choices;
        return driver.Api();
    });
    ASSERT_TRUE(link.Open());
    const std::array<std::uint8_t, 4> frame = {0xFF, 1, 2, 3};
    EXPECT_TRUE(link.Send(frame));
    link.Close();
    ASSERT_TRUE(link.Open());
    EXPECT_EQ(choices, 1);
    ASSERT_EQ(driver.Frames().size(), 1u);
    EXPECT_EQ(driver.Frames()[0], std::vector<std::uint8_t>(frame.begin(), frame.end()));
}

TEST(LedTestLink, AFailedWriteClosesTheDeviceAndKeepsOneLine) {
    halo::FakeD2xx driver;
    LedTestLink link([&](halo::MessageDialogs&) { return driver.Api(); });
    ASSERT_TRUE(link.Open());
    driver.SetStatus(halo::D2xxFunction::Write, 4);  // FT_IO_ERROR
    const std::array<std::uint8_t, 4> frame = {0xFF, 1, 2, 3};
    EXPECT_FALSE(link.Send(frame));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.Problem().empty());
    EXPECT_EQ(link.Problem().find('\n'), std::string::npos);
}

}  // namespace
}  // namespace halozones
