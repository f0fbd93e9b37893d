#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

// The core relies on these properties of every compiler it is built with.
TEST(Toolchain, IntegerModel) {
    static_assert(CHAR_BIT == 8);
    static_assert(sizeof(std::uint32_t) == 4);
    EXPECT_EQ(static_cast<std::int32_t>(-7) / 2, -3);  // division truncates toward zero
}
