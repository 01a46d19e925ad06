#!/usr/bin/env python3
"""Writes the game's sounds into this folder: every one is synthesised here, from the recipes
below, with Python's standard library only. Change a recipe, run `python3 make_sounds.py`, play
the game, commit the WAVs with the recipe.

Effects are 44.1 kHz mono, 16-bit; the music loop 22.05 kHz mono, 16-bit (it is the bulk of the
download). Noise comes from a seeded generator, so the same recipe writes the same file."""

import math
import os
import random
import struct
import wave

RATE = 44100
MUSIC_RATE = 22050
HERE = os.path.dirname(os.path.abspath(__file__))


def silence(seconds, rate=RATE):
    return [0.0] * int(seconds * rate)


def envelope(i, n, attack, release, rate=RATE):
    """A linear attack, then an exponential fall that reaches silence at the end."""
    t = i / rate
    a = min(1.0, t / attack) if attack > 0 else 1.0
    left = (n - i) / rate
    r = min(1.0, left / release) if release > 0 else 1.0
    return a * r


def sweep(seconds, f0, f1, shape=1.0, harmonics=(1.0,), attack=0.005, release=0.05, rate=RATE,
          curve=None):
    """A tone gliding from f0 to f1 Hz; `curve(x)` maps 0..1 of the time to 0..1 of the glide."""
    n = int(seconds * rate)
    out = []
    phase = 0.0
    for i in range(n):
        x = i / n
        g = curve(x) if curve else x
        f = f0 + (f1 - f0) * g
        phase += 2 * math.pi * f / rate
        v = sum(h * math.sin((k + 1) * phase) for k, h in enumerate(harmonics))
        out.append(v * envelope(i, n, attack, release, rate) * (1 - x) ** shape)
    return out


def note(freq, seconds, decay=6.0, harmonics=(1.0, 0.4, 0.15), rate=RATE, attack=0.004):
    """A plucked or bell-like note: harmonics falling away at `decay` per second."""
    n = int(seconds * rate)
    out = []
    for i in range(n):
        t = i / rate
        v = sum(h * math.sin(2 * math.pi * freq * (k + 1) * t) * math.exp(-decay * (k + 1) * t)
                for k, h in enumerate(harmonics))
        out.append(v * min(1.0, t / attack) * envelope(i, n, 0, 0.02, rate))
    return out


def noise(seconds, seed, rate=RATE):
    rng = random.Random(seed)
    return [rng.uniform(-1.0, 1.0) for _ in range(int(seconds * rate))]


def lowpass(samples, cutoff_at, rate=RATE):
    """One-pole low-pass whose cutoff (Hz) may change along the sound: cutoff_at(x), x in 0..1."""
    out = []
    y = 0.0
    n = len(samples)
    for i, s in enumerate(samples):
        c = cutoff_at(i / n)
        a = 1.0 - math.exp(-2 * math.pi * c / rate)
        y += a * (s - y)
        out.append(y)
    return out


def mix(*parts):
    """Adds (offset seconds, samples, gain) parts into one sound."""
    length = max(int(off * RATE) + len(s) for off, s, _ in parts)
    out = [0.0] * length
    for off, s, gain in parts:
        start = int(off * RATE)
        for i, v in enumerate(s):
            out[start + i] += v * gain
    return out


def normalise(samples, peak):
    top = max(abs(v) for v in samples) or 1.0
    return [v * peak / top for v in samples]


