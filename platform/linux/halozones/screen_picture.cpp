/*
 * Wraps a screen capture source so the editor can grab pictures of the whole monitor as Qt images
 * and pass their pixels on. Take prepares zone slot 0 over the full monitor on the first capture
 * only, then captures that slot on every call and converts the block into a 32-bit image. Pixels
 * hands out that image's own memory as a pixel block. A failed Take records why in the problem
 * text and keeps the previous image; a successful one clears the text.
 */
#include "platform/linux/halozones/screen_picture.h"

#include <exception>

namespace halozones::qt {

namespace {

// The zone picture slot the editor borrows for the whole monitor: the editor captures no zones.
constexpr int kWholeScreen = 0;

// Copies a captured block into a 32-bit image (blue, green, red, unused in memory).
QImage ToImage(const halo::PixelBlock& block) {
    QImage image(block.width, block.height, QImage::Format_RGB32);
    // The first three bytes of each source pixel are copied as they lie, so the source format must
    // put blue, green and red first; the fourth output byte is set to 0xFF.
    const std::size_t bytesPerPixel = halo::BytesPerPixel(block.format);
    for (int y = 0; y < block.height; ++y) {
        // Rows are stepped by the block's stride rather than width times pixel size, so padded
        // source rows are read correctly; y is widened before the multiply.
        const std::uint8_t* in = block.rows + static_cast<std::ptrdiff_t>(y) * block.stride;
        std::uint8_t* out = image.scanLine(y);
        for (int x = 0; x < block.width; ++x, in += bytesPerPixel, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xFF;
        }
    }
    return image;
}

}  // namespace

ScreenPicture::ScreenPicture(halovane::ScreenCapture* source, std::string problem)
    : source_(source), problem_(std::move(problem)) {}

ScreenSize ScreenPicture::Size() const {
    if (source_ == nullptr) {
        return {};
    }
    const halovane::ScreenSize size = source_->Size();
    return {size.width, size.height};
}

bool ScreenPicture::Take() {
    if (source_ == nullptr) {
        return false;
    }
    // A lost source is checked before any capture, and its text replaces the problem while the old
    // image stays shown.
    if (source_->Lost()) {
        problem_ = source_->LostText();
        return false;
    }
    const ScreenSize size = Size();
    try {
        if (!prepared_) {
            // The rectangle uses the size read at this first Take; later calls reuse the prepared
            // slot without re-reading the size.
            source_->PrepareZone(kWholeScreen, {0, 0, static_cast<std::uint16_t>(size.width),
                                                static_cast<std::uint16_t>(size.height)});
            prepared_ = true;
        }
        const halovane::ZoneCapture capture = source_->CaptureZone(kWholeScreen);
        // An empty capture fails without touching the problem text or the image, so whatever
        // message was there remains.
        if (capture.pixels.width == 0 || capture.pixels.height == 0) {
            return false;
        }
        image_ = ToImage(capture.pixels);
    } catch (const std::exception& error) {
        problem_ = error.what();
        return false;
    }
    problem_.clear();
    return true;
}

halo::PixelBlock ScreenPicture::Pixels() const {
    if (image_.isNull()) {
        return {};
    }
    // The block points into image_'s memory, with bytesPerLine as the stride; e.g. a 1920-wide
    // image gives 7680 bytes per row.
    return {image_.constScanLine(0), image_.bytesPerLine(),
            static_cast<std::uint16_t>(image_.width()), static_cast<std::uint16_t>(image_.height()),
            halo::PixelFormat::Bgrx32};
}

}  // namespace halozones::qt
