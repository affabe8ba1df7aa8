#!/usr/bin/env python3
"""sonvexa-convert end to end: the real binary on WAV files made by sox and
ffmpeg (tests/data/wav), and on long files written here.

Run: SONVEXA_CONVERT=path/to/sonvexa-convert SONVEXA_WAV_FIXTURES=tests/data/wav \
     SONVEXA_VERSION=1.0.0 python3 sonvexa_convert_test.py [TestClass ...]
"""
import math
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import wave

BINARY = os.environ.get('SONVEXA_CONVERT', '')
FIXTURES = os.environ.get('SONVEXA_WAV_FIXTURES', '')
VERSION = os.environ.get('SONVEXA_VERSION', '')

DONE = '終了: 出力が完了しました\n'
FAILED = 'ERROR: 出力に失敗しました\n'
UNSUPPORTED = 'ERROR: 取り扱えないファイル形式です\n'

# Fixture, its rate, the complete frames it holds.
CONVERTIBLE = [
    ('u8_mono_8000.wav', 8000, 1600),
    ('s16_stereo_44100_ffmpeg.wav', 44100, 8820),
    ('s16_mono_32000.wav', 32000, 6400),
    ('s24_stereo_48000.wav', 48000, 9600),
    ('s32_mono_96000.wav', 96000, 9600),
    ('u8_mono_22050_odd_data.wav', 22050, 2205),
    ('s16_mono_16000_odd_chunk.wav', 16000, 3200),
    ('s16_stereo_11025_data_first.wav', 11025, 2205),
    ('s16_stereo_24000_truncated.wav', 24000, 2500),
]
REFUSED = [
    'f32_stereo_48000.wav',
    's24_stereo_48000_extensible.wav',
    'rf64_mono_22050.wav',
    'aiff_mono_8000.wav',
]
# Model, its output rate.
MODELS = [('KM520S', 44100), ('KIRU413P', 32000)]


def run(*args):
    return subprocess.run([BINARY, *args], capture_output=True, text=True, timeout=120)


