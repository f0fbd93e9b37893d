#include "platform/linux/screen/pipewire_kept_picture.h"

#include <pipewire/stream.h>
#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>

#include "platform/linux/screen/pipewire_params.h"

namespace halo::linux_layer {

void KeptPicture::SetShape(const Shape& shape) {
    std::lock_guard<std::mutex> guard(lock_);
    shape_ = shape;
}

KeptPicture::Shape KeptPicture::CurrentShape() const {
    std::lock_guard<std::mutex> guard(lock_);
    return shape_;
}

KeptPicture::Content KeptPicture::Readable(pw_buffer& buffer, Picture& picture) const {
    spa_buffer& inner = *buffer.buffer;
    if (inner.n_datas < 1 || shape_.format == nullptr) {
        return Content::Unreadable;
    }
    const spa_data& data = inner.datas[0];
    if (data.data == nullptr || data.chunk == nullptr) {
        return Content::Unreadable;  // not mapped: not memory
    }
    // The chunk lies in memory the producer shares: each field is read once.
    const spa_chunk chunk = *data.chunk;
    if (chunk.size == 0) {
        return Content::Empty;  // a pointer-only update (flagged corrupted too)
    }
    if ((chunk.flags & SPA_CHUNK_FLAG_CORRUPTED) != 0) {
        return Content::Unreadable;
    }
    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(&inner, SPA_META_Header, sizeof(spa_meta_header)));
    if (header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0) {
        return Content::Unreadable;
    }
    // A stride of 0 means rows packed one after the other. The whole picture has to lie in
    // the chunk, and the chunk in the buffer's memory.
    const std::size_t row = kBytesPerPixel * shape_.width;
    const std::size_t stride = chunk.stride == 0 ? row : static_cast<std::size_t>(chunk.stride);
    if (chunk.stride < 0 || stride < row) {
        return Content::Unreadable;
    }
    const std::size_t needed = stride * (shape_.height - 1) + row;
    const std::size_t offset = chunk.offset;
    if (needed > chunk.size || offset > data.maxsize || needed > data.maxsize - offset) {
        return Content::Unreadable;
    }
    picture.buffer = &buffer;
    picture.rows = static_cast<const std::uint8_t*>(data.data) + offset;
    picture.stride = stride;
    picture.width = shape_.width;
    picture.height = shape_.height;
    picture.order = shape_.format->swapRedBlue ? RedBlue::Swap : RedBlue::Keep;
    return Content::Picture;
}

void KeptPicture::MarkAllDamaged() {
    for (ZoneWatch& zone : zones_) {
        Damage(zone);
    }
}

void KeptPicture::NoteDamage(const spa_buffer& buffer) {
    const spa_meta* meta =
        spa_buffer_find_meta(const_cast<spa_buffer*>(&buffer), SPA_META_VideoDamage);
    const std::size_t count =
        meta == nullptr || meta->data == nullptr ? 0 : meta->size / sizeof(spa_meta_region);
    const auto* regions =
        meta == nullptr ? nullptr : static_cast<const spa_meta_region*>(meta->data);
    // No list, or an empty one, says nothing of what changed: every zone may have.
    if (count == 0 || !spa_meta_region_is_valid(&regions[0])) {
        MarkAllDamaged();
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const spa_region region = regions[i].region;  // read once: the producer shares it
        if (region.size.width == 0 || region.size.height == 0) {
            break;  // the end of the list
        }
        const PixelRect damage{region.position.x, region.position.y, region.size.width,
                               region.size.height};
        for (ZoneWatch& zone : zones_) {
            if (zone.copied && Overlap(zone.Rect(), damage)) {
                Damage(zone);
            }
        }
    }
}

