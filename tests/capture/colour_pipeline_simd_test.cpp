// The vector kernels that sum pixel blocks give exactly the sums of the plain per-pixel loop:
// every width around their group sizes, padded, odd and negative strides, saturated bytes and
// blocks whose sums exceed 32 bits. Each kernel this processor can run is tested on its own.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "capture/colour_pipeline.h"

namespace halo {

// Names the kernel in test names and failure messages.
void PrintTo(SumKernel kernel, std::ostream* out) {
    *out << SumKernelName(kernel);
}

namespace {

// Exactly the bytes a block spans, on the heap, so that the sanitizer build catches a read past
// the last pixel. The row last in memory has no padding; the padding of the other rows holds
// bytes that would change the sums if they were read.
class BlockBuffer {
  public:
    BlockBuffer(std::uint16_t width, std::uint16_t height, std::ptrdiff_t stride)
        : width_(width), height_(height), stride_(stride) {
        const std::size_t step = static_cast<std::size_t>(stride < 0 ? -stride : stride);
        size_ = step * (height - 1u) + 3u * width;
        bytes_ = std::make_unique<std::uint8_t[]>(size_);
        std::memset(bytes_.get(), 0xA5, size_);
    }

    // Fills every pixel byte; `next` gives the values in row and byte order.
    template <typename Next>
    void Fill(Next&& next) {
        for (std::uint32_t r = 0; r < height_; ++r) {
            std::uint8_t* row = RowStart(r);
            for (std::size_t i = 0; i < 3u * width_; ++i) {
                row[i] = next();
            }
        }
    }

    PixelBlock Block() const { return {RowStart(0), stride_, width_, height_}; }

  private:
    std::uint8_t* RowStart(std::uint32_t r) const {
        // With a negative stride row 0 is the last row in memory (a bottom-up bitmap).
        const std::ptrdiff_t first = stride_ < 0 ? -stride_ * (height_ - 1) : 0;
        return bytes_.get() + first + static_cast<std::ptrdiff_t>(r) * stride_;
    }

    std::uint16_t width_;
    std::uint16_t height_;
    std::ptrdiff_t stride_;
    std::size_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> bytes_;
};

std::string Describe(const ChannelSums& sums) {
    return "blue " + std::to_string(sums.blue) + " green " + std::to_string(sums.green) + " red " +
           std::to_string(sums.red);
}

class SumKernelTest : public ::testing::TestWithParam<SumKernel> {
  protected:
    void SetUp() override {
        if (!SumKernelAvailable(GetParam())) {
            GTEST_SKIP() << SumKernelName(GetParam()) << " is not available here";
        }
    }

    static void TearDownTestSuite() { whiteSquare_.reset(); }

    // A 4200 x 4200 white block (53 MB), made once for all kernels.
    static const BlockBuffer* WhiteSquare() {
        if (!whiteSquare_) {
            whiteSquare_ = std::make_unique<BlockBuffer>(4200, 4200, 3 * 4200);
            whiteSquare_->Fill([] { return std::uint8_t{255}; });
        }
        return whiteSquare_.get();
    }

    // Compares the kernel with the per-pixel loop, sums and averages.
    void ExpectSameAsReference(const PixelBlock& block, const std::string& what) const {
        const ChannelSums expected = SumBlockReference(block);
        const ChannelSums actual = SumBlock(block, GetParam());
        EXPECT_EQ(actual, expected)
            << what << ": got " << Describe(actual) << ", expected " << Describe(expected);
        const ChannelAverages fast = AverageBlock(block);
        const ChannelAverages reference = AverageBlockReference(block);
        EXPECT_EQ(fast.red, reference.red) << what;
        EXPECT_EQ(fast.green, reference.green) << what;
        EXPECT_EQ(fast.blue, reference.blue) << what;
    }

