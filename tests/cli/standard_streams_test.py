#!/usr/bin/env python3
"""sonvexa-convert with a standard output that does not take what comes: a
pipe whose reader is gone (`| true`), standard output closed (`>&-`), a full
pipe that nobody reads, and a terminal.

With OUTPUT a file, the MP3 decoder's trace lines on standard output are a
side channel: losing them loses nothing else.  The file is written, the
exit status is 0, and standard error says once why the trace lines are
missing.  With OUTPUT "-" the sound itself goes there: a reader that is
gone ends the run with a message, a full pipe is waited for, as a writer
into a pipe does, and a terminal is refused before anything is read.

Run: SONVEXA_CONVERT=path/to/sonvexa-convert SONVEXA_MP3_FIXTURES=tests/data/mp3 \
     python3 standard_streams_test.py [TestClass ...]
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from converter_test_files import read_bytes  # noqa: E402

BINARY = os.environ.get('SONVEXA_CONVERT', '')
MP3_FIXTURES = os.environ.get('SONVEXA_MP3_FIXTURES', '')

# Two seconds of MP3, whose decoding writes "End of input file." and the
# "Wrote" line.
SONG = 'cbr_44k_stereo.mp3'
DONE = '終了: 出力が完了しました\n'
FAILED = 'ERROR: 出力に失敗しました\n'
LOST = 'sonvexa-convert: the trace lines could not be written to standard output: {}\n'
USAGE = "Try 'sonvexa-convert --help'.\n"


def song():
    return os.path.join(MP3_FIXTURES, SONG)


def closed_pipe():
    """The write end of a pipe whose reader is gone, as `| true` leaves it."""
    reader, writer = os.pipe()
    os.close(reader)
    return writer, None


def full_pipe():
    """The write end of a pipe that is full, and its read end, which nobody
    reads; both descriptors as a shell would hand them over (blocking)."""
    reader, writer = os.pipe()
    os.set_blocking(writer, False)
    try:
        while True:
            os.write(writer, b'x' * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(writer, True)
    return writer, reader


def closed_standard_output():
    return None, None


# How standard output is left, and the reason that the converter gives.
STANDARD_OUTPUTS = [
    ('a pipe whose reader is gone', closed_pipe, 'Broken pipe'),
    ('closed', closed_standard_output, 'it is not open'),
    ('a full pipe that nobody reads', full_pipe,
     'it is full, and the conversion does not wait for its reader'),
]


def start(args, writer, stderr=subprocess.PIPE):
    """Starts the converter with `writer` as standard output, or with it
    closed when `writer` is None."""
    def close_standard_output():
        os.close(1)
    return subprocess.Popen([BINARY, *args], stdin=subprocess.DEVNULL,
                            stdout=writer if writer is not None else None, stderr=stderr,
                            preexec_fn=close_standard_output if writer is None else None)


class StreamsTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='sonvexa-streams-')
        self.addCleanup(shutil.rmtree, self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def run_with(self, args, make_standard_output):
        writer, reader = make_standard_output()
        try:
            process = start(args, writer)
            if writer is not None:
                os.close(writer)
            _, stderr = process.communicate(timeout=60)
        finally:
            if reader is not None:
                os.close(reader)
        return process.returncode, stderr.decode()


class TraceLines(StreamsTestCase):
    def test_the_file_is_written_and_the_loss_told_once(self):
        reference = self.path('reference.dat')
        subprocess.run([BINARY, song(), reference], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=60)
        for name, make_standard_output, why in STANDARD_OUTPUTS:
            with self.subTest(standard_output=name):
                out = self.path('out.dat')
                status, stderr = self.run_with(['-y', song(), out], make_standard_output)
                self.assertEqual((status, stderr), (0, LOST.format(why) + DONE))
                self.assertEqual(read_bytes(out), read_bytes(reference))


class SoundToStandardOutput(StreamsTestCase):
    def test_a_reader_gone_ends_the_run_with_a_message(self):
        status, stderr = self.run_with([song(), '-'], closed_pipe)
        self.assertEqual(status, 1, stderr)
        self.assertTrue(stderr.endswith(
            'ERROR: 保存ファイルに書き込めません: -: Broken pipe\n' + FAILED), stderr)

    def test_closed_standard_output_is_a_usage_error(self):
        status, stderr = self.run_with([song(), '-'], closed_standard_output)
        self.assertEqual((status, stderr),
                         (2, 'sonvexa-convert: standard output is not open\n' + USAGE))

    def test_a_full_pipe_is_waited_for_until_its_reader_goes(self):
        writer, reader = full_pipe()
        stderr_path = self.path('stderr.txt')
        with open(stderr_path, 'wb') as stderr:
            process = start([song(), '-'], writer, stderr=stderr)
        os.close(writer)
        try:
            self.wait_until_writing_into_a_pipe(process)
        finally:
            os.close(reader)
        self.assertEqual(process.wait(timeout=60), 1)
        self.assertTrue(read_bytes(stderr_path).decode().endswith(
            'ERROR: 保存ファイルに書き込めません: -: Broken pipe\n' + FAILED))

    def wait_until_writing_into_a_pipe(self, process):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            self.assertIsNone(process.poll(), 'the converter did not wait for the reader')
            with open(f'/proc/{process.pid}/wchan') as wchan:
                if 'pipe_write' in wchan.read():
                    return
            time.sleep(0.02)
        process.kill()
        self.fail('the converter never wrote into the pipe')


class Terminal(StreamsTestCase):
    def test_sound_is_not_written_onto_a_terminal(self):
        """The input is a FIFO that nobody writes: opening it would hang, so
        an answer shows that nothing was read."""
        fifo = self.path('song.mp3')
        os.mkfifo(fifo)
        leader, follower = pty.openpty()
        try:
            process = start([fifo, '-'], follower)
            os.close(follower)
            _, stderr = process.communicate(timeout=60)
            self.assertEqual((process.returncode, stderr.decode()), (
                2, 'sonvexa-convert: will not write sound data to a terminal; redirect it or '
                   'name an output file\n' + USAGE))
            ready, _, _ = select.select([leader], [], [], 0)
            shown = b''
            if ready:
                try:
                    shown = os.read(leader, 4096)
                except OSError:  # the terminal is gone with the process: nothing shown
                    pass
            self.assertEqual(shown, b'')
        finally:
            os.close(leader)


if __name__ == '__main__':
    if not BINARY or not MP3_FIXTURES:
        raise SystemExit('set SONVEXA_CONVERT and SONVEXA_MP3_FIXTURES')
    unittest.main(verbosity=2)
