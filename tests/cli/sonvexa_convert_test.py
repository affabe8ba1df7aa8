#!/usr/bin/env python3
"""sonvexa-convert end to end: the real binary on WAV files made by sox and
ffmpeg (tests/data/wav), and on long files written here.

Run: SONVEXA_CONVERT=path/to/sonvexa-convert SONVEXA_WAV_FIXTURES=tests/data/wav \
     SONVEXA_VERSION=1.0.0 python3 sonvexa_convert_test.py [TestClass ...]
"""
import math
import os
import pty
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import wave

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from converter_test_files import (assert_peak_memory_below, error_line, read_bytes,  # noqa: E402
                                  write_bytes)

BINARY = os.environ.get('SONVEXA_CONVERT', '')
FIXTURES = os.environ.get('SONVEXA_WAV_FIXTURES', '')
VERSION = os.environ.get('SONVEXA_VERSION', '')

DONE = '終了: 出力が完了しました\n'
FAILED = 'ERROR: 出力に失敗しました\n'


# Fixture, its rate, the complete frames it holds, and how closely a
# conversion matches the fixture's sine (1 kHz at -6 dBFS, see tone_snr):
# 8-bit samples carry their dither noise, about 39 dB below the tone.
CONVERTIBLE = [
    ('u8_mono_8000.wav', 8000, 1600, 35),
    ('s16_stereo_44100_ffmpeg.wav', 44100, 8820, 80),
    ('s16_mono_32000.wav', 32000, 6400, 80),
    ('s24_stereo_48000.wav', 48000, 9600, 80),
    ('s32_mono_96000.wav', 96000, 9600, 80),
    ('u8_mono_22050_odd_data.wav', 22050, 2205, 35),
    ('s16_mono_16000_odd_chunk.wav', 16000, 3200, 80),
    ('s16_stereo_11025_data_first.wav', 11025, 2205, 80),
]
# Fixtures that are refused, and why.
REFUSED = {
    'f32_stereo_48000.wav': 'format tag 3 is not integer PCM (1)',
    's24_stereo_48000_extensible.wav': 'a "fmt " chunk of 40 bytes is no PCM format record',
    'rf64_mono_22050.wav': 'not a RIFF/WAVE file',
    'aiff_mono_8000.wav': 'not a RIFF/WAVE file',
}
# Model, its output rate.
MODELS = [('KM520S', 44100), ('KIRU413P', 32000)]


def run(*args):
    return subprocess.run([BINARY, *args], capture_output=True, text=True, timeout=120)


