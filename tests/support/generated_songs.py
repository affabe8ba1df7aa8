"""Songs made for the excerpt suggestion's tests and bench: verse, chorus and
bridge, each with a chord progression, a melody and a sound of its own, over
a drum kit; intros, outros and silence of varied length around them.  Each
song knows where its choruses start.

    song = make_song(SongPlan(...), rate=22050)   # or random_plan(seed)
    write_wav(path, song)                         # 16-bit stereo

numpy does the synthesis, so a few minutes of song take a second or so.
"""
import dataclasses
import functools
import random
import wave

import numpy

# Chord progressions, as (root in semitones above the key, minor?) a bar each.
PROGRESSIONS = {
    'verse': [[(0, False), (9, True), (2, True), (7, False)],
              [(9, True), (2, True), (0, False), (7, False)],
              [(0, False), (2, True), (9, True), (7, False)]],
    'chorus': [[(5, False), (7, False), (4, True), (9, True)],
               [(5, False), (4, True), (7, False), (9, True)],
               [(4, True), (5, False), (9, True), (7, False)]],
    'bridge': [[(10, False), (5, False), (8, False), (7, False)],
               [(3, False), (10, False), (5, False), (7, False)]],
    'intro': [[(0, False), (0, False), (5, False), (5, False)]],
    'outro': [[(5, False), (7, False), (0, False), (0, False)]],
}
# Timbres: the amplitudes of the first harmonics.
TIMBRES = {
    'organ': (1.0, 0.5, 0.3, 0.2),
    'soft': (1.0, 0.2, 0.05),
    'bright': (1.0, 0.7, 0.5, 0.4, 0.3, 0.2),
    'hollow': (1.0, 0.0, 0.4, 0.0, 0.2),
}


@dataclasses.dataclass
class Section:
    name: str                # verse, chorus, bridge, intro or outro
    bars: int
    transpose: int = 0       # semitones
    gain: float = 1.0


@dataclasses.dataclass
class SongPlan:
    name: str
    bpm: float
    key: int                 # MIDI note of the key's root
    sections: list
    progression: dict        # section name: index into PROGRESSIONS
    timbre: dict             # section name: TIMBRES key
    lead_in: float = 0.0     # seconds of silence before the song
    lead_out: float = 0.0    # and after it
    seed: int = 0


@dataclasses.dataclass
class Song:
    plan: SongPlan
    rate: int
    samples: numpy.ndarray   # mono, full scale 1.0
    chorus_starts: list      # seconds
    beat: float              # seconds

    @property
    def seconds(self):
        return len(self.samples) / self.rate


def _tone(rate, seconds, hertz, timbre, decay):
    t = numpy.arange(int(seconds * rate)) / rate
    wave_ = numpy.zeros_like(t)
    for harmonic, amplitude in enumerate(timbre, start=1):
        if amplitude and hertz * harmonic < rate / 2:
            wave_ += amplitude * numpy.sin(2 * numpy.pi * hertz * harmonic * t)
    attack = numpy.minimum(1.0, t / 0.01)
    return wave_ * attack * numpy.exp(-t * decay)


def _hertz(midi):
    return 440.0 * 2 ** ((midi - 69) / 12)


def _add(out, start, sound):
    end = min(len(out), start + len(sound))
    if end > start:
        out[start:end] += sound[:end - start]


def _drums(rate, beat, rng):
    t = numpy.arange(int(0.25 * rate)) / rate
    kick = numpy.sin(2 * numpy.pi * (50 + 80 * numpy.exp(-t * 30)) * t) * numpy.exp(-t * 12)
    noise = numpy.array([rng.uniform(-1, 1) for _ in range(len(t))])
    snare = 0.5 * noise * numpy.exp(-t * 25)
    hat = 0.15 * numpy.diff(noise, prepend=0.0) * numpy.exp(-t * 80)
    return kick, snare, hat


