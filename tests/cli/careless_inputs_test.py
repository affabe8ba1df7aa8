#!/usr/bin/env python3
"""sonvexa-convert driven carelessly: one table, one row per slip.

Every row runs the real binary in a fresh folder that holds the scene (a song
as song.wav and as song.mp3, plus what the row's `setup` adds), with the
folder as the current folder so that paths read as typed.  The MP3 is longer
than the output.  A row states the command, the exit status, the whole of
standard error, and what the run adds to the folder.  For every row the test checks that each file of the
scene is byte for byte as before (the input above all) and that nothing
else appeared; a row that writes names the song whose conversion the new
file must equal.

Run: SONVEXA_CONVERT=path/to/sonvexa-convert SONVEXA_TEST_DATA=tests/data \
     python3 careless_inputs_test.py [TestClass ...]
"""
import dataclasses
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import unittest
from typing import Callable, Optional

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from converter_test_files import read_bytes, write_bytes, error_line, usage_line  # noqa: E402

BINARY = os.environ.get('SONVEXA_CONVERT', '')
DATA = os.environ.get('SONVEXA_TEST_DATA', '')

DONE = '終了: 出力が完了しました\n'
FAILED = 'ERROR: 出力に失敗しました'
NEVER_OVER_INPUT = 'the input is never written over'
ONLY_DAT = 'exists and is not named NAME.dat; only a .dat file is replaced, even with -y'
PIPE_ORDER = ('the input is a pipe and its "data" chunk comes before its "fmt " chunk, '
              'which a pipe cannot go back for; convert it from a file')


def failed(*why):
    """The summary with the file and the reason, as the command line prints it."""
    return ': '.join([FAILED, *why]) + '\n'


def fifo_fed_with(name, song):
    """A setup: the FIFO `name`, fed with the bytes of `song` by a thread."""
    def make(folder):
        path = os.path.join(folder, name)
        os.mkfifo(path)
        data = read_bytes(os.path.join(folder, song))

        def feed():
            try:
                with open(path, 'wb') as fifo:
                    fifo.write(data)
            except BrokenPipeError:
                pass
        threading.Thread(target=feed, daemon=True).start()
    return make


def link(target, name):
    return lambda folder: os.symlink(target, os.path.join(folder, name))


def hard_link(target, name):
    def make(folder):
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        os.link(os.path.join(folder, target), os.path.join(folder, name))
    return make


def folder_named(name):
    return lambda folder: os.makedirs(os.path.join(folder, name))


def copy(source, name):
    return lambda folder: shutil.copy(os.path.join(folder, source), os.path.join(folder, name))


def fixture(relative, name):
    return lambda folder: shutil.copy(os.path.join(DATA, relative), os.path.join(folder, name))


@dataclasses.dataclass
class Row:
    name: str
    args: list
    status: int
    stderr: str
    adds: list = dataclasses.field(default_factory=list)  # listing entries the run adds
    setup: Optional[Callable] = None   # makes more of the scene, given the folder
    stdin: Optional[str] = None        # '<FILE', '|FILE' (piped), 'closed', 'tty', 'folder'
    stdout: Optional[str] = None       # '>>FILE' appends to FILE; else captured
    writes: Optional[dict] = None      # new file ('-': standard output) -> the song it converts
    stderr_closed: bool = False        # the run starts with standard error closed


