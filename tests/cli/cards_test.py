#!/usr/bin/env python3
"""sonvexa-convert on real SD card images, FAT32 or exFAT, mounted by
tests/support/with_card_images.sh: a new file, replacements with and without
-y, replacements whose bytes differ, a nearly full card, every signal that
ends the process during the save, the leftovers of a killed save, a card
unmounted during the save, a card that changes a byte of what it is given,
and a write-protected card.  After every row the card holds exactly the
files expected, byte for byte the sound that the same conversion writes onto
an ordinary disk, and no temporary file.

Run: with_card_images.sh FAT32|exFAT env SONVEXA_CONVERT=... python3 cards_test.py
"""
import math
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

import output_kinds_test
from converter_test_files import read_bytes, usage_line
from output_kinds_test import (CANNOT_OPEN, CANNOT_WRITE, DONE, FAILED, OutputTestCase,
                               SaveSignalChecks, run, temporary_files, traced)

CARD = os.environ.get('SONVEXA_CARD', '')
PROTECTED = os.environ.get('SONVEXA_CARD_PROTECTED', '')
FILE_SYSTEM = os.environ.get('SONVEXA_CARD_FS', '')
LYING = os.environ.get('SONVEXA_CARD_LYING', '')
FAITHFUL = os.environ.get('SONVEXA_CARD_FAITHFUL', '')
CANNOT_VERIFY = 'ERROR: 保存したファイルを確認できません\n'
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
        exists = usage_line(f"'{target}' exists; use -y to replace it")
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


class SignalsDuringTheSave(SaveSignalChecks, CardTestCase):
    """Every signal that ends the process, at the save's fsync: the temporary
    file goes, also where the FUSE driver hides a file removed while open,
    and the old sound stays.  What SIGKILL leaves, the next save removes;
    what a running save holds, it leaves."""

    def folder_with_sound(self):
        folder = os.path.join(CARD, 'usersound')
        os.mkdir(folder)
        return folder

    def test_each_signal_ends_the_save_without_its_temporary_file(self):
        self.check_each_signal(self.folder_with_sound(), self.song('short'), self.sounds['short'])

    def test_leftovers_of_ended_saves(self):
        self.check_leftovers(self.folder_with_sound(), self.song('short'), self.sounds['short'])

    def test_running_save_keeps_its_temporary_file(self):
        self.check_running_save_keeps_its_file(self.folder_with_sound(), self.song('short'),
                                               self.sounds['short'])


class ReadBack(CardTestCase):
    """The saved sound is read back from the card before it replaces the old
    one: a card that changes a byte of what it is given fails the save with
    that byte named, keeps the old sound and has no temporary file; the same
    card without the fault takes the sound."""

    def rows(self, card, old):
        """(what, arguments, the file before) for a new file and a replacement."""
        target = os.path.join(card, 'usersound.dat')
        return [('new file', [self.song('short'), card], None),
                ('replacement', ['-y', self.song('short'), target], old)]

    def prepare(self, card, before):
        """The card with `before` as its user sound (None: none); what the
        card gives back of it, which the lying card has changed too."""
        for name in os.listdir(card):
            os.remove(os.path.join(card, name))
        if before is None:
            return None
        target = os.path.join(card, 'usersound.dat')
        output_kinds_test.write_new_bytes(target, before)
        return read_bytes(target)

    def test_lying_card(self):
        if not LYING:
            raise unittest.SkipTest('no lying card (python3-fusepy)')
        at = int(os.environ['SONVEXA_CARD_LYING_BYTE'])
        written = self.sounds['short'][at]
        detail = (rf'/usersound\.dat: read back: byte {at} reads 0x{written ^ 0xff:02x}, '
                  rf'0x{written:02x} was written$')
        for what, arguments, before in self.rows(LYING, output_kinds_test.PREVIOUS):
            with self.subTest(row=what):
                old = self.prepare(LYING, before)
                self.assertResult(run(*arguments), 1, CANNOT_VERIFY + FAILED, detail)
                files = {} if old is None else {'usersound.dat': old}
                self.assertCardHolds(files, card=LYING, fresh=set())

    def test_faithful_card(self):
        if not FAITHFUL:
            raise unittest.SkipTest('no pass-through card (python3-fusepy)')
        for what, arguments, before in self.rows(FAITHFUL, output_kinds_test.PREVIOUS):
            with self.subTest(row=what):
                self.prepare(FAITHFUL, before)
                self.assertResult(run(*arguments), 0, DONE)
                self.assertCardHolds({'usersound.dat': self.sounds['short']}, card=FAITHFUL,
                                     fresh=set())


