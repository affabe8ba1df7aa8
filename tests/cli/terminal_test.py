#!/usr/bin/env python3
"""sonvexa-convert on a real pseudo-terminal: the progress line makes way for
every other line written to that terminal (the MP3 decoder's trace lines on
standard output, the loudness line, message boxes, the summary) and is
cleared when Ctrl-C or another signal ends the work; and with standard error
closed, the sound still goes to standard output, unmixed.

The input is a FIFO that delivers a two-second MP3 over about five seconds,
so that the decoding (which writes trace lines) outlasts the progress line's
delay whatever the machine, and a signal sent when the line shows lands while
it shows.

Run: SONVEXA_CONVERT=path/to/sonvexa-convert SONVEXA_MP3_FIXTURES=tests/data/mp3 \
     python3 terminal_test.py [TestClass ...]
"""
import fcntl
import os
import pty
import re
import shutil
import signal
import subprocess
import tempfile
import termios
import threading
import time
import unittest

BINARY = os.environ.get('SONVEXA_CONVERT', '')
MP3_FIXTURES = os.environ.get('SONVEXA_MP3_FIXTURES', '')

DONE = '終了: 出力が完了しました\n'.encode()
CLEAR = b'\r\x1b[K'
PROGRESS = re.compile(rb'\r\x1b\[Ksonvexa-convert: (reading|decoding|converting|writing) \d+%')
IS_ROOT = os.geteuid() == 0

SONG = 'cbr_44k_stereo.mp3'


def feed_slowly(fifo):
    """Writes the song into `fifo` in 24 parts, a fifth of a second apart, in
    a thread of its own; a reader that is gone ends it."""
    with open(os.path.join(MP3_FIXTURES, SONG), 'rb') as file:
        song = file.read()

    def feed():
        try:
            with open(fifo, 'wb') as pipe:
                step = len(song) // 24 + 1
                for start in range(0, len(song), step):
                    pipe.write(song[start:start + step])
                    pipe.flush()
                    time.sleep(0.2)
        except BrokenPipeError:
            pass
    thread = threading.Thread(target=feed, daemon=True)
    thread.start()
    return thread


def become_terminal_session():
    """In the child: a session of its own whose controlling terminal is its
    standard input, so that Ctrl-C typed there sends it SIGINT."""
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def read_terminal(leader, process, act_when=None, act=None):
    """Everything shown on the terminal until the process ends; `act` runs
    once as soon as the text shown matches `act_when` (a pattern)."""
    shown = b''
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:  # the terminal is gone with the process
            break
        if not chunk:
            break
        shown += chunk
        if act is not None and act_when.search(shown):
            act()
            act = None
    os.close(leader)
    process.wait(timeout=60)
    return shown


class TerminalTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='sonvexa-terminal-')
        self.addCleanup(shutil.rmtree, self.folder)
        self.song = self.path('slow.mp3')
        os.mkfifo(self.song)

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def start(self, *args, stdout='terminal', command=None):
        """Starts the converter (or `command`) on a new terminal, standard
        input and error on it, standard output too or as `stdout` says, and
        feeds the slow song; returns the process and the terminal's leader."""
        # The feeder of an earlier run must be gone first: a writer still on
        # the FIFO would feed the new reader too.
        if getattr(self, 'feeder', None) is not None:
            self.feeder.join(timeout=5)
        leader, follower = pty.openpty()
        # Typing Ctrl-C makes a terminal discard the output it holds unread,
        # unless NOFLSH is set; that would race with what the signal handler
        # writes, and this test reads the terminal slower than a user's.
        attributes = termios.tcgetattr(follower)
        attributes[3] |= termios.NOFLSH
        termios.tcsetattr(follower, termios.TCSANOW, attributes)
        process = subprocess.Popen(command or [BINARY, *args], stdin=follower,
                                   stdout=follower if stdout == 'terminal' else stdout,
                                   stderr=follower, preexec_fn=become_terminal_session)
        os.close(follower)
        self.feeder = feed_slowly(self.song)
        return process, leader

    def assertLineMadeWay(self, shown, lines=()):
        """The progress line showed, and whatever came after each drawing of
        it came after it was cleared; the terminal shows `lines` too, each at
        the start of a line (the terminal writes "\n" as "\r\n")."""
        draws = list(PROGRESS.finditer(shown))
        self.assertTrue(draws, f'the progress line never showed: {shown!r}')
        for draw in draws:
            after = shown[draw.end():draw.end() + 80]
            self.assertTrue(after.startswith(CLEAR), f'not cleared before {after!r}')
        for line in lines:
            self.assertRegex(shown, b'(\r\x1b\\[K|\r\n)' + re.escape(line.replace(b'\n', b'\r\n')))


