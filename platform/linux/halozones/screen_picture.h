#pragma once
// The zone editor's picture of the monitor, taken with the screen source Halovane itself would
// read (platform/linux/screen). The colour each zone's LEDs would get from it is the editor
// controller's (halozones/zone_colours.h), from Pixels().

#include <QImage>

#include <string>

#include "halovane/colour_pipeline.h"
#include "halovane/screen_capture.h"
#include "halozones/zone_geometry.h"

namespace halozones::qt {

class ScreenPicture {
  public:
    // `source`: an open source, or null when the screen cannot be read (`problem` says why).
    ScreenPicture(halovane::ScreenCapture* source, std::string problem);

    // Takes a new picture of the whole monitor. False when the source cannot give one; the
    // last picture is kept (a paused picture) and Problem() says why.
    bool Take();

    bool Available() const { return source_ != nullptr; }
    const QImage& Image() const { return image_; }
    const std::string& Problem() const { return problem_; }
    // The monitor's size in pixels as the source reads it; 0 x 0 without a source.
    ScreenSize Size() const;

    // The picture's pixels (32-bit blue, green, red, unused); empty without a picture. Valid
    // until the next Take.
    halo::PixelBlock Pixels() const;

  private:
    halovane::ScreenCapture* source_;
    std::string problem_;
    QImage image_;
    bool prepared_ = false;
};

}  // namespace halozones::qt
