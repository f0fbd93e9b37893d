// The vector kernels that sum pixel blocks give exactly the sums of the plain per-pixel loop,
// for 3-byte and 4-byte pixels: every width around their group sizes, padded, odd and negative
// strides, saturated bytes and blocks whose sums exceed 32 bits. The unused byte of a 4-byte
// pixel never changes a sum, and no kernel reads past a row's last pixel. Each kernel this
// processor can run is tested on its own.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "halovane/colour_pipeline.h"

namespace halo {

// Names the kernel in test names and failure messages.
void PrintTo(SumKernel kernel, std::ostream* out) {
    *out << SumKernelName(kernel);
}

namespace {

constexpr PixelFormat kFormats[] = {PixelFormat::Bgr24, PixelFormat::Bgrx32, PixelFormat::Rgbx32};

std::string FormatName(PixelFormat format) {
    switch (format) {
        case PixelFormat::Bgrx32:
            return "bgrx32";
        case PixelFormat::Rgbx32:
            return "rgbx32";
        case PixelFormat::Bgr24:
            break;
    }
    return "bgr24";
}

// The bytes a block of `height` rows of `rowBytes` bytes spans with `stride`.
std::size_t SpanOf(std::size_t rowBytes, std::uint16_t height, std::ptrdiff_t stride) {
    const std::size_t step = static_cast<std::size_t>(stride < 0 ? -stride : stride);
    return height == 0 ? 0 : step * (height - 1u) + rowBytes;
}

// Exactly the bytes a block spans, on the heap, so that the sanitizer build catches a read past
// the last pixel. The row last in memory has no padding; the padding of the other rows holds
// bytes that would change the sums if they were read.
class BlockBuffer {
  public:
    BlockBuffer(std::uint16_t width, std::uint16_t height, std::ptrdiff_t stride,
                PixelFormat format = PixelFormat::Bgr24)
        : width_(width), height_(height), stride_(stride), format_(format) {
        size_ = SpanOf(BytesPerPixel(format) * width, height, stride);
        bytes_ = std::make_unique<std::uint8_t[]>(size_);
        std::memset(bytes_.get(), 0xA5, size_);
    }

    // Fills every byte of every pixel, the unused byte of a 4-byte pixel included; `next`
    // gives the values in row and byte order.
    template <typename Next>
    void Fill(Next&& next) {
        for (std::uint32_t r = 0; r < height_; ++r) {
            std::uint8_t* row = RowStart(r);
            for (std::size_t i = 0; i < BytesPerPixel(format_) * width_; ++i) {
                row[i] = next();
            }
        }
    }

    // Pixel `column` of row `r`: blue, green, red (and the unused byte of a 4-byte pixel).
    std::uint8_t* Pixel(std::uint32_t r, std::uint32_t column) const {
        return RowStart(r) + BytesPerPixel(format_) * column;
    }

    PixelBlock Block() const { return {RowStart(0), stride_, width_, height_, format_}; }

  private:
    std::uint8_t* RowStart(std::uint32_t r) const {
        // With a negative stride row 0 is the last row in memory (a bottom-up bitmap).
        const std::ptrdiff_t first = stride_ < 0 ? -stride_ * (height_ - 1) : 0;
        return bytes_.get() + first + static_cast<std::ptrdiff_t>(r) * stride_;
    }

