#pragma once
// The two names Halovane shares with the zone editor: the title of its boxes (the editor shows
// Halovane's own box for a file Halovane refuses) and the controller's description (the
// editor's LED test finds the controller as Halovane does). Kept apart from halovane_app.h so
// that the editor does not depend on Halovane's application class.

namespace halovane {

// The fixed web address used as window caption and application title.
inline constexpr char kApplicationTitle[] = "http://halovane.example.org/";

// The product description the LED controller's FTDI chip carries; used to pick the controller
// when more than one FTDI device is attached.
inline constexpr char kControllerDescription[] = "Halovane LED Controller";

}  // namespace halovane
