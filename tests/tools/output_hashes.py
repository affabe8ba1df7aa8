#!/usr/bin/env python3
"""Converts a fixed corpus with sonvexa-convert and prints one line per
conversion: its name, the exit status and the SHA-256 of what it wrote to
standard output (the sound) and to standard error (trace lines and messages).

Two builds that print the same lines wrote the same bytes and said the same
things.  Use it around a change that must not change the output:

    python3 tests/tools/output_hashes.py build/cli/sonvexa-convert > before.txt
    ... change, build ...
    python3 tests/tools/output_hashes.py build/cli/sonvexa-convert > after.txt
    diff before.txt after.txt

The corpus: the files of tests/data, and WAV and MP3 files made here at every
rate, channel count and sample size the tests use, each converted as the user
sound and the opening sound, for a 44.1 kHz and a 32 kHz model, with and
without the excerpt options.
"""
import hashlib
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.normpath(os.path.join(HERE, '..', 'data'))

RATES = [8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000]
# Sample sizes in bytes, as the WAV files the tests make carry them.
WIDTHS = [1, 2, 3, 4]
SECONDS = 34  # longer than the user sound's 30 s

OPTION_SETS = [
    ('user', []),
    ('opening', ['-k', 'opening']),
    ('kiru-user', ['-m', 'KIRU413P']),
    ('excerpt', ['--start', '1.5', '--fade-in', '0.5', '--fade-out', '2']),
    ('loudness', ['--start', '2', '--loudness', '-16']),
]


def signal(rate, channels, frames, seed):
    """A chirp per channel with a little seeded noise: every sample differs."""
    rng = random.Random(seed)
    for n in range(frames):
        t = n / rate
        frame = []
        for channel in range(channels):
            f = 110.0 * (channel + 1) * (1.0 + t / 8.0)
            frame.append(0.6 * math.sin(2 * math.pi * f * t) + 0.05 * (rng.random() - 0.5))
        yield frame


def write_wav(path, rate, channels, width, seconds, seed):
    frames = int(rate * seconds)
    scale = {1: 127, 2: 32767, 3: 8388607, 4: 2147483647}[width]
    out = bytearray()
    for frame in signal(rate, channels, frames, seed):
        for value in frame:
            v = int(round(value * scale))
            if width == 1:
                out.append(v + 128)
            else:
                out += v.to_bytes(width, 'little', signed=True)
    with wave.open(path, 'wb') as file:
        file.setnchannels(channels)
        file.setsampwidth(width)
        file.setframerate(rate)
        file.writeframes(bytes(out))


def make_corpus(folder):
    inputs = []
    for name in sorted(os.listdir(os.path.join(DATA, 'wav'))):
        inputs.append(os.path.join(DATA, 'wav', name))
    for name in sorted(os.listdir(os.path.join(DATA, 'mp3'))):
        inputs.append(os.path.join(DATA, 'mp3', name))
    seed = 0
    for rate in RATES:
        for channels in (1, 2):
            widths = WIDTHS if rate in (22050, 48000) else [2]
            for width in widths:
                seed += 1
                path = os.path.join(folder, f'gen_{rate}_{channels}ch_{8 * width}bit.wav')
                write_wav(path, rate, channels, width, SECONDS, seed)
                inputs.append(path)
    if shutil.which('lame'):
        for rate, channels in ((44100, 2), (22050, 1), (48000, 2), (32000, 1)):
            seed += 1
            wav_path = os.path.join(folder, f'mp3src_{rate}_{channels}.wav')
            write_wav(wav_path, rate, channels, 2, SECONDS, seed)
            mp3_path = os.path.join(folder, f'gen_{rate}_{channels}ch.mp3')
            subprocess.run(['lame', '--quiet', '-b', '128', wav_path, mp3_path], check=True)
            os.remove(wav_path)
            inputs.append(mp3_path)
    return inputs


def digest(data):
    return hashlib.sha256(data).hexdigest()[:16]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        inputs = make_corpus(folder)
        for path in inputs:
            label = os.path.relpath(path, DATA) if path.startswith(DATA) else os.path.basename(path)
            for name, options in OPTION_SETS:
                run = subprocess.run([binary, *options, path, '-'], capture_output=True,
                                     timeout=300, cwd=folder)
                # Where the files lie differs between runs and checkouts: only their names count.
                stderr = run.stderr.replace(folder.encode(), b'TMP').replace(
                    DATA.encode(), b'DATA')
                print(f'{label:45} {name:10} {run.returncode} {digest(run.stdout)} '
                      f'{digest(stderr)}')


if __name__ == '__main__':
    main()
