#!/usr/bin/env python3
"""sonvexa-convert by what OUTPUT names: nothing, an ordinary file, a link, a
dangling link, a FIFO, a character device, a folder, a folder that may not be
written, a name that is not UTF-8, a card that is nearly full, standard
output; each with and without -y, as root and as user nobody where
permissions matter.  After every failure the old content is intact and no
temporary file is left.  Also: every signal that ends the process during the
save, the leftovers of saves that SIGKILL ended, the checks of OUTPUT and of
the model name before any work.

Run: SONVEXA_CONVERT=path/to/sonvexa-convert SONVEXA_WAV_FIXTURES=tests/data/wav \
     python3 output_kinds_test.py [TestClass ...]
"""
import fcntl
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from converter_test_files import read_bytes, write_bytes, usage_line  # noqa: E402

BINARY = os.environ.get('SONVEXA_CONVERT', '')
FIXTURES = os.environ.get('SONVEXA_WAV_FIXTURES', '')

DONE = '終了: 出力が完了しました\n'
FAILED = 'ERROR: 出力に失敗しました\n'
CANNOT_OPEN = 'ERROR: 保存ファイルが開けません\n'
CANNOT_WRITE = 'ERROR: 保存ファイルに書き込めません\n'
NOBODY = 65534
PREVIOUS = b'the previous user sound, which must survive' * 100
IS_ROOT = os.geteuid() == 0
USER_SOUND_44K = 2646000


def write_new_bytes(path, data):
    """Writes `data` as a new file in place of any old one, with the file
    system's own mode, as a card takes it (fusefat refuses to shorten a
    file, and holds no modes)."""
    if os.path.lexists(path):
        os.remove(path)
    with open(path, 'xb') as file:
        file.write(data)


def run(*args, as_nobody=False, stdout=subprocess.PIPE):
    """Runs sonvexa-convert with umask 022; as user nobody when asked (and
    root)."""
    def prepare_child():
        os.umask(0o022)
        if as_nobody:
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
    return subprocess.run([os.fsencode(BINARY), *map(os.fsencode, args)], stdout=stdout,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                          preexec_fn=prepare_child, timeout=120)


def fixture(name='u8_mono_8000.wav'):
    return os.path.join(FIXTURES, name)


class OutputTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='sonvexa-out-')
        os.chmod(self.folder, 0o755)  # user nobody may look inside
        self.addCleanup(shutil.rmtree, self.folder)
        # The sound every conversion of the fixture gives.
        reference = os.path.join(tempfile.mkdtemp(prefix='sonvexa-ref-'), 'ref.dat')
        self.addCleanup(shutil.rmtree, os.path.dirname(reference))
        self.assertEqual(run(fixture(), reference).returncode, 0)
        self.sound = read_bytes(reference)

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def assertResult(self, result, status, stderr, detail=None):
        """Exit status and boxes; a box line is "CAPTION: TEXT", followed by
        ": DETAIL" where it says why.  The failed save's box has one detail,
        which must match `detail`; the other boxes say nothing more here."""
        lines = result.stderr.decode(errors='surrogateescape').splitlines()
        parts = [line.split(': ', 2) for line in lines]
        boxes = ''.join(': '.join(part[:2]) + '\n' for part in parts)
        details = [part[2] for part in parts if len(part) == 3]
        self.assertEqual((result.returncode, boxes), (status, stderr))
        if detail is None:
            self.assertEqual(details, [])
        else:
            self.assertEqual(len(details), 1, lines)
            self.assertRegex(details[0], detail)

    def assertNoTemporaryFile(self, *folders):
        for folder in folders or (self.folder,):
            left = [name for name in os.listdir(folder) if name.startswith('.sonvexa-')]
            self.assertEqual(left, [], folder)


