#!/usr/bin/env python3
"""sonvexa-convert's excerpt options end to end: where the excerpt starts,
its fades and its loudness, on the WAV and the MP3 route, measured on the
written file (loudness by ffmpeg's own EBU R128 meter).

Run: SONVEXA_CONVERT=path/to/sonvexa-convert python3 excerpt_test.py [TestClass ...]
"""
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

BINARY = os.environ.get('SONVEXA_CONVERT', '')
DONE = '終了: 出力が完了しました\n'
# Model, its output rate.
MODELS = [('KM520S', 44100), ('KIRU413P', 32000)]


def run(*args):
    return subprocess.run([BINARY, '-y', *args], capture_output=True, text=True, timeout=120)


def samples16(path):
    with open(path, 'rb') as file:
        data = file.read()
    return struct.unpack(f'<{len(data) // 2}h', data)


def write_wav(path, rate, values):
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(struct.pack(f'<{len(values)}h', *values))


def ffmpeg(*args):
    subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', *args], check=True,
                   timeout=120)


def measure(path, rate):
    """Integrated loudness (LUFS) and true peak (dBTP) by ffmpeg's meter.  The
    peak comes from the meter's frame metadata, which has three decimals of
    the linear value (a hundredth of a dB near full scale); its summary
    rounds to a tenth of a dB."""
    result = subprocess.run(['ffmpeg', '-nostdin', '-hide_banner', '-nostats', '-f', 's16le',
                             '-ar', str(rate), '-ac', '1', '-i', path,
                             '-af', 'ebur128=peak=true:metadata=1,ametadata=print:file=-',
                             '-f', 'null', '-'],
                            capture_output=True, text=True, timeout=120, check=True)
    summary = result.stderr[result.stderr.rindex('Summary:'):]
    loudness = float(re.search(r'I:\s+(-?[\d.]+) LUFS', summary).group(1))
    peak = max(float(value) for value in
               re.findall(r'lavfi\.r128\.true_peak=([\d.]+)', result.stdout))
    return loudness, 20 * math.log10(peak) if peak > 0 else -math.inf


