#!/usr/bin/env python3
"""sonvexa-convert --start auto end to end: the chosen start, named on
standard error as a time that --start takes, gives the very file that
--start with that time gives (WAV and MP3); songs without a chorus start at
their first sound and say why; standard input is refused.  The songs are
made here (tests/support/generated_songs.py).

Run: SONVEXA_CONVERT=path/to/sonvexa-convert python3 start_auto_test.py [TestClass ...]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
import generated_songs  # noqa: E402
import numpy  # noqa: E402

BINARY = os.environ.get('SONVEXA_CONVERT', '')
CHOSE = re.compile(r'^sonvexa-convert: --start auto chose (\S+) \((.*)\)$', re.M)


def run(*args, **kwargs):
    return subprocess.run([BINARY, '-y', *args], capture_output=True, text=True, timeout=120,
                          **kwargs)


def seconds(text):
    minutes, rest = text.split(':')
    return int(minutes) * 60 + float(rest)


class Base(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def auto(self, song_path, *options):
        """The start that --start auto chose, its reason, and the file written."""
        out = self.path('auto.dat')
        result = run('--start', 'auto', *options, song_path, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        chosen = CHOSE.search(result.stderr)
        self.assertIsNotNone(chosen, result.stderr)
        with open(out, 'rb') as file:
            return chosen.group(1), chosen.group(2), file.read()


class SameAsStart(Base):
    """The file that --start auto writes is the one that --start TIME writes,
    TIME being what it printed, on both routes and both kinds."""

    def test_wav_and_mp3(self):
        plan = generated_songs.random_plan(0, minutes=(0.6, 0.8))
        song = generated_songs.make_song(plan, rate=22050)
        wav = self.path('song.wav')
        generated_songs.write_wav(wav, song.samples, song.rate)
        mp3 = self.path('song.mp3')
        subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-i', wav, '-b:a',
                        '128k', mp3], check=True, timeout=120)
        for path in (wav, mp3):
            for kind in ('user', 'opening'):
                with self.subTest(path=os.path.basename(path), kind=kind):
                    time, why, written = self.auto(path, '-k', kind)
                    again = self.path('again.dat')
                    result = run('-k', kind, '--start', time, path, again)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    with open(again, 'rb') as file:
                        self.assertEqual(written, file.read(), why)

    def test_standard_input_is_refused(self):
        wav = self.path('short.wav')
        generated_songs.write_wav(wav, numpy.zeros(22050), 22050)
        with open(wav, 'rb') as stdin:
            result = run('--start', 'auto', '-', self.path('out.dat'), stdin=stdin)
        self.assertEqual(result.returncode, 2)
        self.assertIn('--start auto', result.stderr)
        self.assertIn('standard input', result.stderr)
        self.assertFalse(os.path.exists(self.path('out.dat')))

    def test_a_later_start_overrides_auto(self):
        wav = self.path('short.wav')
        generated_songs.write_wav(wav, numpy.full(22050 * 5, 0.1), 22050)
        result = run('--start', 'auto', '--start', '1', wav, self.path('out.dat'))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn('--start auto', result.stderr)


class NoChorus(Base):
    """Songs that give no chorus: the first sound, past leading silence, and
    the reason."""

    def test_rows(self):
        rate = 22050
        rng = numpy.random.default_rng(5)
        t = numpy.arange(rate * 20) / rate
        tone = 0.3 * numpy.sin(2 * numpy.pi * 440 * t)
        rows = [
            ('short', numpy.concatenate([numpy.zeros(int(1.25 * rate)), tone]),
             '0:01.250', 'the first sound: the song is no longer than the excerpt'),
            ('silent', numpy.zeros(rate * 45), '0:00.000', 'the start: the song is silent'),
            ('noise', numpy.concatenate([numpy.zeros(rate * 3),
                                         rng.uniform(-0.3, 0.3, rate * 60)]),
             '0:03.000', 'the first sound: no section of the song is heard twice'),
        ]
        for name, samples, time, why in rows:
            with self.subTest(name):
                path = self.path(name + '.wav')
                generated_songs.write_wav(path, samples, rate)
                chosen, reason, _ = self.auto(path)
                self.assertEqual((chosen, reason), (time, why))


class Songs(Base):
    """Made songs with choruses: the suggestion is a chorus's start, within a
    beat, and never in the silence around the song.  Two short songs, the
    whole path through the binary; bench/suggestion.py has the full table."""

    def test_choruses(self):
        for seed in (0, 1):
            plan = generated_songs.random_plan(seed, minutes=(2.0, 2.2))
            song = generated_songs.make_song(plan, rate=22050)
            path = self.path(plan.name + '.wav')
            generated_songs.write_wav(path, song.samples, song.rate)
            time, why, _ = self.auto(path)
            start = seconds(time)
            with self.subTest(plan.name, start=start, choruses=song.chorus_starts):
                self.assertTrue(why.startswith('the start of a section heard'), why)
                self.assertGreaterEqual(start, plan.lead_in)
                self.assertLess(start, song.seconds - plan.lead_out)
                self.assertTrue(any(abs(start - chorus) <= song.beat
                                    for chorus in song.chorus_starts))


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
