#pragma once
// The picture a PipeWire stream keeps for the window thread, and the zones' change records
// against it.
//
// Of the buffers the producer sends, the newest that holds a whole picture is kept and the rest
// go straight back, after their damage was noted. A tick pins the kept picture: every zone of
// the tick is read from it, and it is not given back before the next tick begins, also when
// newer buffers arrive meanwhile. Taking a buffer and reading one share a lock, so a buffer is
// never read after it was given back. Each buffer's chunk (offset, stride, size) is checked
// against its memory once when it is taken.
//
// The producer's video damage (SPA_META_VideoDamage), when it sends it, tells which zones can
// have changed since each zone was last read; a buffer without it, or one that could not be
// read, changes every zone.
//
// It knows no pw_stream: buffers come from a VideoBufferQueue, so that hand-made buffers can
// stand in for a producer's. No PipeWire header is included here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "halovane/zone_layout.h"
#include "platform/linux/screen/zone_change.h"
#include "platform/linux/screen/zone_image.h"

struct pw_buffer;
struct spa_buffer;

namespace halo::linux_layer {

struct FormatEntry;

// Where a stream's buffers come from and go back to.
class VideoBufferQueue {
  public:
    // The next buffer the producer filled, or null when none waits.
    virtual pw_buffer* Dequeue() = 0;
    // Gives `buffer` back to the producer.
    virtual void GiveBack(pw_buffer* buffer) = 0;

  protected:
    ~VideoBufferQueue() = default;
};

class KeptPicture {
  public:
    // The agreed format: the size of every picture and how its pixels are ordered.
    struct Shape {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        const FormatEntry* format = nullptr;  // null before a format is agreed on
    };
    void SetShape(const Shape& shape);
    Shape CurrentShape() const;

    // Takes the newest readable buffer `queue` has and gives back the rest, the one kept before
    // included (unless a tick still reads it). True when a new picture is kept.
    bool TakeNewest(VideoBufferQueue& queue);
    // `buffer` is going away (the stream's buffers are made again or it stops).
    void Forget(const pw_buffer* buffer);

    // Starts a tick: the kept picture becomes the one the tick's copies read. Returns the
    // picture the previous tick held when it is to be given back now, else null.
    pw_buffer* BeginTick();

    // See PipeWireStream::CopyRect and CopyZone.
    void CopyRect(std::uint32_t x, std::uint32_t y, std::uint16_t width, std::uint16_t height,
                  std::uint8_t* pixels, std::size_t stride) const;
    bool CopyZone(int zone, std::uint32_t x, std::uint32_t y, std::uint16_t width,
                  std::uint16_t height, std::uint8_t* pixels, std::size_t stride);
    void ForgetZone(int zone);

    // Gives back every buffer held (the kept picture and the tick's) and ends the tick.
    void GiveBackAll(VideoBufferQueue& queue);
    // Forgets the pictures, the zones' records and the format, as before a stream opened.
    void Reset();

  private:
    // A picture in a buffer: where its rows are and how to read them, taken from the buffer's
    // chunk once, when it arrived (the chunk lies in memory the producer can still write).
    struct Picture {
        pw_buffer* buffer = nullptr;
        const std::uint8_t* rows = nullptr;
        std::size_t stride = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        RedBlue order = RedBlue::Keep;

        SourcePicture Source() const {
            return {rows, static_cast<std::ptrdiff_t>(stride), width, height};
        }
        bool SameShape(const Picture& other) const {
            return width == other.width && height == other.height && order == other.order;
        }
    };

    // What a zone's previous copy read, and whether a buffer since may have changed it: up to
    // the picture the tick reads (`damaged`), and in pictures newer than it (`later`, which the
    // next tick's picture shows).
    struct ZoneWatch {
        bool copied = false;
        bool damaged = false;
        bool later = false;
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;

        PixelRect Rect() const { return {x, y, width, height}; }
    };

    // Whether the buffer holds a whole picture (`picture` then tells where), none at all (an
    // empty buffer: a pointer-only update), or one that cannot be read.
    enum class Content { Picture, Empty, Unreadable };
    Content Readable(pw_buffer& buffer, Picture& picture) const;
    // Marks the zones that `buffer`'s damage (all, without damage information) touches.
    void NoteDamage(const spa_buffer& buffer);
    void MarkAllDamaged();
    // Notes that zone's rectangle may show something else in the newest picture.
    void Damage(ZoneWatch& zone) const { (ticking_ ? zone.later : zone.damaged) = true; }
    const Picture& ReadPicture() const { return ticking_ ? pinned_ : kept_; }

    mutable std::mutex lock_;
    Shape shape_;
    Picture kept_;
    // The picture the current tick reads, pinned at its start and held until the next one, so
    // that every zone of a tick comes from one picture. While no tick has begun, zones are read
    // from `kept_`.
    Picture pinned_;
    bool ticking_ = false;
    std::array<ZoneWatch, halo::ZoneCount> zones_{};
};

}  // namespace halo::linux_layer