def make_song(plan, rate=22050):
    """The song that `plan` describes, with its choruses' starts."""
    rng = random.Random(plan.seed)
    beat = 60.0 / plan.bpm
    bar = 4 * beat
    total_bars = sum(section.bars for section in plan.sections)
    body = numpy.zeros(int((total_bars * bar + 2.0) * rate))
    kick, snare, hat = _drums(rate, beat, rng)
    # The song plays the same notes again and again: each is made once (and
    # never changed), which also spares the page faults of fresh arrays.
    sound = functools.lru_cache(maxsize=None)(functools.partial(_tone, rate))
    # Each section kind's melody: a chord tone for each beat of its bars,
    # the same every time the section comes.
    melodies = {name: [rng.randrange(3) for _ in range(64)] for name in PROGRESSIONS}
    chorus_starts = []
    at = 0.0
    for section in plan.sections:
        if section.name == 'chorus':
            chorus_starts.append(plan.lead_in + at)
        chords = PROGRESSIONS[section.name][plan.progression.get(section.name, 0)]
        timbre = TIMBRES[plan.timbre.get(section.name, 'organ')]
        full = section.name == 'chorus'
        for index in range(section.bars):
            root, minor = chords[index % len(chords)]
            root += plan.key + section.transpose
            triad = [root, root + (3 if minor else 4), root + 7]
            start = int(at * rate)
            gain = section.gain
            for note in triad:
                _add(body, start, 0.12 * gain * sound(bar, _hertz(note), timbre, 1.0))
                if full:  # the chorus is fuller: the chord an octave up too
                    _add(body, start, 0.06 * gain * sound(bar, _hertz(note + 12),
                                                           TIMBRES['bright'], 1.5))
            for step in range(4):
                beat_start = int((at + step * beat) * rate)
                _add(body, beat_start,
                     0.25 * gain * sound(beat, _hertz(root - 12), TIMBRES['soft'], 4.0))
                tone = triad[melodies[section.name][(index * 4 + step) % 64]] + 12
                _add(body, beat_start,
                     0.15 * gain * sound(beat * 0.9, _hertz(tone), timbre, 3.0))
                if section.name != 'intro' or index >= section.bars // 2:
                    _add(body, beat_start, 0.5 * gain * (kick if step % 2 == 0 else snare))
                for half in range(2):
                    _add(body, int((at + (step + half / 2) * beat) * rate), gain * hat)
            at += bar
        if section.name == 'outro':  # the outro fades out
            length = int(section.bars * bar * rate)
            end = int(at * rate)
            body[end - length:end] *= numpy.linspace(1.0, 0.0, length)
    body = body[:int(at * rate)]
    body /= max(1e-9, numpy.max(numpy.abs(body))) / 0.8
    samples = numpy.concatenate([numpy.zeros(int(plan.lead_in * rate)), body,
                                 numpy.zeros(int(plan.lead_out * rate))])
    return Song(plan, rate, samples, chorus_starts, beat)


STRUCTURES = [
    ['intro', 'verse', 'chorus', 'verse', 'chorus', 'bridge', 'chorus', 'outro'],
    ['intro', 'verse', 'chorus', 'verse', 'chorus', 'chorus', 'outro'],
    ['intro', 'verse', 'verse', 'chorus', 'verse', 'chorus', 'bridge', 'chorus', 'chorus',
     'outro'],
    ['intro', 'chorus', 'verse', 'chorus', 'verse', 'chorus', 'outro'],
    ['intro', 'verse', 'chorus', 'bridge', 'verse', 'chorus', 'outro'],
]


def random_plan(seed, minutes=(2.0, 6.0), bpm=(70, 160)):
    """A song of 2 to 6 minutes at 70 to 160 BPM, its chorus heard two to
    four times, the last one sometimes transposed or longer."""
    rng = random.Random(seed)
    tempo = rng.uniform(*bpm)
    names = list(rng.choice(STRUCTURES))
    target = rng.uniform(*minutes) * 60
    bar = 240.0 / tempo
    main = sum(1 for name in names if name in ('verse', 'chorus', 'bridge'))
    section_bars = max(4, min(16, round(target / bar / (main + 1) / 4) * 4))
    sections = []
    choruses = names.count('chorus')
    seen = 0
    for name in names:
        if name == 'intro':
            sections.append(Section(name, rng.choice([2, 4, 8])))
        elif name == 'outro':
            sections.append(Section(name, rng.choice([2, 4, 8])))
        elif name == 'chorus':
            seen += 1
            last = seen == choruses
            transpose = rng.choice([0, 0, 1, 2]) if last and choruses > 1 else 0
            bars = section_bars * (2 if last and rng.random() < 0.3 else 1)
            sections.append(Section(name, bars, transpose, rng.uniform(1.0, 1.3)))
        else:
            sections.append(Section(name, section_bars, 0, rng.uniform(0.6, 0.85)))
    progression = {name: rng.randrange(len(PROGRESSIONS[name])) for name in PROGRESSIONS}
    timbres = list(TIMBRES)
    timbre = {name: rng.choice(timbres) for name in PROGRESSIONS}
    return SongPlan(name=f'song{seed:02d}', bpm=round(tempo, 1), key=rng.randrange(48, 60),
                    sections=sections, progression=progression, timbre=timbre,
                    lead_in=rng.choice([0.0, 0.0, 0.5, 2.0]),
                    lead_out=rng.choice([0.0, 1.0, 3.0]), seed=seed)


def write_wav(path, samples, rate, channels=2):
    """`samples` (full scale 1.0) as a 16-bit WAV file of `channels`."""
    values = numpy.clip(numpy.round(samples * 32767), -32768, 32767).astype('<i2')
    if channels == 2:
        values = numpy.repeat(values, 2)
    with wave.open(str(path), 'wb') as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(values.tobytes())
