#pragma once
// What the PipeWire stream asks its producer for: the video formats it reads (4 bytes per pixel
// in memory, red first or blue first), the range of sizes, and, once a format is agreed on, the
// buffers and their meta data (the header, the video damage, the pointer's own meta).
//
// No PipeWire header is included here.
#ifndef HALO_PORTAL_SOURCE_PRIVATE
#error "pipewire_params.h is private to the portal source (platform/linux/screen/portal)"
#endif

#include <cstdint>

struct spa_pod;
struct spa_pod_builder;

namespace halo::linux_layer {

// The largest picture side accepted; larger pictures would make buffers of gigabytes.
inline constexpr std::uint32_t kMaxSide = 16384;

// The most damage rectangles a buffer is asked to carry; a producer with more sends fewer,
// larger ones.
inline constexpr int kDamageRegions = 16;

// One video format the stream reads.
struct FormatEntry {
    std::uint32_t format;  // an spa_video_format
    const char* name;
    bool swapRedBlue;  // red first in memory: swapped into blue, green, red order
};

// The entry of an spa_video_format, or null when the stream cannot read it.
const FormatEntry* FindFormat(std::uint32_t format);

// A format the producer fixed, as it reads to the stream.
struct AgreedFormat {
    enum class Verdict { Readable, NotRawVideo, Unreadable };
    Verdict verdict = Verdict::NotRawVideo;
    const FormatEntry* entry = nullptr;  // set when Readable
    std::uint32_t format = 0;            // the spa_video_format, for Unreadable's text
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
AgreedFormat ParseFormat(const spa_pod& param);

// The EnumFormat the stream connects with: every format of the table, any size up to kMaxSide.
const spa_pod* BuildEnumFormat(spa_pod_builder& builder);

// The parameters set once a format is agreed on, 4 of them, into `params`.
inline constexpr int kBufferParamCount = 4;
void BuildBufferParams(spa_pod_builder& builder, const spa_pod* (&params)[kBufferParamCount]);

}  // namespace halo::linux_layer