    std::uint16_t width_;
    std::uint16_t height_;
    std::ptrdiff_t stride_;
    PixelFormat format_;
    std::size_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> bytes_;
};

// A 4-byte copy of a 3-byte block's picture whose unused bytes come from `unused`.
template <typename Unused>
void CopyPicture(const BlockBuffer& from, const BlockBuffer& to, std::uint16_t width,
                 std::uint16_t height, Unused&& unused) {
    for (std::uint32_t r = 0; r < height; ++r) {
        for (std::uint32_t column = 0; column < width; ++column) {
            std::memcpy(to.Pixel(r, column), from.Pixel(r, column), 3);
            to.Pixel(r, column)[3] = unused();
        }
    }
}

// Readable memory directly followed by a page that may not be touched at all, so that a read
// one byte past the end faults in every build, not only under the sanitizer.
class GuardedMemory {
  public:
    explicit GuardedMemory(std::size_t size) {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
#else
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
        usable_ = (size + page_ - 1) / page_ * page_;
#if defined(_WIN32)
        base_ = static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, usable_ + page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        guarded_ = base_ != nullptr &&
                   VirtualProtect(base_ + usable_, page_, PAGE_NOACCESS, &previous) != 0;
#else
        void* mapped = mmap(nullptr, usable_ + page_, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
        guarded_ = base_ != nullptr && mprotect(base_ + usable_, page_, PROT_NONE) == 0;
#endif
    }
    ~GuardedMemory() {
        if (base_ != nullptr) {
#if defined(_WIN32)
            VirtualFree(base_, 0, MEM_RELEASE);
#else
            munmap(base_, usable_ + page_);
#endif
        }
    }
    GuardedMemory(const GuardedMemory&) = delete;
    GuardedMemory& operator=(const GuardedMemory&) = delete;

    bool Ready() const {
        return guarded_;
    }
    std::size_t Capacity() const {
        return usable_;
    }
    // `size` bytes that end exactly where the untouchable page starts.
    std::uint8_t* EndingAtGuard(std::size_t size) const {
        return base_ + usable_ - size;
    }

  private:
    std::size_t page_ = 0;
    std::size_t usable_ = 0;
    std::uint8_t* base_ = nullptr;
    bool guarded_ = false;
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

    static void TearDownTestSuite() {
        whiteSquare_.reset();
        whiteQuadSquare_.reset();
    }

    // A 4200 x 4200 white block (53 MB), made once for all kernels.
    static const BlockBuffer* WhiteSquare() {
        if (!whiteSquare_) {
            whiteSquare_ = std::make_unique<BlockBuffer>(4200, 4200, 3 * 4200);
            whiteSquare_->Fill([] { return std::uint8_t{255}; });
        }
        return whiteSquare_.get();
    }

    // The same in 4-byte pixels, the unused byte 255 too (71 MB), made once for all kernels.
    static const BlockBuffer* WhiteQuadSquare() {
        if (!whiteQuadSquare_) {
            whiteQuadSquare_ =
                std::make_unique<BlockBuffer>(4200, 4200, 4 * 4200, PixelFormat::Bgrx32);
            whiteQuadSquare_->Fill([] { return std::uint8_t{255}; });
        }
        return whiteQuadSquare_.get();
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
    static inline std::unique_ptr<BlockBuffer> whiteQuadSquare_;
};

// Widths 0 to 72 cover every tail after the groups of 16 and 32 (3-byte) and of 4 and 8
// (4-byte) pixels, twice over.
TEST_P(SumKernelTest, MatchesThePerPixelLoopOnEveryNarrowWidth) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto randomByte = [&] { return static_cast<std::uint8_t>(byte(random)); };
    const auto white = [] { return std::uint8_t{255}; };
    for (const PixelFormat format : kFormats) {
        const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(BytesPerPixel(format));
        for (std::uint16_t width = 0; width <= 72; ++width) {
            for (const std::uint16_t height : {1, 2, 3, 7}) {
                // Rows padded as bitmaps are, exactly sized, odd padding, a whole spare
                // vector of padding, and bottom-up.
                const std::ptrdiff_t tight = bytes * width;
                const std::ptrdiff_t padded = (tight + 3) / 4 * 4;
                for (const std::ptrdiff_t stride :
                     {padded, tight, tight + 5, tight + 64, -padded, -(tight + 1)}) {
                    for (const bool saturated : {false, true}) {
                        BlockBuffer buffer(width, height, stride, format);
                        if (saturated) {
                            buffer.Fill(white);
                        } else {
                            buffer.Fill(randomByte);
                        }
                        ExpectSameAsReference(
                            buffer.Block(), FormatName(format) + " " + std::to_string(width) + "x" +
                                                std::to_string(height) + " stride " +
                                                std::to_string(stride) +
                                                (saturated ? " white" : " random"));
                    }
                }
            }
        }
    }
}

TEST_P(SumKernelTest, MatchesThePerPixelLoopOnScreenSizedRows) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const PixelFormat format : kFormats) {
        const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(BytesPerPixel(format));
        for (const std::uint16_t width : {95, 96, 97, 127, 481, 1919, 1920, 3840}) {
            const std::ptrdiff_t stride = (bytes * width + 3) / 4 * 4;
            for (const std::ptrdiff_t signedStride : {stride, -stride}) {
                BlockBuffer buffer(width, 5, signedStride, format);
                buffer.Fill([&] { return static_cast<std::uint8_t>(byte(random)); });
                ExpectSameAsReference(buffer.Block(), FormatName(format) + " " +
                                                          std::to_string(width) + " stride " +
                                                          std::to_string(signedStride));
            }
        }
    }
}

// The 4-byte kernels add channels in 16-bit words and widen them every 257 steps, before they
// can overflow. White pixels (the unused byte 0xFF too) fill the words fastest: rows whose
// steps (of 2, 4, 8 or 16 pixels, depending on the kernel) reach the widening point in the
// middle of a row, at its end and across several rows must still give exact sums.
TEST_P(SumKernelTest, SaturatedFourBytePixelsSumExactlyAcrossWordWidening) {
    for (const std::uint16_t width :
         {4,    7,    8,    12,   15,   257,  513,  514,  515,  1027, 1028, 1029, 1031,
          1032, 2055, 2056, 2060, 2063, 2064, 4111, 4112, 4113, 4124, 4128, 8224}) {
        for (const std::uint16_t height : {1, 2, 3, 300}) {
            BlockBuffer buffer(width, height, 4 * std::ptrdiff_t{width}, PixelFormat::Bgrx32);
            buffer.Fill([] { return std::uint8_t{255}; });
            const std::uint64_t expected = 255ull * width * height;
            EXPECT_EQ(SumBlock(buffer.Block(), GetParam()),
                      (ChannelSums{expected, expected, expected}))
                << width << "x" << height;
        }
    }
}

// One picture as 3-byte and as 4-byte pixels gives the same sums with every kernel, whatever the
// unused byte holds: 0, 0xFF or junk that differs from pixel to pixel.
TEST_P(SumKernelTest, FourBytePixelsSumAsTheSamePictureInThreeBytes) {
    std::mt19937 random(99);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto randomByte = [&] { return static_cast<std::uint8_t>(byte(random)); };
    struct Case {
        std::uint16_t width, height;
    };
    for (const Case c : {Case{1, 1}, Case{3, 2}, Case{5, 9}, Case{13, 4}, Case{31, 3}, Case{67, 5},
                         Case{640, 3}, Case{1919, 2}, Case{3840, 1}}) {
        for (const bool white : {false, true}) {
            BlockBuffer picture(c.width, c.height, (3 * std::ptrdiff_t{c.width} + 3) / 4 * 4);
            if (white) {
                picture.Fill([] { return std::uint8_t{255}; });
            } else {
                picture.Fill(randomByte);
            }
            const ChannelSums expected = SumBlockReference(picture.Block());
            const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                     (white ? " white" : " random");
            ASSERT_EQ(SumBlock(picture.Block(), GetParam()), expected) << what;

            struct Unused {
                const char* name;
                int value;  // < 0: random junk
            };
            for (const Unused unused : {Unused{"0", 0}, Unused{"0xFF", 255}, Unused{"junk", -1}}) {
                for (const std::ptrdiff_t sign : {1, -1}) {
                    BlockBuffer quads(c.width, c.height, sign * 4 * std::ptrdiff_t{c.width},
                                      PixelFormat::Bgrx32);
                    CopyPicture(picture, quads, c.width, c.height, [&] {
                        return unused.value < 0 ? randomByte()
                                                : static_cast<std::uint8_t>(unused.value);
                    });
                    const std::string quadWhat =
                        what + ", unused byte " + unused.name + (sign < 0 ? ", bottom-up" : "");
                    EXPECT_EQ(SumBlock(quads.Block(), GetParam()), expected) << quadWhat;
                    EXPECT_EQ(SumBlockReference(quads.Block()), expected) << quadWhat;
                    const ChannelAverages fromQuads = AverageBlock(quads.Block());
                    const ChannelAverages fromTriples = AverageBlock(picture.Block());
                    EXPECT_EQ(fromQuads.red, fromTriples.red) << quadWhat;
                    EXPECT_EQ(fromQuads.green, fromTriples.green) << quadWhat;
                    EXPECT_EQ(fromQuads.blue, fromTriples.blue) << quadWhat;
                }
            }
        }
    }
}

// The last row in memory ends right before a page that may not be touched: a kernel that reads
// one byte past a row's last pixel, in either format, crashes the test in every build.
TEST_P(SumKernelTest, ReadsNothingPastTheLastPixelOfARow) {
    GuardedMemory memory(1 << 16);
    ASSERT_TRUE(memory.Ready());
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const PixelFormat format : kFormats) {
        const std::size_t bytes = BytesPerPixel(format);
        for (std::uint16_t width = 1; width <= 72; ++width) {
            for (const std::uint16_t height : {1, 3}) {
                const std::ptrdiff_t tight = static_cast<std::ptrdiff_t>(bytes * width);
                for (const std::ptrdiff_t stride : {tight, tight + 1, -tight, -(tight + 3)}) {
                    const std::size_t span = SpanOf(bytes * width, height, stride);
                    ASSERT_LE(span, memory.Capacity());
                    std::uint8_t* const start = memory.EndingAtGuard(span);
                    for (std::size_t i = 0; i < span; ++i) {
                        start[i] = static_cast<std::uint8_t>(byte(random));
                    }
                    // Row 0 is first in memory with a positive stride, last with a negative one.
                    const std::uint8_t* const row0 =
                        stride < 0 ? start + span - bytes * width : start;
                    const PixelBlock block{row0, stride, width, height, format};
                    EXPECT_EQ(SumBlock(block, GetParam()), SumBlockReference(block))
                        << FormatName(format) << " " << width << "x" << height << " stride "
                        << stride;
                }
            }
        }
    }
}

