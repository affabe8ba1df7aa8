#!/usr/bin/env python3
"""Faults end to end: the real sonvexa-convert against a card that fills up,
a folder or card that goes away or turns read-only while a conversion runs,
inputs that vanish or cannot be read, and inputs far larger than their
output (a WAV file declaring a 4 GiB chunk, 1 GiB of samples, an MP3 of more
than an hour), each with its peak memory recorded.

The "card" is a small tmpfs of its own, mounted in a private mount namespace
(inside a user namespace when the tests do not run as root) and reached from
outside through /proc/PID/root; where namespaces are not permitted those tests
skip.  Run:

  SONVEXA_CONVERT=path/to/sonvexa-convert SONVEXA_MP3_FIXTURES=tests/data/mp3 \
      python3 robustness_test.py [TestClass ...]

SONVEXA_SANITIZED=1 (a sanitizer build) keeps the peak-memory figures as a
record only: the sanitizers' own bookkeeping would distort the bounds.
"""
import math
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from converter_test_files import read_bytes, write_bytes, error_line  # noqa: E402

BINARY = os.environ.get('SONVEXA_CONVERT', '')
MP3_FIXTURES = os.environ.get('SONVEXA_MP3_FIXTURES', '')
SANITIZED = os.environ.get('SONVEXA_SANITIZED') == '1'

DONE = '終了: 出力が完了しました\n'
FAILED = 'ERROR: 出力に失敗しました\n'
CANNOT_OPEN_OUTPUT = '保存ファイルが開けません'
CANNOT_WRITE_OUTPUT = '保存ファイルに書き込めません'
CANNOT_OPEN_INPUT = 'ファイルが開けません'
UNSUPPORTED = '取り扱えないファイル形式です'


USER_SOUND_44K = 2646000  # bytes of "usersound.dat" for a 44.1 kHz model
USER_SOUND_32K = 1920000  # and for a 32 kHz model
MIB = 1 << 20
NOBODY = 65534


# --- Files -----------------------------------------------------------------

def wave_header(channels, rate, data_bytes, riff_size=None):
    """A 44-byte RIFF/WAVE header of 16-bit PCM."""
    align = channels * 2
    if riff_size is None:
        riff_size = min(36 + data_bytes, 0xFFFFFFFF)
    return (b'RIFF' + struct.pack('<I', riff_size) + b'WAVE' +
            b'fmt ' + struct.pack('<IHHIIHH', 16, 1, channels, rate, rate * align, align, 16) +
            b'data' + struct.pack('<I', data_bytes))


def sine16(rate, seconds, channels=1, frequency=1000):
    """16-bit frames of a sine at -6 dBFS, the same in every channel."""
    values = [round(16384 * math.sin(2 * math.pi * frequency * i / rate))
              for i in range(int(rate * seconds))]
    return struct.pack(f'<{len(values) * channels}h',
                       *(v for v in values for _ in range(channels)))


MP3_BITRATES = {1: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
                2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
MP3_RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


def mp3_audio_frames(data):
    """The Layer III frames of an MP3 file, without its ID3v2 tag, its
    Xing/Info frame and anything after the last frame; and the seconds they
    hold."""
    at = 0
    if data[:3] == b'ID3':
        at = 10 + (data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9])
    frames, seconds = [], 0.0
    while at + 4 <= len(data):
        header = int.from_bytes(data[at:at + 4], 'big')
        if header >> 21 != 0x7FF:
            break
        version, layer = header >> 19 & 3, header >> 17 & 3
        bitrate, rate_index, padding = header >> 12 & 15, header >> 10 & 3, header >> 9 & 1
        if layer != 1 or version == 1 or not 0 < bitrate < 15 or rate_index == 3:
            raise ValueError(f'not a Layer III frame at offset {at}')
        rate = MP3_RATES[version][rate_index]
        kbps = MP3_BITRATES[1 if version == 3 else 2][bitrate]
        length = (144 if version == 3 else 72) * kbps * 1000 // rate + padding
        frame = data[at:at + length]
        if b'Xing' not in frame[:64] and b'Info' not in frame[:64]:
            frames.append(frame)
            seconds += (1152 if version == 3 else 576) / rate
        at += length
    return frames, seconds


def write_long_mp3(path, fixture, seconds):
    """An MP3 stream of at least `seconds`: the fixture's frames over and over.
    The first frame of the fixture reserves no bits of the frame before it, so
    the repeated stream decodes as one valid stream."""
    frames, fixture_seconds = mp3_audio_frames(read_bytes(fixture))
    write_bytes(path, b''.join(frames) * math.ceil(seconds / fixture_seconds))


