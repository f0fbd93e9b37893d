// AlsaSound through ALSA configurations made by the test: "default" as a file PCM (the samples
// played land in a file, with a null device behind it, so nothing waits for a real clock), and
// a configuration without any device.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/system/alsa_sound.h"
#include "tests/support/file_text.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

using halo::linux_layer::AlsaSound;
using halo::testing::ReadAll;
using halo::testing::ScopedEnvironment;
using halo::testing::StderrCapture;
using halo::testing::TempFolder;
using halo::testing::WriteText;

// An ALSA configuration in which "default" writes what is played to `output` in `format`
// ("raw" or "wav").
std::string FileDeviceConfig(const std::filesystem::path& output, const char* format) {
    // The "!" makes this "default" replace any earlier definition instead of merging with it, and
    // the file plugin hands each sample on to the "null" PCM, which throws it away.
    return "pcm.!default {\n"
           "  type file\n"
           "  slave.pcm \"null\"\n"
           "  file \"" +
           output.string() + "\"\n  format \"" + format +
           "\"\n}\n"
           "pcm.null { type null }\n";
}

// A tone of `frames` frames, different in every channel, with the 16-bit samples that the file
// holds.
std::vector<short> Tone(int frames, int channels, int rate) {
    // Samples are interleaved frame by frame, with channel c at 440 * (c + 1) Hz; an amplitude of
    // 12000 keeps every value inside the 16-bit range, and frame 0 is 0 in every channel.
    std::vector<short> samples;
    for (int frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const double phase = 2 * 3.14159265358979 * 440.0 * (channel + 1) * frame / rate;
            samples.push_back(static_cast<short>(std::lround(12000 * std::sin(phase))));
        }
    }
    return samples;
}

// Returns false when libsndfile cannot open the path or writes fewer frames than asked, so a test
// can assert that its input file really exists.
bool WriteSoundFile(const std::filesystem::path& path, int format, int channels, int rate,
                    const std::vector<short>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    // Whole frames only: 8 samples in 2 channels make 4 frames, and a leftover sample that does
    // not fill a frame would be dropped.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    const bool written = sf_writef_short(file, samples.data(), frames) == frames;
    sf_close(file);
    return written;
}

struct ToneCase {
    const char* name;
    int channels;
    int rate;
    int frames;
};

// Names the case in test listings.
void PrintTo(const ToneCase& c, std::ostream* out) {
    *out << c.name;
}

class AlsaSoundPlaysTest : public ::testing::TestWithParam<ToneCase> {};

