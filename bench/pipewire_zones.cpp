// halo_pipewire_zones: Halovane's PipeWire path without the desktop portal, for
// scripts/bench-linux. The program reaches a PipeWire screen cast only through the portal; this
// one opens the same PipeWireStream on a video node named on the command line (the benchmark's
// producer, linked to the stream's node with pw-link by the caller) and ticks as Halovane does:
// every PERIOD_MS milliseconds after the end of the previous tick, each zone of the settings
// file CONFIG laid out on the stream's picture is read from the latest frame (CopyZone, which
// copies only a zone that can have changed, by the producer's video damage) and reduced
// (ReduceBlock) when it was copied, else its colour bytes of the previous tick are kept, as
// Halovane's core keeps them; the frame (0xFF and the colour bytes) is written to standard
// output.
//
//   halo_pipewire_zones NODE_NAME CONFIG [PERIOD_MS]
//
// Once a second it writes "received N ticks M" on standard error (frames that PipeWire handed
// over so far, ticks made). It ends when standard output is closed or the stream ends. The zone
// images are made when the format is known; a tick allocates nothing.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

#include "bench/sample_layout.h"
#include "bench/write_all.h"
#include "halovane/colour_pipeline.h"
#include "platform/linux/screen/pipewire_stream.h"

namespace {

using halo::bench::WriteAll;

using halo::linux_layer::PipeWireStream;

// Opens the stream on the node and waits for its format and first frame; false with a message
// when either does not come.
bool OpenStream(PipeWireStream& stream, const char* nodeName) {
    try {
        halo::linux_layer::PipeWireTarget target;
        target.nodeName = nodeName;
        stream.Open(target, std::chrono::seconds(30));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halo_pipewire_zones: %s\n", error.what());
        return false;
    }
    if (!stream.WaitForFormat(std::chrono::seconds(60)) ||
        !stream.WaitForFrame(0, std::chrono::seconds(30))) {
        std::fprintf(stderr, "halo_pipewire_zones: no picture: %s\n", stream.EndReason().c_str());
        return false;
    }
    return true;
}

// One tick's reading: each sampled zone that can have changed copied from the latest frame into
// its image and reduced into its colour bytes of `frame`; the others keep theirs.
void SampleZones(PipeWireStream& stream, const halo::bench::SampleLayout& layout,
                 std::vector<std::vector<std::uint8_t>>& images, std::uint8_t* frame) {
    frame[0] = 0xFF;
    for (int slot = 1; slot <= static_cast<int>(halo::ZoneCount); ++slot) {
        if (!layout.Samples(slot)) {
            continue;
        }
        const halo::ZoneRect& rect = layout.zones[slot - 1];
        std::uint8_t* pixels = images[slot - 1].data();
        const std::size_t stride = 4u * rect.W;
        if (!stream.CopyZone(slot - 1, rect.X, rect.Y, rect.W, rect.H, pixels, stride)) {
            continue;
        }
        halo::ReduceBlock({pixels, static_cast<std::ptrdiff_t>(stride), rect.W, rect.H,
                           halo::PixelFormat::Bgrx32},
                          layout.adjustments, frame + 3 * slot - 2);
    }
}

// Ticks every `periodMs` until standard output is closed or the stream ends, reporting once a
// second.
void Tick(PipeWireStream& stream, const halo::bench::SampleLayout& layout,
          std::vector<std::vector<std::uint8_t>>& images, long periodMs) {
    std::uint8_t frame[256] = {};
    unsigned long ticks = 0;
    auto report = std::chrono::steady_clock::now();
    while (!stream.Ended()) {
        SampleZones(stream, layout, images, frame);
        if (!WriteAll(STDOUT_FILENO, frame, layout.frameLength)) {
            break;
        }
        ++ticks;
        const auto now = std::chrono::steady_clock::now();
        if (now - report >= std::chrono::seconds(1)) {
            report = now;
            std::fprintf(stderr, "received %llu ticks %lu\n",
                         static_cast<unsigned long long>(stream.FrameCount()), ticks);
        }
        // The period starts after the tick, as Halovane's timer does.
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
    }
    std::fprintf(stderr, "ended after %lu ticks: %s\n", ticks, stream.EndReason().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: halo_pipewire_zones NODE_NAME CONFIG [PERIOD_MS]\n");
        return 2;
    }
    const long periodMs = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 20;
    if (periodMs < 1 || periodMs > 10000) {
        std::fprintf(stderr, "halo_pipewire_zones: PERIOD_MS must be 1 to 10000\n");
        return 2;
    }
    PipeWireStream stream;
    if (!OpenStream(stream, argv[1])) {
        return 1;
    }
    const PipeWireStream::Format format = stream.CurrentFormat();
    halo::bench::SampleLayout layout;
    try {
        layout = halo::bench::LoadSampleLayout(argv[2], format.width, format.height);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halo_pipewire_zones: %s: %s\n", argv[2], error.what());
        return 1;
    }
    std::fprintf(stderr, "format %s %ux%u\n", format.name, format.width, format.height);
    std::vector<std::vector<std::uint8_t>> images(halo::ZoneCount);
    for (std::size_t zone = 0; zone < halo::ZoneCount; ++zone) {
        images[zone].resize(4u * layout.zones[zone].W * layout.zones[zone].H + 4);
    }
    Tick(stream, layout, images, periodMs);
    return 0;
}
