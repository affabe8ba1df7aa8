#!/usr/bin/env python3
"""Times whole commands against each other on the same work.

Each command runs once to warm the caches, then RUNS times in turn (A B C A B C
...), so that a slow spell of a shared machine hits them all alike.  The wall
time of a run is measured around the process; its peak resident memory is the
kernel's own account of the child (wait4's ru_maxrss, as /usr/bin/time shows
it).  The median wall time and the highest peak of each command are printed,
then the ratios of the first command to each other one, then the targets.

usage: measure.py [--runs N] [--time-target NAME:LIMIT]...
                  [--memory-target BYTES:LIMIT:WHAT]...
                  [--memory-vs NAME:LIMIT]... NAME=COMMAND...

--time-target NAME:LIMIT     the first command's median time over NAME's
                             must be at most LIMIT
--memory-target BYTES:LIMIT:WHAT
                             the first command's peak memory over BYTES (the
                             size of WHAT) must be at most LIMIT
--memory-vs NAME:LIMIT       the first command's peak memory over NAME's
                             must be at most LIMIT
Exit status: 0 when every target is met, 1 when one is missed, 2 when a
command fails.
"""
import argparse
import os
import shlex
import statistics
import sys
import time


def run_once(command):
    """(wall seconds, processor seconds, peak resident bytes) of one run;
    exits when it fails."""
    argv = shlex.split(command)
    actions = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_WRONLY, 0) for fd in (1, 2)]
    actions.append((os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0))
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"failed ({code}): {command}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024  # KiB on Linux


def parse_target(text, parts):
    fields = text.split(":", parts - 1)
    if len(fields) != parts:
        sys.exit(f"bad target: {text}")
    return fields


def main():
    parser = argparse.ArgumentParser(add_help=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--time-target", action="append", default=[])
    parser.add_argument("--memory-target", action="append", default=[])
    parser.add_argument("--memory-vs", action="append", default=[])
    parser.add_argument("commands", nargs="+", metavar="NAME=COMMAND")
    args = parser.parse_args()
    commands = []
    for arg in args.commands:
        name, sep, command = arg.partition("=")
        if not sep or not name or not command:
            sys.exit(f"expected NAME=COMMAND: {arg}")
        commands.append((name, command))

    for _, command in commands:
        run_once(command)
    samples = {name: [] for name, _ in commands}
    for _ in range(args.runs):
        for name, command in commands:
            samples[name].append(run_once(command))

    figures = {}
    width = max(len(name) for name, _ in commands)
    for name, runs in samples.items():
        walls = [wall for wall, _, _ in runs]
        wall = statistics.median(walls)
        cpu = statistics.median(cpu for _, cpu, _ in runs)
        peak = max(memory for _, _, memory in runs)
        figures[name] = (wall, cpu, peak)
        print(f"  {name:<{width}}  wall {wall:7.3f} s (min {min(walls):.3f}, "
              f"max {max(walls):.3f}, {len(walls)} runs)  cpu {cpu:7.3f} s  "
              f"peak {peak / 2**20:7.1f} MiB")
    first, (wall0, cpu0, peak0) = next(iter(figures.items()))
    for name, (wall, cpu, peak) in list(figures.items())[1:]:
        print(f"  {first} / {name}: wall {wall0 / wall:.2f}x, cpu {cpu0 / cpu:.2f}x, "
              f"peak memory {peak0 / peak:.2f}x")

    missed = False
    for target in args.time_target:
        name, limit = parse_target(target, 2)
        ratio = wall0 / figures[name][0]
        met = ratio <= float(limit)
        missed |= not met
        print(f"  target: wall time {first} / {name} {ratio:.2f}x <= {float(limit):.2f}x: "
              f"{'met' if met else 'MISSED'} (cpu {cpu0 / figures[name][1]:.2f}x)")
    for target in args.memory_target:
        size, limit, what = parse_target(target, 3)
        ratio = peak0 / int(size)
        met = ratio <= float(limit)
        missed |= not met
        print(f"  target: peak memory of {first} / {what} ({int(size)} bytes) "
              f"{ratio:.2f}x <= {float(limit):.2f}x: {'met' if met else 'MISSED'}")
    for target in args.memory_vs:
        name, limit = parse_target(target, 2)
        ratio = peak0 / figures[name][2]
        met = ratio <= float(limit)
        missed |= not met
        print(f"  target: peak memory {first} / {name} {ratio:.2f}x <= {float(limit):.2f}x: "
              f"{'met' if met else 'MISSED'}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
