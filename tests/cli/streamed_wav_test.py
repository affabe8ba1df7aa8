#!/usr/bin/env python3
"""sonvexa-convert on WAV streams of unknown length, as FFmpeg, sox and
arecord write them to a pipe: the "data" size is a placeholder (0xFFFFFFFF,
sox's 0x7FFFF000, arecord's 0x80000000, or 0) and the sound runs to the end
of the stream.  Each is converted from a file, from standard input, from a
FIFO and by the MP3 route, and must give what the same WAV with its true
size gives; a file cut short with a true size stays silent to its end.

Run: SONVEXA_CONVERT=path/to/sonvexa-convert python3 streamed_wav_test.py [TestClass ...]
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from converter_test_files import assert_peak_memory_below  # noqa: E402

BINARY = os.environ.get('SONVEXA_CONVERT', '')
SECONDS = 3
# The options of each run, and whether the run fails: the last starts after
# the sound's end.
OPTION_SETS = [
    ([], False),
    (['--start', '1', '--fade-out', '1'], False),
    (['--start', '4'], True),
]


def tool(*command, stdin=None):
    """What `command` writes to standard output, a pipe: a writer that
    cannot go back to fill in the length."""
    return subprocess.run(command, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=60, check=True).stdout


def ffmpeg(*options):
    return tool('ffmpeg', '-nostdin', '-v', 'error', '-f', 'lavfi',
                '-i', f'sine=f=440:d={SECONDS}:r=44100', *options, '-f', 'wav', '-')


def sox(*options):
    return tool('sox', '-n', *options, '-t', 'wav', '-', 'synth', str(SECONDS), 'sine', '440')


def arecord_header(sample_format, channels, rate):
    """The header arecord writes to a pipe when it records until stopped."""
    with subprocess.Popen(['arecord', '-q', '-D', 'null', '-f', sample_format,
                           '-c', str(channels), '-r', str(rate), '-t', 'wav', '-'],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as process:
        header = process.stdout.read(44)
        process.kill()
    return header


def samples(frames, frame_bytes, seed):
    """Noise: every byte shows in the output."""
    return random.Random(seed).randbytes(frames * frame_bytes)


def wav_header(declared, channels, rate, bits, riff_size=0xFFFFFFFF):
    frame = channels * bits // 8
    return (b'RIFF' + struct.pack('<I', riff_size) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, channels, rate, rate * frame, frame, bits) +
            b'data' + struct.pack('<I', declared))


def handmade(declared, channels, rate, bits, extra=b''):
    return (wav_header(declared, channels, rate, bits) +
            samples(SECONDS * rate, channels * bits // 8, declared % 97) + extra)


def data_chunk(image):
    """Where the "data" chunk's size lies, walking the chunks."""
    at = 12
    while image[at:at + 4] != b'data':
        size = struct.unpack_from('<I', image, at + 4)[0]
        at += 8 + size + size % 2
    return at + 4


def with_true_size(image):
    """The same WAV with the true "data" and RIFF sizes."""
    at = data_chunk(image)
    body = len(image) - at - 4
    fixed = image[:at] + struct.pack('<I', body) + image[at + 4:] + b'\0' * (body % 2)
    return fixed[:4] + struct.pack('<I', len(fixed) - 8) + fixed[8:]


def declared_size(image):
    return struct.unpack_from('<I', image, data_chunk(image))[0]


def streamed_sources():
    """Name and image of each stream of unknown length."""
    stereo16 = ffmpeg('-ac', '2')
    return [
        ('ffmpeg 16-bit stereo', stereo16),
        ('ffmpeg 8-bit', ffmpeg('-ar', '22050', '-c:a', 'pcm_u8')),
        ('sox 16-bit', sox('-r', '44100', '-b', '16', '-c', '1')),
        ('sox passing on ffmpeg', tool('sox', '-t', 'wav', '-', '-t', 'wav', '-',
                                       stdin=stereo16)),
        ('arecord 24-bit', arecord_header('S24_3LE', 1, 48000) + samples(SECONDS * 48000, 3, 5)),
        ('0, 16-bit and an odd byte', handmade(0, 1, 32000, 16, extra=b'\x55')),
        ('0xFFFFFFFF, 8-bit stereo and an odd byte', handmade(0xFFFFFFFF, 2, 8000, 8, b'\x55')),
    ]


class StreamedTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='sonvexa-streamed-')
        self.addCleanup(shutil.rmtree, self.folder)

    def convert(self, image, options, route):
        """Converts `image` by `route` (a file, standard input, a FIFO, a file
        named .mp3): the status, the messages with the input named SOURCE,
        and the output's bytes."""
        folder = tempfile.mkdtemp(dir=self.folder)
        source, stdin = os.path.join(folder, 'song.wav'), None
        if route == 'stdin':
            source, stdin = '-', image
        elif route == 'fifo':
            os.mkfifo(source)
            threading.Thread(target=self.feed, args=(source, image), daemon=True).start()
        else:
            if route == 'mp3':
                source = os.path.join(folder, 'song.mp3')
            with open(source, 'wb') as file:
                file.write(image)
        result = subprocess.run([BINARY, *options, source, '-'], input=stdin,
                                capture_output=True, timeout=120)
        named = 'standard input' if route == 'stdin' else source
        return result.returncode, result.stderr.decode().replace(named, 'SOURCE'), result.stdout

    @staticmethod
    def feed(fifo, image):
        try:
            with open(fifo, 'wb') as file:
                file.write(image)
        except BrokenPipeError:
            pass  # the reader stops after a "data" chunk of a true size


class Writers(StreamedTestCase):
    def test_a_stream_of_unknown_length_ends_where_it_ends(self):
        for name, image in streamed_sources():
            # The writer did not know the length: a placeholder, not the size.
            self.assertNotEqual(declared_size(image), len(image) - data_chunk(image) - 4, name)
            true_size = with_true_size(image)
            for options, refused in OPTION_SETS:
                expected = self.convert(true_size, options, 'file')
                if refused:
                    self.assertEqual(expected[:2], (1, 'ERROR: 出力に失敗しました: SOURCE: start: '
                                                       'the start 0:04.000 lies at or after the '
                                                       'end of the input at 0:03.000\n'))
                else:
                    seconds = SECONDS - (1 if '--start' in options else 0)
                    self.assertEqual(len(expected[2]), seconds * 44100 * 2)
                    if '--fade-out' in options:
                        self.assertEqual(expected[2][-2:], b'\0\0')
                for route in ('file', 'stdin', 'fifo'):
                    with self.subTest(source=name, options=options, route=route):
                        self.assertEqual(self.convert(image, options, route), expected)
                # FFmpeg decodes the MP3 route's input to its end, as the same
                # 16-bit samples.
                with self.subTest(source=name, options=options, route='mp3'):
                    status, stderr, output = self.convert(image, options, 'mp3')
                    self.assertEqual((status, len(output)), (expected[0], len(expected[2])))
                    if refused:
                        self.assertTrue(stderr.endswith(expected[1]), stderr)


class CutShort(StreamedTestCase):
    def test_a_true_size_cut_short_is_silent_to_its_end(self):
        # 3 s declared, 1 s and a byte there: as the file that holds silence
        # in place of the rest, from a file, a pipe and a FIFO.
        rate, frame = 44100, 4
        declared = SECONDS * rate * frame
        head = wav_header(declared, 2, rate, 16, riff_size=36 + declared)
        present = samples(rate, frame, 3) + b'\x55'
        cut = head + present
        silent = head + present + bytes(declared - len(present))
        for options, refused in OPTION_SETS:
            expected = self.convert(silent, options, 'file')
            self.assertEqual(expected[0], 1 if refused else 0)
            if not refused:
                self.assertEqual(set(expected[2][-44100:]), {0})
            for route in ('file', 'stdin', 'fifo'):
                with self.subTest(options=options, route=route):
                    self.assertEqual(self.convert(cut, options, route), expected)


class Memory(StreamedTestCase):
    def test_half_an_hour_of_unknown_length_through_a_pipe_holds_only_the_output(self):
        # 30 min of 44.1 kHz stereo, 318 MB, that FFmpeg's header says
        # nothing of: read to its end, counted, held only from the start.
        rate, frame = 44100, 4
        data_bytes = 1800 * rate * frame
        header = wav_header(0xFFFFFFFF, 2, rate, 16)
        for options, expected_bytes in ((['--start', '29:40'], 20 * rate * 2),
                                        (['--start', '30:05'], 0)):
            with self.subTest(options=options):
                out = os.path.join(self.folder, 'out.dat')
                process = subprocess.Popen([BINARY, '-y', *options, '-', out],
                                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE)
                block = bytes(1 << 20)
                process.stdin.write(header)
                for _ in range(data_bytes // len(block)):
                    process.stdin.write(block)
                process.stdin.write(block[:data_bytes % len(block)])
                process.stdin.close()
                stderr = process.stderr.read().decode()
                _, status, usage = os.wait4(process.pid, 0)
                process.returncode = os.waitstatus_to_exitcode(status)
                process.stderr.close()
                assert_peak_memory_below(self, usage, 100 * 1024)
                if expected_bytes:
                    self.assertEqual(process.returncode, 0)
                    self.assertEqual(os.path.getsize(out), expected_bytes)
                else:
                    self.assertEqual(process.returncode, 1)
                    self.assertIn('lies at or after the end of the input at 30:00.000', stderr)


if __name__ == '__main__':
    if not BINARY:
        raise SystemExit('set SONVEXA_CONVERT')
    unittest.main(verbosity=2)
