// halo_rawvideo_zones: the reading end of a pipeline that a user could script in place of
// Halovane's capture, measured against it by scripts/bench-linux:
//
//   ffmpeg -f x11grab ... -f rawvideo -pix_fmt bgr0 - | halo_rawvideo_zones CONFIG WIDTH HEIGHT
//
// Reads whole WIDTH x HEIGHT frames of 4-byte pixels (blue, green, red, unused) from standard
// input and reduces the zones of the settings file CONFIG in each with the same code and the
// same layout as Halovane's tick (zone layout, ReduceBlock), writing each frame (0xFF and the
// colour bytes, "Channels" + 1 bytes) to standard output. At the end of the input it prints
// "frames N" on standard error. Everything is allocated before the first frame.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "bench/sample_layout.h"
#include "bench/write_all.h"
#include "halovane/colour_pipeline.h"

namespace {

// Reads exactly `size` bytes; false at the end of the input (or an error) before that.
bool ReadAll(int fd, std::uint8_t* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t count = read(fd, buffer + got, size - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(count);
    }
    return true;
}

using halo::bench::WriteAll;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: halo_rawvideo_zones CONFIG WIDTH HEIGHT\n");
        return 2;
    }
    const long width = std::strtol(argv[2], nullptr, 10);
    const long height = std::strtol(argv[3], nullptr, 10);
    if (width < 1 || width > 65535 || height < 1 || height > 65535) {
        std::fprintf(stderr, "halo_rawvideo_zones: WIDTH and HEIGHT must be 1 to 65535\n");
        return 2;
    }
    halo::bench::SampleLayout layout;
    try {
        layout = halo::bench::LoadSampleLayout(argv[1], static_cast<std::uint32_t>(width),
                                               static_cast<std::uint32_t>(height));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halo_rawvideo_zones: %s: %s\n", argv[1], error.what());
        return 1;
    }

    // A larger pipe lets the writer hand over a frame in fewer steps (where the system allows).
    fcntl(STDIN_FILENO, F_SETPIPE_SZ, 1 << 20);

    const std::size_t stride = 4 * static_cast<std::size_t>(width);
    const std::size_t frameBytes = stride * static_cast<std::size_t>(height);
    const auto picture = std::make_unique<std::uint8_t[]>(frameBytes);
    std::uint8_t frame[256] = {};
    unsigned long frames = 0;
    while (ReadAll(STDIN_FILENO, picture.get(), frameBytes)) {
        frame[0] = 0xFF;
        for (int slot = 1; slot <= static_cast<int>(halo::ZoneCount); ++slot) {
            if (!layout.Samples(slot)) {
                continue;
            }
            // The part of a zone past the screen's edge is left out (the sample's zones lie
            // wholly on the screen).
            const halo::ZoneRect& rect = layout.zones[slot - 1];
            const long x = rect.X < width ? rect.X : width;
            const long y = rect.Y < height ? rect.Y : height;
            const halo::PixelBlock block{
                picture.get() + static_cast<std::size_t>(y) * stride +
                    4 * static_cast<std::size_t>(x),
                static_cast<std::ptrdiff_t>(stride),
                static_cast<std::uint16_t>(rect.W < width - x ? rect.W : width - x),
                static_cast<std::uint16_t>(rect.H < height - y ? rect.H : height - y),
                halo::PixelFormat::Bgrx32};
            halo::ReduceBlock(block, layout.adjustments, frame + 3 * slot - 2);
        }
        if (!WriteAll(STDOUT_FILENO, frame, layout.frameLength)) {
            break;
        }
        ++frames;
    }
    std::fprintf(stderr, "frames %lu\n", frames);
    return 0;
}
