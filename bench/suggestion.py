#!/usr/bin/env python3
"""The excerpt suggestion's figures, in one run (Debian's Python, numpy):

  quality  a table of made songs (tests/support/generated_songs.py; SONGS
           of them, 100 by default, from seed 0 on): their choruses'
           starts, the suggestion, hit (within a beat of a chorus's start)
           or miss; target: 90 % hits, none in silence;
  real     the Wesnoth recordings (wesnoth-1.16-music), made WAV by ffmpeg:
           the time chosen and whether it lies in silence;
  cost     the suggestion of a 5-minute song, processor seconds, against
           `ffmpeg -i IN -f null -` on the same MP3; target: 0.15 or less;
  memory   sonvexa-convert --start auto on a 70-minute MP3, peak RSS;
           target: within 150 MiB.

    /usr/bin/python3 bench/suggestion.py BUILD_DIR [SONGS]
"""
import glob
import os
import re
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'tests', 'support'))
import generated_songs  # noqa: E402
import numpy  # noqa: E402

CHOSE = re.compile(r'--start auto chose (\S+) \((.*)\)')
MUSIC = '/usr/share/games/wesnoth/1.16/data/core/music'


def seconds(text):
    minutes, rest = text.split(':')
    return int(minutes) * 60 + float(rest)


def auto(binary, path, out):
    result = subprocess.run([binary, '-y', '--start', 'auto', path, out], capture_output=True,
                            text=True, check=True)
    chosen = CHOSE.search(result.stderr)
    return seconds(chosen.group(1)), chosen.group(2)


def children_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def main():
    build = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    binary = os.path.join(build, 'cli', 'sonvexa-convert')
    folder = tempfile.mkdtemp()
    out = os.path.join(folder, 'out.dat')
    print('song      BPM    length  choruses at (s)                         suggestion  result')
    hits = 0
    silent = 0
    for seed in range(count):
        plan = generated_songs.random_plan(seed)
        song = generated_songs.make_song(plan, rate=22050)
        path = os.path.join(folder, 'song.wav')
        generated_songs.write_wav(path, song.samples, song.rate)
        start, why = auto(binary, path, out)
        hit = any(abs(start - chorus) <= song.beat for chorus in song.chorus_starts)
        in_silence = start < plan.lead_in or start >= song.seconds - plan.lead_out
        hits += hit
        silent += in_silence
        starts = ' '.join(f'{chorus:.2f}' for chorus in song.chorus_starts)
        print(f'{plan.name}  {plan.bpm:5.1f}  {song.seconds:5.0f} s  {starts:40s}  '
              f'{start:8.3f}   {"hit" if hit else "MISS"}{" IN SILENCE" if in_silence else ""}')
    share = hits / count
    print(f'quality: {hits}/{count} hits ({share:.0%}; target 90 %), {silent} in silence: '
          f'{"met" if share >= 0.9 and silent == 0 else "MISSED"}')

    print('\nreal recordings (wesnoth-1.16-music, made WAV by ffmpeg):')
    real_silent = 0
    for ogg in sorted(glob.glob(os.path.join(MUSIC, '*.ogg'))):
        wav = os.path.join(folder, 'real.wav')
        subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-i', ogg, wav],
                       check=True)
        start, why = auto(binary, wav, out)
        rate = 44100
        mono = subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-i', wav, '-ac', '1',
                               '-ar', str(rate), '-f', 'f32le', '-'], capture_output=True,
                              check=True).stdout
        samples = numpy.frombuffer(mono, dtype='<f4')
        window = samples[int(start * rate):int((start + 1.0) * rate)]
        quiet = window.size == 0 or float(numpy.max(numpy.abs(window))) < 0.00316
        # A recording silent throughout has no sound to start on.
        silent_song = samples.size == 0 or float(numpy.max(numpy.abs(samples))) < 0.00316
        in_silence = quiet and not silent_song
        real_silent += in_silence
        mark = 'IN SILENCE ' if in_silence else 'silent throughout ' if silent_song else ''
        print(f'  {os.path.basename(ogg):32s} {start:8.3f} s  {mark}({why})')

    print(f'real recordings: {real_silent} in silence: {"met" if real_silent == 0 else "MISSED"}')

    five = os.path.join(folder, 'five.mp3')
    source = os.path.join(MUSIC, 'knalgan_theme.ogg')
    subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-i', source, '-t', '300',
                    '-ar', '44100', '-ac', '2', '-b:a', '192k', five], check=True)
    # The best of three, as for the suggestion.
    ffmpeg_seconds = float('inf')
    for _ in range(3):
        before = children_seconds()
        subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-i', five, '-f', 'null',
                        '-'], check=True)
        ffmpeg_seconds = min(ffmpeg_seconds, children_seconds() - before)
    mono = os.path.join(folder, 'five.f32')
    subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-i', five, '-ac', '1',
                    '-f', 'f32le', mono], check=True)
    cost = subprocess.run([os.path.join(build, 'bench', 'suggestion_cost'), mono, '44100'],
                          capture_output=True, text=True, check=True).stdout.split()
    ratio = float(cost[0]) / ffmpeg_seconds
    print(f'\ncost: the suggestion of a 5-minute song {float(cost[0]):.3f} s of processor '
          f'(of it the choice {float(cost[1]):.3f} s), ffmpeg\'s decoding {ffmpeg_seconds:.3f} s: '
          f'{ratio:.2f} (target 0.15): {"met" if ratio <= 0.15 else "MISSED"}')

    long_mp3 = os.path.join(folder, 'seventy.mp3')
    subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-stream_loop', '13', '-i',
                    five, '-c', 'copy', long_mp3], check=True)
    timed = subprocess.run(['/usr/bin/time', '-f', '%M', binary, '-y', '--start', 'auto',
                            long_mp3, out], capture_output=True, text=True, check=True)
    peak = int(timed.stderr.strip().splitlines()[-1]) / 1024
    print(f'memory: --start auto on a 70-minute MP3, peak {peak:.0f} MiB (target 150 MiB): '
          f'{"met" if peak <= 150 else "MISSED"}')


if __name__ == '__main__':
    main()