// The longest possible row and column, and a white block whose sums pass 2^32.
TEST_P(SumKernelTest, LargestZonesSumExactly) {
    struct Case {
        std::uint16_t width, height;
    };
    for (const PixelFormat format : kFormats) {
        const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(BytesPerPixel(format));
        for (const Case c : {Case{65535, 1}, Case{1, 65535}, Case{65535, 2}}) {
            BlockBuffer buffer(c.width, c.height, bytes * c.width, format);
            buffer.Fill([] { return std::uint8_t{255}; });
            const std::uint64_t expected = 255ull * c.width * c.height;
            EXPECT_EQ(SumBlock(buffer.Block(), GetParam()),
                      (ChannelSums{expected, expected, expected}))
                << FormatName(format) << " " << c.width << "x" << c.height;
        }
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

    const BlockBuffer* const whiteQuadSquare = WhiteQuadSquare();
    EXPECT_EQ(SumBlock(whiteQuadSquare->Block(), GetParam()),
              (ChannelSums{expected, expected, expected}));
    const ChannelAverages quadAverages = AverageBlock(whiteQuadSquare->Block());
    EXPECT_EQ(quadAverages.red, 255);
    EXPECT_EQ(quadAverages.green, 255);
    EXPECT_EQ(quadAverages.blue, 255);
}

TEST_P(SumKernelTest, EmptyBlockGivesZerosAndReadsNothing) {
    for (const PixelFormat format : kFormats) {
        for (const PixelBlock block :
             {PixelBlock{nullptr, 0, 0, 0, format}, PixelBlock{nullptr, 0, 0, 9, format},
              PixelBlock{nullptr, 0, 9, 0, format}}) {
            EXPECT_EQ(SumBlock(block, GetParam()), ChannelSums{}) << FormatName(format);
        }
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