class Case(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def convert(self, *args):
        out = self.path('out.dat')
        result = run(*args, out)
        self.assertEqual((result.returncode, result.stderr[-len(DONE):]), (0, DONE), result.stderr)
        return samples16(out), result.stderr


class Position(Case):
    def test_click_lands_on_its_output_sample_at_every_rate_pair(self):
        # One click at 3.5 s; the excerpt starts at 2.25 s, so the click lies
        # 1.25 s into it.
        for rate in (48000, 44100, 32000):
            values = [0] * (5 * rate)
            values[int(3.5 * rate)] = 20000
            source = self.path(f'click_{rate}.wav')
            write_wav(source, rate, values)
            for model, model_rate in MODELS:
                for start in ('2.25', '0:02.250'):
                    with self.subTest(rate=rate, model=model, start=start):
                        out, _ = self.convert('-m', model, '--start', start, source)
                        self.assertEqual(len(out), round(2.75 * model_rate))  # to the input's end
                        peak = max(range(len(out)), key=lambda i: abs(out[i]))
                        self.assertEqual(peak, round(1.25 * model_rate))

    def test_mp3_excerpt_is_the_whole_conversion_moved_by_the_start(self):
        # The same decoded song, written from its start and from 5 s on: the
        # second is the first moved by exactly 5 s (past the resampler's
        # settling at the cut).
        for rate in (44100, 48000):
            song = self.path(f'song_{rate}.mp3')
            ffmpeg('-f', 'lavfi', '-i', f'anoisesrc=d=40:c=pink:r={rate}:a=0.3',
                   '-ac', '2', '-b:a', '192k', song)
            for model, model_rate in MODELS:
                with self.subTest(rate=rate, model=model):
                    whole, _ = self.convert('-m', model, song)
                    moved, _ = self.convert('-m', model, '--start', '5', song)
                    self.assertEqual(len(moved), 30 * model_rate)
                    shift = 5 * model_rate
                    settled = model_rate // 10
                    same = moved[settled:25 * model_rate]
                    expected = whole[shift + settled:]
                    if rate == model_rate:
                        self.assertEqual(moved[:25 * model_rate], whole[shift:])
                    else:
                        self.assertLessEqual(max(abs(a - b) for a, b in zip(same, expected)), 2)

    def test_start_at_or_after_the_end_gives_both_times(self):
        source = self.path('short.wav')
        write_wav(source, 32000, [1000] * (32000 * 3 // 2))
        for route, path in (('wav', source), ('mp3', self.path('short.mp3'))):
            if route == 'mp3':
                ffmpeg('-i', source, path)
            with self.subTest(route=route):
                out = self.path('never.dat')
                result = run('--start', '1:00', path, out)
                self.assertEqual(result.returncode, 1)
                self.assertIn('the start 1:00.000 lies at or after the end of the input at 0:01.',
                              result.stderr)
                self.assertFalse(os.path.exists(out))


class Fades(Case):
    @staticmethod
    def raised_cosine(position, length):
        return 0.5 * (1 - math.cos(math.pi * position / length)) if position < length else 1.0

    def test_envelope_follows_the_curve_and_ends_at_zero(self):
        # A constant level converted without resampling shows the envelope
        # itself, to the rounding of one sample.
        source = self.path('level.wav')
        write_wav(source, 44100, [16000] * (44100 * 4))
        out, _ = self.convert('--fade-in', '0.5', '--fade-out', '1', source)
        fade_in, fade_out = 22050, 44100
        for i, value in enumerate(out):
            gain = (self.raised_cosine(i, fade_in) *
                    self.raised_cosine(len(out) - 1 - i, fade_out))
            self.assertLessEqual(abs(value - 16000 * gain), 0.51, i)  # float gain
        self.assertEqual((out[0], out[-1], out[len(out) // 2]), (0, 0, 16000))

    def test_resampled_excerpt_ends_at_zero(self):
        source = self.path('noise.wav')
        ffmpeg('-f', 'lavfi', '-i', 'anoisesrc=d=40:r=48000:a=0.5', source)
        for model, _ in MODELS:
            with self.subTest(model=model):
                out, _ = self.convert('-m', model, '--start', '3', '--fade-out', '2', source)
                self.assertEqual(out[-1], 0)
                self.assertLess(max(abs(v) for v in out[-20:]), 5)


class Loudness(Case):
    def test_target_reached_by_an_independent_meter(self):
        # A chord, far too quiet and nearly at full scale, on both routes.
        for level in (0.003, 0.3):
            wav = self.path(f'chord_{level}.wav')
            ffmpeg('-f', 'lavfi', '-i',
                   f"aevalsrc={level}*(sin(2*PI*220*t)+sin(2*PI*277*t)+sin(2*PI*330*t)):"
                   "s=48000:d=40", '-c:a', 'pcm_s16le', wav)
            mp3 = self.path(f'chord_{level}.mp3')
            ffmpeg('-i', wav, '-b:a', '256k', mp3)
            for source in (wav, mp3):
                for model, model_rate in MODELS:
                    with self.subTest(level=level, source=os.path.basename(source), model=model):
                        out, messages = self.convert('-m', model, '--start', '5',
                                                     '--loudness', '-14', source)
                        self.assertRegex(messages, r'loudness: -?[\d.]+ LUFS .* before, '
                                                   r'-14\.0 LUFS .* after')
                        loudness, peak = measure(self.path('out.dat'), model_rate)
                        self.assertLessEqual(abs(loudness + 14), 0.5)
                        self.assertLessEqual(peak, -1.0)

    def test_true_peak_caps_the_gain(self):
        # Sparse clicks: loud peaks, little loudness.  -5 LUFS would push
        # them far past -1 dBTP, so the gain stops short of it.
        source = self.path('clicks.wav')
        values = [0] * (44100 * 10)
        for i in range(0, len(values), 4410):
            values[i] = 8000
        write_wav(source, 44100, values)
        out, _ = self.convert('--loudness', '-5', source)
        loudness, peak = measure(self.path('out.dat'), 44100)
        self.assertLess(loudness, -10)
        self.assertLessEqual(peak, -1.0)
        self.assertGreater(peak, -2.0)
        self.assertLess(max(abs(v) for v in out), 32767)


class LoudnessCeiling(Case):
    """Each row reaches its target within 0.5 LU, or is held by the true-peak
    ceiling, and its true peak is at most -1 dBTP: all by ffmpeg's meter,
    which interpolates in its own way.  The printed figures are those of the
    written file."""

    def make_inputs(self):
        inputs = {}
        inputs['white'] = self.path('white.wav')  # uniform, at full scale
        ffmpeg('-f', 'lavfi', '-i', 'anoisesrc=d=35:c=white:r=44100:a=1:seed=1', '-c:a', 'pcm_s16le',
               inputs['white'])
        inputs['gauss'] = self.path('gauss.wav')
        generator = random.Random(7)
        write_wav(inputs['gauss'], 48000,
                  [max(-32768, min(32767, round(generator.gauss(0, 0.25) * 32768)))
                   for _ in range(48000 * 35)])
        inputs['clicks'] = self.path('clicks.wav')
        clicks = [0] * (44100 * 35)
        for i in range(0, len(clicks), 4410):
            clicks[i] = 30000
        write_wav(inputs['clicks'], 44100, clicks)
        tones = {
            # A quarter of the rate at 45 degrees, at full level from the
            # first sample: every sample misses the crests by 3 dB.
            'quarter': ('0.5*sin(2*PI*11025*t+PI/4)', 44100),
            'high': ('0.5*sin(2*PI*21000*t)', 44100),
            'high32k': ('0.5*sin(2*PI*15000*t)', 32000),
            'chord': ('0.3*(sin(2*PI*220*t)+sin(2*PI*277*t)+sin(2*PI*330*t))', 48000),
            'tone': ('0.2*sin(2*PI*1000*t)', 48000),
        }
        for name, (expression, rate) in tones.items():
            inputs[name] = self.path(f'{name}.wav')
            ffmpeg('-f', 'lavfi', '-i', f"aevalsrc='{expression}':s={rate}:d=35",
                   '-c:a', 'pcm_s16le', inputs[name])
        return inputs

    def test_every_row_by_ffmpegs_meter(self):
        inputs = self.make_inputs()
        rows = [
            # name, input, options, target
            ('white noise at full scale', 'white', [], 0),
            ('white noise', 'white', [], -14),
            ('gaussian noise, 30 s fades', 'gauss', ['--fade-in', '30', '--fade-out', '30'], -14),
            ('gaussian noise at 32 kHz, 30 s fade-in', 'gauss',
             ['-m', 'KIRU413P', '--fade-in', '30'], -14),
            ('gaussian noise at the lowest target', 'gauss', [], -70),
            ('click train', 'clicks', [], -5),
            ('quiet click train', 'clicks', [], -40),
            ('tone between the samples, abrupt start', 'quarter', [], 0),
            ('21 kHz tone', 'high', [], 0),
            ('15 kHz tone at 32 kHz', 'high32k', ['-m', 'KIRU413P'], 0),
            ('chord', 'chord', [], -23),
            ('tone from a late start at 32 kHz', 'tone', ['-m', 'KIRU413P', '--start', '3'], -16),
        ]
        figures = r'(-?[\d.]+) LUFS \(true peak (-?[\d.]+) dBTP\)'
        for name, source, options, target in rows:
            with self.subTest(row=name):
                rate = 32000 if 'KIRU413P' in options else 44100
                _, messages = self.convert(*options, '--loudness', str(target), inputs[source])
                printed = re.search(figures + ' before, ' + figures + ' after', messages)
                self.assertIsNotNone(printed, messages)
                loudness, peak = measure(self.path('out.dat'), rate)
                print(f'{name}: {target} LUFS asked, {loudness:.1f} LUFS and {peak:.2f} dBTP '
                      'by ffmpeg', file=sys.stderr)
                self.assertLessEqual(peak, -1.0)
                self.assertLessEqual(float(printed.group(4)), -1.0)
                self.assertAlmostEqual(float(printed.group(3)), loudness, delta=0.2)
                if 'held under the true-peak ceiling' in messages:
                    self.assertLess(loudness, target)
                    self.assertGreater(peak, -2.0)
                else:
                    self.assertLessEqual(abs(loudness - target), 0.5)

    def test_unmeasurable_excerpt_is_written_unchanged_with_a_note(self):
        short = self.path('short.wav')
        write_wav(short, 44100, [round(8000 * math.sin(i / 7)) for i in range(44100 * 3 // 10)])
        silent = self.path('silent.wav')
        write_wav(silent, 44100, [0] * 44100 * 2)
        for source, note in ((short, 'loudness: the excerpt of 0:00.300 is too short to measure '
                                     '(0:00.400 at least); it is written without a gain'),
                             (silent, 'loudness: the excerpt is too quiet to measure')):
            with self.subTest(source=os.path.basename(source)):
                plain, _ = self.convert(source)
                leveled, messages = self.convert('--loudness', '-14', source)
                self.assertIn(note, messages)
                self.assertEqual(leveled, plain)


class BadValues(Case):
    def test_refused_with_a_clear_message(self):
        source = self.path('level.wav')
        write_wav(source, 32000, [1000] * 32000 * 3)
        cases = [
            (['--start', '-1'], 2, "invalid start '-1'"),
            (['--start', 'soon'], 2, "invalid start 'soon'"),
            (['--start', '1:5'], 2, "invalid start '1:5'"),
            (['--start', '1:60'], 2, "invalid start '1:60'"),
            # Past a day, whatever the number of digits.
            (['--start', '9' * 23], 2, f"the start '{'9' * 23}' is later than 24:00:00, the "
                                       "latest start accepted"),
            (['--start', '9' * 400], 2, f"the start '{'9' * 400}' is later than 24:00:00"),
            (['--start', '24:00:00.001'], 2, "the start '24:00:00.001' is later than 24:00:00"),
            (['--fade-in', '9' * 23], 2, f"the fade-in '{'9' * 23}' is longer than any excerpt"),
            # A time prints as it was read.
            (['--start', '2.9999999', '--fade-in', '0:01.5'], 1,
             'the start 0:02.9999999 lies at or after the end of the input at 0:03.000'),
            (['--fade-in', '-2'], 2, "invalid fade-in '-2'"),
            (['--fade-out', 'x'], 2, "invalid fade-out 'x'"),
            (['--loudness', 'loud'], 2, "invalid loudness 'loud'"),
            (['--loudness', 'nan'], 2, "invalid loudness 'nan'"),
            # -200 used to write silence, -100 a file whose peak is one step.
            (['--loudness', '-200'], 2, "invalid loudness '-200' (expected LUFS from -70 to 0"),
            (['--loudness', '-70.1'], 2, "invalid loudness '-70.1'"),
            (['--loudness', '0.5'], 2, "invalid loudness '0.5'"),
            (['--fade-out', '31'], 2, 'the fade-out of 0:31.000 is longer than the excerpt of '
                                      '0:30.000'),
            (['-k', 'opening', '--fade-in', '10.5'], 2, 'the fade-in of 0:10.500 is longer'),
            # Only the input tells that its excerpt is shorter than the limit.
            (['--start', '2', '--fade-out', '1.5'], 1, 'a fade of 0:01.500 is longer than the '
                                                       'excerpt of 0:01.000'),
            (['--start', '3'], 1, 'the start 0:03.000 lies at or after the end of the input at '
                                  '0:03.000'),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                out = self.path('never.dat')
                result = run(*args, source, out)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))



def peak_rss_kib(*args):
    """Runs the binary and gives its exit status and its peak resident memory
    in KiB.  The peak counts this process's size at the fork as well, so
    only runs made from the same state compare."""
    process = subprocess.Popen([BINARY, '-y', *args], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage.ru_maxrss


class Memory(Case):
    # A late start holds about what an early one does: the excerpt's window,
    # not the input up to it.  (Holding the input up to the start would add
    # over 1 GB for the WAV and over 100 MB for the MP3.)
    SLACK_KIB = 30 * 1024

    def test_late_start_in_a_two_hour_wav_holds_only_the_excerpt(self):
        # Two hours of 44.1 kHz stereo as a sparse file: only the header and
        # one click, 1.5 s after the late start, take room on the disk.
        rate, frame = 44100, 4
        data_bytes = 2 * 3600 * rate * frame
        source = self.path('long.wav')
        with open(source, 'wb') as file:
            file.write(b'RIFF' + struct.pack('<I', 36 + data_bytes) + b'WAVEfmt ' +
                       struct.pack('<IHHIIHH', 16, 1, 2, rate, rate * frame, frame, 16) +
                       b'data' + struct.pack('<I', data_bytes))
            file.seek(44 + (6600 * rate + rate * 3 // 2) * frame)
            file.write(struct.pack('<hh', 20000, 20000))
            file.truncate(44 + data_bytes)
        out = self.path('out.dat')
        status, early = peak_rss_kib('--start', '0', source, out)
        self.assertEqual(status, 0)
        status, late = peak_rss_kib('--start', '1:50:00', source, out)
        self.assertEqual(status, 0)
        self.assertLessEqual(late, early + self.SLACK_KIB)
        values = samples16(out)
        self.assertEqual(len(values), 30 * rate)
        self.assertEqual(max(range(len(values)), key=lambda i: abs(values[i])), rate * 3 // 2)

    def test_late_start_in_a_long_mp3_keeps_only_the_excerpt(self):
        # Twelve minutes of 44.1 kHz stereo, decoded in full for the trace.
        minute = self.path('minute.mp3')
        ffmpeg('-f', 'lavfi', '-i', 'anoisesrc=d=60:c=pink:r=44100:a=0.3', '-ac', '2',
               '-b:a', '64k', minute)
        source = self.path('long.mp3')
        ffmpeg('-stream_loop', '11', '-i', minute, '-c', 'copy', source)
        out = self.path('out.dat')
        status, early = peak_rss_kib('--start', '0', source, out)
        self.assertEqual(status, 0)
        status, late = peak_rss_kib('--start', '11:00', source, out)
        self.assertEqual(status, 0)
        self.assertLessEqual(late, early + self.SLACK_KIB)
        self.assertEqual(len(samples16(out)), 30 * 44100)


class NoAudio(Case):
    def test_refused_before_the_output_is_opened(self):
        # An empty sound file on the card would pass for a good one: the
        # conversion fails, names the input, and the old file stays.
        empty = self.path('empty.wav')
        write_wav(empty, 44100, [])
        self.assertEqual(os.path.getsize(empty), 44)
        empty_mp3_route = self.path('empty.mp3')  # a WAV by its content
        write_wav(empty_mp3_route, 44100, [])
        tiny = self.path('tiny.wav')  # four frames at 1 MHz: a fifth of an output sample
        with open(tiny, 'wb') as file:
            file.write(b'RIFF' + struct.pack('<I', 44) + b'WAVEfmt ' +
                       struct.pack('<IHHIIHH', 16, 1, 1, 1000000, 2000000, 2, 16) +
                       b'data' + struct.pack('<I', 8) + struct.pack('<4h', 1, 2, 3, 4))
        rows = [
            ([empty], 'no audio'),
            ([empty_mp3_route], 'no audio'),
            (['--loudness', '-14', '--fade-out', '1', empty], 'no audio'),
            ([tiny], 'no audio: the input is shorter than one sample at 44100 Hz'),
        ]
        out = self.path('usersound.dat')
        for args, reason in rows:
            with self.subTest(args=args):
                with open(out, 'wb') as file:
                    file.write(b'the old sound')
                result = run(*args, out)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f'ERROR: 出力に失敗しました: {args[-1]}: {reason}\n', result.stderr)
                with open(out, 'rb') as file:
                    self.assertEqual(file.read(), b'the old sound')


class LongMp3(Case):
    """An MP3 longer than the hour that the route decodes by default: a start
    gives the excerpt from where it asks, as far as the input goes, the same
    as the same audio as WAV; without one, nothing changes."""

    @classmethod
    def setUpClass(cls):
        # Made in the build folder (the tests' working folder): a WAV of the
        # whole song takes 60 MB.
        cls.work = tempfile.TemporaryDirectory(dir=os.getcwd())
        minute = os.path.join(cls.work.name, 'minute.mp3')
        ffmpeg('-f', 'lavfi', '-i', 'anoisesrc=d=60:c=pink:r=8000:a=0.3', '-b:a', '16k', minute)
        cls.mp3 = os.path.join(cls.work.name, 'long.mp3')  # 62:07.3
        ffmpeg('-stream_loop', '61', '-i', minute, '-c', 'copy', cls.mp3)
        cls.wav = os.path.join(cls.work.name, 'long.wav')
        ffmpeg('-i', cls.mp3, '-c:a', 'pcm_s16le', cls.wav)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def convert_both(self, *args):
        results = []
        for source in (self.mp3, self.wav):
            out = self.path(os.path.basename(source) + '.dat')
            result = subprocess.run([BINARY, '-y', *args, source, out], capture_output=True,
                                    text=True, timeout=240)
            results.append((result, samples16(out) if result.returncode == 0 else None))
        return results

    def test_start_before_and_after_the_first_hour(self):
        for start, seconds in (('59:59', 30), ('61:00', 30), ('62:00', 7.32)):
            with self.subTest(start=start):
                (mp3, from_mp3), (wav, from_wav) = self.convert_both('--start', start)
                self.assertEqual((mp3.returncode, wav.returncode), (0, 0), mp3.stderr)
                self.assertEqual(len(from_mp3), round(seconds * 44100))
                self.assertEqual(from_mp3, from_wav)
                # The whole input was read: the hour counts from the start.
                self.assertIn('End of input file.\n', mp3.stdout)

    def test_start_past_the_end_names_the_real_end(self):
        (mp3, _), (wav, _) = self.convert_both('--start', '62:10')
        for result in (mp3, wav):
            self.assertEqual(result.returncode, 1)
            self.assertIn('the start 62:10.000 lies at or after the end of the input at 62:07.320',
                          result.stderr)

    @unittest.skipUnless(len(os.sched_getaffinity(0)) > 1 and shutil.which('taskset'),
                         'needs two processors and taskset')
    def test_the_same_on_one_processor_as_in_pieces(self):
        # On one processor one reader decodes it all; on more, pieces do.
        for args in ((), ('--start', '31:00'), ('--start', '59:59'), ('--start', '62:00')):
            with self.subTest(args=args):
                outputs = []
                for prefix in ((), ('taskset', '-c', '0')):
                    out = self.path('one.dat' if prefix else 'pieces.dat')
                    result = subprocess.run([*prefix, BINARY, '-y', *args, self.mp3, out],
                                            capture_output=True, timeout=240)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    with open(out, 'rb') as file:
                        outputs.append((result.stdout, result.stderr, file.read()))
                self.assertEqual(outputs[0], outputs[1])

    def test_without_a_start_the_first_hour_is_read_as_before(self):
        (mp3, from_mp3), (wav, from_wav) = self.convert_both()
        # One hour of 8 kHz mono, and no end of the input before it.
        self.assertEqual(mp3.stdout, 'Wrote 57600000 bytes of audio data.\n')
        self.assertEqual(from_mp3, from_wav)

if __name__ == '__main__':
    if not BINARY:
        raise SystemExit('set SONVEXA_CONVERT')
    unittest.main(verbosity=2)
