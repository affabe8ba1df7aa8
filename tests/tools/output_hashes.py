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
without the excerpt options; then the other sound files people keep (FLAC,
ALAC, AAC, Vorbis, Opus, AIFF, WavPack), made here by ffmpeg's encoders.
"""
import hashlib
import os
import shutil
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

# The other sound files: a name and ffmpeg's options for each.
OTHER_FORMATS = [
    ('flac.flac', ['-c:a', 'flac']),
    ('alac.m4a', ['-c:a', 'alac']),
    ('aac.m4a', ['-c:a', 'aac', '-b:a', '128k']),
    ('aac.mp4', ['-c:a', 'aac', '-b:a', '96k']),
    ('adts.aac', ['-c:a', 'aac', '-f', 'adts']),
    ('vorbis.ogg', ['-c:a', 'libvorbis']),
    ('flac.oga', ['-c:a', 'flac', '-f', 'ogg']),
    ('opus.opus', ['-c:a', 'libopus']),
    ('pcm.aiff', ['-c:a', 'pcm_s16be']),
    ('pcm.aif', ['-c:a', 'pcm_s16be', '-f', 'aiff']),
    ('wavpack.wv', ['-c:a', 'wavpack']),
]


def write_wav(path, rate, channels, width, seconds, seed):
    """A chirp per channel with a little noise, every sample different (sox's
    -R makes its noise the same at every run), in a plain PCM WAV file."""
    chirps = [f'sine {110 * (c + 1)}-{440 * (c + 1)}' for c in range(channels)]
    encoding = 'unsigned-integer' if width == 1 else 'signed-integer'
    raw = subprocess.run(['sox', '-R', '-n', '-t', 'raw', '-r', str(rate), '-c', str(channels),
                          '-b', str(8 * width), '-e', encoding, '-',
                          'synth', str(seconds), *' '.join(chirps).split(),
                          'synth', str(seconds), 'whitenoise', 'amod', '95', '5',
                          'vol', str(0.6 + seed % 5 * 0.05)],
                         check=True, capture_output=True).stdout
    with wave.open(path, 'wb') as file:
        file.setnchannels(channels)
        file.setsampwidth(width)
        file.setframerate(rate)
        file.writeframes(raw)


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
    if shutil.which('ffmpeg'):
        for rate, channels in ((44100, 2), (48000, 1)):
            seed += 1
            wav_path = os.path.join(folder, f'othersrc_{rate}_{channels}.wav')
            write_wav(wav_path, rate, channels, 2, SECONDS, seed)
            for name, options in OTHER_FORMATS:
                path = os.path.join(folder, f'gen_{rate}_{channels}ch_{name}')
                subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-i', wav_path, *options, path],
                               check=True)
                inputs.append(path)
            os.remove(wav_path)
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
