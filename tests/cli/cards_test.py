#!/usr/bin/env python3
"""sonvexa-convert on real SD card images, FAT32 or exFAT, mounted by
tests/support/with_card_images.sh: a new file, replacements with and without
-y, replacements whose bytes differ, a nearly full card, a signal during the
save and a write-protected card.  After every row the card holds exactly the files expected, byte for
byte the sound that the same conversion writes onto an ordinary disk, and no
temporary file.

Run: with_card_images.sh FAT32|exFAT env SONVEXA_CONVERT=... python3 cards_test.py
"""
import math
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

import output_kinds_test
from output_kinds_test import (BINARY, CANNOT_OPEN, CANNOT_WRITE, DONE, FAILED, OutputTestCase,
                               read_bytes, run, usage)

CARD = os.environ.get('SONVEXA_CARD', '')
PROTECTED = os.environ.get('SONVEXA_CARD_PROTECTED', '')
FILE_SYSTEM = os.environ.get('SONVEXA_CARD_FS', '')
MIB = 1 << 20
USER_SOUND_44K = 2646000
OPENING_44K = 882000


def write_song(path, seconds, frequency):
    """A 16-bit mono WAV at 44.1 kHz: a tone of a whole number of Hz, so that
    songs of different tones give different bytes."""
    second = struct.pack('<44100h', *(int(12000 * math.sin(2 * math.pi * frequency * i / 44100))
                                      for i in range(44100)))
    data = second * seconds
    with open(path, 'wb') as song:
        song.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE' +
                   b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 1, 44100, 88200, 2, 16) +
                   b'data' + struct.pack('<I', len(data)) + data)


def entries(root):
    """Every file and folder under `root`, as paths relative to it."""
    found = set()
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


# What a fresh card shows: fusefat lists the volume label as a file.
FRESH = entries(CARD) if CARD else set()


class CardTestCase(OutputTestCase):
    @classmethod
    def setUpClass(cls):
        cls.songs = tempfile.mkdtemp(prefix='sonvexa-songs-')
        cls.sounds = {}
        for name, seconds, frequency in [('short', 3, 440), ('long', 5, 660), ('full', 40, 220),
                                         ('other full', 40, 330)]:
            song = os.path.join(cls.songs, name + '.wav')
            write_song(song, seconds, frequency)
            reference = os.path.join(cls.songs, name + '.dat')
            assert run(song, reference).returncode == 0
            cls.sounds[name] = read_bytes(reference)
        assert len(cls.sounds['full']) == USER_SOUND_44K

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.songs)

    def setUp(self):
        super().setUp()
        for name in os.listdir(CARD):
            path = os.path.join(CARD, name)
            if os.path.relpath(path, CARD) not in FRESH:
                shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)

    def song(self, name):
        return os.path.join(self.songs, name + '.wav')

    def assertCardHolds(self, files, card=CARD, fresh=FRESH):
        """The card holds `files` (relative path: bytes, or None for any)
        and their folders, besides what it held when `fresh`, and nothing
        else."""
        expected = set(fresh) | set(files) | {os.path.dirname(path) for path in files}
        self.assertEqual(entries(card), expected - {''})
        for path, content in files.items():
            if content is not None:
                self.assertEqual(read_bytes(os.path.join(card, path)), content, path)


class Replacements(CardTestCase):
    def test_new_file_then_replacements(self):
        folder = os.path.join(CARD, 'usersound')
        os.mkdir(folder)
        target = os.path.join(folder, 'usersound.dat')
        exists = usage(f"'{target}' exists; use -y to replace it")
        # (what, arguments, exit status, boxes, the sound on the card after)
        rows = [
            ('new file', [self.song('short'), folder], 0, DONE, 'short'),
            ('existing file without -y', [self.song('long'), folder], 2, exists, 'short'),
            ('the same sound again', ['-y', self.song('short'), folder + '/'], 0, DONE, 'short'),
            ('a longer sound', ['-y', self.song('long'), folder], 0, DONE, 'long'),
            ('a shorter sound, the file named', ['-y', self.song('short'), target], 0, DONE,
             'short'),
            ('a full-length sound', ['-y', self.song('full'), target], 0, DONE, 'full'),
        ]
        for what, arguments, status, boxes, sound in rows:
            with self.subTest(row=what):
                self.assertResult(run(*arguments), status, boxes)
                self.assertCardHolds({'usersound/usersound.dat': self.sounds[sound]})

    def test_opening_sound_beside_the_user_sound(self):
        for kind, folder in [('user', 'usersound'), ('opening', 'opening')]:
            os.mkdir(os.path.join(CARD, folder))
            self.assertResult(run('-k', kind, '-y', self.song('full'), os.path.join(CARD, folder)),
                              0, DONE)
        self.assertCardHolds({'usersound/usersound.dat': self.sounds['full'],
                              'opening/opening.dat': self.sounds['full'][:OPENING_44K]})