class OutputKinds(OutputTestCase):
    """The table: each kind of OUTPUT with and without -y."""

    def scene(self, kind):
        """Makes the scene of `kind` in a fresh folder; returns OUTPUT."""
        scene = self.path(kind)
        os.mkdir(scene)
        os.chmod(scene, 0o777)
        target = os.path.join(scene, 'usersound.dat')
        if kind == 'ordinary 0600':
            write_bytes(target, PREVIOUS, 0o600)
            os.chown(target, NOBODY, NOBODY) if IS_ROOT else None
        elif kind == 'link':
            write_bytes(os.path.join(scene, 'real.dat'), PREVIOUS, 0o640)
            os.symlink('real.dat', target)
        elif kind == 'dangling link':
            os.mkdir(os.path.join(scene, 'elsewhere'), 0o777)
            os.chmod(os.path.join(scene, 'elsewhere'), 0o777)
            os.symlink('elsewhere/new.dat', target)
        elif kind == 'FIFO':
            os.mkfifo(target)
            os.chmod(target, 0o666)
        elif kind == 'character device':
            os.mknod(target, 0o666 | stat.S_IFCHR, os.makedev(1, 3))  # a null device
            os.chmod(target, 0o666)
        elif kind == 'folder':
            return scene
        elif kind == 'unwritable folder':
            write_bytes(target, PREVIOUS, 0o666)
            os.chmod(scene, 0o555)
        return target

    def check(self, kind, y, as_nobody):
        privileged = IS_ROOT and not as_nobody
        output = self.scene(kind)
        scene = self.path(kind)
        target = os.path.join(scene, 'usersound.dat')
        fifo_data = []
        if kind == 'FIFO':
            reader = threading.Thread(target=lambda: fifo_data.append(read_bytes(target)))
            reader.start()
        result = run(*(['-y'] if y else []), fixture(), output, as_nobody=as_nobody)
        if kind == 'FIFO':
            reader.join(timeout=60)
        self.assertNoTemporaryFile(scene)

        if kind == 'nothing' or kind == 'folder':
            self.assertResult(result, 0, DONE)
            self.assertEqual(read_bytes(target), self.sound)
            self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o644)
        elif kind == 'ordinary 0600':
            if not y:
                self.assertResult(result, 2, usage_line(f"'{target}' exists; use -y to replace it"))
                self.assertEqual(read_bytes(target), PREVIOUS)
            else:
                self.assertResult(result, 0, DONE)
                self.assertEqual(read_bytes(target), self.sound)
            status = os.stat(target)
            self.assertEqual(stat.S_IMODE(status.st_mode), 0o600)
            if IS_ROOT:
                self.assertEqual((status.st_uid, status.st_gid), (NOBODY, NOBODY))
        elif kind == 'link':
            self.assertEqual(os.readlink(target), 'real.dat')
            real = os.path.join(scene, 'real.dat')
            if not y:
                self.assertResult(result, 2, usage_line(f"'{target}' exists; use -y to replace it"))
                self.assertEqual(read_bytes(real), PREVIOUS)
            elif as_nobody:
                # The file belongs to root and may not be written by nobody.
                self.assertResult(result, 1, CANNOT_OPEN + FAILED, r'/real\.dat: Permission denied$')
                self.assertEqual(read_bytes(real), PREVIOUS)
            else:
                self.assertResult(result, 0, DONE)
                self.assertEqual(read_bytes(real), self.sound)
                self.assertEqual(stat.S_IMODE(os.stat(real).st_mode), 0o640)
        elif kind == 'dangling link':
            self.assertResult(result, 0, DONE)
            self.assertEqual(os.readlink(target), 'elsewhere/new.dat')
            self.assertEqual(read_bytes(os.path.join(scene, 'elsewhere', 'new.dat')), self.sound)
            self.assertNoTemporaryFile(os.path.join(scene, 'elsewhere'))
        elif kind == 'FIFO':
            self.assertResult(result, 0, DONE)
            self.assertEqual(fifo_data, [self.sound])
            self.assertTrue(stat.S_ISFIFO(os.lstat(target).st_mode))
        elif kind == 'character device':
            self.assertResult(result, 0, DONE)
            self.assertTrue(stat.S_ISCHR(os.lstat(target).st_mode))
            self.assertEqual(os.lstat(target).st_rdev, os.makedev(1, 3))
        elif kind == 'unwritable folder':
            if not y:
                self.assertResult(result, 2, usage_line(f"'{target}' exists; use -y to replace it"))
            elif not privileged:
                self.assertResult(result, 1, CANNOT_OPEN + FAILED,
                                  r'/usersound\.dat: cannot be replaced safely: the folder .* '
                                  r'may not be written')
            else:  # root may write into any folder
                self.assertResult(result, 0, DONE)
            self.assertEqual(read_bytes(target), self.sound if y and privileged else PREVIOUS)
            self.assertEqual(sorted(os.listdir(scene)), ['usersound.dat'])

    def test_every_kind_with_and_without_y(self):
        kinds = ['nothing', 'ordinary 0600', 'link', 'dangling link', 'FIFO', 'folder',
                 'unwritable folder']
        if IS_ROOT:
            kinds.append('character device')
        users = [False, True] if IS_ROOT else [False]
        for as_nobody in users:
            for kind in kinds:
                for y in (False, True):
                    with self.subTest(kind=kind, y=y, user='nobody' if as_nobody else 'self'):
                        shutil.rmtree(self.path(kind), ignore_errors=True)
                        if os.path.exists(self.path(kind)):  # the unwritable folder
                            os.chmod(self.path(kind), 0o777)
                            shutil.rmtree(self.path(kind))
                        self.check(kind, y, as_nobody)
                        os.chmod(self.path(kind), 0o777)

    def test_a_file_that_may_not_be_written_stays(self):
        target = self.path('usersound.dat')
        write_bytes(target, PREVIOUS, 0o444)
        result = run('-y', fixture(), target, as_nobody=IS_ROOT)
        self.assertResult(result, 1, CANNOT_OPEN + FAILED, r'/usersound\.dat: Permission denied$')
        self.assertEqual(read_bytes(target), PREVIOUS)
        self.assertNoTemporaryFile()

    def test_standard_output(self):
        result = run(fixture(), '-')
        self.assertResult(result, 0, DONE)
        self.assertEqual(result.stdout, self.sound)
        self.assertEqual(os.listdir(self.folder), [])

    def test_mp3_trace_lines_go_to_standard_error_when_the_sound_takes_standard_output(self):
        mp3 = os.path.join(os.path.dirname(FIXTURES), 'mp3', 'cbr_44k_stereo.mp3')
        to_file = run(mp3, self.path('song.dat'))
        self.assertEqual(to_file.returncode, 0)
        trace = to_file.stdout.decode()
        self.assertRegex(trace, r'Wrote [0-9]+ bytes of audio data\.\n$')
        to_pipe = run(mp3, '-')
        self.assertEqual(to_pipe.returncode, 0)
        self.assertEqual(to_pipe.stdout, read_bytes(self.path('song.dat')))
        self.assertEqual(to_pipe.stderr.decode(), trace + DONE)

    def test_names_that_are_not_utf8(self):
        lookalike = os.fsencode(self.folder) + b'/out\xef\xbf\xbd.dat'  # a real U+FFFD
        write_bytes(lookalike, PREVIOUS)
        output = os.fsencode(self.folder) + b'/out\xff.dat'
        source = os.fsencode(self.folder) + b'/song\xfe.wav'
        shutil.copy(fixture(), source)
        self.assertResult(run(source, output), 0, DONE)
        self.assertEqual(read_bytes(output), self.sound)
        self.assertEqual(read_bytes(lookalike), PREVIOUS)
        # Now it exists: the -y guard looks at the same file as the write.
        self.assertResult(run(source, output), 2,
                          usage_line(f"'{os.fsdecode(output)}' exists; use -y to replace it"))
        self.assertResult(run(source, lookalike), 2,
                          usage_line(f"'{os.fsdecode(lookalike)}' exists; use -y to replace it"))
        self.assertEqual(read_bytes(lookalike), PREVIOUS)
        # A folder whose name is not UTF-8 receives the kind's file.
        folder = os.fsencode(self.folder) + b'/card\x80'
        os.mkdir(folder)
        self.assertResult(run(source, folder), 0, DONE)
        self.assertEqual(os.listdir(folder), [b'usersound.dat'])
        self.assertNoTemporaryFile()