def output_frames(frames, rate, model_rate):
    """Frames of a converted sound: rounded to nearest, halves up."""
    return (frames * model_rate + rate // 2) // rate


def samples16(data):
    return struct.unpack(f'<{len(data) // 2}h', data)


def tone_snr(samples, rate, frequency=1000, amplitude=0.5):
    """Signal-to-noise ratio in dB of a sound against the sine it was made
    from, sample by sample at the same instants, over the middle 80 % of the
    sound: no shift and no gain are fitted, so a sound one sample late or a
    little too loud scores low (one sample late at 44.1 kHz: about 17 dB;
    0.1 dB too loud: about 39 dB)."""
    tone_power = noise_power = 0.0
    for i in range(len(samples) // 10, len(samples) - len(samples) // 10):
        expected = amplitude * math.sin(2 * math.pi * frequency * i / rate)
        tone_power += expected * expected
        noise_power += (samples[i] / 32768 - expected) ** 2
    return 10 * math.log10(tone_power / noise_power)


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
        for name, rate, frames, minimum_snr in CONVERTIBLE:
            for model, model_rate in MODELS:
                with self.subTest(fixture=name, model=model):
                    out = self.path(f'{name}.{model}.dat')
                    self.assertOutcome(run('-m', model, self.fixture(name), out), 0, DONE)
                    data = read_bytes(out)
                    self.assertEqual(len(data), 2 * output_frames(frames, rate, model_rate))
                    self.assertGreaterEqual(tone_snr(samples16(data), model_rate), minimum_snr)

    def test_a_data_chunk_cut_short_is_silence_up_to_its_declared_length(self):
        # The fixture's "data" chunk declares 4800 frames; the file holds 2500
        # of them and a byte.
        name, rate, held, declared = 's16_stereo_24000_truncated.wav', 24000, 2500, 4800
        for model, model_rate in MODELS:
            with self.subTest(model=model):
                out = self.path(f'{name}.{model}.dat')
                self.assertOutcome(run('-m', model, self.fixture(name), out), 0, DONE)
                samples = samples16(read_bytes(out))
                self.assertEqual(len(samples), output_frames(declared, rate, model_rate))
                tone_end = output_frames(held, rate, model_rate)
                self.assertGreaterEqual(tone_snr(samples[:tone_end], model_rate), 80)
                # The resampler's ringing after the cut dies out within 10 ms.
                self.assertEqual(set(samples[tone_end + model_rate // 100:]), {0})

    def test_sound_already_at_the_models_format_is_copied(self):
        out = self.path('out.dat')
        self.assertOutcome(run('-m', 'KIRU513N', self.fixture('s16_mono_32000.wav'), out), 0, DONE)
        with wave.open(self.fixture('s16_mono_32000.wav'), 'rb') as source:
            self.assertEqual(read_bytes(out), source.readframes(source.getnframes()))

    def test_refused_formats_leave_no_output(self):
        for name, why in REFUSED.items():
            with self.subTest(fixture=name):
                out = self.path('out.dat')
                source = self.fixture(name)
                self.assertOutcome(run(source, out), 1,
                                   error_line('取り扱えないファイル形式です', source, why) + FAILED)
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
        # Found before the input is read: a usage error that names the folder.
        out = self.path('missing/usersound.dat')
        result = run(self.fixture('u8_mono_8000.wav'), out)
        self.assertEqual(result.returncode, 2)
        self.assertIn(f"the folder '{self.path('missing')}'", result.stderr)

    def test_missing_input(self):
        self.assertOutcome(run(self.path('none.wav'), self.path('out.dat')), 1,
                           error_line('ファイルが開けません', self.path('none.wav'), 'open',
                                 'No such file or directory') + FAILED)
        self.assertEqual(os.listdir(self.folder), [])

    def test_folder_as_input_cannot_be_opened(self):
        source = self.path('album.wav')
        os.mkdir(source)
        self.assertOutcome(run(source, self.path('out.dat')), 1,
                           error_line('ファイルが開けません', source, 'open', 'Is a directory') + FAILED)


class Routes(ConverterTestCase):
    def test_extension_decides_the_route(self):
        # The file is a WAV whatever its name: the media reader decodes it by
        # its content when it is named as another sound file.  A refusal
        # names it and why.
        cases = [('song.WAVE', 0), ('song.Wav', 0), ('song.ogg', 0), ('song.FLAC', 0),
                 ('song', 1), ('song.mid', 1), ('song.wav.txt', 1), ('song.flac.part', 1),
                 ('folder.wav/song', 1)]
        for name, status in cases:
            with self.subTest(input=name):
                source = self.path(name)
                stderr = DONE if status == 0 else error_line(
                    '出力に失敗しました', source,
                    'not a sound file by its extension (the extension decides the route: '
                    '.mp3, .wav, .flac, .m4a, .mp4, .aac, .ogg, .oga, .opus, .aif, .aiff or .wv)')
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


class Progress(ConverterTestCase):
    """A long conversion shows its progress on a terminal only.  The input is
    a FIFO named .mp3 that takes about two seconds to deliver a WAV image, so
    the decoding is long whatever the machine."""

    def start(self, stderr):
        source = self.path('slow.mp3')
        os.mkfifo(source)
        rate, frames = 8000, 8000 * 4
        data = struct.pack('<%dh' % frames, *([1000, -1000] * (frames // 2)))
        header = (b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE' + b'fmt ' +
                  struct.pack('<IHHIIHH', 16, 1, 1, rate, rate * 2, 2, 16) +
                  b'data' + struct.pack('<I', len(data)))
        process = subprocess.Popen([BINARY, '-y', source, self.path('out.dat')],
                                   stdout=subprocess.DEVNULL, stderr=stderr)
        with open(source, 'wb') as fifo:
            fifo.write(header)
            for start in range(0, len(data), len(data) // 8):
                fifo.write(data[start:start + len(data) // 8])
                fifo.flush()
                time.sleep(0.25)
        return process

    def test_a_terminal_sees_the_step_and_then_only_the_result(self):
        leader, follower = pty.openpty()
        process = self.start(follower)
        os.close(follower)
        shown = b''
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:  # the terminal is gone with the process
                break
            if not chunk:
                break
            shown += chunk
        os.close(leader)
        self.assertEqual(process.wait(timeout=60), 0)
        text = shown.decode()
        self.assertIn('\r\x1b[Ksonvexa-convert: decoding ', text)
        self.assertTrue(text.endswith('\r\x1b[K' + DONE.replace('\n', '\r\n')), repr(text))

    def test_a_pipe_sees_only_the_result(self):
        process = self.start(subprocess.PIPE)
        _, stderr = process.communicate(timeout=60)
        self.assertEqual((process.returncode, stderr.decode()), (0, DONE))


class Streams(ConverterTestCase):
    """WAV data that can only be read forward: standard input and FIFOs."""

    def feed_fifo(self, fifo, data):
        """Makes the FIFO `fifo`, which a thread fills with `data`."""
        os.mkfifo(fifo)

        def feed():
            try:
                with open(fifo, 'wb') as file:
                    file.write(data)
            except BrokenPipeError:
                pass  # the reader stops after the "data" chunk
        threading.Thread(target=feed, daemon=True).start()

    def convert(self, folder, options, source, stdin=None):
        """Converts `source` into a new file in `folder`: the status, the
        messages with the input named SOURCE, and the output's bytes or None."""
        out = os.path.join(folder, 'out.dat')
        result = subprocess.run([BINARY, *options, source, out], input=stdin,
                                capture_output=True, timeout=120)
        output = read_bytes(out) if os.path.exists(out) else None
        if output is not None:
            os.remove(out)
        named = source if stdin is None else 'standard input'
        return result.returncode, result.stderr.decode().replace(named, 'SOURCE'), output

    def test_every_fixture_reads_through_a_pipe_and_a_fifo_as_from_its_file(self):
        # The same bytes, messages and status as a file.  A FIFO keeps its
        # name's route; standard input takes the route its content says: the
        # WAV route for RIFF/WAVE data, else the MP3 route, as a file named
        # .mp3 would.  Only a "data" chunk before "fmt " needs a file.
        data_first = error_line('取り扱えないファイル形式です', 'SOURCE',
                           'the input is a pipe and its "data" chunk comes before its "fmt " '
                           'chunk, which a pipe cannot go back for; convert it from a file')
        for name in sorted(os.listdir(FIXTURES)):
            for options in ([], ['--start', '0.05', '--fade-out', '0.02']):
                with self.subTest(fixture=name, options=options):
                    folder = tempfile.mkdtemp(dir=self.folder)
                    data = read_bytes(self.fixture(name))
                    as_wav = os.path.join(folder, 'song.wav')
                    write_bytes(as_wav, data)
                    by_name = self.convert(folder, options, as_wav)
                    by_content = by_name
                    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
                        as_mp3 = os.path.join(folder, 'song.mp3')
                        write_bytes(as_mp3, data)
                        by_content = self.convert(folder, options, as_mp3)
                    if name == 's16_stereo_11025_data_first.wav':
                        by_name = by_content = (1, data_first + FAILED, None)
                    self.assertEqual(self.convert(folder, options, '-', stdin=data), by_content)
                    fifo = os.path.join(folder, 'fifo.wav')
                    self.feed_fifo(fifo, data)
                    self.assertEqual(self.convert(folder, options, fifo), by_name)

    def test_an_hour_through_a_pipe_holds_only_the_output(self):
        # One hour of 44.1 kHz stereo, 635 MB, from a late start: holding the
        # audio up to the start would take over 600 MB.
        rate, frame = 44100, 4
        data_bytes = 3600 * rate * frame
        header = (b'RIFF' + struct.pack('<I', 36 + data_bytes) + b'WAVEfmt ' +
                  struct.pack('<IHHIIHH', 16, 1, 2, rate, rate * frame, frame, 16) +
                  b'data' + struct.pack('<I', data_bytes))
        out = self.path('out.dat')
        process = subprocess.Popen([BINARY, '--start', '59:40', '-', out], stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        block = bytes(1 << 20)
        process.stdin.write(header)
        for _ in range(data_bytes // len(block)):
            process.stdin.write(block)
        process.stdin.write(block[:data_bytes % len(block)])
        process.stdin.close()
        _, status, usage = os.wait4(process.pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        assert_peak_memory_below(self, usage, 100 * 1024)
        self.assertEqual(os.path.getsize(out), 20 * rate * 2)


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
        # Why: the URL, the step and curl's own words, which name the proxy.
        self.assertRegex(result.stderr, r'could not be downloaded \(https://\S+/pz_optic/mvk/'
                                        r'product_s\.csv: GET: Failed to connect to 127\.0\.0\.1 '
                                        r'port 1 .*Couldn.t connect to server\)')

    def test_long_options_and_options_after_operands(self):
        out = self.path('out.dat')
        self.assertOutcome(run(self.fixture('u8_mono_8000.wav'), out, '--model', 'KIRU513P',
                               '--kind', 'user', '--overwrite'), 0, DONE)
        self.assertEqual(os.path.getsize(out), 2 * 6400)


if __name__ == '__main__':
    if not BINARY or not FIXTURES or not VERSION:
        raise SystemExit('set SONVEXA_CONVERT, SONVEXA_WAV_FIXTURES and SONVEXA_VERSION')
    unittest.main(verbosity=2)