class Lines(TerminalTestCase):
    def test_trace_lines_and_the_summary_follow_a_cleared_line(self):
        process, leader = self.start('-y', self.song, self.path('out.dat'))
        shown = read_terminal(leader, process)
        self.assertEqual(process.returncode, 0, shown)
        self.assertLineMadeWay(shown, [b'End of input file.\n', b'Wrote ', DONE])
        self.assertTrue(shown.endswith(CLEAR + DONE.replace(b'\n', b'\r\n')), shown[-200:])

    def test_the_loudness_line_follows_a_cleared_line(self):
        process, leader = self.start('-y', '--loudness', '-20', self.song, self.path('out.dat'))
        shown = read_terminal(leader, process)
        self.assertEqual(process.returncode, 0, shown)
        self.assertLineMadeWay(shown, [b'loudness: '])

    def test_a_box_during_the_work_follows_a_cleared_line(self):
        if not IS_ROOT:
            raise unittest.SkipTest('making a private /dev/full needs root')
        full = self.path('full')
        os.mknod(full, 0o666 | 0o020000, os.makedev(1, 7))  # a private /dev/full
        process, leader = self.start('-y', self.song, full)
        shown = read_terminal(leader, process)
        self.assertEqual(process.returncode, 1, shown)
        self.assertLineMadeWay(shown, ['ERROR: 保存ファイルに書き込めません'.encode(),
                                       'ERROR: 出力に失敗しました'.encode()])

    def test_trace_lines_on_standard_error_while_the_sound_takes_standard_output(self):
        process, leader = self.start('-y', self.song, '-', stdout=subprocess.PIPE)
        sound = []
        reader = threading.Thread(target=lambda: sound.append(process.stdout.read()))
        reader.start()
        shown = read_terminal(leader, process)
        reader.join()
        process.stdout.close()
        self.assertEqual(process.returncode, 0, shown)
        self.assertLineMadeWay(shown, [b'End of input file.\n', DONE])
        # The sound alone.
        reference = self.path('reference.dat')
        subprocess.run([BINARY, os.path.join(MP3_FIXTURES, SONG), reference],
                       capture_output=True, check=True)
        with open(reference, 'rb') as file:
            self.assertEqual(sound[0], file.read())