# --- Running the converter -------------------------------------------------

class Result:
    def __init__(self, status, stdout, stderr, peak_kib):
        self.status, self.stdout, self.stderr, self.peak_kib = status, stdout, stderr, peak_kib

    @property
    def peak_mib(self):
        return self.peak_kib / 1024


def run(*args, file_size_limit=None, as_nobody=False, pause_after_reading=None, while_paused=None):
    """Runs sonvexa-convert and returns its exit status, output and peak
    resident memory.

    file_size_limit: bytes; the converter starts with SIGXFSZ at its default
        (as from a shell), so it must itself turn writes past the limit into
        failed writes (EFBIG), as on a full card, rather than be killed.
    as_nobody: when running as root, the converter runs as user nobody, so
        that file permissions apply to it.
    pause_after_reading, while_paused: once the converter has read that many
        bytes (its input), it is stopped, while_paused() runs, and it goes on.
    """
    def prepare_child():
        if file_size_limit is not None:
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        if as_nobody and os.geteuid() == 0:
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)

    with tempfile.TemporaryFile() as stdout, tempfile.TemporaryFile() as stderr:
        process = subprocess.Popen([BINARY, *args], stdout=stdout, stderr=stderr,
                                   stdin=subprocess.DEVNULL, preexec_fn=prepare_child)
        if pause_after_reading is not None:
            pause_when_read(process.pid, pause_after_reading, while_paused)
        _, wait_status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(wait_status)
        stdout.seek(0)
        stderr.seek(0)
        return Result(process.returncode, stdout.read().decode(), stderr.read().decode(),
                      usage.ru_maxrss)


def bytes_read_by(pid):
    with open(f'/proc/{pid}/io') as io:
        for line in io:
            if line.startswith('rchar:'):
                return int(line.split()[1])
    return 0


def pause_when_read(pid, threshold, action):
    deadline = time.monotonic() + 120
    while bytes_read_by(pid) < threshold:
        if process_state(pid) == 'Z' or time.monotonic() > deadline:
            raise AssertionError('the converter did not read its input')
        time.sleep(0.001)
    os.kill(pid, signal.SIGSTOP)
    try:
        while process_state(pid) != 'T':
            time.sleep(0.001)
        action()
    finally:
        os.kill(pid, signal.SIGCONT)


def process_state(pid):
    """R, S, D, T (stopped), Z (ended, not yet waited for)..."""
    with open(f'/proc/{pid}/stat') as process_stat:
        return process_stat.read().rsplit(')', 1)[1].split()[0]


def record_peak(test, what, result, bound_mib):
    """Prints the peak for the record and checks it against its bound."""
    print(f'\n  peak resident memory, {what}: {result.peak_mib:.0f} MiB', file=sys.stderr)
    if not SANITIZED:
        test.assertLess(result.peak_mib, bound_mib, f'peak memory of {what}')


# --- A card of its own -----------------------------------------------------

CARD_SCRIPT = r'''
set -e
mount -t tmpfs -o "size=$2,mode=0777" sonvexa-card "$1"
echo ready
while read -r command; do
  case $command in
    read-only) mount -o remount,bind,ro "$1" ;;
    eject) umount -l "$1" ;;
  esac
  echo done
done
'''


