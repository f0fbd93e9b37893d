#pragma once
// The zone editor's picture of the monitor, taken with the screen source Halovane itself would
// read (platform/linux/screen), and the colour each zone's LEDs would get from it: Halovane's
// own pixel rectangles, averaged and put through Halovane's colour pipeline.

#include <QImage>

#include <string>

#include "halovane/colour_pipeline.h"
#include "halovane/screen_capture.h"
#include "halozones/test_frame.h"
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

    // Every zone's colour bytes as Halovane would send them for this picture: the average of
    // the zone's rectangle (the part outside the monitor counts as black, a zone without
    // pixels is black) after the adjustments.
    ZoneColours Colours(const ZoneSet& zones, const halo::Adjustments& adjustments) const;

  private:
    halovane::ScreenCapture* source_;
    std::string problem_;
    QImage image_;
    bool prepared_ = false;
};

}  // namespace halozones::qt