bool KeptPicture::TakeNewest(VideoBufferQueue& queue) {
    // Only the newest whole picture matters: older buffers go straight back, after their damage
    // was noted. The damage and the buffer it belongs to change together under the lock, so a
    // zone read in between cannot clear damage its picture does not show yet.
    std::lock_guard<std::mutex> guard(lock_);
    Picture newest;
    while (pw_buffer* next = queue.Dequeue()) {
        Picture candidate;
        const Content content = Readable(*next, candidate);
        if (content != Content::Picture) {
            // What an unread picture changed is not known: the next one is read whole.
            if (content == Content::Unreadable) {
                MarkAllDamaged();
            }
            queue.GiveBack(next);
            continue;
        }
        NoteDamage(*next->buffer);
        if (newest.buffer != nullptr) {
            queue.GiveBack(newest.buffer);
        }
        newest = candidate;
    }
    if (newest.buffer == nullptr) {
        return false;
    }
    if (kept_.buffer == nullptr || !kept_.SameShape(newest)) {
        MarkAllDamaged();
    }
    // Readers use the kept buffer only under the lock held here: none can be in it any more.
    // The tick's picture stays until the next tick lets it go.
    if (kept_.buffer != nullptr && kept_.buffer != pinned_.buffer) {
        queue.GiveBack(kept_.buffer);
    }
    kept_ = newest;
    return true;
}

void KeptPicture::Forget(const pw_buffer* buffer) {
    std::lock_guard<std::mutex> guard(lock_);
    if (kept_.buffer == buffer) {
        kept_ = Picture{};
    }
    if (pinned_.buffer == buffer) {
        pinned_ = Picture{};
    }
}

pw_buffer* KeptPicture::BeginTick() {
    std::lock_guard<std::mutex> guard(lock_);
    pw_buffer* done = pinned_.buffer;
    pinned_ = kept_;
    ticking_ = true;
    // Damage noted for pictures up to the newest now concerns the tick's picture.
    for (ZoneWatch& zone : zones_) {
        zone.damaged = zone.damaged || zone.later;
        zone.later = false;
    }
    return done != pinned_.buffer ? done : nullptr;
}

void KeptPicture::CopyRect(std::uint32_t x, std::uint32_t y, std::uint16_t width,
                           std::uint16_t height, std::uint8_t* pixels, std::size_t stride) const {
    std::lock_guard<std::mutex> guard(lock_);
    const Picture& picture = ReadPicture();
    CopyClippedRect(picture.Source(), x, y, picture.order, pixels, stride, width, height);
}

bool KeptPicture::CopyZone(int zone, std::uint32_t x, std::uint32_t y, std::uint16_t width,
                           std::uint16_t height, std::uint8_t* pixels, std::size_t stride) {
    if (!IsZoneNumber(zone)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    ZoneWatch& watch = zones_[static_cast<std::size_t>(zone)];
    const bool moved = !watch.copied || watch.x != x || watch.y != y || watch.width != width ||
                       watch.height != height;
    const Picture& picture = ReadPicture();
    // Without a picture, a zone read before keeps its last good pixels.
    if (!moved && (!watch.damaged || picture.buffer == nullptr)) {
        return false;
    }
    CopyClippedRect(picture.Source(), x, y, picture.order, pixels, stride, width, height);
    // Damage of newer pictures was noted against the old rectangle: a zone that moved takes
    // any newer picture as changed.
    const bool newer = ticking_ && kept_.buffer != pinned_.buffer;
    watch = {true, false, moved ? newer : watch.later, x, y, width, height};
    return true;
}

void KeptPicture::ForgetZone(int zone) {
    if (IsZoneNumber(zone)) {
        std::lock_guard<std::mutex> guard(lock_);
        zones_[static_cast<std::size_t>(zone)] = ZoneWatch{};
    }
}

void KeptPicture::GiveBackAll(VideoBufferQueue& queue) {
    pw_buffer* held = nullptr;
    pw_buffer* read = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        held = kept_.buffer;
        read = pinned_.buffer;
        kept_ = Picture{};
        pinned_ = Picture{};
        ticking_ = false;
    }
    if (held != nullptr) {
        queue.GiveBack(held);
    }
    if (read != nullptr && read != held) {
        queue.GiveBack(read);
    }
}

void KeptPicture::Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    kept_ = Picture{};
    pinned_ = Picture{};
    ticking_ = false;
    zones_.fill(ZoneWatch{});
    shape_ = Shape{};
}

}  // namespace halo::linux_layer
