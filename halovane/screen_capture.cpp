/*
 * Builds the text of the user's box when a zone picture cannot be made, numbering the zone from 1
 * so zone index 0 reads as zone 1.
 */
#include "halovane/screen_capture.h"

#include <cstdio>

namespace halovane {

std::string ZonePictureFailureText(int zone, std::uint16_t width, std::uint16_t height) {
    char message[128];
    std::snprintf(message, sizeof message,
                  "Cannot create a capture bitmap of %u x %u pixels for zone %d",
                  static_cast<unsigned>(width), static_cast<unsigned>(height), zone + 1);
    return message;
}

}  // namespace halovane