class OwnCard:
    """A fresh image of the file system under test, mounted by its FUSE
    driver as the driver script mounts the shared card, for rows that take
    the card away during the save."""

    def __init__(self, folder):
        os.mkdir(folder)
        self.image = os.path.join(folder, 'card.img')
        self.mountpoint = os.path.join(folder, 'card')
        os.mkdir(self.mountpoint)
        with open(self.image, 'wb') as image:
            image.truncate(36 * MIB)
        formatter = (['mkfs.vfat', '-F', '32', '-n', 'OWN'] if FILE_SYSTEM == 'FAT32'
                     else ['mkfs.exfat', '-L', 'OWN'])
        subprocess.run([*formatter, self.image], check=True, capture_output=True)
        self.loop = None
        self.driver = None  # fusefat, which runs in the foreground
        if FILE_SYSTEM == 'exFAT':
            self.loop = subprocess.run(['losetup', '-f', '--show', self.image], check=True,
                                       capture_output=True, text=True).stdout.strip()

    def mount(self):
        if FILE_SYSTEM == 'FAT32':
            self.driver = subprocess.Popen(['fusefat', '-f', '-o', 'rw+', self.image,
                                            self.mountpoint],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            subprocess.run(['mount.exfat-fuse', self.loop, self.mountpoint], check=True,
                           capture_output=True)
        deadline = time.monotonic() + 10
        while not os.path.ismount(self.mountpoint):
            assert time.monotonic() < deadline, 'the card did not mount'
            time.sleep(0.05)

    def unmount(self):
        """Unmounts what is left of the card, and waits until its driver has
        let go of the image."""
        while os.path.ismount(self.mountpoint) or self.dead_mount():
            subprocess.run(['umount', self.mountpoint], check=True)
        if self.driver:
            self.driver.wait(timeout=10)
            self.driver = None
        device = os.path.realpath(self.loop or self.image)
        deadline = time.monotonic() + 10
        while self.holders(device):
            assert time.monotonic() < deadline, 'the driver holds on to the card'
            time.sleep(0.05)

    def close(self):
        self.unmount()
        if self.loop:
            subprocess.run(['losetup', '-d', self.loop], check=True)

    def dead_mount(self):
        """A mount whose driver was cut off answers nothing, not even
        whether it is a mount."""
        with open('/proc/self/mountinfo') as mounts:
            return any(line.split()[4] == self.mountpoint for line in mounts)

    @staticmethod
    def holders(device):
        found = []
        for pid in filter(str.isdigit, os.listdir('/proc')):
            try:
                for fd in os.listdir(f'/proc/{pid}/fd'):
                    if os.readlink(f'/proc/{pid}/fd/{fd}') == device:
                        found.append(pid)
            except OSError:
                pass
        return found


class UnmountedDuringTheSave(CardTestCase):
    """The card unmounted while the new sound is synced (made slow).  Lazily:
    the driver still answers through the open folder, and the save fails
    with a clear reason, removing its temporary file, so the card, mounted
    again, holds the old sound alone.  Forcibly: the driver is cut off
    before anything can be removed; the save fails with its reason, and the
    next save into the folder removes what it left."""

    def test_the_old_sound_stays(self):
        if shutil.which('strace') is None:
            raise unittest.SkipTest('no strace')
        rows = [
            ('lazy', '-l', r'/usersound\.dat: .*/usersound: no longer where it was \(its card '
                           r'was unmounted or it was moved during the save\)$'),
            ('forced', '-f', r'/usersound\.dat: Transport endpoint is not connected$'),
        ]
        for what, option, detail in rows:
            with self.subTest(row=what):
                card = OwnCard(self.path(what))
                self.addCleanup(card.close)
                card.mount()
                fresh = entries(card.mountpoint)
                folder = os.path.join(card.mountpoint, 'usersound')
                os.mkdir(folder)
                target = os.path.join(folder, 'usersound.dat')
                output_kinds_test.write_new_bytes(target, output_kinds_test.PREVIOUS)
                converter = traced('delay_enter=1000000', '-y', self.song('short'), folder)
                self.addCleanup(converter.kill)
                deadline = time.monotonic() + 60
                while not temporary_files(folder):
                    self.assertLess(time.monotonic(), deadline, 'no temporary file appeared')
                    time.sleep(0.01)
                # A forced unmount cuts the driver off, and then finds the
                # card busy: it stays, dead, until the converter has ended.
                subprocess.run(['umount', option, card.mountpoint], capture_output=True)
                _, errors = converter.communicate(timeout=60)
                self.assertResult(subprocess.CompletedProcess([], converter.returncode,
                                                              stderr=errors),
                                  1, CANNOT_WRITE + FAILED, detail)
                card.unmount()
                card.mount()
                if what == 'forced':
                    self.assertEqual(len(temporary_files(folder)), 1)
                    result = run('-y', self.song('short'), folder)
                    self.assertRegex(result.stderr.decode().splitlines()[0],
                                     output_kinds_test.LEFTOVER)
                    self.assertEqual(result.returncode, 0)
                    self.assertCardHolds({'usersound/usersound.dat': self.sounds['short']},
                                         card=card.mountpoint, fresh=fresh)
                else:
                    self.assertCardHolds({'usersound/usersound.dat': output_kinds_test.PREVIOUS},
                                         card=card.mountpoint, fresh=fresh)


class WriteProtectedCard(CardTestCase):
    def test_nothing_is_written_and_the_reason_is_given(self):
        before = {path: read_bytes(os.path.join(PROTECTED, path))
                  for path in entries(PROTECTED) if os.path.isfile(os.path.join(PROTECTED, path))}
        self.assertIn('usersound/usersound.dat', before)
        folder = os.path.join(PROTECTED, 'usersound')
        target = os.path.join(folder, 'usersound.dat')
        rows = [
            ('replacement without -y', [self.song('short'), folder], 2,
             usage_line(f"'{target}' exists; use -y to replace it"), None),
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