class Card:
    """A tmpfs of `size` bytes mounted on `mountpoint` in a mount namespace of
    its own; `root` is its root as seen from outside.  Gone when closed."""

    def __init__(self, mountpoint, size):
        self.mountpoint = mountpoint
        namespaces = ['--mount', '--propagation', 'private']
        if os.geteuid() != 0:
            namespaces += ['--user', '--map-root-user']
        try:
            self.holder = subprocess.Popen(
                ['unshare', *namespaces, 'sh', '-c', CARD_SCRIPT, 'card', mountpoint, str(size)],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        except OSError as error:
            raise unittest.SkipTest(f'no unshare: {error}')
        if self.holder.stdout.readline() != 'ready\n':
            reason = self.holder.stderr.read().strip()
            self.holder.wait()
            raise unittest.SkipTest(f'cannot mount a card in a namespace of its own: {reason}')
        self.root = f'/proc/{self.holder.pid}/root{mountpoint}'

    def command(self, command):
        self.holder.stdin.write(command + '\n')
        self.holder.stdin.flush()
        if self.holder.stdout.readline() != 'done\n':
            raise AssertionError(f'the card did not {command}: {self.holder.stderr.read()}')

    def close(self):
        self.holder.stdin.close()
        self.holder.wait()
        self.holder.stdout.close()
        self.holder.stderr.close()


class RobustnessTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='sonvexa-robust-')
        self.addCleanup(shutil.rmtree, self.folder)

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def mount_card(self, size):
        mountpoint = self.path('card')
        os.mkdir(mountpoint)
        card = Card(mountpoint, size)
        self.addCleanup(card.close)
        return card

    def assertOutcome(self, result, status, stderr):
        self.assertEqual((result.status, result.stderr), (status, stderr))

    def assertOnly(self, folder, names):
        """The folder holds exactly these entries: no temporary file is left."""
        self.assertEqual(sorted(os.listdir(folder)), sorted(names))

    def song(self, seconds=40):
        """A WAV file of a tone, 48 kHz stereo, made once per test."""
        path = self.path(f'song-{seconds}s.wav')
        if not os.path.exists(path):
            samples = sine16(48000, 1, channels=2) * seconds  # 1 kHz: whole periods
            write_bytes(path, wave_header(2, 48000, len(samples)) + samples)
        return path

    def mp3_song(self):
        return os.path.join(MP3_FIXTURES, 'cbr_44k_stereo.mp3')

    def long_mp3(self, seconds):
        """The 44.1 kHz stereo fixture's frames repeated for `seconds`."""
        path = self.path(f'song-{seconds}s.mp3')
        if not os.path.exists(path):
            write_long_mp3(path, self.mp3_song(), seconds)
        return path


PREVIOUS = b'the previous user sound, which must survive' * 2000  # 86 KB


