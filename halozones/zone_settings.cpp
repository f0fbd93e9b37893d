/*
 * Reads config.txt into ZoneSettings. The bytes are handed to halo::LineSplitter, and then each
 * key is looked up with halo::FindKey in a fixed order: the eight general keys, then each zone's
 * four fields in halo::ZoneKeyOrder. The first value that is not a number stops the reading and
 * fills the refusal fields through Refuse. AllSettingKeys lists the keys in the same order.
 * FrameLengthFor and ZoneIsSent tell from Channels which zones a frame reaches.
 */
#include "halozones/zone_settings.h"

#include <algorithm>
#include <memory>

#include "halovane/config_error.h"
#include "halovane/line_splitter.h"
#include "halovane/line_table.h"
#include "halovane/settings_parser.h"

namespace halozones {

// The eight general keys plus four per slot of halo::ZoneKeyOrder fill the entries. Slot numbers
// count from 1, hence slot - 1 for the zone index.
std::array<std::string, 64> AllSettingKeys() {
    std::array<std::string, 64> keys;
    std::size_t next = 0;
    for (const std::string_view key : kGeneralKeys) {
        keys[next++] = std::string(key);
    }
    for (const std::uint8_t slot : halo::ZoneKeyOrder) {
        for (const ZoneField field : kZoneFields) {
            keys[next++] = ZoneKey(slot - 1u, field);
        }
    }
    return keys;
}

namespace {

// A slider's start position from its setting: the 16-bit reading clamped to 0..255.
std::uint8_t SliderValue(std::uint16_t value) {
    // A reading of 300 gives 255.
    return static_cast<std::uint8_t>(std::min<std::uint16_t>(value, 255));
}

void Apply(ZoneSettings& settings, std::string_view key, std::uint16_t value) {
    halo::Adjustments& adj = settings.adjustments;
    // TimerFrame matches none of these branches, so reading it only checks that its value is a
    // number.
    if (key == "Channels") {
        settings.channels = value;
    } else if (key == "Threshold") {
        // Threshold keeps only the low byte instead of clamping: 300 gives 44.
        adj.Threshold = static_cast<std::uint8_t>(value);
    } else if (key == "Brightness") {
        adj.Brightness = SliderValue(value);
    } else if (key == "Saturation") {
        adj.Saturation = SliderValue(value);
    } else if (key == "Hue_Red") {
        adj.RedGain = SliderValue(value);
    } else if (key == "Hue_Green") {
        adj.GreenGain = SliderValue(value);
    } else if (key == "Hue_Blue") {
        adj.BlueGain = SliderValue(value);
    }
}

// Halovane's box text for a value text that is not a number, and where it is: the key and the
// line whose text `text` is part of.
void Refuse(ZoneSettings& settings, const halo::LineTable& table, std::string_view key,
            std::string_view text) {
    std::string message;
    halo::ConversionErrorMessage(text, message);
    settings.accepted = false;
    settings.refusal = halo::AppendFullStop(message);
    settings.refusedKey = std::string(key);
    // The line is found by address. text views into one of the table's lines, so the line whose
    // buffer contains text.data() is the right one; the end is included so that an empty text at a
    // line's end still matches. refusedLine stays 0 when no line contains it.
    for (std::int32_t i = 0; i < table.count; ++i) {
        const std::string& line = table.lines[static_cast<std::size_t>(i)];
        if (text.data() >= line.data() && text.data() <= line.data() + line.size()) {
            settings.refusedLine = i + 1;
            break;
        }
    }
}

}  // namespace

ZoneSettings ReadZoneSettings(std::string_view bytes) {
    ZoneSettings settings;
    // 256 lines of text: too big for the stack of a window thread's handler.
    const auto table = std::make_unique<halo::LineTable>();
    halo::LineSplitter splitter(*table);
    splitter.Feed(bytes);
    splitter.Finish();

    for (const std::string_view key : kGeneralKeys) {
        const halo::KeyLookup found = halo::FindKey(*table, key);
        if (!found.valid) {
            Refuse(settings, *table, key, found.text);
            return settings;
        }
        Apply(settings, key, found.value);
    }
    for (const std::uint8_t slot : halo::ZoneKeyOrder) {
        for (const ZoneField field : kZoneFields) {
            const std::string key = ZoneKey(slot - 1u, field);
            const halo::KeyLookup found = halo::FindKey(*table, key);
            if (!found.valid) {
                Refuse(settings, *table, key, found.text);
                return settings;
            }
            // Each field is stored at the zone index slot - 1, while the reading order follows
            // ZoneKeyOrder.
            SetFieldValue(settings.zones[slot - 1u], field, found.value);
        }
    }
    return settings;
}

std::uint8_t FrameLengthFor(std::uint16_t channels) {
    // The result wraps to one byte: 255 gives 0, and 301 gives 46.
    return static_cast<std::uint8_t>(channels + 1);
}

bool ZoneIsSent(std::uint16_t channels, std::size_t zone) {
    // A zone counts as sent when the frame length reaches its SlotOffset + 1. A wrapped length
    // from FrameLengthFor can leave out every zone.
    return zone < kZoneCount && FrameLengthFor(channels) >= halo::ZoneTable[zone].SlotOffset + 1;
}

}  // namespace halozones