def write(name, samples, peak=0.8, rate=RATE):
    samples = normalise(samples, peak)
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(v * 32767)))))
                      for v in samples)
    with wave.open(os.path.join(HERE, name + ".wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


# --- the recipes -------------------------------------------------------------------------------

def tap():
    # A bright pop: a short high blip that drops a fifth.
    return sweep(0.09, 1320, 880, shape=2.0, harmonics=(1.0, 0.25), release=0.03)


def click():
    # UI buttons: a tiny woody tick.
    return mix((0, note(1800, 0.035, decay=60, harmonics=(1.0, 0.3)), 1.0),
               (0, lowpass(noise(0.01, 11), lambda x: 5000), 0.4))


def throw():
    # A whoosh: noise through a low-pass that opens and closes, swelling and fading.
    n = noise(0.42, 1)
    shaped = lowpass(n, lambda x: 300 + 2600 * math.sin(math.pi * x) ** 2)
    return [v * math.sin(math.pi * i / len(shaped)) ** 1.5 for i, v in enumerate(shaped)]


def freeze():
    # Time stops: a glassy tone falling two octaves, slowing as it goes.
    return mix((0, sweep(0.55, 1400, 350, shape=0.6, harmonics=(1.0, 0.0, 0.3),
                         curve=lambda x: 1 - (1 - x) ** 2), 1.0),
               (0, sweep(0.55, 2100, 525, shape=1.2, curve=lambda x: 1 - (1 - x) ** 2), 0.25))


def resume():
    # Time comes back: the mirror of the freeze, rising over the 0.85 s that time's pace takes to
    # climb back to normal (one physics step more a frame, about 51 frames).
    return mix((0, sweep(0.85, 350, 1400, shape=0.0, harmonics=(1.0, 0.0, 0.3),
                         attack=0.05, release=0.12), 1.0),
               (0, sweep(0.85, 525, 2100, shape=0.0, attack=0.05, release=0.12), 0.2))


def grab():
    # A handle picked up: a soft low pluck.
    return note(392, 0.12, decay=25, harmonics=(1.0, 0.5, 0.2))


def green():
    # The hand in the ball's path: two quick rising chime notes.
    return mix((0.0, note(1047, 0.22, decay=10), 1.0), (0.07, note(1319, 0.3, decay=9), 1.0))


def continue_():
    # CONTINUE: a confirming up-step, rounder than a plain click.
    return mix((0.0, note(784, 0.12, decay=18), 0.9), (0.06, note(1175, 0.18, decay=14), 1.0))


def catch():
    # The catch: a firm thump, a low body dropping in pitch under a short slap of noise.
    body = sweep(0.2, 150, 55, shape=1.5, harmonics=(1.0, 0.3), attack=0.002, release=0.05)
    slap = lowpass(noise(0.03, 2), lambda x: 2500)
    return mix((0, body, 1.0), (0, slap, 0.5))


def beaten_off():
    # A ball knocked away: a lighter knock with a ringing bounce after it.
    knock = sweep(0.1, 300, 180, shape=1.5, attack=0.002, release=0.03)
    return mix((0, knock, 0.9), (0, lowpass(noise(0.02, 3), lambda x: 4000), 0.4),
               (0.05, note(660, 0.25, decay=14, harmonics=(1.0, 0.0, 0.4)), 0.45))


def miss():
    # The ball in the goal: a dull net-like thud that sags.
    thud = sweep(0.35, 120, 70, shape=1.0, harmonics=(1.0, 0.5, 0.25), attack=0.003)
    return mix((0, thud, 1.0), (0, lowpass(noise(0.25, 4), lambda x: 900 * (1 - x) + 150), 0.5))


def win():
    # The win jingle, with the confetti: a bell arpeggio up to the octave, then a held chord.
    notes = [(0.0, 523), (0.11, 659), (0.22, 784), (0.33, 1047)]
    parts = [(t, note(f, 0.5, decay=5, harmonics=(1.0, 0.5, 0.2, 0.1)), 0.8) for t, f in notes]
    parts += [(0.5, note(f, 0.9, decay=2.2, harmonics=(1.0, 0.35, 0.1)), 0.55)
              for f in (523, 659, 784, 1047)]
    return mix(*parts)


def lose():
    # The loss sting: three sagging steps down and a low held note, muted.
    parts = []
    for k, (t, f) in enumerate([(0.0, 392), (0.22, 370), (0.44, 349)]):
        parts.append((t, note(f, 0.26, decay=6, harmonics=(1.0, 0.6, 0.3)), 0.8))
    parts.append((0.66, sweep(0.7, 330, 300, shape=0.8, harmonics=(1.0, 0.6, 0.3),
                              attack=0.01, release=0.3), 0.8))
    return lowpass(mix(*parts), lambda x: 2200)


def coin():
    # Money changing: the two-note coin, a short square-ish blip then a longer higher one.
    return mix((0.0, note(988, 0.08, decay=4, harmonics=(1.0, 0.0, 0.33, 0.0, 0.2)), 0.8),
               (0.07, note(1319, 0.35, decay=7, harmonics=(1.0, 0.0, 0.33, 0.0, 0.2)), 1.0))


def music():
    """A quiet loop: four bars of soft pad chords (C, Am, F, G) at 96 beats a minute under a
    plucked arpeggio. Notes that ring past the end wrap to the start, so it loops without a seam."""
    beat = 60.0 / 96
    bars = [(261.6, 329.6, 392.0), (220.0, 261.6, 329.6), (174.6, 220.0, 261.6),
            (196.0, 246.9, 293.7)]
    rate = MUSIC_RATE
    length = int(16 * beat * rate)
    out = [0.0] * length

    def add(start, samples, gain):
        s = int(start * rate)
        for i, v in enumerate(samples):
            out[(s + i) % length] += v * gain

    for b, chord in enumerate(bars):
        t0 = b * 4 * beat
        for f in chord:
            # The pad: two detuned sines with a slow swell, an octave low.
            n = int(4 * beat * rate * 1.1)
            pad = [(math.sin(2 * math.pi * f / 2 * i / rate) +
                    0.6 * math.sin(2 * math.pi * f / 2 * 1.004 * i / rate)) *
                   math.sin(math.pi * i / n) for i in range(n)]
            add(t0, pad, 0.09)
        arpeggio = [chord[0], chord[1], chord[2], chord[1] * 2, chord[2], chord[1], chord[0] * 2,
                    chord[2]]
        for k, f in enumerate(arpeggio):
            add(t0 + k * beat / 2, note(f * 2, 0.6, decay=5, harmonics=(1.0, 0.2), rate=rate), 0.12)
        # A soft low pulse on each beat.
        for k in range(4):
            add(t0 + k * beat, note(chord[0] / 2, 0.3, decay=10, harmonics=(1.0,), rate=rate), 0.18)
    return out


SOUNDS = {
    "tap": tap, "click": click, "throw": throw, "freeze": freeze, "resume": resume,
    "grab": grab, "green": green, "continue": continue_, "catch": catch,
    "beaten_off": beaten_off, "miss": miss, "win": win, "lose": lose, "coin": coin,
}

if __name__ == "__main__":
    for name, recipe in SOUNDS.items():
        write(name, recipe())
    write("music", music(), peak=0.6, rate=MUSIC_RATE)
    print("wrote", len(SOUNDS) + 1, "sounds to", HERE)