CARD_SCRIPT = r'''
set -e
mount -t tmpfs -o "size=$2,mode=0777" sonvexa-card "$1"
echo ready
read -r line
'''


class NearlyFullCard(OutputTestCase):
    """The new user sound fits once the old one is gone, but not beside it."""

    def test_the_old_file_stays_and_the_detail_says_why(self):
        mountpoint = self.path('card')
        os.mkdir(mountpoint)
        namespaces = ['--mount', '--propagation', 'private']
        if not IS_ROOT:
            namespaces += ['--user', '--map-root-user']
        try:
            holder = subprocess.Popen(
                ['unshare', *namespaces, 'sh', '-c', CARD_SCRIPT, 'card', mountpoint, str(4 << 20)],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        except OSError as error:
            raise unittest.SkipTest(f'no unshare: {error}')
        if holder.stdout.readline() != 'ready\n':
            holder.wait()
            raise unittest.SkipTest(f'cannot mount a card: {holder.stderr.read()}')
        self.addCleanup(holder.stderr.close)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.stdin.close)
        card = f'/proc/{holder.pid}/root{mountpoint}'
        # 4 MiB: an old user sound of 2.6 MB and a little more; the new one
        # needs 2.6 MB of the 1.4 MB left.
        long_song = self.path('long.wav')
        with open(long_song, 'wb') as song:  # 40 s of silence, 44.1 kHz mono
            frames = 44100 * 40
            song.write(b'RIFF' + (36 + 2 * frames).to_bytes(4, 'little') + b'WAVE' +
                       b'fmt ' + (16).to_bytes(4, 'little') +
                       bytes.fromhex('0100 0100 44ac0000 88580100 0200 1000') +
                       b'data' + (2 * frames).to_bytes(4, 'little') + bytes(2 * frames))
        old = b'\x01' * USER_SOUND_44K
        write_bytes(card + '/usersound.dat', old)
        for y in (False, True):
            with self.subTest(y=y):
                result = run(*(['-y'] if y else []), long_song, card)
                if y:
                    self.assertResult(
                        result, 1, CANNOT_WRITE + FAILED,
                        r'/usersound\.dat: not enough room: 2646000 bytes needed, '
                        r'1[0-9]{6} bytes free \(the old file stays')
                else:
                    self.assertResult(result, 2, usage_line(
                        f"'{card}/usersound.dat' exists; use -y to replace it"))
                self.assertEqual(read_bytes(card + '/usersound.dat'), old)
                self.assertEqual(os.listdir(card), ['usersound.dat'])


