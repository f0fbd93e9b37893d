/*
 * Translates the texts an error box shows into the user's language. It recognises each line as one
 * of the English patterns in kPatterns, then fills that pattern's translation with the line's own
 * parts. TranslateShownText splits the text into lines. TranslateLine tries the patterns in order,
 * using PatternMatch to find the parts that stand in for the markers %1 to %9. It then looks the
 * pattern up in the kShownTextContext catalogue and translates each part the same way before
 * substituting it. A line that fits no pattern is returned as it is.
 */
#include "platform/linux/ui/shown_text.h"

#include <QCoreApplication>
#include <QStringList>

#include <array>
#include <optional>

namespace halo::qt {

namespace {

// Every English text and pattern a box may show, more specific patterns before more general
// ones (the first that matches is taken).
constexpr const char* kPatterns[] = {
    // The zone editor's panel, labels and boxes (halozones/editor_controller.h), before the
    // general patterns below.
    QT_TRANSLATE_NOOP("ShownText", "Halovane refuses %1: %2"),
    QT_TRANSLATE_NOOP("ShownText",
                      "The key %1 on line %2 is not a number: correct it in a text editor and "
                      "start the editor again; nothing can be saved."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Cannot read %1: %2 The zones shown are the defaults; Save as writes them to "
                      "another file."),
    QT_TRANSLATE_NOOP("ShownText", "%1 is read-only: Save cannot write it; use Save as."),
    QT_TRANSLATE_NOOP("ShownText", "Editing %1."),
    QT_TRANSLATE_NOOP("ShownText",
                      "That layout does not fit: every zone must be at least 1 % long."),
    QT_TRANSLATE_NOOP("ShownText",
                      "\"Channels\" is now %1 (it was %2), so that Halovane sends every zone of "
                      "this layout; Save writes it."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Saved %1 (%2). Halovane reads config.txt when it starts: start it again to "
                      "use the new zones."),
    QT_TRANSLATE_NOOP("ShownText", "1 value changed"),
    QT_TRANSLATE_NOOP("ShownText", "%1 values changed"),
    QT_TRANSLATE_NOOP("ShownText", "Not saved: %1 was changed by another program."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Not saved: %1 could not be read, so it is not written over. Save as writes "
                      "the zones to another file."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Not saved: Halovane refuses %1; correct it in a text editor first."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Not saved: Halovane would not read the new values back from %1 (it reads "
                      "only its first 256 lines)."),
    QT_TRANSLATE_NOOP("ShownText", "Not saved: %1. Save as writes the zones to another file."),
    QT_TRANSLATE_NOOP("ShownText", "the old file could not be kept as %1.bak (%2)"),
    QT_TRANSLATE_NOOP("ShownText", "%1.new could not be written (%2)"),
    QT_TRANSLATE_NOOP("ShownText", "%1 could not be replaced (%2)"),
    QT_TRANSLATE_NOOP(
        "ShownText",
        "%1 has been changed by another program since the editor read it. Save over it anyway? Its "
        "other changes are then lost; the changed file is kept as %1.bak."),
    QT_TRANSLATE_NOOP("ShownText",
                      "%1 has been changed by another program since it was read; Save will ask."),
    QT_TRANSLATE_NOOP("ShownText", "The zones have changes that are not saved. Save them to %1?"),
    QT_TRANSLATE_NOOP("ShownText",
                      "The zones have changes that are not saved, and %1 could not be read: save "
                      "them to another file?"),
    QT_TRANSLATE_NOOP("ShownText",
                      "The zones have changes that cannot be saved: Halovane refuses %1. Quit "
                      "without saving them?"),
    QT_TRANSLATE_NOOP("ShownText", "LEDs: the selected zones are lit white, the others are off."),
    QT_TRANSLATE_NOOP("ShownText", "LEDs: showing the live colours."),
    QT_TRANSLATE_NOOP("ShownText",
                      "LEDs off: quit Halovane first (it keeps the LED controller open), then try "
                      "again. The controller said: %1"),
    QT_TRANSLATE_NOOP("ShownText",
                      "LEDs: off. %1 lights the selected zone, %2 shows the live colours."),
    QT_TRANSLATE_NOOP("ShownText", "the controller could not be opened."),
    QT_TRANSLATE_NOOP("ShownText", "Place %1 of 14 in the frame: zone %2."),
    QT_TRANSLATE_NOOP("ShownText", "Place %1: %2 (LED 1)"),
    QT_TRANSLATE_NOOP("ShownText", "Place %1: %2 - not sent"),
    QT_TRANSLATE_NOOP("ShownText", "Place %1: %2"),
    QT_TRANSLATE_NOOP(
        "ShownText",
        "Not on the screen (no pixels): place %1. Select one with Tab and type its X, Y, W, H."),
    QT_TRANSLATE_NOOP("ShownText", "No zone selected: click a zone, or press Tab."),
    QT_TRANSLATE_NOOP("ShownText", "Not sent: \"Channels\" is %1."),
    QT_TRANSLATE_NOOP("ShownText", "%1 zones selected: the arrows move them all."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Drag a zone or its edge; arrows move, Shift+arrows resize, Tab next zone, "
                      "Esc deselect, Ctrl+Z undo, Ctrl+Y redo, Ctrl+S save, Ctrl+T light zone, "
                      "Ctrl+Shift+T live colours, F5 new picture, Ctrl+Q quit."),
    QT_TRANSLATE_NOOP("ShownText", "Halovane zones - %1"),
    QT_TRANSLATE_NOOP("ShownText", "Halovane was restarted with the new zones."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Halovane could not be restarted; end it and start it again yourself."),
    QT_TRANSLATE_NOOP("ShownText", "No picture of the screen: %1"),
    QT_TRANSLATE_NOOP("ShownText", "Paused picture: %1"),
    // The error box's caption.
    QT_TRANSLATE_NOOP("ShownText", "Error"),
    // Halovane's start-up and sounds.
    QT_TRANSLATE_NOOP("ShownText", "Problem playing sound file"),
    QT_TRANSLATE_NOOP("ShownText", "Not enough timers available."),
    QT_TRANSLATE_NOOP("ShownText", "'%1' is not a valid integer value."),
    QT_TRANSLATE_NOOP("ShownText", "File not found."),
    QT_TRANSLATE_NOOP("ShownText", "Invalid filename."),
    QT_TRANSLATE_NOOP("ShownText", "Too many open files."),
    QT_TRANSLATE_NOOP("ShownText", "File access denied."),
    QT_TRANSLATE_NOOP("ShownText", "I/O error %1."),
    // The device link's reports: the driver call, then the reason.
    QT_TRANSLATE_NOOP("ShownText", "%1 - Invalid Handle..."),
    QT_TRANSLATE_NOOP("ShownText", "%1 - Device Not Found...."),
    QT_TRANSLATE_NOOP("ShownText", "%1 - Device Not Opened..."),
    QT_TRANSLATE_NOOP("ShownText", "%1 - General IO Error..."),
    QT_TRANSLATE_NOOP("ShownText", "%1 - Insufficient Resources..."),
    QT_TRANSLATE_NOOP("ShownText", "%1 - Invalid Parameter ..."),
    // The driver choice.
    QT_TRANSLATE_NOOP("ShownText",
                      "The FTDI D2XX driver library %1 could not be loaded. Install the FTDI D2XX "
                      "driver from the controller's maker, or put %1 %2."),
    QT_TRANSLATE_NOOP("ShownText",
                      "The FTDI D2XX driver library %1 does not provide %2. Install the current "
                      "FTDI D2XX driver from the controller's maker, or put its %1 %3."),
    QT_TRANSLATE_NOOP("ShownText", "where the system's library loader finds it"),
    // The built-in serial driver's reasons.
    QT_TRANSLATE_NOOP("ShownText", "%1 was not found (%2): is the controller plugged in?"),
    QT_TRANSLATE_NOOP("ShownText",
                      "No permission to open %1: install the udev rule from the package, or add "
                      "your user to the dialout group (sudo usermod -aG dialout $USER) and log in "
                      "again."),
    QT_TRANSLATE_NOOP("ShownText",
                      "%1 is busy: another program has it open. Close that program and try "
                      "again."),
    QT_TRANSLATE_NOOP("ShownText", "%1 is not a serial port."),
    QT_TRANSLATE_NOOP("ShownText",
                      "%1 does not answer (%2): unplug the controller and plug it in again."),
    QT_TRANSLATE_NOOP("ShownText", "%1 could not be opened: %2."),
    QT_TRANSLATE_NOOP("ShownText", "%1 refused the setting: %2."),
    QT_TRANSLATE_NOOP("ShownText",
                      "%1 stopped working (%2): the controller was unplugged or has failed."),
    QT_TRANSLATE_NOOP("ShownText", "The built-in serial driver already has %1 ports open."),
    QT_TRANSLATE_NOOP("ShownText", "The path of the serial port is too long."),
    QT_TRANSLATE_NOOP("ShownText", "The path given for the serial ports is too long."),
    QT_TRANSLATE_NOOP("ShownText", "Only device 0 exists: the port %1 given with --port."),
    QT_TRANSLATE_NOOP("ShownText",
                      "No FTDI USB serial port was found (USB vendor 0403 under %1/class/tty). "
                      "Plug in the controller, or name its port with --port."),
    QT_TRANSLATE_NOOP("ShownText", "There is no FTDI USB serial port number %1: %2 found."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Opening by USB location is not available with the system's serial "
                      "ports."),
    QT_TRANSLATE_NOOP("ShownText",
                      "No FTDI USB serial port carries the description \"%1\" (%2 found)."),
    QT_TRANSLATE_NOOP("ShownText",
                      "No FTDI USB serial port carries the serial number \"%1\" (%2 found)."),
    // The command line.
    QT_TRANSLATE_NOOP("ShownText",
                      "--port needs the path of a serial device, for example --port /dev/ttyUSB0"),
    QT_TRANSLATE_NOOP("ShownText",
                      "--monitor needs the name of a monitor, for example --monitor DP-1"),
    QT_TRANSLATE_NOOP("ShownText",
                      "Unknown argument \"%1\"; the program takes --port PATH, --monitor NAME and "
                      "--help"),
    QT_TRANSLATE_NOOP("ShownText",
                      "Unknown argument \"%1\"; the program takes --port PATH and --help"),
    // The settings folder and the autostart entry.
    QT_TRANSLATE_NOOP("ShownText",
                      "Cannot find the settings folder: neither XDG_CONFIG_HOME nor HOME names an "
                      "absolute folder, and the current folder has no config.txt"),
    QT_TRANSLATE_NOOP("ShownText", "Cannot read the sample settings file %1: %2"),
    QT_TRANSLATE_NOOP("ShownText", "Cannot create the settings folder %1: %2"),
    QT_TRANSLATE_NOOP("ShownText", "Cannot write the settings file %1: %2"),
    QT_TRANSLATE_NOOP("ShownText", "Cannot open the settings folder %1: %2"),
    QT_TRANSLATE_NOOP("ShownText",
                      "Cannot find the autostart folder: neither XDG_CONFIG_HOME nor HOME names "
                      "an absolute folder"),
    QT_TRANSLATE_NOOP("ShownText", "Cannot create the autostart folder %1: %2"),
    QT_TRANSLATE_NOOP("ShownText", "Cannot write the autostart entry %1: %2"),
    QT_TRANSLATE_NOOP("ShownText", "Cannot remove the autostart entry %1: %2"),
    // Reading the screen.
    QT_TRANSLATE_NOOP("ShownText",
                      "There is no X display to read the screen from: the DISPLAY environment "
                      "variable is not set. Start Halovane from within a graphical X11 session."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Cannot open the X display \"%1\" to read the screen from. Check that the X "
                      "server is running and that this user may connect to it (DISPLAY and "
                      "XAUTHORITY)."),
    QT_TRANSLATE_NOOP("ShownText", "Too many X displays are open for screen capture at once."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Cannot connect to the Wayland compositor \"%1\" to read the screen from. "
                      "Start Halovane from within the graphical session (WAYLAND_DISPLAY and "
                      "XDG_RUNTIME_DIR name the compositor's socket)."),
    QT_TRANSLATE_NOOP("ShownText", "The Wayland compositor \"%1\" did not answer within %2 ms."),
    QT_TRANSLATE_NOOP("ShownText",
                      "The Wayland compositor offers no shared memory (wl_shm) for screen "
                      "copies."),
    QT_TRANSLATE_NOOP("ShownText", "The Wayland compositor has no output (screen) to read."),
    QT_TRANSLATE_NOOP("ShownText",
                      "There is no monitor named \"%1\". This display names none of its "
                      "monitors."),
    QT_TRANSLATE_NOOP("ShownText", "There is no monitor named \"%1\". Monitors: %2."),
    QT_TRANSLATE_NOOP("ShownText", "The monitor %1 was disconnected."),
    QT_TRANSLATE_NOOP("ShownText", "The compositor refused to copy the screen."),
    QT_TRANSLATE_NOOP("ShownText", "The compositor did not copy the screen within %1 ms."),
    QT_TRANSLATE_NOOP("ShownText", "The compositor could not copy the screen."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Sharing the screen with Halovane was declined, so Halovane cannot read the "
                      "screen. It goes on running but does not change the lights. To let the "
                      "lights follow the screen, choose \"Share the screen again\" in the menu of "
                      "Halovane's icon in the notification area and allow it to share the whole "
                      "screen, or start Halovane again."),
    QT_TRANSLATE_NOOP("ShownText",
                      "The screen is no longer shared with Halovane: the sharing was stopped. "
                      "Halovane goes on running but no longer changes the lights. To let the "
                      "lights follow the screen again, choose \"Share the screen again\" in the "
                      "menu of Halovane's icon in the notification area, or start Halovane "
                      "again."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Halovane cannot read the screen of this Wayland session through the "
                      "desktop portal: %1. Check that xdg-desktop-portal and the portal of your "
                      "desktop (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or "
                      "xdg-desktop-portal-wlr) are installed, log out and in again, and start "
                      "Halovane again."),
    QT_TRANSLATE_NOOP("ShownText",
                      "Halovane cannot receive the shared screen: %1. Start Halovane again; if "
                      "this happens again, the desktop may share the screen only in a way "
                      "Halovane cannot read."),
};

// The parts of `text` that fill the markers of `pattern` ("%1" to "%9"), or nothing when the
// text does not have the pattern's shape. A marker that comes twice takes the same part twice.
class PatternMatch {
  public:
    // The object holds references, not copies, so the pattern and the text must outlive it; the
    // locals in TranslateLine do, for the single call of Run.
    PatternMatch(const QString& pattern, const QString& text) : pattern_(pattern), text_(text) {}

    // After a successful Match, count_ is the number of distinct markers and parts_[0] to
    // parts_[count_-1] hold their parts in marker order. On failure nothing is returned, so
    // leftover text in parts_ is never read.
    std::optional<QStringList> Run() {
        if (!Match(0, 0)) {
            return std::nullopt;
        }
        QStringList parts;
        for (int i = 0; i < count_; ++i) {
            parts.append(parts_[static_cast<std::size_t>(i)]);
        }
        return parts;
    }

  private:
    // The marker's number (1..9) when pattern_ has one at `at`, else 0.
    int MarkerAt(qsizetype at) const {
        // The bounds check makes a '%' at the end of the pattern literal. A '%' followed by
        // anything but 1..9, as in "at least 1 % long", is matched as an ordinary character.
        if (at + 1 < pattern_.size() && pattern_[at] == QLatin1Char('%') &&
            pattern_[at + 1] >= QLatin1Char('1') && pattern_[at + 1] <= QLatin1Char('9')) {
            // The digit's code minus that of '0': '7' gives 7.
            return pattern_[at + 1].unicode() - '0';
        }
        return 0;
    }

    // A backtracking match of pattern_ from position p against text_ from position t; literal
    // characters must be equal exactly, including their case.
    bool Match(qsizetype p, qsizetype t) {
        if (p == pattern_.size()) {
            // The pattern is used up, so it matches only if the text is too; trailing text makes
            // the match fail.
            return t == text_.size();
        }
        const int marker = MarkerAt(p);
        if (marker == 0) {
            return t < text_.size() && pattern_[p] == text_[t] && Match(p + 1, t + 1);
        }
        // This is a reference into parts_, so the loop below writes each candidate part in place
        // for the recursive calls to compare against.
        QString& part = parts_[static_cast<std::size_t>(marker - 1)];
        // In "%1 has been changed ... kept as %1.bak." the second %1 must be the very text the
        // first one took, for example config.txt both times.
        if (marker <= count_) {
            // Seen before: the same part again.
            return text_.mid(t).startsWith(part) && Match(p + 2, t + part.size());
        }
        // Markers must first appear in order of their numbers. A pattern whose %2 comes before any
        // %1 never matches, and neither does one that skips a number, such as %1 followed by %3.
        if (marker != count_ + 1) {
            return false;
        }
        // The shortest part that lets the rest match.
        ++count_;
        // Each end from t upward is tried, starting with the empty part. With "Halovane refuses
        // %1: %2" and the text "Halovane refuses a: b: c", %1 takes "a" and %2 takes the rest, "b:
        // c", because the end of the pattern needs the end of the text.
        for (qsizetype end = t; end <= text_.size(); ++end) {
            part = text_.mid(t, end - t);
            if (Match(p + 2, end)) {
                return true;
            }
        }
        // Unbinds the marker so that an earlier marker, trying a longer part in its own loop, can
        // bind this one afresh; the stale text left in parts_ is then overwritten.
        --count_;
        return false;
    }

    const QString& pattern_;
    const QString& text_;
    // One slot for each of the markers %1 to %9.
    std::array<QString, 9> parts_{};
    int count_ = 0;
};

// Returns the line in the user's language, or the line itself when no pattern fits.
QString TranslateLine(const QString& line) {
    // The first pattern that fits wins, which is why kPatterns puts the specific ones first.
    // "Place 3: zone 5 (LED 1)" must meet "Place %1: %2 (LED 1)" before "Place %1: %2", which
    // would take "zone 5 (LED 1)" as its second part.
    for (const char* pattern : kPatterns) {
        // Matching runs on the English source, and the same pointer then serves as the key of the
        // catalogue lookup below.
        const QString english = QString::fromUtf8(pattern);
        std::optional<QStringList> parts = PatternMatch(english, line).Run();
        if (!parts) {
            continue;
        }
        // With no translation installed, translate returns the English pattern, so filling in the
        // parts rebuilds the line as it came.
        QString shown = QCoreApplication::translate(kShownTextContext, pattern);
        // The parts in one pass, so that a "%2" inside a part stays as it is.
        QStringList translated;
        for (const QString& part : *parts) {
            // A part may itself be a shown text, such as "the controller could not be opened."
            // inside "LEDs off: ... The controller said: %1", and is translated on its own. Every
            // pattern has literal text, so a part is shorter than its line and the recursion ends.
            // An empty part is kept without scanning the patterns.
            translated.append(part.isEmpty() ? part : TranslateLine(part));
        }
        // The default case passes three parts, the most any pattern above has (the FTDI library
        // text with %1, %2 and %3). The several-argument arg fills the lowest markers of the
        // translation in one pass, so a translation may place them in any order.
        switch (translated.size()) {
            case 0:
                return shown;
            case 1:
                return shown.arg(translated[0]);
            case 2:
                return shown.arg(translated[0], translated[1]);
            default:
                return shown.arg(translated[0], translated[1], translated[2]);
        }
    }
    // No pattern fits, so the line is shown untranslated.
    return line;
}

}  // namespace

// The text is translated one line at a time, and no pattern contains a newline, so a text of
// several lines, each a known text, is translated line by line.
QString TranslateShownText(std::string_view text) {
    // The explicit size lets the text be a view that is not NUL-terminated.
    const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // split keeps empty lines, so the join gives back the same number of lines, and a trailing
    // newline survives.
    QStringList lines = whole.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = TranslateLine(line);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace halo::qt
