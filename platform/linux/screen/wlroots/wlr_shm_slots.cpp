// The shared-memory buffers (slots) WlrScreencopyCapture has the compositor copy into: made
// with memfd_create, mapped, and offered through wl_shm; made again only when the compositor
// asks for another size or format.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/screen/format_text.h"
#include "platform/linux/screen/wlroots/wlr_screencopy_impl.h"

namespace halo::linux_layer {

// ReleaseSlot tears a slot down in the reverse order of its making (buffer, pool, mapping),
// skipping any part that is null, then resets every field so the slot reads as empty. PrepareSlot
// keeps a slot whose buffer already matches the asked format, width, height and stride. Otherwise
// it releases the slot and builds a new one: it checks the sizes, then makes a memfd, sizes it,
// maps it, and wraps it in a pool and buffer. Any failure sets `problem` and leaves the slot
// empty.
void WlrScreencopyCapture::Impl::ReleaseSlot(Slot& slot) {
    if (slot.buffer != nullptr) {
        wl_buffer_destroy(slot.buffer);
    }
    if (slot.pool != nullptr) {
        wl_shm_pool_destroy(slot.pool);
    }
    if (slot.pixels != nullptr) {
        munmap(slot.pixels, slot.size);
    }
    slot = Slot{};
}

bool WlrScreencopyCapture::Impl::PrepareSlot(Slot& slot, std::uint32_t format, std::uint32_t width,
                                             std::uint32_t height, std::uint32_t stride) {
    // Only a slot with a live buffer is reused, so a slot left empty by a failed attempt is always
    // built again.
    if (slot.buffer != nullptr && slot.format == format && slot.width == width &&
        slot.height == height && slot.stride == stride) {
        return true;
    }
    ReleaseSlot(slot);
    // The product is taken in size_t so it cannot wrap in 32 bits: a stride of 7680 and a height
    // of 1080 give 8,294,400 bytes.
    const std::size_t size = std::size_t{stride} * height;
    // wl_shm takes pool and buffer sizes as int32, so a size above INT32_MAX could not be passed
    // through the casts below.
    if (width == 0 || height == 0 || stride < kBytesPerPixel * width || size > 0x7FFFFFFF) {
        problem = FormatText(
            "The compositor asked for a screen copy buffer of %u x %u pixels with "
            "%u bytes per row, which Halovane cannot make.",
            width, height, stride);
        return false;
    }
    const int fd = memfd_create("halovane-screencopy", MFD_CLOEXEC);
    if (fd < 0) {
        problem =
            FormatText("Cannot make shared memory for screen copies: %s", std::strerror(errno));
        return false;
    }
    // A failed ftruncate leaves MAP_FAILED, so one error path reports either failure, with errno
    // from the call that failed.
    void* pixels = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
        pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (pixels == MAP_FAILED) {
        problem = FormatText("Cannot make %zu bytes of shared memory for screen copies: %s", size,
                             std::strerror(errno));
        close(fd);
        return false;
    }
    slot.pixels = static_cast<std::uint8_t*>(pixels);
    slot.size = size;
    slot.pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
    close(fd);  // the compositor received its own copy of the descriptor
    if (slot.pool != nullptr) {
        slot.buffer = wl_shm_pool_create_buffer(slot.pool, 0, static_cast<std::int32_t>(width),
                                                static_cast<std::int32_t>(height),
                                                static_cast<std::int32_t>(stride), format);
    }
    // The buffer is also null when the pool could not be made; ReleaseSlot then destroys whatever
    // pool exists and unmaps the pixels.
    if (slot.buffer == nullptr) {
        problem = "Cannot make a shared-memory buffer for screen copies.";
        ReleaseSlot(slot);
        return false;
    }
    // The parameters are recorded only after success, so the reuse test above always describes the
    // live buffer.
    slot.format = format;
    slot.width = width;
    slot.height = height;
    slot.stride = stride;
    return true;
}

}  // namespace halo::linux_layer