TEST_P(AlsaSoundPlaysTest, WritesExactlyTheFilesSamples) {
    const ToneCase& c = GetParam();
    TempFolder folder;
    // A raw file has no header, so the played bytes can be compared directly with the tone: stereo
    // at 10000 frames is 20000 samples, 40000 bytes.
    const auto output = folder.Path() / "played.raw";
    WriteText(folder.Path() / "asound.conf", FileDeviceConfig(output, "raw"));
    // ALSA_CONFIG_PATH makes alsa-lib load the test's configuration instead of the system's; it
    // has to be set before AlsaSound opens a device.
    ScopedEnvironment config("ALSA_CONFIG_PATH", (folder.Path() / "asound.conf").string());

    const std::vector<short> samples = Tone(c.frames, c.channels, c.rate);
    const auto wave = folder.Path() / "tone.wav";
    ASSERT_TRUE(
        WriteSoundFile(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.channels, c.rate, samples));

    AlsaSound sound;
    ASSERT_TRUE(sound.PlayFile(wave.c_str()));
    const std::string played = ReadAll(output);
    ASSERT_EQ(played.size(), samples.size() * sizeof(short));
    EXPECT_EQ(std::memcmp(played.data(), samples.data(), played.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Tones, AlsaSoundPlaysTest,
                         ::testing::Values(ToneCase{"mono_8000", 1, 8000, 1000},
                                           // Several write steps, with a last one that is not full.
                                           ToneCase{"stereo_44100", 2, 44100, 10000},
                                           ToneCase{"six_channels_48000", 6, 48000, 4096}),
                         [](const ::testing::TestParamInfo<ToneCase>& tested) {
                             // The case's name becomes the test's name, so each name has to be
                             // unique and usable as a gtest identifier.
                             return tested.param.name;
                         });

// A wav output keeps the rate, channel count and sample format that reached the device, so
// libsndfile can read them back and check that 8-bit input was played as 16-bit samples.
TEST(AlsaSound, PlaysAtTheFilesRateAndChannelsAndConvertsOtherSampleFormats) {
    TempFolder folder;
    const auto output = folder.Path() / "played.wav";
    WriteText(folder.Path() / "asound.conf", FileDeviceConfig(output, "wav"));
    ScopedEnvironment config("ALSA_CONFIG_PATH", (folder.Path() / "asound.conf").string());

    // 8-bit unsigned samples: libsndfile hands them over as 16-bit values (v - 128) * 256.
    const std::vector<short> original = {-32768, -256, 0, 256, 32512, 12800, -12800, 0};
    const auto wave = folder.Path() / "eight_bit.wav";
    // Eight samples in two channels are 4 frames; every value is a multiple of 256, so the 8-bit
    // file holds each one exactly: -32768 is byte 0, 32512 is byte 255.
    ASSERT_TRUE(WriteSoundFile(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 11025, original));

    AlsaSound sound;
    ASSERT_TRUE(sound.PlayFile(wave.c_str()));

    SF_INFO info{};
    SNDFILE* played = sf_open(output.c_str(), SFM_READ, &info);
    ASSERT_NE(played, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 11025);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    // Room for more than was played: asking for 8 frames and getting exactly 4 shows that nothing
    // beyond the file's frames reached the device; resize then drops the spare slots.
    std::vector<short> samples(original.size() + 8);
    const sf_count_t frames = sf_readf_short(played, samples.data(), 8);
    sf_close(played);
    ASSERT_EQ(frames, 4);
    samples.resize(8);
    EXPECT_EQ(samples, original);
}

// Files that are not wave files, or not there: false, and nothing reaches the device.
struct BadFileCase {
    const char* name;
    const char* file;  // in the test's folder; made by MakeBadFile
};

// Names the case in test listings.
void PrintTo(const BadFileCase& c, std::ostream* out) {
    *out << c.name;
}

class AlsaSoundRefusesTest : public ::testing::TestWithParam<BadFileCase> {};

// Each name picks one way of being unreadable; "missing.wav" matches no branch, so no file is made
// for it.
void MakeBadFile(const std::filesystem::path& folder, const std::string& file) {
    const std::vector<short> samples = Tone(200, 1, 8000);
    if (file == "text.wav") {
        WriteText(folder / file, "This is not a sound at all.\n");
    } else if (file == "sound.aiff") {
        WriteSoundFile(folder / file, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 8000, samples);
    } else if (file == "cut.wav") {
        WriteSoundFile(folder / "whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, samples);
        // The first 20 bytes of a valid wave file: it starts like one, but its header is cut
        // short.
        WriteText(folder / file, ReadAll(folder / "whole.wav").substr(0, 20));
    } else if (file == "empty.wav") {
        WriteText(folder / file, "");
    } else if (file == "folder.wav") {
        std::filesystem::create_directory(folder / file);
    }
}

TEST_P(AlsaSoundRefusesTest, ReturnsFalseAndPlaysNothing) {
    TempFolder folder;
    const auto output = folder.Path() / "played.raw";
    WriteText(folder.Path() / "asound.conf", FileDeviceConfig(output, "raw"));
    ScopedEnvironment config("ALSA_CONFIG_PATH", (folder.Path() / "asound.conf").string());
    MakeBadFile(folder.Path(), GetParam().file);

    AlsaSound sound;
    EXPECT_FALSE(sound.PlayFile((folder.Path() / GetParam().file).c_str()));
    // Passes whether the file PCM never made its output or made it and wrote nothing, since either
    // can happen when playback is refused.
    EXPECT_FALSE(std::filesystem::exists(output) && !ReadAll(output).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, AlsaSoundRefusesTest,
    ::testing::Values(BadFileCase{"missing", "missing.wav"}, BadFileCase{"text", "text.wav"},
                      BadFileCase{"aiff", "sound.aiff"}, BadFileCase{"cut_header", "cut.wav"},
                      BadFileCase{"empty", "empty.wav"}, BadFileCase{"folder", "folder.wav"}),
    [](const ::testing::TestParamInfo<BadFileCase>& tested) { return tested.param.name; });

TEST(AlsaSound, WithoutASoundDeviceReturnsFalseQuietly) {
    TempFolder folder;
    // An empty configuration defines no "default" PCM, so there is no device to open.
    WriteText(folder.Path() / "asound.conf", "");
    ScopedEnvironment config("ALSA_CONFIG_PATH", (folder.Path() / "asound.conf").string());
    const auto wave = folder.Path() / "tone.wav";
    ASSERT_TRUE(
        WriteSoundFile(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, Tone(8000, 1, 8000)));

    AlsaSound sound;
    // Standard error is taken only around PlayFile, so any message ALSA itself prints about the
    // missing device counts against the test as well.
    StderrCapture errors(folder.Path() / "stderr.txt");
    const bool played = sound.PlayFile(wave.c_str());
    // Read while the capture is still alive, before it goes out of scope.
    const std::string written = errors.Text();
    EXPECT_FALSE(played);
    EXPECT_EQ(written, "");
}

}  // namespace