# Every signal whose default action ends the process, by name and number:
# those that ask it to end, the real-time ones at both ends of their range,
# and the faults of a crash.  The converter ignores SIGXFSZ (a write past the
# file-size limit then fails as on a full card).
ENDING_SIGNALS = [(name, getattr(signal, name)) for name in (
    'SIGHUP', 'SIGINT', 'SIGQUIT', 'SIGPIPE', 'SIGALRM', 'SIGTERM', 'SIGUSR1', 'SIGUSR2', 'SIGPOLL',
    'SIGPROF', 'SIGVTALRM', 'SIGSTKFLT', 'SIGPWR', 'SIGXCPU', 'SIGRTMIN', 'SIGRTMAX',
    'SIGILL', 'SIGTRAP', 'SIGABRT', 'SIGBUS', 'SIGFPE', 'SIGSEGV', 'SIGSYS')]
IGNORED_SIGNALS = [('SIGXFSZ', signal.SIGXFSZ)]
LEFTOVER = r'removed .*/\.sonvexa-[0-9a-f]{8}\.tmp \((\d+) bytes\), the temporary file of a save that never ended'


def dump_no_core():
    """A process that a fault ends leaves no core file in the test's folder."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


# A converter built with AddressSanitizer leaves the faults to the converter,
# as a release build does, and looks for no leaks under strace (LeakSanitizer
# cannot, under ptrace).
SANITIZER_UNDER_STRACE = ('handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:'
                          'handle_abort=0:detect_leaks=0')


def traced(inject, *args, stdout=subprocess.PIPE):
    """sonvexa-convert under strace, which does `inject` (strace's words) at
    the save's fsync; strace ends by the signal that ends the converter."""
    sanitizer = ':'.join(filter(None, [os.environ.get('ASAN_OPTIONS', ''),
                                       SANITIZER_UNDER_STRACE]))
    return subprocess.Popen(
        ['strace', '-f', '-qq', '-o', '/dev/null', '-e', 'trace=fsync',
         '-e', f'inject=fsync:{inject}', BINARY, *args],
        stdout=stdout, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, preexec_fn=dump_no_core,
        env=dict(os.environ, ASAN_OPTIONS=sanitizer))


def temporary_files(folder):
    return [name for name in os.listdir(folder) if name.startswith('.sonvexa-')]


class SaveSignalChecks:
    """The signal rows of any file system, for a test case that has assertResult."""

    def check_each_signal(self, folder, song, sound):
        """Each signal at the save's fsync ends the converter as the signal
        does, without the temporary file; the old file stays.  An ignored
        one lets the save complete."""
        if shutil.which('strace') is None:
            raise unittest.SkipTest('no strace')
        target = os.path.join(folder, 'usersound.dat')
        for name, number in ENDING_SIGNALS + IGNORED_SIGNALS:
            with self.subTest(signal=name):
                write_new_bytes(target, PREVIOUS)
                tracer = traced(f'signal={int(number)}', '-y', song, target)
                _, errors = tracer.communicate(timeout=60)
                if (name, number) in IGNORED_SIGNALS:
                    self.assertEqual((tracer.returncode, read_bytes(target)), (0, sound), errors)
                else:
                    self.assertEqual((tracer.returncode, read_bytes(target)), (-number, PREVIOUS),
                                     errors)
                self.assertEqual(os.listdir(folder), ['usersound.dat'])

    def check_leftovers(self, folder, song, sound):
        """A save that SIGKILL ends leaves its temporary file; the next save
        into the folder removes it and says so.  A temporary file whose lock
        a running save holds stays."""
        if shutil.which('strace') is None:
            raise unittest.SkipTest('no strace')
        target = os.path.join(folder, 'usersound.dat')
        write_new_bytes(target, PREVIOUS)
        tracer = traced('signal=KILL', '-y', song, target)
        tracer.communicate(timeout=60)
        self.assertEqual(tracer.returncode, -signal.SIGKILL)
        [leftover] = temporary_files(folder)
        self.assertEqual(os.path.getsize(os.path.join(folder, leftover)), len(sound))

        held = os.path.join(folder, '.sonvexa-0123abcd.tmp')
        write_new_bytes(held, b'a running save\'s')
        with open(held, 'rb') as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            result = run('-y', song, target)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(result.returncode, 0, lines)
        self.assertRegex(lines[0], LEFTOVER)
        self.assertIn(f'/{leftover} ({len(sound)} bytes)', lines[0])
        self.assertEqual(lines[1:], [DONE.rstrip()])
        self.assertEqual(read_bytes(target), sound)
        self.assertEqual(sorted(os.listdir(folder)), ['.sonvexa-0123abcd.tmp', 'usersound.dat'])
        os.remove(held)

    def check_running_save_keeps_its_file(self, folder, song, sound):
        """A second save into the folder while the first one syncs (made
        slow) leaves the first one's temporary file, and both complete."""
        if shutil.which('strace') is None:
            raise unittest.SkipTest('no strace')
        first = traced('delay_enter=3000000', '-y', song, os.path.join(folder, 'usersound.dat'))
        self.addCleanup(first.kill)
        deadline = time.monotonic() + 60
        while not temporary_files(folder):
            self.assertLess(time.monotonic(), deadline, 'no temporary file appeared')
            time.sleep(0.01)
        # No note of a removed leftover: the boxes alone.
        self.assertResult(run('-k', 'opening', song, os.path.join(folder, 'opening.dat')), 0, DONE)
        self.assertIsNone(first.poll(), 'the first save ended before the second one')
        # The first save renames its temporary file into place, so it is
        # still there.
        _, errors = first.communicate(timeout=60)
        self.assertEqual(first.returncode, 0, errors)
        self.assertEqual(read_bytes(os.path.join(folder, 'usersound.dat')), sound)
        self.assertEqual(sorted(os.listdir(folder)), ['opening.dat', 'usersound.dat'])


class Signals(SaveSignalChecks, OutputTestCase):
    """Signals during the save, in the system's temporary folder."""

    def test_each_signal_ends_the_save_without_its_temporary_file(self):
        self.check_each_signal(self.folder, fixture(), self.sound)

    def test_leftovers_of_ended_saves(self):
        self.check_leftovers(self.folder, fixture(), self.sound)

    def test_running_save_keeps_its_temporary_file(self):
        self.check_running_save_keeps_its_file(self.folder, fixture(), self.sound)


class OutputChecks(OutputTestCase):
    """OUTPUT is decided before anything is read or written."""

    def test_outputs_refused_before_any_work(self):
        missing_input = self.path('none.wav')  # reading it would fail with exit 1
        os.mkdir(self.path('usersound.dat.d'))
        cases = [
            ('missing folder, trailing slash', self.path('sd', 'usersound') + '/',
             f"the output folder '{self.path('sd', 'usersound')}/' does not exist"),
            ('new file not named .dat', self.path('usersound'),
             f"'{self.path('usersound')}' does not exist; a new output file must be named "
             "NAME.dat, and a folder must exist (or end OUTPUT in '/' to say it is one)"),
            ('new file in a missing folder', self.path('sd', 'usersound.dat'),
             f"the folder '{self.path('sd')}' of '{self.path('sd', 'usersound.dat')}' does not exist"),
            ('a file where a folder is meant', fixture() + '/',
             f"'{fixture()}/' is not a folder"),
            ('empty', '', 'OUTPUT is empty'),
        ]
        for name, output, message in cases:
            with self.subTest(case=name):
                self.assertResult(run(missing_input, output), 2, usage_line(message))
        self.assertEqual(sorted(os.listdir(self.folder)), ['usersound.dat.d'])

    def test_dangling_links_follow_the_rule_of_the_file_they_name(self):
        """A link to nothing makes the file at the end of its chain: that
        name must end in .dat, whether OUTPUT names the link or its folder."""
        links = self.path('links')
        os.mkdir(links)
        os.symlink('song.txt', os.path.join(links, 'out.dat'))
        os.symlink('out.dat', os.path.join(links, 'chain.dat'))
        os.symlink('../notes.txt', os.path.join(links, 'usersound.dat'))
        os.mkdir(self.path('card'))
        os.symlink('sound.dat', self.path('card', 'usersound.dat'))
        refused = [
            (os.path.join(links, 'out.dat'), os.path.join(links, 'song.txt')),
            (os.path.join(links, 'chain.dat'), os.path.join(links, 'song.txt')),
            (links, os.path.join(links, '../notes.txt')),
        ]
        for output, end in refused:
            with self.subTest(output=output):
                link = output if output.endswith('.dat') else os.path.join(output, 'usersound.dat')
                self.assertResult(run(fixture(), output), 2, usage_line(
                    f"'{link}' is a symbolic link to '{end}', which does not exist; "
                    "a new output file must be named NAME.dat"))
        self.assertEqual(sorted(os.listdir(links)), ['chain.dat', 'out.dat', 'usersound.dat'])
        self.assertEqual(sorted(os.listdir(self.folder)), ['card', 'links'])
        # A link to a new .dat file is followed, in either form, without -y.
        self.assertResult(run(fixture(), self.path('card')), 0, DONE)
        self.assertEqual(read_bytes(self.path('card', 'sound.dat')), self.sound)
        self.assertTrue(os.path.islink(self.path('card', 'usersound.dat')))

    def test_new_dat_file_and_existing_folder(self):
        for output in (self.path('Song.DAT'), self.folder, self.folder + '/'):
            with self.subTest(output=output):
                self.assertResult(run('-y', fixture(), output), 0, DONE)
        self.assertEqual(sorted(os.listdir(self.folder)), ['Song.DAT', 'usersound.dat'])


class ModelNames(OutputTestCase):
    def test_model_names(self):
        out = self.path('out.dat')
        hint = "unknown model '{}' (did you mean KIRU413P?)"
        refused = [
            ('kiru413p', hint.format('kiru413p')),
            ('KIRU413P ', hint.format('KIRU413P ')),
            (' Kiru413p\t', hint.format(' Kiru413p\t')),
            ('ＫＩＲＵ４１３Ｐ', hint.format('ＫＩＲＵ４１３Ｐ')),
            ('KIRU 413P', hint.format('KIRU 413P')),
            ('kiru 413p', hint.format('kiru 413p')),
            ('KIRU413 P', hint.format('KIRU413 P')),
            ('KIRU413\u0420', hint.format('KIRU413\u0420')),  # a Cyrillic Er
            ('\u039aIRU413P', hint.format('\u039aIRU413P')),  # a Greek Kappa
            ('KIRU4l3P', hint.format('KIRU4l3P')),  # a small L
            ('KIRU431P', hint.format('KIRU431P')),
            ('', 'the model name is empty'),
            ('   ', 'the model name is empty'),
        ]
        for model, message in refused:
            with self.subTest(model=model):
                self.assertResult(run('-m', model, fixture(), out), 2, usage_line(message))
                self.assertFalse(os.path.exists(out))
        # Names the program knows go silently; others are written at 44.1 kHz
        # with a note.
        accepted = [
            ('KIRU413P', 32000, ''),
            ('KM520S', 44100, ''),
            ('その他製品', 44100, ''),
            ('km520s', 44100, "sonvexa-convert: 'km520s' is not in the built-in model list; "
                              "it is written at 44100 Hz, as for その他製品\n"),
        ]
        for model, rate, note in accepted:
            with self.subTest(model=model):
                result = run('-y', '-m', model, fixture(), out)
                self.assertResult(result, 0, note + DONE)
                self.assertEqual(len(read_bytes(out)), 2 * (1600 * rate // 8000))


if __name__ == '__main__':
    if not BINARY or not FIXTURES:
        raise SystemExit('set SONVEXA_CONVERT and SONVEXA_WAV_FIXTURES')
    unittest.main(verbosity=2)