    static inline std::unique_ptr<BlockBuffer> whiteSquare_;
};

TEST_P(SumKernelTest, MatchesThePerPixelLoopOnEveryNarrowWidth) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto randomByte = [&] { return static_cast<std::uint8_t>(byte(random)); };
    const auto white = [] { return std::uint8_t{255}; };
    for (std::uint16_t width = 1; width <= 64; ++width) {
        for (const std::uint16_t height : {1, 2, 3, 7}) {
            // Rows padded as bitmaps are, exactly sized, odd padding, and bottom-up.
            const std::ptrdiff_t tight = 3 * width;
            const std::ptrdiff_t padded = (tight + 3) / 4 * 4;
            for (const std::ptrdiff_t stride : {padded, tight, tight + 5, -padded, -(tight + 1)}) {
                for (const bool saturated : {false, true}) {
                    BlockBuffer buffer(width, height, stride);
                    if (saturated) {
                        buffer.Fill(white);
                    } else {
                        buffer.Fill(randomByte);
                    }
                    ExpectSameAsReference(buffer.Block(), std::to_string(width) + "x" +
                                                              std::to_string(height) + " stride " +
                                                              std::to_string(stride) +
                                                              (saturated ? " white" : " random"));
                }
            }
        }
    }
}

TEST_P(SumKernelTest, MatchesThePerPixelLoopOnScreenSizedRows) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const std::uint16_t width : {95, 96, 97, 127, 481, 1919, 1920, 3840}) {
        const std::ptrdiff_t stride = (3 * width + 3) / 4 * 4;
        for (const std::ptrdiff_t signedStride : {stride, -stride}) {
            BlockBuffer buffer(width, 5, signedStride);
            buffer.Fill([&] { return static_cast<std::uint8_t>(byte(random)); });
            ExpectSameAsReference(
                buffer.Block(), std::to_string(width) + " stride " + std::to_string(signedStride));
        }
    }
}

// The longest possible row and column, and a white block whose sums pass 2^32.
TEST_P(SumKernelTest, LargestZonesSumExactly) {
    struct Case {
        std::uint16_t width, height;
    };
    for (const Case c : {Case{65535, 1}, Case{1, 65535}, Case{65535, 2}}) {
        BlockBuffer buffer(c.width, c.height, 3 * std::ptrdiff_t{c.width});
        buffer.Fill([] { return std::uint8_t{255}; });
        const std::uint64_t expected = 255ull * c.width * c.height;
        EXPECT_EQ(SumBlock(buffer.Block(), GetParam()), (ChannelSums{expected, expected, expected}))
            << c.width << "x" << c.height;
    }

    const BlockBuffer* const whiteSquare = WhiteSquare();
    const std::uint64_t expected = 255ull * 4200 * 4200;
    ASSERT_GT(expected, 0xFFFFFFFFull);
    EXPECT_EQ(SumBlock(whiteSquare->Block(), GetParam()),
              (ChannelSums{expected, expected, expected}));
    const ChannelAverages averages = AverageBlock(whiteSquare->Block());
    EXPECT_EQ(averages.red, 255);
    EXPECT_EQ(averages.green, 255);
    EXPECT_EQ(averages.blue, 255);
}

TEST_P(SumKernelTest, EmptyBlockGivesZerosAndReadsNothing) {
    for (const PixelBlock block : {PixelBlock{nullptr, 0, 0, 0}, PixelBlock{nullptr, 0, 0, 9},
                                   PixelBlock{nullptr, 0, 9, 0}}) {
        EXPECT_EQ(SumBlock(block, GetParam()), ChannelSums{});
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, SumKernelTest,
                         ::testing::Values(SumKernel::Portable, SumKernel::Sse2, SumKernel::Avx2),
                         [](const ::testing::TestParamInfo<SumKernel>& param) {
                             return std::string(SumKernelName(param.param));
                         });

TEST(SumKernels, FastestIsAvailableAndX86BuildsHaveSse2) {
    EXPECT_TRUE(SumKernelAvailable(FastestSumKernel()));
    EXPECT_TRUE(SumKernelAvailable(SumKernel::Portable));
#if defined(__x86_64__)
    EXPECT_TRUE(SumKernelAvailable(SumKernel::Sse2));
    EXPECT_NE(FastestSumKernel(), SumKernel::Portable);
#endif
}

}  // namespace
}  // namespace halo
