#!/usr/bin/env python3
"""sonvexa-convert on every sound file people keep, end to end.

Formats: one table.  One song (14 s, 48 kHz stereo, longer than the opening
sound's 10 s, also after --start) is made here as a WAV and encoded by
ffmpeg's own encoders into each format; each is converted as the user sound and the opening sound,
from its start and with --start, from the file, under the name of another
format (the content decides) and through standard input.  A lossless file
must give the bytes of the WAV's conversion, a lossy one those of the
conversion of ffmpeg's own decode of it, written as a WAV.

Mp3StandardInput: an MP3 piped in must give the bytes, and the exit status,
of the same file converted by its name: every MP3 fixture of tests/data/mp3,
and MP3s that lame (128 and 320 kbit/s, V2, MPEG-2.5 mono) and FFmpeg's
libmp3lame make here, whose LAME tags give the encoder's padding.

Run: SONVEXA_CONVERT=path/to/sonvexa-convert SONVEXA_TEST_DATA=tests/data \
     python3 formats_test.py [TestClass ...]
"""
import dataclasses
import os
import subprocess
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

BINARY = os.environ.get('SONVEXA_CONVERT', '')
DATA = os.environ.get('SONVEXA_TEST_DATA', '')


@dataclasses.dataclass
class Format:
    name: str
    extension: str
    encoding: list       # ffmpeg's output options
    lossless: bool


FORMATS = [
    Format('FLAC', '.flac', ['-c:a', 'flac'], True),
    Format('ALAC', '.m4a', ['-c:a', 'alac'], True),
    Format('AAC in M4A', '.m4a', ['-c:a', 'aac', '-b:a', '128k'], False),
    Format('AAC in MP4', '.mp4', ['-c:a', 'aac', '-b:a', '96k'], False),
    Format('raw AAC', '.aac', ['-c:a', 'aac', '-f', 'adts'], False),
    Format('Ogg Vorbis', '.ogg', ['-c:a', 'libvorbis'], False),
    Format('FLAC in Ogg', '.oga', ['-c:a', 'flac', '-f', 'ogg'], True),
    Format('Opus', '.opus', ['-c:a', 'libopus'], False),
    Format('AIFF', '.aiff', ['-c:a', 'pcm_s16be'], True),
    Format('AIFF as .aif', '.aif', ['-c:a', 'pcm_s16be', '-f', 'aiff'], True),
    Format('WavPack', '.wv', ['-c:a', 'wavpack'], True),
]
KINDS = [('user', []), ('opening', ['-k', 'opening'])]
STARTS = [('from the start', []), ('--start 2.5', ['--start', '2.5'])]


def ffmpeg(*args):
    subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-y', *args], check=True)


def convert(options, path, stdin_path=None):
    """(exit status, sound) of sonvexa-convert OPTIONS PATH -, with standard
    input from `stdin_path` when given."""
    if stdin_path is None:
        run = subprocess.run([BINARY, *options, path, '-'], capture_output=True, timeout=120,
                             stdin=subprocess.DEVNULL)
    else:
        with open(stdin_path, 'rb') as stdin:
            run = subprocess.run([BINARY, *options, path, '-'], capture_output=True,
                                 timeout=120, stdin=stdin)
    return run.returncode, run.stdout, run.stderr.decode(errors='replace')