ROWS = [
    # Never over the input: the same file by any name, checked before any work.
    Row('same file', ['-y', 'song.wav', 'song.wav'], 2,
        usage_line(f"the output 'song.wav' is the same file as the input 'song.wav'; {NEVER_OVER_INPUT}")),
    Row('same file, another spelling', ['-y', 'song.wav', 'sub/../song.wav'], 2,
        usage_line(f"the output 'sub/../song.wav' is the same file as the input 'song.wav'; "
              f"{NEVER_OVER_INPUT}"), setup=folder_named('sub')),
    Row('same file, input through a link', ['-y', 'link.wav', 'song.wav'], 2,
        usage_line(f"the output 'song.wav' is the same file as the input 'link.wav'; {NEVER_OVER_INPUT}"),
        setup=link('song.wav', 'link.wav')),
    Row('same file, output through a link', ['-y', 'song.mp3', 'link.dat'], 2,
        usage_line(f"the output 'link.dat' is the same file as the input 'song.mp3'; {NEVER_OVER_INPUT}"),
        setup=link('song.mp3', 'link.dat')),
    Row('same file, a hard link named .dat', ['-y', 'song.wav', 'hard.dat'], 2,
        usage_line(f"the output 'hard.dat' is the same file as the input 'song.wav'; {NEVER_OVER_INPUT}"),
        setup=hard_link('song.wav', 'hard.dat')),
    Row("same file, the folder's usersound.dat", ['-y', 'song.wav', 'card'], 2,
        usage_line(f"the output 'card/usersound.dat' is the same file as the input 'song.wav'; "
              f"{NEVER_OVER_INPUT}"), setup=hard_link('song.wav', 'card/usersound.dat')),
    Row('standard output appended to the input', ['song.wav', '-'], 2,
        usage_line(f"standard output is the same file as the input 'song.wav'; {NEVER_OVER_INPUT}"),
        stdout='>>song.wav'),
    Row('standard input is the output', ['-y', '-', 'old.dat'], 2,
        usage_line(f"the output 'old.dat' is the same file as standard input; {NEVER_OVER_INPUT}"),
        setup=copy('song.wav', 'old.dat'), stdin='<old.dat'),
    # Nor over another song named by a slip: only .dat files are replaced.
    Row('operands swapped', ['-y', 'old.dat', 'song.wav'], 2, usage_line(f"'song.wav' {ONLY_DAT}"),
        setup=copy('song.wav', 'old.dat')),
    Row('a song as OUTPUT', ['-y', 'song.wav', 'song.mp3'], 2, usage_line(f"'song.mp3' {ONLY_DAT}")),
    # A file named like a word of the program is a file like any other.
    Row('an existing file named CANCEL', ['-y', 'song.wav', 'CANCEL'], 2,
        usage_line(f"'CANCEL' {ONLY_DAT}"), setup=copy('song.wav', 'CANCEL')),
    Row('a folder named CANCEL', ['-y', 'song.wav', 'CANCEL'], 0, DONE, ['CANCEL/usersound.dat'],
        setup=folder_named('CANCEL'), writes={'CANCEL/usersound.dat': 'song.wav'}),
    Row('a .dat link to a song', ['-y', 'song.wav', 'out.dat'], 2,
        usage_line(f"'out.dat' leads to 'song.mp3', which {ONLY_DAT}"),
        setup=link('song.mp3', 'out.dat')),
    # Pipes and standard input: the content chooses the route.
    Row('standard input, a WAV', ['-', 'out.dat'], 0, DONE, ['out.dat'],
        stdin='<song.wav', writes={'out.dat': 'song.wav'}),
    Row('standard input, a WAV through a pipe', ['-', 'out.dat'], 0, DONE, ['out.dat'],
        stdin='|song.wav', writes={'out.dat': 'song.wav'}),
    Row('standard input, an MP3 through a pipe', ['-', 'out.dat'], 0, DONE, ['out.dat'],
        stdin='|song.mp3', writes={'out.dat': 'song.mp3'}),
    Row('a FIFO named .wav', ['fifo.wav', 'out.dat'], 0, DONE, ['out.dat'],
        setup=fifo_fed_with('fifo.wav', 'song.wav'), writes={'out.dat': 'song.wav'}),
    Row('a FIFO named .mp3', ['fifo.mp3', 'out.dat'], 0, DONE, ['out.dat'],
        setup=fifo_fed_with('fifo.mp3', 'song.mp3'), writes={'out.dat': 'song.mp3'}),
    Row('a pipe whose "data" comes before "fmt "', ['-', 'out.dat'], 1,
        error_line('取り扱えないファイル形式です', 'standard input', PIPE_ORDER) + FAILED + '\n',
        setup=fixture('wav/s16_stereo_11025_data_first.wav', 'first.wav'), stdin='|first.wav'),
    Row('standard input, empty', ['-', 'out.dat'], 1,
        failed('standard input', 'read', 'the input is empty'), stdin='</dev/null'),
    Row('standard input, a folder', ['-', 'out.dat'], 1,
        error_line('ファイルが開けません', 'standard input', 'read', 'Is a directory') + FAILED + '\n',
        stdin='folder'),
    Row('standard input, a terminal', ['-', 'out.dat'], 2,
        usage_line("standard input is a terminal; name the song, or send it in with '< song.mp3' or "
              "through a pipe"), stdin='tty'),
    Row('standard input, closed', ['-', 'out.dat'], 2, usage_line('standard input is not open'),
        stdin='closed'),
    # Every refusal names the file and why.
    Row('an extension of no sound file', ['song.mid', 'out.dat'], 1,
        failed('song.mid', 'not a sound file by its extension (the extension decides the '
               'route: .mp3, .wav, .flac, .m4a, .mp4, .aac, .ogg, .oga, .opus, .aif, .aiff '
               'or .wv)'),
        setup=copy('song.wav', 'song.mid')),
    Row('a missing file without extension', ['nothere', 'out.dat'], 1,
        failed('nothere', 'No such file or directory')),
    Row('a device', ['/dev/zero', 'out.dat'], 1,
        failed('/dev/zero', 'not a sound file but a character device')),
    Row('a folder named like an MP3, with its slash', ['dir.mp3/', 'out.dat'], 1,
        failed('dir.mp3/', 'Is a directory'), setup=folder_named('dir.mp3')),
    Row('a folder named like an MP3', ['dir.mp3', 'out.dat'], 1,
        failed('dir.mp3', 'open', 'Is a directory'), setup=folder_named('dir.mp3')),
    # A link to nothing makes the file it names: that name must be NAME.dat.
    Row('a dangling link as OUTPUT', ['song.wav', 'out.dat'], 2,
        usage_line("'out.dat' is a symbolic link to 'nothere.txt', which does not exist; "
              "a new output file must be named NAME.dat"),
        setup=link('nothere.txt', 'out.dat')),
    # No audio, no file: the old sound stays.
    Row('a WAV without audio over a good sound', ['-y', 'empty.wav', 'old.dat'], 1,
        failed('empty.wav', 'no audio'),
        setup=lambda folder: (fixture('wav/s16_mono_32000.wav', 'old.dat')(folder),
                              write_bytes(os.path.join(folder, 'empty.wav'), EMPTY_WAV))),
    # Absurd values are usage errors, whatever their size.
    Row('a start of 23 digits', ['--start', '9' * 23, 'song.wav', 'out.dat'], 2,
        usage_line(f"the start '{'9' * 23}' is later than 24:00:00, the latest start accepted")),
    Row('a start of 400 digits', ['--start', '9' * 400, 'song.wav', 'out.dat'], 2,
        usage_line(f"the start '{'9' * 400}' is later than 24:00:00, the latest start accepted")),
    Row('a loudness far below hearing', ['--loudness', '-200', 'song.wav', 'out.dat'], 2,
        usage_line("invalid loudness '-200' (expected LUFS from -70 to 0, for example -14)")),
    # A 32 kHz model's name with a slip in its look would play 27 % slow.
    *[Row(f'the model {name!r}', ['-m', name, 'song.wav', 'out.dat'], 2,
          usage_line(f"unknown model '{name}' (did you mean KIRU413P?)"))
      for name in ('KIRU 413P', 'kiru 413p', 'KIRU413 P', 'ＫＩＲＵ４１３Ｐ')],
    # Standard error closed: the sound still reaches standard output.
    Row('standard error closed', ['song.wav', '-'], 0, '', stderr_closed=True,
        writes={'-': 'song.wav'}),
]