class FullCard(RobustnessTestCase):
    """The card fills up while the output is written: the user is told, the
    previous output stays as it was, no temporary file is left, and once
    there is room the same conversion goes through."""

    def check_full_card(self, folder, make_room, reason, **limits):
        out = os.path.join(folder, 'usersound.dat')
        write_bytes(out, PREVIOUS)
        others = sorted(os.listdir(folder))
        for name, source in [('WAV', self.song()), ('MP3', self.long_mp3(40))]:
            with self.subTest(input=name):
                result = run('-y', source, folder, **limits)
                self.assertEqual(result.status, 1)
                self.assertRegex(result.stderr,
                                 '^' + re.escape(error_line(CANNOT_WRITE_OUTPUT, out, '')[:-1]) +
                                 reason + '\n' + re.escape(FAILED) + '$')
                self.assertEqual(read_bytes(out), PREVIOUS)
                self.assertOnly(folder, others)

        make_room()
        self.assertOutcome(run('-y', self.song(), folder), 0, DONE)
        self.assertEqual(os.path.getsize(out), USER_SOUND_44K)
        self.assertOnly(folder, [name for name in others if name != 'filler.bin'])

    def test_small_card(self):
        # 4 MiB, 2.5 MiB of it taken by other files: the 2.6 MB of a new user
        # sound do not fit beside the old one until the other files go.
        card = self.mount_card(4 * MIB)
        folder = os.path.join(card.root, 'usersound')
        os.mkdir(folder)
        filler = os.path.join(folder, 'filler.bin')
        write_bytes(filler, b'\xAA' * (5 * MIB // 2))
        # The detail says why: the room needed and the room there is.
        self.check_full_card(folder, make_room=lambda: os.remove(filler),
                             reason=r'not enough room: 2646000 bytes needed, 1[0-9]{6} bytes free '
                                    r'\(the old file stays until the new one is complete, '
                                    r'so both must fit\)')

    def test_file_size_limit(self):
        # Needs no privileges: writes past 1 MiB fail with EFBIG, as on a full
        # card; the conversion after it runs without the limit.
        folder = self.path('usersound')
        os.mkdir(folder)
        self.check_full_card(folder, make_room=lambda: None, reason='File too large',
                             file_size_limit=1 * MIB)


class VanishingFolder(RobustnessTestCase):
    """The folder chosen for the output goes away or turns read-only while the
    conversion runs: after the input has been read, before the output is
    written."""

    def convert_while(self, folder, change):
        """Converts a long song into `folder`, doing `change` once the part of
        the song that the 30 s of output need (48 kHz stereo, 4 bytes a frame)
        has been read; the conversion and the writing are still to come."""
        source = self.song(seconds=200)
        before = sorted(os.listdir(folder))

        def checked_change():
            self.assertEqual(sorted(os.listdir(folder)), before, 'the output was written already')
            change()
        return run('-y', source, folder, pause_after_reading=30 * 48000 * 4,
                   while_paused=checked_change)

    def test_folder_removed(self):
        folder = self.path('usersound')
        os.mkdir(folder)
        result = self.convert_while(folder, lambda: shutil.rmtree(folder))
        # Why: the folder is gone.
        self.assertOutcome(result, 1, error_line(CANNOT_OPEN_OUTPUT, os.path.join(folder, 'usersound.dat'),
                                            folder, 'No such file or directory') + FAILED)
        self.assertFalse(os.path.exists(folder))
        self.assertOnly(self.folder, [os.path.basename(self.song(seconds=200))])

        # The next conversion, into the folder made anew, goes through.
        os.mkdir(folder)
        self.assertOutcome(run(self.song(seconds=200), folder), 0, DONE)
        self.assertOnly(folder, ['usersound.dat'])

    def test_card_turns_read_only(self):
        card = self.mount_card(16 * MIB)
        folder = os.path.join(card.root, 'usersound')
        os.mkdir(folder)
        out = os.path.join(folder, 'usersound.dat')
        write_bytes(out, PREVIOUS)
        result = self.convert_while(folder, lambda: card.command('read-only'))
        self.assertOutcome(result, 1,
                           error_line(CANNOT_OPEN_OUTPUT, out, 'Read-only file system') + FAILED)
        self.assertEqual(read_bytes(out), PREVIOUS)
        self.assertOnly(folder, ['usersound.dat'])

    def test_card_pulled_out(self):
        card = self.mount_card(16 * MIB)
        folder = os.path.join(card.root, 'usersound')
        os.mkdir(folder)
        result = self.convert_while(folder, lambda: card.command('eject'))
        self.assertOutcome(result, 1, error_line(CANNOT_OPEN_OUTPUT, os.path.join(folder, 'usersound.dat'),
                                            folder, 'No such file or directory') + FAILED)
        # Nothing went into the folder the card was mounted on.
        self.assertOnly(self.path('card'), [])


class VanishingInput(RobustnessTestCase):
    """The chosen input is gone, cannot be read, or is no file, by the time
    the conversion opens it."""

    def test_inputs_that_cannot_be_read(self):
        os.chmod(self.folder, 0o755)  # so that user nobody may look inside
        out = self.path('out')
        os.mkdir(out)
        os.chmod(out, 0o777)

        def missing(path):
            pass

        def unreadable(path):
            shutil.copy(self.song(seconds=1) if path.endswith('.wav') else self.mp3_song(), path)
            os.chmod(path, 0)

        def folder(path):
            os.mkdir(path)

        # Each names the file and the reason, the system's or FFmpeg's.
        cases = [('missing', missing, 'No such file or directory'),
                 ('unreadable', unreadable, 'Permission denied'),
                 ('folder', folder, 'Is a directory')]
        for name, make, reason in cases:
            for extension in ('.wav', '.mp3'):
                with self.subTest(input=name + extension):
                    source = self.path(name + extension)
                    make(source)
                    result = run(source, out, as_nobody=True)
                    if extension == '.mp3':
                        expected = (1, f'Error opening input file: {source}\n',
                                    error_line('出力に失敗しました', source, 'open', reason))
                    else:
                        expected = (1, '', error_line(CANNOT_OPEN_INPUT, source, 'open', reason) + FAILED)
                    self.assertEqual((result.status, result.stdout, result.stderr), expected)
                    self.assertOnly(out, [])


class LargeInputs(RobustnessTestCase):
    """Inputs far larger than their output, real or declared, end in the right
    outcome with memory in proportion to what the file really holds."""

    def test_chunks_declaring_4_gib(self):
        one_second = sine16(44100, 1)
        fmt = wave_header(1, 44100, 0)[12:36]
        data_declaring_4_gib = (b'RIFF\xff\xff\xff\xffWAVE' + fmt + b'data' +
                                struct.pack('<I', 0xFFFFFFFF) + one_second)
        decoded = 'End of input file.\nWrote 88200 bytes of audio data.\n'
        # 0xFFFFFFFF is what FFmpeg writes when it does not know the length:
        # both routes take the sound the file holds.  A true size of 2 GiB
        # that the file falls short of is a file cut short: silent to the
        # user sound's 30 s.
        data_declaring_2_gib = wave_header(1, 44100, 0x7F000000) + one_second
        declared_sound = one_second + bytes(2646000 - len(one_second))
        # Name, file name, image, standard output, standard error (or a function
        # of the input's path that gives it), output file.
        cases = [
            ('data chunk declaring 4 GiB', 'declared.wav', data_declaring_4_gib,
             '', DONE, one_second),
            ('data chunk declaring nearly 2 GiB', 'declared.wav', data_declaring_2_gib,
             '', DONE, declared_sound),
            ('data chunk declaring 4 GiB, MP3 route', 'declared.mp3', data_declaring_4_gib,
             decoded, DONE, one_second),
            ('RIFF size of 4 GiB', 'declared.wav',
             wave_header(1, 44100, len(one_second), riff_size=0xFFFFFFFF) + one_second,
             '', DONE, one_second),
            ('other chunk declaring 4 GiB before fmt', 'declared.wav',
             b'RIFF\xff\xff\xff\xffWAVE' + b'LIST' + struct.pack('<I', 0xFFFFFFFF) + fmt +
             b'data' + struct.pack('<I', len(one_second)) + one_second,
             '', lambda source: (error_line(UNSUPPORTED, source,
                                       'no "fmt " chunk before the end of the file') +
                                 error_line(UNSUPPORTED, source, 'no "fmt " chunk') + FAILED), None),
            ('fmt chunk declaring 4 GiB', 'declared.wav',
             b'RIFF\xff\xff\xff\xffWAVE' + b'fmt ' + struct.pack('<I', 0xFFFFFFFF) + fmt[8:] +
             one_second, '',
             lambda source: error_line(UNSUPPORTED, source,
                                  'a "fmt " chunk of 88216 bytes is no PCM format record') + FAILED,
             None),
        ]
        for name, file_name, image, stdout, stderr, output in cases:
            with self.subTest(case=name):
                source = self.path(file_name)
                write_bytes(source, image)
                out = self.path('out.dat')
                result = run('-y', source, out)
                if callable(stderr):
                    stderr = stderr(source)
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (0 if output else 1, stdout, stderr))
                self.assertEqual(read_bytes(out) if os.path.exists(out) else None, output)
                record_peak(self, name, result, bound_mib=64)
                if os.path.exists(out):
                    os.remove(out)

    def test_1_gib_of_samples(self):
        # 44.1 kHz stereo: 1 GiB is 101 minutes.  The first 31 s are a tone,
        # the rest silence left as holes in a sparse file.
        samples = sine16(44100, 1, channels=2) * 31
        source = self.path('huge.wav')
        with open(source, 'wb') as file:
            file.write(wave_header(2, 44100, 1 << 30) + samples)
            file.truncate(44 + (1 << 30))
        short = self.path('short.wav')
        write_bytes(short, wave_header(2, 44100, len(samples)) + samples)

        out = self.path('huge.dat')
        result = run(source, out)
        self.assertOutcome(result, 0, DONE)
        self.assertOutcome(run(short, self.path('short.dat')), 0, DONE)
        self.assertEqual(read_bytes(out), read_bytes(self.path('short.dat')))
        # The whole sound is held, then the whole converted sound (half as
        # large in mono): 1.5 GiB, and nothing in proportion beyond that.
        record_peak(self, '1 GiB WAV', result, bound_mib=1536 + 200)

    def test_mp3_longer_than_an_hour(self):
        # MPEG-2.5 8 kHz mono frames, 62 minutes of them: the decoder takes
        # exactly one hour (16000 bytes a second) and the output the first 30 s.
        source = self.path('long.mp3')
        write_long_mp3(source, os.path.join(MP3_FIXTURES, 'mpeg25_8k_mono.mp3'), 3720)
        out = self.path('out.dat')
        result = run('-m', 'KIRU413P', source, out)
        self.assertOutcome(result, 0, DONE)
        self.assertEqual(result.stdout, 'Wrote 57600000 bytes of audio data.\n')
        self.assertEqual(os.path.getsize(out), USER_SOUND_32K)
        # Every second of the output still holds the tone.
        values = struct.unpack(f'<{USER_SOUND_32K // 2}h', read_bytes(out))
        for second in range(1, 30):
            chunk = values[second * 32000:(second + 1) * 32000]
            rms = math.sqrt(sum(v * v for v in chunk) / len(chunk)) / 32768
            self.assertGreater(rms, 0.2, f'second {second} is silent')
        # The one-hour image, its copy as the source and the converted hour
        # at 32 kHz: 58 + 58 + 230 MB.
        record_peak(self, 'MP3 of 62 minutes', result, bound_mib=512)


if __name__ == '__main__':
    if not BINARY or not MP3_FIXTURES:
        raise SystemExit('set SONVEXA_CONVERT and SONVEXA_MP3_FIXTURES')
    unittest.main(verbosity=2)