class Formats(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def test_every_format_as_its_wav(self):
        song = self.path('song.wav')
        subprocess.run(['sox', '-R', '-n', '-r', '48000', '-c', '2', '-b', '16', song,
                        'synth', '14', 'sine', '220-1760', 'sine', '330',
                        'synth', '14', 'pinknoise', 'amod', '90', '10', 'vol', '0.6'],
                       check=True)
        # Each format's file, and what its conversions must equal: the WAV's
        # own for the lossless ones, ffmpeg's decode for the lossy ones.
        encoded, reference = {}, {}
        for index, form in enumerate(FORMATS):
            encoded[form.name] = self.path(f'song{index}{form.extension}')
            ffmpeg('-i', song, *form.encoding, encoded[form.name])
            reference[form.name] = song
            if not form.lossless:
                reference[form.name] = self.path(f'decoded{index}.wav')
                ffmpeg('-i', encoded[form.name], '-c:a', 'pcm_s16le', reference[form.name])

        # Every kind and start from the file; one of them under a lying name
        # and another through standard input.
        rows = []
        for index, form in enumerate(FORMATS):
            source = encoded[form.name]
            # The name of another format of the table, which lies.
            liar = self.path(f'lie{index}{FORMATS[(index + 5) % len(FORMATS)].extension}')
            os.link(source, liar)
            ways = [(kind, start, 'file', source, None) for kind in KINDS for start in STARTS]
            ways += [(KINDS[0], STARTS[1], 'lying name', liar, None),
                     (KINDS[1], STARTS[0], 'standard input', '-', source)]
            for (kind, kind_options), (start, start_options), way, path, stdin in ways:
                rows.append((f'{form.name}, {kind}, {start}, {way}', kind_options + start_options,
                             path, stdin, reference[form.name]))

        # Each reference is converted once for each set of options.
        references = sorted({(tuple(options), ref) for _, options, _, _, ref in rows})
        with ThreadPoolExecutor(max_workers=2) as pool:
            converted = list(pool.map(lambda row: convert(row[1], row[2], row[3]), rows))
            referenced = dict(zip(references, pool.map(
                lambda reference: convert(list(reference[0]), reference[1]), references)))
        for row, (status, sound, stderr) in zip(rows, converted):
            name, options, _, _, ref = row
            ref_status, ref_sound, ref_stderr = referenced[(tuple(options), ref)]
            with self.subTest(name):
                self.assertEqual(ref_status, 0, ref_stderr)
                self.assertEqual(status, 0, stderr)
                self.assertGreater(len(sound), 0)
                # Not assertEqual: a difference of megabytes would be printed.
                self.assertTrue(sound == ref_sound,
                                f'{len(sound)} bytes, not the {len(ref_sound)} of the reference')


class Mp3StandardInput(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def made_here(self):
        """MP3s with LAME tags of several encoders, bit rates and layers."""
        made = []
        for rate, channels, seconds in ((44100, 2, 3.3), (8000, 1, 2.3)):
            wav = self.path(f'tone{rate}.wav')
            subprocess.run(['sox', '-R', '-n', '-r', str(rate), '-c', str(channels), '-b', '16',
                            wav, 'synth', str(seconds), 'sine', '300-900', 'vol', '0.5'],
                           check=True)
            if rate == 8000:
                encodings = [('lame_mpeg25_mono.mp3', ['-m', 'm', '-b', '32'])]
            else:
                encodings = [('lame_cbr128.mp3', ['-b', '128']), ('lame_cbr320.mp3', ['-b', '320']),
                             ('lame_v2.mp3', ['-V', '2'])]
            for name, options in encodings:
                subprocess.run(['lame', '--quiet', *options, wav, self.path(name)], check=True)
                made.append(self.path(name))
            if rate == 44100:
                ffmpeg('-i', wav, '-c:a', 'libmp3lame', '-b:a', '192k', self.path('lavc.mp3'))
                made.append(self.path('lavc.mp3'))
        return made

    def test_piped_mp3_ends_where_its_file_ends(self):
        fixtures = os.path.join(DATA, 'mp3')
        inputs = sorted(os.path.join(fixtures, name) for name in os.listdir(fixtures))
        inputs += self.made_here()

        def check(path):
            return convert([], path), convert([], '-', path)

        with ThreadPoolExecutor(max_workers=2) as pool:
            outcomes = list(pool.map(check, inputs))
        for path, ((status, sound, _), (piped_status, piped, stderr)) in zip(inputs, outcomes):
            with self.subTest(os.path.basename(path)):
                self.assertEqual(piped_status, status, stderr)
                self.assertTrue(piped == sound,
                                f'{len(piped)} bytes piped, {len(sound)} from the file')


if __name__ == '__main__':
    if not BINARY or not DATA:
        raise SystemExit('set SONVEXA_CONVERT and SONVEXA_TEST_DATA')
    unittest.main(verbosity=2)
