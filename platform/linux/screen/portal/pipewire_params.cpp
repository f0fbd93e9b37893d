#include "platform/linux/screen/portal/pipewire_params.h"

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace halo::linux_layer {

namespace {

constexpr FormatEntry kFormats[] = {
    {SPA_VIDEO_FORMAT_BGRx, "BGRx", false},
    {SPA_VIDEO_FORMAT_BGRA, "BGRA", false},
    {SPA_VIDEO_FORMAT_RGBx, "RGBx", true},
    {SPA_VIDEO_FORMAT_RGBA, "RGBA", true},
};

}  // namespace

const FormatEntry* FindFormat(std::uint32_t format) {
    for (const FormatEntry& entry : kFormats) {
        if (entry.format == format) {
            return &entry;
        }
    }
    return nullptr;
}

AgreedFormat ParseFormat(const spa_pod& param) {
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSubtype = 0;
    spa_video_info_raw info{};
    AgreedFormat agreed;
    if (spa_format_parse(&param, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
        spa_format_video_raw_parse(&param, &info) < 0) {
        return agreed;
    }
    agreed.entry = FindFormat(info.format);
    agreed.format = info.format;
    agreed.width = info.size.width;
    agreed.height = info.size.height;
    const bool readable = agreed.entry != nullptr && agreed.width != 0 && agreed.height != 0 &&
                          agreed.width <= kMaxSide && agreed.height <= kMaxSide;
    agreed.verdict = readable ? AgreedFormat::Verdict::Readable : AgreedFormat::Verdict::Unreadable;
    return agreed;
}

const spa_pod* BuildEnumFormat(spa_pod_builder& builder) {
    spa_rectangle defaultSize{1920, 1080};
    spa_rectangle minSize{1, 1};
    spa_rectangle maxSize{kMaxSide, kMaxSide};
    spa_fraction defaultRate{30, 1};
    spa_fraction minRate{0, 1};
    spa_fraction maxRate{1000, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
}

void BuildBufferParams(spa_pod_builder& builder, const spa_pod* (&params)[kBufferParamCount]) {
    // Buffers in memory the process can read (no DMA-BUF), at least two so that one can be
    // kept while the producer draws into another; the header that marks a damaged buffer; and
    // the video damage, up to kDamageRegions rectangles a buffer.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
        SPA_POD_Int(static_cast<int>(sizeof(spa_meta_header)))));
    constexpr int kRegionSize = static_cast<int>(sizeof(spa_meta_region));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(kRegionSize * kDamageRegions, kRegionSize,
                                 kRegionSize * kDamageRegions)));
    // The pointer's own meta, which a desktop that sends the pointer beside the picture uses
    // for pointer-only updates (empty buffers, never read as a picture) instead of drawing it
    // in. Its size is the producer's to fix (GNOME: a 384 x 384 bitmap); a range that left it
    // out would lose the meta, so it reaches from no bitmap to a 1024 x 1024 one.
    constexpr int kCursorMeta = static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap));
    params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(kCursorMeta + 64 * 64 * 4, kCursorMeta,
                                 kCursorMeta + 1024 * 1024 * 4)));
}

}  // namespace halo::linux_layer
