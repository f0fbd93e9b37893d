#include "platform/linux/screen/portal/pipewire_kept_picture.h"

#include <pipewire/stream.h>
#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>

#include <thread>
#include <utility>

#include "platform/linux/screen/portal/pipewire_params.h"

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
        const DamageRect damage{region.position.x, region.position.y, region.size.width,
                                region.size.height};
        for (ZoneWatch& zone : zones_) {
            if (zone.change.read && Overlap(zone.change.rect, damage)) {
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
    if (asleep_) {
        // Nothing is kept while the machine sleeps: the zones keep their rectangles of it.
        KeepInImages(newest);
        queue.GiveBack(newest.buffer);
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
    // A tick may be reading the buffer's memory: it goes only once the tick is over. On the
    // reading thread itself (a stream destroyed there) nothing else reads.
    std::unique_lock<std::mutex> use(inUse_, std::defer_lock);
    if (holder_.load() != std::this_thread::get_id()) {
        use.lock();
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (kept_.buffer == buffer) {
        kept_ = Picture{};
    }
    if (pinned_.buffer == buffer) {
        pinned_ = Picture{};
    }
}

pw_buffer* KeptPicture::BeginTick() {
    if (holder_.load() != std::this_thread::get_id()) {
        inUse_.lock();  // released by EndTick
        holder_.store(std::this_thread::get_id());
    }
    std::lock_guard<std::mutex> guard(lock_);
    pw_buffer* done = pinned_.buffer;
    pinned_ = kept_;
    ticking_ = true;
    // Damage noted for pictures up to the newest now concerns the tick's picture.
    for (ZoneWatch& zone : zones_) {
        zone.change.damaged = zone.change.damaged || zone.later;
        zone.later = false;
    }
    return done != pinned_.buffer ? done : nullptr;
}

void KeptPicture::EndTick() {
    if (holder_.load() == std::this_thread::get_id()) {
        holder_.store(std::thread::id());
        inUse_.unlock();
    }
}

void KeptPicture::CopyRect(std::uint32_t x, std::uint32_t y, std::uint16_t width,
                           std::uint16_t height, std::uint8_t* pixels, std::size_t stride) const {
    std::lock_guard<std::mutex> guard(lock_);
    const Picture& picture = ReadPicture();
    CopyClippedRect(picture.Source(), x, y, picture.order, pixels, stride, width, height);
}

bool KeptPicture::Moved(const ZoneWatch& watch, std::uint32_t x, std::uint32_t y,
                        std::uint16_t width, std::uint16_t height) {
    const DamageRect& rect = watch.change.rect;
    return !watch.change.read || rect.x != x || rect.y != y || rect.width != width ||
           rect.height != height;
}

void KeptPicture::NoteRead(ZoneWatch& watch, bool moved, std::uint32_t x, std::uint32_t y,
                           std::uint16_t width, std::uint16_t height, bool imaged) const {
    // Damage of newer pictures was noted against the old rectangle: a zone that moved takes
    // any newer picture as changed.
    const bool newer = ticking_ && kept_.buffer != pinned_.buffer;
    watch.later = moved ? newer : watch.later;
    watch.imaged = imaged;
    watch.change.Read({x, y, width, height});
}

bool KeptPicture::CopyZone(int zone, std::uint32_t x, std::uint32_t y, std::uint16_t width,
                           std::uint16_t height, std::uint8_t* pixels, std::size_t stride) {
    if (!IsZoneNumber(zone)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    ZoneWatch& watch = zones_[static_cast<std::size_t>(zone)];
    const bool moved = Moved(watch, x, y, width, height);
    const Picture& picture = ReadPicture();
    // Without a picture, a zone read before keeps its last good pixels.
    if (!moved && (!watch.change.damaged || picture.buffer == nullptr)) {
        return false;
    }
    CopyClippedRect(picture.Source(), x, y, picture.order, pixels, stride, width, height);
    NoteRead(watch, moved, x, y, width, height, true);
    return true;
}

void KeptPicture::MakeZone(int zone, const halo::ZoneRect& place) {
    if (!IsZoneNumber(zone)) {
        return;
    }
    ZoneImage image;
    image.Make(zone, place.W, place.H);  // may throw: the zone stays as it was
    std::lock_guard<std::mutex> guard(lock_);
    images_[static_cast<std::size_t>(zone)] = std::move(image);
    places_[static_cast<std::size_t>(zone)] = place;
    zones_[static_cast<std::size_t>(zone)] = ZoneWatch{};
}

ZoneRead KeptPicture::ReadZone(int zone) {
    if (!IsZoneNumber(zone)) {
        return {};
    }
    std::lock_guard<std::mutex> guard(lock_);
    ZoneImage& image = images_[static_cast<std::size_t>(zone)];
    if (image.pixels == nullptr) {
        return {};
    }
    ZoneWatch& watch = zones_[static_cast<std::size_t>(zone)];
    const halo::ZoneRect& place = places_[static_cast<std::size_t>(zone)];
    const std::uint32_t x = place.X;
    const std::uint32_t y = place.Y;
    const std::uint16_t width = image.width;
    const std::uint16_t height = image.height;
    // The place is the zone's since it was made, which began its record afresh: only a zone
    // never read since is to be read whatever the damage.
    const bool moved = !watch.change.read;
    const Picture& picture = ReadPicture();
    ZoneRead read{image.Block().pixels, true, true};
    if (picture.buffer == nullptr) {
        // No buffer: the image holds the zone's last reading when it was copied there (over a
        // sleep); otherwise there is nothing of the screen to give yet.
        read.pictured = !moved && watch.imaged;
        read.changed = moved || watch.change.damaged;
        watch.change.damaged = watch.change.damaged && !read.pictured;
        return read;
    }
    const bool unchanged = !moved && !watch.change.damaged;
    // In place only inside the picture and within a tick, whose buffer stays in use until it
    // ends; elsewhere through the zone's image.
    const bool inPlace = ticking_ && std::uint64_t{x} + width <= picture.width &&
                         std::uint64_t{y} + height <= picture.height;
    read.changed = !unchanged;
    if (unchanged && watch.imaged) {
        return read;
    }
    if (inPlace) {
        read.pixels = {
            picture.rows + std::size_t{y} * picture.stride + kBytesPerPixel * x,
            static_cast<std::ptrdiff_t>(picture.stride), width, height,
            picture.order == RedBlue::Swap ? halo::PixelFormat::Rgbx32 : halo::PixelFormat::Bgrx32};
    } else {
        CopyClippedRect(picture.Source(), x, y, picture.order, image.pixels.get(), image.Stride(),
                        width, height);
    }
    if (!unchanged) {
        NoteRead(watch, moved, x, y, width, height, !inPlace);
    } else {
        watch.imaged = !inPlace;
    }
    return read;
}

void KeptPicture::ForgetZone(int zone) {
    if (IsZoneNumber(zone)) {
        std::lock_guard<std::mutex> guard(lock_);
        zones_[static_cast<std::size_t>(zone)] = ZoneWatch{};
    }
}

void KeptPicture::KeepInImages(const Picture& picture) {
    for (std::size_t zone = 0; zone < zones_.size(); ++zone) {
        ZoneWatch& watch = zones_[zone];
        ZoneImage& image = images_[zone];
        const DamageRect& rect = watch.change.rect;
        if (!watch.change.read || image.pixels == nullptr || image.width != rect.width ||
            image.height != rect.height) {
            continue;  // never read, or read by CopyZone into memory of its caller's
        }
        CopyClippedRect(picture.Source(), static_cast<std::uint32_t>(rect.x),
                        static_cast<std::uint32_t>(rect.y), picture.order, image.pixels.get(),
                        image.Stride(), image.width, image.height);
        watch.imaged = true;
        watch.change.damaged = true;  // read again from the image: it may show something new
        watch.later = false;
    }
}

void KeptPicture::Suspend(VideoBufferQueue& queue) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        asleep_ = true;
        const Picture& newest = kept_.buffer != nullptr ? kept_ : pinned_;
        if (newest.buffer != nullptr) {
            KeepInImages(newest);
        }
    }
    GiveBackAll(queue);
}

void KeptPicture::Resume() {
    std::lock_guard<std::mutex> guard(lock_);
    asleep_ = false;
}

void KeptPicture::GiveBackAll(VideoBufferQueue& queue) {
    EndTick();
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
    EndTick();
    std::lock_guard<std::mutex> guard(lock_);
    kept_ = Picture{};
    pinned_ = Picture{};
    ticking_ = false;
    asleep_ = false;
    zones_.fill(ZoneWatch{});
    shape_ = Shape{};
}

void KeptPicture::DropZones() {
    std::lock_guard<std::mutex> guard(lock_);
    for (ZoneImage& image : images_) {
        image = ZoneImage{};
    }
    zones_.fill(ZoneWatch{});
}

}  // namespace halo::linux_layer