class Signals(TerminalTestCase):
    def test_ctrl_c_or_a_signal_clears_the_line(self):
        for how in ('Ctrl-C', 'SIGTERM', 'SIGHUP'):
            with self.subTest(how=how):
                out = self.path('out.dat')
                process, leader = self.start('-y', self.song, out)

                def interrupt():
                    if how == 'Ctrl-C':
                        os.write(leader, b'\x03')
                    else:
                        os.kill(process.pid, getattr(signal, how))
                shown = read_terminal(leader, process, PROGRESS, interrupt)
                expected = signal.SIGINT if how == 'Ctrl-C' else getattr(signal, how)
                self.assertEqual(process.returncode, -expected, shown)
                # The signal landed while the decoding went on, the line
                # showing; the terminal echoes Ctrl-C as "^C".
                self.assertNotIn(b'End of input file.', shown)
                shown = shown.replace(b'^C', b'')
                self.assertLineMadeWay(shown)
                self.assertTrue(shown.endswith(CLEAR), shown[-100:])
                self.assertEqual(sorted(os.listdir(self.folder)), ['slow.mp3'])

    def test_a_signal_during_the_save_clears_the_line_and_removes_the_temporary_file(self):
        """The save's sync is made slow with strace; by then the line shows."""
        if shutil.which('strace') is None:
            raise unittest.SkipTest('no strace')
        target = self.path('usersound.dat')
        with open(target, 'wb') as file:
            file.write(b'the previous user sound')
        log = os.path.join(tempfile.mkdtemp(prefix='sonvexa-strace-'), 'strace.log')
        self.addCleanup(shutil.rmtree, os.path.dirname(log))
        process, leader = self.start(command=[
            'strace', '-f', '-q', '-o', log, '-e', 'trace=fsync,fdatasync',
            '-e', 'inject=fsync,fdatasync:delay_enter=3000000', BINARY, '-y', self.song, target])

        def end_the_converter():
            self.wait_for_temporary_file()
            os.kill(self.converter_of(process.pid), signal.SIGTERM)
        shown = read_terminal(leader, process, re.compile(rb'writing \d+%'),
                              end_the_converter)
        with open(log) as trace:
            self.assertIn('+++ killed by SIGTERM +++', trace.read())
        self.assertLineMadeWay(shown)
        self.assertTrue(shown.endswith(CLEAR), shown[-100:])
        with open(target, 'rb') as file:
            self.assertEqual(file.read(), b'the previous user sound')
        self.assertEqual(sorted(os.listdir(self.folder)), ['slow.mp3', 'usersound.dat'])

    def converter_of(self, pid):
        """The converter among strace's children."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open(f'/proc/{pid}/task/{pid}/children') as children:
                for child in children.read().split():
                    with open(f'/proc/{child}/cmdline', 'rb') as cmdline:
                        if cmdline.read().startswith(os.fsencode(BINARY) + b'\0'):
                            return int(child)
            time.sleep(0.01)
        self.fail('the converter did not start')

    def wait_for_temporary_file(self):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if any(name.startswith('.sonvexa-') for name in os.listdir(self.folder)):
                return
            time.sleep(0.01)
        self.fail('no temporary file appeared')


def close_standard_error():
    os.close(2)


class ClosedStandardError(unittest.TestCase):
    """`2>&-`: messages go nowhere, and the sound still goes to standard
    output, without the MP3 decoder's trace lines in it."""

    def test_sound_to_standard_output(self):
        folder = tempfile.mkdtemp(prefix='sonvexa-closed-')
        self.addCleanup(shutil.rmtree, folder)
        for song in ('cbr_44k_stereo.mp3', 'vbr_44k_stereo.mp3'):
            with self.subTest(song=song):
                source = os.path.join(MP3_FIXTURES, song)
                reference = os.path.join(folder, song + '.dat')
                self.assertEqual(subprocess.run([BINARY, source, reference],
                                                capture_output=True).returncode, 0)
                result = subprocess.run([BINARY, source, '-'], stdout=subprocess.PIPE,
                                        preexec_fn=close_standard_error, timeout=60)
                self.assertEqual(result.returncode, 0)
                with open(reference, 'rb') as file:
                    self.assertEqual(result.stdout, file.read())

    def test_failures_still_end_with_their_status(self):
        result = subprocess.run([BINARY, '/nonexistent/song.mp3', '-'], stdout=subprocess.PIPE,
                                preexec_fn=close_standard_error, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (1, b''))
        result = subprocess.run([BINARY, '--start', 'soon', 'song.mp3', '-'],
                                stdout=subprocess.PIPE, preexec_fn=close_standard_error,
                                timeout=60)
        self.assertEqual((result.returncode, result.stdout), (2, b''))


if __name__ == '__main__':
    if not BINARY or not MP3_FIXTURES:
        raise SystemExit('set SONVEXA_CONVERT and SONVEXA_MP3_FIXTURES')
    unittest.main(verbosity=2)
