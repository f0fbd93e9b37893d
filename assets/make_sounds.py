"""Makes the five short sounds of the kit: soft sine-bell notes with smooth envelopes,
one distinct little figure per event. 16-bit mono PCM at 22050 Hz."""

import math
import os
import struct
import sys
import wave

RATE = 22050


def note(frequency, seconds, volume=0.35):
    count = int(RATE * seconds)
    attack = int(RATE * 0.01)
    samples = []
    for i in range(count):
        t = i / RATE
        envelope = min(1.0, i / attack) if attack else 1.0
        envelope *= math.exp(-4.0 * t / seconds)  # bell-like decay
        tone = math.sin(2 * math.pi * frequency * t) + 0.25 * math.sin(4 * math.pi * frequency * t)
        samples.append(volume * envelope * tone / 1.25)
    return samples


def silence(seconds):
    return [0.0] * int(RATE * seconds)


# Frequencies of a few notes (equal temperament, A4 = 440 Hz).
C5, E5, G5, C6, D5, A4, F5 = 523.25, 659.26, 783.99, 1046.50, 587.33, 440.00, 698.46

FIGURES = {
    "start": note(C5, 0.12) + note(E5, 0.12) + note(G5, 0.12) + note(C6, 0.30),
    "min_win": note(G5, 0.10) + note(C5, 0.22),
    "norm_win": note(C5, 0.10) + note(G5, 0.22),
    "close": note(C6, 0.12) + note(G5, 0.12) + note(E5, 0.12) + note(C5, 0.30),
    "hi": note(D5, 0.08) + silence(0.04) + note(F5, 0.08) + silence(0.04) + note(A4 * 2, 0.22),
}


def write(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767))
                                 for s in samples))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, samples in FIGURES.items():
        write(os.path.join(folder, name + ".wav"), samples)


if __name__ == "__main__":
    main()
