/*
 * Reads, checks and rewrites the six light settings of config.txt. ReadLight splits the bytes into
 * a line table the way the parser does and copies the parsed settings into an array in kLightKeys
 * order. CheckLight tests each slot against the range of the key at the same index. RewriteLight
 * turns the values into key changes and passes them to RewriteKeys with "Light" as the title of
 * any added block.
 */
#include "halozones/light_dialog_model.h"

#include <memory>
#include <vector>

#include "halovane/line_splitter.h"
#include "halovane/line_table.h"
#include "halovane/settings_parser.h"

namespace halozones {

namespace {

std::unique_ptr<halo::LineTable> Lines(std::string_view bytes) {
    auto table = std::make_unique<halo::LineTable>();
    halo::LineSplitter splitter(*table);
    splitter.Feed(bytes);
    splitter.Finish();
    return table;
}

}  // namespace

LightReading ReadLight(std::string_view bytes) {
    const halo::LightSettings settings = halo::ReadLightSettings(*Lines(bytes));
    LightReading reading;
    reading.values = {settings.smoothingMs, static_cast<std::uint16_t>(settings.borders),
                      settings.borderLevel, settings.gamma[0],
                      settings.gamma[1],    settings.gamma[2]};
    reading.problems = settings.errors;
    return reading;
}

std::string CheckLight(const LightValues& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const halo::LightKeyRange& range = halo::kLightKeys[i];
        if (values[i] < range.lowest || values[i] > range.highest) {
            return halo::OutOfRangeText(range, std::to_string(values[i]));
        }
    }
    return {};
}

RewriteResult RewriteLight(std::string_view original, const LightValues& values) {
    const std::unique_ptr<halo::LineTable> table = Lines(original);
    std::vector<KeyChange> changes;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const halo::LightKeyRange& range = halo::kLightKeys[i];
        const bool absent = !halo::FindKeyText(*table, range.key).has_value();
        // A key the file lacks is left out only while its value equals the key's off value, so an
        // absent setting that stays off adds no line. Every key present is passed on, and
        // RewriteKeys skips those that already read the wanted value.
        if (!(absent && values[i] == range.off)) {
            changes.push_back({range.key, values[i]});
        }
    }
    return RewriteKeys(original, changes, "Light");
}

}  // namespace halozones
