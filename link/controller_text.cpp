/*
 * Turns the controller text into a ControllerText. ParseControllerText splits the name before the
 * first ':' and hands the rest to SerialKind (PORT[@BAUD]) or NetworkKind (HOST[:PORT]). Each of
 * those starts from its kind's default baud or UDP port and replaces it only when a suffix is
 * given. Any problem comes back as a result whose error holds one sentence quoting the text; its
 * other fields keep their defaults, kind Ftdi included.
 */
#include "link/controller_text.h"

#include <algorithm>
#include <charconv>

#include "link/ddp_packets.h"
#include "link/serial_led_frames.h"
#include "link/wled_packets.h"

namespace halo {

namespace {

bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A whole decimal number in [1, limit], or 0.
std::uint32_t PositiveNumber(std::string_view digits, std::uint32_t limit) {
    // from_chars must consume every digit. "0", "12x", an empty text or a value above the limit
    // all give 0. For example, "99999999999" overflows and gives 0.
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        value == 0 || value > limit) {
        return 0;
    }
    return value;
}

ControllerText Failed(std::string message) {
    ControllerText result;
    result.error = std::move(message);
    return result;
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text);
    quoted.push_back('\'');
    return quoted;
}

ControllerText SerialKind(ControllerKind kind, std::string_view name, std::string_view rest,
                          std::string_view text) {
    // The split is at the last '@'. With none, rfind gives npos and substr takes the whole rest as
    // the port. For example, "/dev/ttyUSB0@2000000" gives the port "/dev/ttyUSB0" and the baud
    // text "2000000".
    const std::size_t at = rest.rfind('@');
    const std::string_view port = rest.substr(0, at);
    ControllerText result;
    result.kind = kind;
    result.port = port;
    result.baud = kind == ControllerKind::Awa ? kAwaBaud : kAdalightBaud;
    if (port.empty()) {
        return Failed("The controller " + Quoted(text) + " names no serial port: write " +
                      std::string(name) + ":PORT, for example " + std::string(name) +
                      ":/dev/ttyACM0");
    }
    // A trailing '@' with nothing after it is an error, not the default rate.
    if (at != std::string_view::npos) {
        const std::string_view baud = rest.substr(at + 1);
        result.baud = PositiveNumber(baud, 100000000);
        if (result.baud == 0) {
            return Failed(Quoted(baud) + " is not a baud rate, in the controller " + Quoted(text));
        }
    }
    return result;
}

ControllerText NetworkKind(ControllerKind kind, std::string_view name, std::string_view rest,
                           std::string_view text) {
    const std::size_t colon = rest.rfind(':');
    ControllerText result;
    result.kind = kind;
    result.host = rest.substr(0, colon);
    result.udpPort = kind == ControllerKind::Ddp ? kDdpPort : kWledPort;
    if (result.host.empty()) {
        return Failed("The controller " + Quoted(text) + " names no host: write " +
                      std::string(name) + ":HOST, for example " + std::string(name) +
                      ":192.168.1.50");
    }
    if (colon != std::string_view::npos) {
        const std::string_view port = rest.substr(colon + 1);
        // The 65535 limit makes the cast to 16 bits lossless.
        result.udpPort = static_cast<std::uint16_t>(PositiveNumber(port, 65535));
        if (result.udpPort == 0) {
            return Failed(Quoted(port) + " is not a port number, in the controller " +
                          Quoted(text));
        }
    }
    return result;
}

}  // namespace

ControllerText ParseControllerText(std::string_view text) {
    if (text.empty()) {
        return Failed("The controller text is empty");
    }
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    // A name of one letter, as in "C:\port", is a drive letter, so the text falls through to a
    // serial device. So does text with no colon, text starting with ':', and a name holding '/' or
    // '.'.
    const bool named = colon != std::string_view::npos && colon > 1 &&
                       std::all_of(name.begin(), name.end(), IsWordCharacter);
    if (!named) {
        // The whole text becomes the FTDI controller's device, with the default kind Ftdi and baud
        // 0.
        ControllerText result;
        result.port = text;
        return result;
    }
    const std::string_view rest = text.substr(colon + 1);
    // Names match case-sensitively, so "DDP:host" is an unknown kind and an error.
    if (name == "adalight") {
        return SerialKind(ControllerKind::Adalight, name, rest, text);
    }
    if (name == "awa") {
        return SerialKind(ControllerKind::Awa, name, rest, text);
    }
    if (name == "ddp") {
        return NetworkKind(ControllerKind::Ddp, name, rest, text);
    }
    if (name == "wled") {
        return NetworkKind(ControllerKind::Wled, name, rest, text);
    }
    return Failed("Unknown controller kind " + Quoted(name) + " in " + Quoted(text) +
                  ": use adalight:, awa:, ddp:, wled: or a serial device");
}

}  // namespace halo
