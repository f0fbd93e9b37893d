#include "platform/linux/system/alsa_sound.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace halo::linux_layer {

namespace {

// Frames decoded and written per step; with the channel bound below a step's buffer stays under
// a megabyte.
constexpr sf_count_t kFramesPerStep = 4096;
constexpr int kMaxChannels = 64;
// The device's buffer: short enough that the sound starts at once, long enough not to run dry
// between two writes.
constexpr unsigned int kLatencyMicroseconds = 100000;
// Underruns recovered from in a row before playback is given up.
constexpr int kMaxRecoveries = 8;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

bool IsWaveFile(const SF_INFO& info) {
    const int type = info.format & SF_FORMAT_TYPEMASK;
    return type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64;
}

// Writes `frames` interleaved frames, recovering from underruns; false when the device fails.
bool WriteFrames(snd_pcm_t* pcm, const short* samples, snd_pcm_uframes_t frames, int channels) {
    int recoveries = 0;
    while (frames > 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples, frames);
        if (written < 0) {
            if (++recoveries > kMaxRecoveries ||
                snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
                return false;
            }
            continue;
        }
        recoveries = 0;
        samples += static_cast<std::size_t>(written) * static_cast<std::size_t>(channels);
        frames -= static_cast<snd_pcm_uframes_t>(written);
    }
    return true;
}

}  // namespace

AlsaSound::AlsaSound() {
    snd_lib_error_set_handler(IgnoreAlsaError);
}

bool AlsaSound::PlayFile(const char* path) {
    if (path == nullptr) {
        return false;
    }
    SF_INFO info{};
    SoundFile file(sf_open(path, SFM_READ, &info));
    if (file == nullptr || !IsWaveFile(info) || info.channels < 1 || info.channels > kMaxChannels ||
        info.samplerate < 1) {
        return false;
    }

    // Opened without blocking: a device that another program holds exclusively makes the open
    // fail at once instead of waiting for it. Writing then blocks as playback needs.
    snd_pcm_t* handle = nullptr;
    if (snd_pcm_open(&handle, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return false;
    }
    Pcm pcm(handle);
    // S16 is 16-bit in this machine's byte order, as sf_readf_short delivers it.
    if (snd_pcm_nonblock(pcm.get(), 0) < 0 ||
        snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned int>(info.channels),
                           static_cast<unsigned int>(info.samplerate), 1,
                           kLatencyMicroseconds) < 0) {
        return false;
    }

    std::vector<short> samples(static_cast<std::size_t>(kFramesPerStep) *
                               static_cast<std::size_t>(info.channels));
    for (;;) {
        const sf_count_t frames = sf_readf_short(file.get(), samples.data(), kFramesPerStep);
        if (frames <= 0) {
            break;
        }
        if (!WriteFrames(pcm.get(), samples.data(), static_cast<snd_pcm_uframes_t>(frames),
                         info.channels)) {
            snd_pcm_drop(pcm.get());
            return false;
        }
    }
    const bool decoded = sf_error(file.get()) == SF_ERR_NO_ERROR;
    // Returns once everything written has been played.
    const bool drained = snd_pcm_drain(pcm.get()) >= 0;
    return decoded && drained;
}

}  // namespace halo::linux_layer
