#!/usr/bin/env python3
"""Traces of a press, with a known story, that press_verdict.py must pass, fail or leave open.

  press_verdict_cases.py    exits non-zero naming every case that came out wrong

The Play check in the host is slow and a busy machine changes its timing; these cases pin down
how its judge reads the plug-in's trace, above all that a plug-in starting a bar late never
passes and that an arm on a bar line is left open rather than judged.
"""
import os
import sys

# Importing the judge must leave no compiled copy in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import press_verdict as pv  # noqa: E402

ROLL_WALL = 1797236569.0
BAR = pv.BAR


def trace(speed=0.98, read_at=4.4, reach=0.012, start=None, click=0.1, onset_off=4, take_at_press=None,
          frames_after=4.0, onset=True):
    """A run: the roll at the wall's ROLL_WALL, the arm read `read_at` s later on the wall, its first
    block `reach` s after that, the loop started where `start` says (default: the first bar line at
    or after the armed block, as the plug-in is built to). Returns the trace lines, the click's
    two wall times and the take's figures."""
    read = ROLL_WALL + read_at
    armed_wall = read + reach
    armed = round((armed_wall - ROLL_WALL) * pv.RATE * speed)
    due = -(-armed // BAR) * BAR
    start = due + 4 if start is None else start(due)
    start_wall = armed_wall + (start - armed) / pv.RATE / speed
    lines = [
        "Loading ui configuration file /etc/ardour7/clearlooks.rc",
        f"tg-armtrace: transport rolled wall={ROLL_WALL:.6f} samples=0 ppq=-0.0740",
        f"tg-armtrace: arm 1 read from the page's socket wall={read:.6f} handed to the processor "
        f"wall={read + 0.0001:.6f} (0.1 ms later)",
        f"tg-armtrace: arm 1 first armed block wall={armed_wall:.6f} samples={armed} ppq={armed / 24000:.4f}",
        f"tg-armtrace: arm 1 loop started wall={start_wall:.6f} samples={start} ppq={start / 24000:.4f}",
    ]
    first = start + onset_off if onset else -1
    at_press = (read_at * speed - 1.0) if take_at_press is None else take_at_press
    take = (48000, first + int(frames_after * 48000), first, at_press, 4.0)
    return lines, read - click, read - click + 0.3, take


def bar_late(due):
    return due + BAR


def arm_just_before_a_bar(speed):
    """A read 4 ms before the bar line at 6 s of host time."""
    return (6.0 - 0.004) / speed


# name | run | verdict
CASES = [
    ("the loop starts on the first bar line after the arm reached the plug-in", trace(), pv.PASS),
    ("an engine well behind the wall is placed by its own clock", trace(speed=0.71, read_at=9.0), pv.PASS),
    ("an arm seen in the block that holds the bar line starts on that bar line",
     trace(read_at=(6.0 - 0.01) / 0.98, reach=0.001), pv.PASS),
    ("the loop starts a bar late", trace(start=bar_late), pv.FAULT),
    ("the loop starts a bar early", trace(start=lambda due: due - BAR), pv.FAULT),
    ("the processor sees the arm only a bar after it was read", trace(reach=2.0), pv.FAULT),
    ("the processor sees the arm a third of a second late, across no bar line", trace(read_at=4.1, reach=0.33),
     pv.FAULT),
    ("the arm was read just before a bar line and seen just after it",
     trace(read_at=arm_just_before_a_bar(0.98), reach=0.02), pv.NO_VERDICT),
    ("an arm read just before a bar line and started two bars after it",
     trace(read_at=arm_just_before_a_bar(0.98), reach=0.02, start=bar_late), pv.FAULT),
    ("nothing reached the output after an arm on a bar line", trace(read_at=arm_just_before_a_bar(0.98), reach=0.02,
                                                                     onset=False), pv.FAULT),
    ("the arm was read before Play was clicked", trace(click=-0.05), pv.FAULT),
    ("nothing reached the track's output", trace(onset=False), pv.FAULT),
    ("the take's first sound is a bar from where the plug-in started", trace(onset_off=BAR), pv.FAULT),
    ("the take's first sound is off the bar line", trace(onset_off=2400), pv.FAULT),
    ("the take held far less than the press's place", trace(take_at_press=0.5), pv.FAULT),
    ("the take ran on longer than the host's script lets it", trace(frames_after=5.0), pv.FAULT),
]


def main():
    wrong = []
    for name, (lines, before, after, take), expected in CASES:
        verdict, said = pv.judge(lines, before, after, take)
        if verdict != expected:
            wrong.append(f"{name}: got {verdict}, expected {expected}\n  " + "\n  ".join(said))
    # Without a take the judge only places the press; a run that ended before its take is judged
    # on the start alone.
    lines, before, after, _ = trace(start=bar_late)
    if pv.judge(lines, before, after)[0] != pv.FAULT:
        wrong.append("a bar-late start passed when judged without the take")
    if pv.judge(["no trace at all"], 1.0, 2.0)[0] != pv.FAULT:
        wrong.append("a log without the plug-in's trace passed")
    for w in wrong:
        print(w)
    print(f"{len(CASES) + 2 - len(wrong)} of {len(CASES) + 2} cases right")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
