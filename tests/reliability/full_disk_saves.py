#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Saves of the default plot on a nearly full file system, again and again: every resulting set
must be the old one or the new one, `info` must agree, and every save that did not happen must
say so.

A 100 KB tmpfs is mounted as the data folder (root only: without root the check is skipped
with status 77). Each round fills it with a file of random size, leaving between nothing and
about one and a half sets of free space, and runs `replay --load` of one position that is
further than any before and carries the round in its Mode-S ID. Then the filler goes and the
set is read: its .dat, .max and .hex must name one round, the new one when replay succeeded
and the last saved one when it failed, which it must have said ("No space left on device" on
standard error, "Plot NOT saved" on standard output, a non-zero status). `info` must report the
same contact, "Set: one save" and "Damaged: no"; no temporary file may be left behind.

usage: full_disk_saves.py [--rounds 200] [--cli PATH] [--seed N]"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

import feedlib

BASE_ID = 0xB00000
FIRST_NM = 20.0
SKIP = 77


def generation(data):
    """The round the set names, or a text saying what is wrong; None when there is no set."""
    rounds = feedlib.set_generations(data, BASE_ID, FIRST_NM)
    if not isinstance(rounds, tuple):
        return rounds
    return rounds[0] if len(set(rounds)) == 1 else "mixed set: %s" % (rounds,)


def fill(path, size):
    with open(path, "wb") as f:
        try:
            f.write(b"\0" * size)
        except OSError:
            pass  # full: as much as fitted


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=200)
    ap.add_argument("--cli", default=feedlib.default_cli())
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    if os.geteuid() != 0:
        print("skipped: mounting a tmpfs needs root")
        return SKIP
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="rizuzez_fulldisk_")
    data = os.path.join(work, "data")
    os.mkdir(data)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=100k", "tmpfs", data]).returncode:
        print("skipped: cannot mount a tmpfs")
        os.rmdir(data)
        os.rmdir(work)
        return SKIP
    problems = []
    saved = refused = 0
    try:
        last = None
        source = os.path.join(work, "round.sbs")
        filler = os.path.join(data, "filler")
        for k in range(args.rounds):
            with open(source, "wb") as f:
                f.write(feedlib.position_line("%06X" % (BASE_ID + k), k % 4, k % 359,
                                              FIRST_NM + k))
            st = os.statvfs(data)
            free = st.f_bavail * st.f_frsize
            fill(filler, max(0, free - rng.randint(0, 72 * 1024)))
            run = subprocess.run([args.cli, "replay", "--lat", "51.0", "--lon", "0.0",
                                  "--data-dir", data, "--load", source],
                                 capture_output=True, text=True)
            os.remove(filler)
            got = generation(data)
            if run.returncode == 0:
                saved += 1
                if "Plot saved to" not in run.stdout or got != k:
                    problems.append("round %d: replay succeeded but the set is %r" % (k, got))
                last = k
            else:
                refused += 1
                if got != last:
                    problems.append("round %d: replay failed and the set is %r, not %r"
                                    % (k, got, last))
                if ("No space left on device" not in run.stderr
                        or "Plot NOT saved" not in run.stdout or "Plot saved to" in run.stdout):
                    problems.append("round %d: a failed save not told: %r %r"
                                    % (k, run.stdout[-200:], run.stderr))
            if last is not None:
                info = subprocess.run([args.cli, "info", "--data-dir", data],
                                      capture_output=True, text=True)
                want_id = "%06X" % (BASE_ID + last)
                if (info.returncode != 0 or "Damaged: no" not in info.stdout
                        or "Set: one save" not in info.stdout or want_id not in info.stdout):
                    problems.append("round %d: info disagrees: %r" % (k, info.stdout))
            leftovers = [n for n in os.listdir(data) if n.endswith((".tmp", ".commit"))]
            if leftovers:
                problems.append("round %d: left behind %s" % (k, leftovers))
    finally:
        subprocess.run(["umount", data])
        os.rmdir(data)
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))
        os.rmdir(work)
    print("%d saves on a nearly full 100 KB tmpfs: %d saved, %d refused with their reason"
          % (args.rounds, saved, refused))
    for p in problems[:20]:
        print(p)
    if problems:
        print("%d problems" % len(problems))
        return 1
    if saved == 0 or refused == 0:
        print("the fill levels did not reach both outcomes")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