def output_frames(frames, rate, model_rate):
    """Frames of a converted sound: rounded to nearest, halves up."""
    return (frames * model_rate + rate // 2) // rate


def read_bytes(path):
    with open(path, 'rb') as file:
        return file.read()


def write_bytes(path, data):
    with open(path, 'wb') as file:
        file.write(data)


def samples16(data):
    return struct.unpack(f'<{len(data) // 2}h', data)


def tone(samples, rate):
    """Frequency (zero crossings, upward) and peak amplitude (from RMS) of a
    steady sine, over the middle 80 % of the sound."""
    middle = [s / 32768 for s in samples[len(samples) // 10:len(samples) * 9 // 10]]
    crossings = [i - 1 + middle[i - 1] / (middle[i - 1] - middle[i])
                 for i in range(1, len(middle)) if middle[i - 1] < 0 <= middle[i]]
    frequency = (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])
    amplitude = math.sqrt(sum(s * s for s in middle) / len(middle)) * math.sqrt(2)
    return frequency, amplitude


def write_sine_wav(path, rate, seconds, frequency=1000):
    """A 16-bit mono WAV file of a sine at -6 dBFS."""
    frames = bytearray()
    for i in range(int(rate * seconds)):
        frames += struct.pack('<h', round(16384 * math.sin(2 * math.pi * frequency * i / rate)))
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


class ConverterTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='sonvexa-cli-')
        self.addCleanup(shutil.rmtree, self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def fixture(self, name):
        return os.path.join(FIXTURES, name)

    def assertOutcome(self, result, status, stderr):
        self.assertEqual((result.returncode, result.stderr), (status, stderr))


class Formats(ConverterTestCase):
    def test_integer_pcm_of_every_width_rate_and_layout_converts(self):
        for name, rate, frames in CONVERTIBLE:
            for model, model_rate in MODELS:
                with self.subTest(fixture=name, model=model):
                    out = self.path(f'{name}.{model}.dat')
                    self.assertOutcome(run('-m', model, self.fixture(name), out), 0, DONE)
                    data = read_bytes(out)
                    self.assertEqual(len(data), 2 * output_frames(frames, rate, model_rate))
                    frequency, amplitude = tone(samples16(data), model_rate)
                    self.assertAlmostEqual(frequency, 1000, delta=2)
                    self.assertAlmostEqual(amplitude, 0.5, delta=0.02)

    def test_sound_already_at_the_models_format_is_copied(self):
        out = self.path('out.dat')
        self.assertOutcome(run('-m', 'KIRU513N', self.fixture('s16_mono_32000.wav'), out), 0, DONE)
        with wave.open(self.fixture('s16_mono_32000.wav'), 'rb') as source:
            self.assertEqual(read_bytes(out), source.readframes(source.getnframes()))

    def test_refused_formats_leave_no_output(self):
        for name in REFUSED:
            with self.subTest(fixture=name):
                out = self.path('out.dat')
                self.assertOutcome(run(self.fixture(name), out), 1, UNSUPPORTED + FAILED)
                self.assertFalse(os.path.exists(out))
        self.assertEqual(os.listdir(self.folder), [])


class Limits(ConverterTestCase):
    def test_output_is_cut_at_the_kinds_limit(self):
        long_input = self.path('long.wav')
        short_input = self.path('short.wav')
        write_sine_wav(long_input, 8000, 31)
        write_sine_wav(short_input, 8000, 4)
        cases = [
            (long_input, 'KM520S', 'user', 2646000),
            (long_input, 'KM520S', 'opening', 882000),
            (long_input, 'KIRU413P', 'user', 1920000),
            (short_input, 'KM520S', 'user', 2 * 176400),
            (short_input, 'KM520S', 'opening', 2 * 176400),
            (short_input, 'KIRU513P', 'user', 2 * 128000),
        ]
        for source, model, kind, size in cases:
            with self.subTest(source=os.path.basename(source), model=model, kind=kind):
                out = self.path('out.dat')
                self.assertOutcome(run('-y', '-m', model, '-k', kind, source, out), 0, DONE)
                self.assertEqual(os.path.getsize(out), size)

    def test_the_kept_part_is_the_beginning(self):
        source = self.path('long.wav')
        write_sine_wav(source, 44100, 12)
        out = self.path('out.dat')
        self.assertOutcome(run('-k', 'opening', source, out), 0, DONE)
        with wave.open(source, 'rb') as original:
            self.assertEqual(read_bytes(out), original.readframes(441000))


class Paths(ConverterTestCase):
    def test_a_folder_receives_the_kinds_file_name(self):
        source = self.fixture('s16_mono_32000.wav')
        self.assertOutcome(run(source, self.folder), 0, DONE)
        self.assertOutcome(run('-k', 'opening', source, self.folder + '/'), 0, DONE)
        self.assertEqual(sorted(os.listdir(self.folder)), ['opening.dat', 'usersound.dat'])

    def test_an_existing_output_is_replaced_only_with_y(self):
        out = self.path('usersound.dat')
        write_bytes(out, b'previous')
        source = self.fixture('u8_mono_8000.wav')
        for arguments in ([source, out], [source, self.folder]):
            result = run(*arguments)
            self.assertEqual(result.returncode, 2)
            self.assertIn('use -y', result.stderr)
            self.assertEqual(read_bytes(out), b'previous')
        self.assertOutcome(run(source, out, '-y'), 0, DONE)
        self.assertEqual(os.path.getsize(out), 2 * 8820)
        self.assertEqual(os.listdir(self.folder), ['usersound.dat'])

    def test_japanese_names(self):
        source = self.path('曲 1.wav')
        shutil.copy(self.fixture('s16_mono_16000_odd_chunk.wav'), source)
        out = self.path('出力.dat')
        self.assertOutcome(run(source, out), 0, DONE)
        self.assertEqual(os.path.getsize(out), 2 * 8820)

    def test_output_folder_that_does_not_exist(self):
        out = self.path('missing/usersound.dat')
        self.assertOutcome(run(self.fixture('u8_mono_8000.wav'), out), 1,
                           'ERROR: 保存ファイルが開けません\n' + FAILED)

    def test_missing_input(self):
        self.assertOutcome(run(self.path('none.wav'), self.path('out.dat')), 1,
                           'ERROR: ファイルが開けません\n' + FAILED)
        self.assertEqual(os.listdir(self.folder), [])


class Routes(ConverterTestCase):
    def test_extension_decides_the_route(self):
        cases = [
            ('song.WAVE', 0, DONE),
            ('song.Wav', 0, DONE),
            ('song.ogg', 1, FAILED),
            ('song', 1, FAILED),
            ('song.wav.txt', 1, FAILED),
            ('folder.wav/song', 1, FAILED),
        ]
        for name, status, stderr in cases:
            with self.subTest(input=name):
                source = self.path(name)
                os.makedirs(os.path.dirname(source), exist_ok=True)
                shutil.copy(self.fixture('u8_mono_8000.wav'), source)
                out = self.path('out.dat')
                self.assertOutcome(run('-y', source, out), status, stderr)
                self.assertEqual(os.path.exists(out), status == 0)
                if os.path.exists(out):
                    os.remove(out)

    def test_empty_input(self):
        self.assertOutcome(run('', self.path('out.dat')), 1,
                           'ERROR: 音楽ファイルが選択されていません\n')


class Usage(ConverterTestCase):
    def test_usage_errors_exit_with_two(self):
        source = self.fixture('u8_mono_8000.wav')
        out = self.path('out.dat')
        cases = [
            [],
            [source],
            [source, out, 'extra'],
            ['-x', source, out],
            ['--bogus', source, out],
            ['-k', 'intro', source, out],
            ['-m'],
            ['-m', 'KIRU413P', '-k', 'opening', source, out],
            ['--model=KIRU513N', '--kind=opening', source, out],
        ]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                result = run(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertIn("Try 'sonvexa-convert --help'.", result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_help(self):
        for option in ('-h', '--help'):
            result = run(option)
            self.assertEqual(result.returncode, 0)
            self.assertIn('Usage: sonvexa-convert [-m MODEL] [-k user|opening] [-y] INPUT OUTPUT',
                          result.stdout)

    def test_version(self):
        # --version answers alone, whatever else the line holds.
        out = self.path('out.dat')
        for arguments in (['--version'],
                          ['-k', 'opening', self.fixture('u8_mono_8000.wav'), out, '--version']):
            with self.subTest(arguments=arguments):
                result = run(*arguments)
                self.assertOutcome(result, 0, '')
                self.assertEqual(result.stdout, f'sonvexa-convert {VERSION}\n')
                self.assertFalse(os.path.exists(out))

    def test_list_models_falls_back_to_the_built_in_list(self):
        # A dead proxy makes the download fail at once, without any lookup.
        env = dict(os.environ, https_proxy='http://127.0.0.1:1')
        result = subprocess.run([BINARY, '--list-models'], capture_output=True,
                                text=True, env=env, timeout=60)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, 'KM520S\nその他製品\n')
        self.assertIn('built-in', result.stderr)

    def test_long_options_and_options_after_operands(self):
        out = self.path('out.dat')
        self.assertOutcome(run(self.fixture('u8_mono_8000.wav'), out, '--model', 'KIRU513P',
                               '--kind', 'user', '--overwrite'), 0, DONE)
        self.assertEqual(os.path.getsize(out), 2 * 6400)


if __name__ == '__main__':
    if not BINARY or not FIXTURES or not VERSION:
        raise SystemExit('set SONVEXA_CONVERT, SONVEXA_WAV_FIXTURES and SONVEXA_VERSION')
    unittest.main(verbosity=2)
