// halo_pipewire_zones: Halovane's PipeWire path without the desktop portal, for
// scripts/bench-linux. The program reaches a PipeWire screen cast only through the portal; this
// one opens the same PipeWireStream on a video node named on the command line (the benchmark's
// producer, linked to the stream's node with pw-link by the caller) and ticks as Halovane does:
// every PERIOD_MS milliseconds after the end of the previous tick, the newest frame is pinned
// (BeginTick) and each zone of the settings file CONFIG laid out on the stream's picture is read
// from it (ReadZone: where it lies in the buffer) and reduced (ReduceBlock) when the producer's
// video damage says it can have changed, else its colour bytes of the previous tick are kept, as
// Halovane's core keeps them; the tick ends (EndTick) and the frame (0xFF and the colour bytes)
// is written to standard output.
//
//   halo_pipewire_zones NODE_NAME CONFIG [PERIOD_MS]
//
// Once a second it writes "received N ticks M" on standard error (frames that PipeWire handed
// over so far, ticks made). It ends when standard output is closed or the stream ends. The zones
// are made when the format is known; a tick allocates nothing.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include "bench/sample_layout.h"
#include "bench/write_all.h"
#include "halovane/colour_pipeline.h"
#include "platform/linux/screen/portal/pipewire_stream.h"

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

// One tick's reading: each sampled zone that can have changed read from the pinned frame and
// reduced into its colour bytes of `frame`; the others keep theirs.
void SampleZones(PipeWireStream& stream, const halo::bench::SampleLayout& layout,
                 std::uint8_t* frame) {
    frame[0] = 0xFF;
    stream.BeginTick();
    for (int slot = 1; slot <= static_cast<int>(halo::ZoneCount); ++slot) {
        if (!layout.Samples(slot)) {
            continue;
        }
        const halo::linux_layer::ZoneRead read = stream.ReadZone(slot - 1);
        if (read.pictured && read.changed) {
            halo::ReduceBlock(read.pixels, layout.adjustments, frame + 3 * slot - 2);
        }
    }
    stream.EndTick();
}

// Ticks every `periodMs` until standard output is closed or the stream ends, reporting once a
// second.
void Tick(PipeWireStream& stream, const halo::bench::SampleLayout& layout, long periodMs) {
    std::uint8_t frame[256] = {};
    unsigned long ticks = 0;
    auto report = std::chrono::steady_clock::now();
    while (!stream.Ended()) {
        SampleZones(stream, layout, frame);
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
    try {
        for (int zone = 0; zone < static_cast<int>(halo::ZoneCount); ++zone) {
            const halo::ZoneRect& rect = layout.zones[zone];
            if (rect.W != 0 && rect.H != 0) {
                stream.MakeZone(zone, rect);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halo_pipewire_zones: %s\n", error.what());
        return 1;
    }
    Tick(stream, layout, periodMs);
    return 0;
}
