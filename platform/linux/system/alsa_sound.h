#pragma once
// Plays wave files through ALSA's "default" device, synchronously: PlayFile returns once the
// last sample has been played.

namespace halo::linux_layer {

class AlsaSound {
  public:
    // Silences ALSA's own error printing for the whole process: a missing sound device is
    // reported through PlayFile's result, not on stderr.
    AlsaSound();

    // Plays the WAV file at `path` (any sample format libsndfile decodes, played as 16-bit
    // samples at the file's rate and channel count) and returns when it has ended. False when
    // the file cannot be opened or is not a WAV file, when there is no sound device or it
    // refuses the file's rate or channels, or when decoding or playback fails on the way.
    bool PlayFile(const char* path);
};

}  // namespace halo::linux_layer