class NearlyFullCard(CardTestCase):
    """A full-length user sound on a card with less room than it takes: the
    new sound would fit in place of the old one, not beside it."""

    def fill_card_but(self, room):
        """Fills the card, then frees `room` bytes.  fusefat reports no size,
        so the card is filled until a write fails."""
        filler = os.path.join(CARD, 'filler.bin')
        chunk = b'\xaa' * MIB
        with open(filler, 'wb', buffering=0) as file:
            try:
                while True:
                    file.write(chunk)
            except OSError:
                pass
        os.truncate(filler, os.path.getsize(filler) - room)
        return filler

    def test_the_old_file_stays_and_what_fits_is_written(self):
        folder = os.path.join(CARD, 'usersound')
        os.mkdir(folder)
        self.assertResult(run(self.song('full'), folder), 0, DONE)
        filler = self.fill_card_but(3 * MIB // 2)

        result = run('-y', self.song('other full'), folder)
        if FILE_SYSTEM == 'exFAT':
            # No reservation there: the free room it reports is compared.
            self.assertResult(result, 1, CANNOT_WRITE + FAILED,
                              r'/usersound\.dat: not enough room: 2646000 bytes needed, '
                              r'1[0-9]{6} bytes free \(the old file stays until the new one is '
                              r'complete, so both must fit\)$')
        else:
            # fusefat reports no size, and answers a write on a full card
            # with EPERM: the write fails, in the driver's words.
            self.assertResult(result, 1, CANNOT_WRITE + FAILED,
                              r'/usersound\.dat: Operation not permitted$')
        self.assertCardHolds({'usersound/usersound.dat': self.sounds['full'],
                              'filler.bin': None})

        # A sound that fits alone is written.
        os.mkdir(os.path.join(CARD, 'opening'))
        self.assertResult(run('-k', 'opening', self.song('other full'),
                              os.path.join(CARD, 'opening')), 0, DONE)
        # Once there is room, the replacement goes through.
        os.remove(filler)
        self.assertResult(run('-y', self.song('other full'), folder), 0, DONE)
        self.assertCardHolds({'usersound/usersound.dat': self.sounds['other full'],
                              'opening/opening.dat': self.sounds['other full'][:OPENING_44K]})


class SignalDuringTheSave(CardTestCase):
    """SIGTERM while the new sound is synced (made slow with strace): the
    temporary file goes, also where the FUSE driver hides a file removed
    while open, and the old sound stays."""
    wait_for_child = output_kinds_test.Signals.wait_for_child

    def test_the_old_file_stays(self):
        if shutil.which('strace') is None:
            raise unittest.SkipTest('no strace')
        folder = os.path.join(CARD, 'usersound')
        os.mkdir(folder)
        self.assertResult(run(self.song('short'), folder), 0, DONE)
        log = self.path('strace.log')
        tracer = subprocess.Popen(
            ['strace', '-f', '-q', '-o', log, '-e', 'trace=fsync',
             '-e', 'inject=fsync:delay_enter=3000000', BINARY, '-y', self.song('long'), folder],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(tracer.kill)
        converter = self.wait_for_child(tracer.pid)
        deadline = time.monotonic() + 60
        while not any(name.startswith('.sonvexa-') for name in os.listdir(folder)):
            self.assertLess(time.monotonic(), deadline, 'no temporary file appeared')
            time.sleep(0.01)
        os.kill(converter, signal.SIGTERM)
        tracer.wait(timeout=60)
        self.assertIn('+++ killed by SIGTERM +++', read_bytes(log).decode())
        self.assertCardHolds({'usersound/usersound.dat': self.sounds['short']})


class WriteProtectedCard(CardTestCase):
    def test_nothing_is_written_and_the_reason_is_given(self):
        before = {path: read_bytes(os.path.join(PROTECTED, path))
                  for path in entries(PROTECTED) if os.path.isfile(os.path.join(PROTECTED, path))}
        self.assertIn('usersound/usersound.dat', before)
        folder = os.path.join(PROTECTED, 'usersound')
        target = os.path.join(folder, 'usersound.dat')
        rows = [
            ('replacement without -y', [self.song('short'), folder], 2,
             usage(f"'{target}' exists; use -y to replace it"), None),
            ('replacement', ['-y', self.song('short'), folder], 1, CANNOT_OPEN + FAILED,
             r'/usersound/usersound\.dat: Read-only file system$'),
            ('new file', [self.song('short'), PROTECTED], 1, CANNOT_OPEN + FAILED,
             r'/usersound\.dat: Read-only file system$'),
        ]
        for what, arguments, status, boxes, detail in rows:
            with self.subTest(row=what):
                self.assertResult(run(*arguments), status, boxes, detail)
                self.assertCardHolds(before, card=PROTECTED, fresh=set())


if __name__ == '__main__':
    if not CARD or not PROTECTED or not FILE_SYSTEM:
        raise SystemExit('run under tests/support/with_card_images.sh')
    unittest.main(verbosity=2)
