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
// During a tick a zone that lies inside the picture is read where it lies (ReadZone): the core
// averages the pinned buffer's own rows, in its pixel order, with no copy in between. From the
// tick's start to its end (EndTick) the window thread holds the pinned buffer in use, and
// PipeWire's thread, told that a buffer goes away, waits for that end before it lets the buffer's
// memory go. A zone's own image (made with MakeZone) is kept only where a reader needs pixels
// that no buffer holds: a zone reaching past the picture's edge (the part outside reads black),
// a reading outside a tick (the zone editor's picture), and the zones over a sleep.
//
// Asleep (Suspend to Resume) no buffer is kept: the zones' rectangles of the newest picture are
// copied into their images and every buffer goes straight back to the producer, so that it never
// runs short; after the wake the zones are read from those images until a new picture comes.
//
// The producer's video damage (SPA_META_VideoDamage), when it sends it, tells which zones can
// have changed since each zone was last read; a buffer without it, or one that could not be
// read, changes every zone.
//
// It knows no pw_stream: buffers come from a VideoBufferQueue, so that hand-made buffers can
// stand in for a producer's. No PipeWire header is included here.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "halovane/colour_pipeline.h"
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

// A zone's reading for a tick: its pixels (in the pinned buffer or in the zone's image), whether
// they may differ from its previous reading, and whether there was a picture to read at all.
struct ZoneRead {
    halo::PixelBlock pixels{nullptr, 0, 0, 0, halo::PixelFormat::Bgrx32};
    bool changed = true;
    bool pictured = false;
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

    // Ends the tick's reading: the pinned buffer is no longer in use (it stays pinned until the
    // next BeginTick). Harmless outside a tick. On the window thread only.
    void EndTick();

    // See PipeWireStream::CopyRect, CopyZone, MakeZone, ReadZone and ForgetZone.
    void CopyRect(std::uint32_t x, std::uint32_t y, std::uint16_t width, std::uint16_t height,
                  std::uint8_t* pixels, std::size_t stride) const;
    bool CopyZone(int zone, std::uint32_t x, std::uint32_t y, std::uint16_t width,
                  std::uint16_t height, std::uint8_t* pixels, std::size_t stride);
    void MakeZone(int zone, const halo::ZoneRect& place);
    ZoneRead ReadZone(int zone);
    void ForgetZone(int zone);

    // The machine goes to sleep: the zones' rectangles of the newest picture go into their
    // images, every buffer held is given back, and until Resume every buffer that comes is
    // copied the same way and given straight back.
    void Suspend(VideoBufferQueue& queue);
    void Resume();

    // Gives back every buffer held (the kept picture and the tick's) and ends the tick.
    void GiveBackAll(VideoBufferQueue& queue);
    // Forgets the pictures, the zones' records and the format, as before a stream opened; the
    // zones' images stay made (their pixels count for nothing until read again).
    void Reset();
    // Lets go of the zones' images too.
    void DropZones();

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

    // What a zone's previous reading read and whether a buffer since may have changed it, in
    // the change record every source keeps (`change`: read, and damaged up to the picture the
    // tick reads), with the two things only a stream has: damage in pictures newer than the one
    // the tick pinned (`later`, which the next tick's picture shows), and whether the zone's
    // image holds its last reading, a copy, rather than the picture's own memory (`imaged`).
    struct ZoneWatch {
        ZoneChange change;
        bool later = false;
        bool imaged = false;
    };

    // Whether the buffer holds a whole picture (`picture` then tells where), none at all (an
    // empty buffer: a pointer-only update), or one that cannot be read.
    enum class Content { Picture, Empty, Unreadable };
    Content Readable(pw_buffer& buffer, Picture& picture) const;
    // Marks the zones that `buffer`'s damage (all, without damage information) touches.
    void NoteDamage(const spa_buffer& buffer);
    void MarkAllDamaged();
    // Notes that zone's rectangle may show something else in the newest picture.
    void Damage(ZoneWatch& zone) const { (ticking_ ? zone.later : zone.change.damaged) = true; }
    const Picture& ReadPicture() const { return ticking_ ? pinned_ : kept_; }
    // Whether a zone's decision to read is due: moved, never read, or damaged since.
    static bool Moved(const ZoneWatch& watch, std::uint32_t x, std::uint32_t y, std::uint16_t width,
                      std::uint16_t height);
    // Notes a reading of the zone at (x, y) from the picture the tick reads.
    void NoteRead(ZoneWatch& watch, bool moved, std::uint32_t x, std::uint32_t y,
                  std::uint16_t width, std::uint16_t height, bool imaged) const;
    // Copies every zone read before out of `picture` into its image (a sleep's picture).
    void KeepInImages(const Picture& picture);

    mutable std::mutex lock_;
    Shape shape_;
    Picture kept_;
    // The picture the current tick reads, pinned at its start and held until the next one, so
    // that every zone of a tick comes from one picture. While no tick has begun, zones are read
    // from `kept_`.
    Picture pinned_;
    bool ticking_ = false;
    bool asleep_ = false;
    std::array<ZoneWatch, halo::ZoneCount> zones_{};
    std::array<ZoneImage, halo::ZoneCount> images_{};
    // Where each zone lies in the picture, from MakeZone: ReadZone reads it there.
    std::array<halo::ZoneRect, halo::ZoneCount> places_{};
    // Held by the window thread while a tick reads the pinned buffer's memory; PipeWire's
    // thread takes it before it forgets a buffer. Taken before `lock_`, never after it.
    std::mutex inUse_;
    // The thread that holds `inUse_` (none while no tick reads).
    std::atomic<std::thread::id> holder_{};
};

}  // namespace halo::linux_layer
