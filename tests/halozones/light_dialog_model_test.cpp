// The "Light" dialog's settings in the zone editor: read as Halovane reads them, checked against
// Halovane's ranges, and saved without touching any other byte of config.txt.

#include "halozones/light_dialog_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "halozones/zone_settings.h"

namespace halozones {
namespace {

// The values ReadLight gives when none of the light keys is present, in the order Smoothing,
// BlackBorders, BorderLevel, Gamma_Red, Gamma_Green, Gamma_Blue; the index and the case tables
// below rely on this order.
constexpr LightValues kOff = {0, 0, 13, 100, 100, 100};

TEST(LightDialogModel, ReadsAsHalovaneReads) {
    EXPECT_EQ(ReadLight("Channels = 42;\n").values, kOff);
    // Smoothing $96 is hexadecimal for 150. Gamma_Green 5000 is out of range and Gamma_Blue 'x'
    // does not parse, so each falls back to its off value of 100 and adds one problem line.
    const LightReading reading = ReadLight(
        "Smoothing = $96;\nBlackBorders = 2;\nBorderLevel = 20;\nGamma_Red = 220;\n"
        "Gamma_Green = 5000;\nGamma_Blue = x;\n");
    EXPECT_EQ(reading.values, (LightValues{150, 2, 20, 220, 100, 100}));
    EXPECT_EQ(reading.problems,
              (std::vector<std::string>{
                  "Gamma_Green takes a whole number from 50 to 400, not '5000', so the gamma of "
                  "green is off",
                  "'x' is not a valid integer value"}));
}

TEST(LightDialogModel, ChecksEachValueAgainstItsRange) {
    struct Case {
        LightValues values;
        const char* problem;
    };
    // An empty problem means the values are accepted. The second case holds every upper bound and
    // Gamma_Green's lower bound of 50, so the limits themselves pass. Each failing case has one
    // bad key, and its message names the key, its range, the rejected value and what is switched
    // off.
    const Case cases[] = {
        {kOff, ""},
        {{2000, 2, 128, 400, 50, 100}, ""},
        {{2001, 0, 13, 100, 100, 100},
         "Smoothing takes a whole number from 0 to 2000, not '2001', so smoothing is off"},
        {{0, 3, 13, 100, 100, 100},
         "BlackBorders takes a whole number from 0 to 2, not '3', so black-border following is "
         "off"},
        {{0, 1, 0, 100, 100, 100},
         "BorderLevel takes a whole number from 1 to 128, not '0', so black-border following is "
         "off"},
        {{0, 0, 13, 100, 100, 49},
         "Gamma_Blue takes a whole number from 50 to 400, not '49', so the gamma of blue is off"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckLight(c.values), c.problem);
    }
}

TEST(LightDialogModel, SavesOnlyWhatChangedAndLeavesAbsentKeysThatAreOffAbsent) {
    struct Case {
        const char* name;
        std::string original;
        LightValues values;
        std::string expected;
    };
    // CRLF here means an added block has to take the file's own line end rather than a plain LF.
    const std::string general = "Channels = 42;\r\nTimerFrame = 20;\r\n";
    // Off values absent from the file stay absent. A turned-on key absent from the file gets a new
    // Light block. Present keys are rewritten in place, keeping their hex form and trailing notes,
    // and a key whose value becomes off keeps its line.
    const Case cases[] = {
        {"nothing on, nothing there", general, kOff, general},
        {"smoothing on: a block of its own at the end, in the file's line ends",
         general,
         {150, 0, 13, 100, 100, 100},
         general + "\r\nLight\r\n-----\r\nSmoothing = 150;\r\n"},
        {"a value in its line, in its form, its note kept",
         "Smoothing = $64;   fades\nGamma_Red = 220;\n",
         {150, 0, 13, 220, 100, 100},
         "Smoothing = $96;   fades\nGamma_Red = 220;\n"},
        {"a key turned off keeps its line",
         "BlackBorders = 1;\nGamma_Red = 220;\n",
         {0, 0, 13, 220, 100, 100},
         "BlackBorders = 0;\nGamma_Red = 220;\n"},
        {"a wrong value written over",
         "Gamma_Blue = x;  two point two\n",
         {0, 0, 13, 100, 100, 220},
         "Gamma_Blue = 220;  two point two\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Besides the exact bytes, each result must read back to the requested values and leave
        // the zone settings as the original file had them.
        const RewriteResult result = RewriteLight(c.original, c.values);
        ASSERT_EQ(result.problem, RewriteProblem::None);
        EXPECT_EQ(result.bytes, c.expected);
        EXPECT_EQ(ReadLight(result.bytes).values, c.values);
        EXPECT_EQ(ReadZoneSettings(result.bytes).zones, ReadZoneSettings(c.original).zones);
    }
}

TEST(LightDialogModel, TheSampleFileChangesOnlyTheEditedValue) {
    // Binary mode lets line ends reach RewriteLight unchanged, so the byte-for-byte comparison
    // below holds.
    std::ifstream in(HALO_SOURCE_DIR "/assets/config.txt", std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    ASSERT_FALSE(sample.empty());
    LightValues values = ReadLight(sample).values;
    // Index 3 is Gamma_Red, which the sample holds as 100.
    values[3] = 220;
    const RewriteResult result = RewriteLight(sample, values);
    ASSERT_EQ(result.problem, RewriteProblem::None);
    EXPECT_EQ(result.changedKeys, 1);
    std::string expected = sample;
    const std::size_t at = expected.find("Gamma_Red = 100;");
    ASSERT_NE(at, std::string::npos);
    // 16 is the length of "Gamma_Red = 100;". The replacement has the same length, so every other
    // byte keeps its position.
    expected.replace(at, 16, "Gamma_Red = 220;");
    EXPECT_EQ(result.bytes, expected);
}

}  // namespace
}  // namespace halozones