# A WAV file whose "data" chunk is empty: 16-bit mono at 44.1 kHz, 44 bytes.
EMPTY_WAV = (b'RIFF' + (36).to_bytes(4, 'little') + b'WAVEfmt ' + (16).to_bytes(4, 'little') +
             bytes.fromhex('01000100 44ac0000 88580100 02001000') + b'data' + bytes(4))


def listing(folder):
    """What is on disk: files by name, folders with "/", links with their
    target, FIFOs with "|"."""
    entries = []
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(root, name)
            entry = os.path.relpath(path, folder)
            mode = os.lstat(path).st_mode
            if stat.S_ISLNK(mode):
                entry += ' -> ' + os.readlink(path)
            elif stat.S_ISDIR(mode):
                entry += '/'
            elif stat.S_ISFIFO(mode):
                entry += '|'
            entries.append(entry)
    return sorted(entries)


def contents(folder):
    """The bytes of every ordinary file in `folder`, by its path there."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            if stat.S_ISREG(os.lstat(path).st_mode):
                found[os.path.relpath(path, folder)] = read_bytes(path)
    return found


class CarelessInputs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The songs of every scene, and each one's conversion, made from its
        # file the ordinary way.
        cls.songs = tempfile.mkdtemp(prefix='sonvexa-songs-')
        shutil.copy(os.path.join(DATA, 'wav/s16_stereo_44100_ffmpeg.wav'),
                    os.path.join(cls.songs, 'song.wav'))
        subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-f', 'lavfi', '-i',
                        'sine=frequency=440:duration=32', '-b:a', '64k',
                        os.path.join(cls.songs, 'song.mp3')], check=True, timeout=120)
        cls.converted = {}
        for song in os.listdir(cls.songs):
            out = os.path.join(cls.songs, song + '.dat')
            subprocess.run([BINARY, os.path.join(cls.songs, song), out], check=True,
                           capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
            cls.converted[song] = read_bytes(out)
            os.remove(out)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.songs)

    def run_row(self, row, folder):
        """Runs `row` in `folder`; the completed process."""
        options = {'cwd': folder, 'stdin': subprocess.DEVNULL, 'stdout': subprocess.PIPE,
                   'stderr': subprocess.PIPE, 'timeout': 120}
        data = None
        descriptors = []  # closed after the run
        if row.stdin and row.stdin[0] == '|':
            del options['stdin']  # the input goes through a pipe
            data = read_bytes(os.path.join(folder, row.stdin[1:]))
        elif row.stdin and row.stdin[0] == '<':
            descriptors.append(os.open(os.path.join(folder, row.stdin[1:]), os.O_RDONLY))
        elif row.stdin == 'folder':
            descriptors.append(os.open(folder, os.O_RDONLY | os.O_DIRECTORY))
        elif row.stdin == 'tty':
            leader, follower = os.openpty()
            descriptors += [follower, leader]
        elif row.stdin == 'closed':
            options['stdin'] = None
            options['preexec_fn'] = lambda: os.close(0)
        if row.stderr_closed:
            options['stderr'] = None
            options['preexec_fn'] = lambda: os.close(2)
        if descriptors:
            options['stdin'] = descriptors[0]
        if row.stdout:
            options['stdout'] = os.open(os.path.join(folder, row.stdout[2:]),
                                        os.O_WRONLY | os.O_APPEND)
            descriptors.append(options['stdout'])
        try:
            return subprocess.run([BINARY, *row.args], input=data, **options)
        finally:
            for descriptor in descriptors:
                os.close(descriptor)

    def test_rows(self):
        for row in ROWS:
            with self.subTest(row=row.name):
                folder = tempfile.mkdtemp(prefix='sonvexa-careless-')
                self.addCleanup(shutil.rmtree, folder)
                for song in self.converted:
                    shutil.copy(os.path.join(self.songs, song), os.path.join(folder, song))
                if row.setup:
                    row.setup(folder)
                before_listing, before = listing(folder), contents(folder)

                result = self.run_row(row, folder)

                self.assertEqual((result.returncode, (result.stderr or b'').decode()),
                                 (row.status, row.stderr))
                self.assertEqual(listing(folder), sorted(before_listing + row.adds))
                after = contents(folder)
                for name, data in before.items():
                    self.assertTrue(after.get(name) == data, f'{name} changed')
                for name, song in (row.writes or {}).items():
                    written = result.stdout if name == '-' else after[name]
                    self.assertTrue(written == self.converted[song],
                                    f'{name} is not the conversion of {song}')


if __name__ == '__main__':
    unittest.main()
