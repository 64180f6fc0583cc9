#!/usr/bin/env python3
"""Judges a press of the editor's Play button with the host's transport rolling.

  press_verdict.py TRACE CLICK_BEFORE CLICK_AFTER [RATE FRAMES ONSET TAKE_AT_PRESS TAIL]

TRACE is the host's log holding the plug-in's arm trace (TG_ARM_TRACE); CLICK_BEFORE and
CLICK_AFTER are the wall clock read just before the click and just after it returned. With the
take's figures (its rate, length and first sound in frames, the seconds it held at the press and
the seconds the transport rolled on after the first sound) the loop's sound is judged too;
without them only the press is placed and the start judged.

Prints how it reads the trace, then its verdict. Exits 0 on a pass, 1 on a fault and 3 when the
run cannot tell: the arm reached the plug-in on one side of a bar line and its first block on the
other, so either bar would be right.
"""
import sys

BAR = 96000  # samples: 120 BPM in 4/4 at 48 kHz, as the session is made
RATE = 48000
# The host's beat and sample counts differ by a few samples, so a start traced on the bar line may
# lie a little either side of it.
EARLY, LATE = 64, 2048
# The arm goes from the reader thread of the page's socket to the processor through the message
# thread, and the next block sees it: a few tens of milliseconds even on a busy machine. A plug-in
# that takes longer starts late, whichever bar it picks.
MAX_REACH = 0.25  # seconds on the wall
PASS, FAULT, NO_VERDICT = 0, 1, 3


def fields(line):
    out = {}
    for word in line.split():
        name, eq, value = word.partition("=")
        if eq and name not in out:
            out[name] = value
    return out


def read_trace(lines):
    """The rolls, and per arm: the socket read, the first armed block and the loop's start."""
    rolls, arms = [], {}
    for line in lines:
        at = line.find("tg-armtrace: ")
        if at < 0:
            continue
        line = line[at + len("tg-armtrace: "):].strip()
        f = fields(line)
        if line.startswith("transport rolled"):
            rolls.append((float(f["wall"]), int(f["samples"])))
        elif line.startswith("arm "):
            arm = arms.setdefault(int(line.split()[1]), {})
            point = (float(f["wall"]), int(f["samples"])) if "samples" in f else float(f["wall"])
            for what in ("read from the page's socket", "first armed block", "loop started"):
                if what in line:
                    arm[what] = point
    return rolls, arms


def bar_at_or_after(samples):
    return -(-samples // BAR) * BAR


def judge(lines, click_before, click_after, take=None):
    """(verdict, lines to print). take: (rate, frames, onset, take_at_press, tail) or None."""
    say = []

    def end(verdict, why):
        say.append(("PASS: " if verdict == PASS else "no verdict: " if verdict == NO_VERDICT else "fault: ") + why)
        return verdict, say

    rolls, arms = read_trace(lines)
    if not arms:
        return end(FAULT, "the plug-in traced no arm")
    number = max(arms)
    arm = arms[number]
    if len(arms) > 1:
        say.append(f"the plug-in traced {len(arms)} arms; judging the last, arm {number}")
    if "read from the page's socket" not in arm or "first armed block" not in arm:
        return end(FAULT, f"arm {number} has no socket read or no armed block in the trace")
    read = arm["read from the page's socket"]
    armed_wall, armed = arm["first armed block"]
    before = [r for r in rolls if r[0] <= armed_wall]
    if not before:
        return end(FAULT, "the trace shows no roll of the transport before the armed block")
    roll_wall, roll = before[-1]
    if armed_wall <= roll_wall or armed <= roll:
        return end(FAULT, "the trace's armed block does not follow its roll")

    # The engine's speed against the wall between two points that carry both clocks; a busy machine
    # slows the engine, so a wall time is placed on the host's timeline by this speed, not 1:1.
    speed = (armed - roll) / RATE / (armed_wall - roll_wall)
    def host(wall):
        return armed - (armed_wall - wall) * RATE * speed
    low = host(read)
    say.append(f"the engine ran {(armed - roll) / RATE:.3f} s of audio in {armed_wall - roll_wall:.3f} s on the wall "
               f"from the roll to the armed block ({speed:.3f} of the wall clock)")
    say.append(f"Play clicked between wall={click_before:.6f} and wall={click_after:.6f}: host samples "
               f"{host(click_before):.0f} to {host(click_after):.0f}")
    say.append(f"the arm was read off the page's socket at wall={read:.6f} ({read - click_before:+.3f} s from the "
               f"click), host samples {low:.0f}; first armed block {armed_wall - read:.4f} s later at samples {armed} "
               f"({(bar_at_or_after(armed) - armed) / RATE:.3f} s before the bar line at {bar_at_or_after(armed)})")

    if read < click_before:
        return end(FAULT, f"the arm was read off the page's socket {click_before - read:.3f} s before Play was "
                          "clicked: it does not answer this press")
    if armed_wall < read:
        return end(FAULT, "the trace's first armed block comes before the arm was read off the socket")
    if armed_wall - read > MAX_REACH:
        return end(FAULT, f"the plug-in first saw the arm {armed_wall - read:.3f} s after it was read off the page's "
                          f"socket (at most {MAX_REACH} s): it starts late")
    due = bar_at_or_after(armed)
    # A bar line between the read and the armed block leaves either bar right: the run is judged on
    # everything else, but gives no pass.
    open_bar = bar_at_or_after(round(low)) if bar_at_or_after(round(low)) != due else None
    if "loop started" not in arm:
        return end(FAULT, "the plug-in traced no start of the loop")
    start_wall, start = arm["loop started"]
    say.append(f"the loop started at samples {start} (bar {round(start / BAR) + 1}, {start - due:+d} from the bar line "
               f"due at {due}), {start_wall - armed_wall:.3f} s on the wall after the armed block")
    if not any(-EARLY < start - bar < LATE for bar in (due, open_bar) if bar is not None):
        late = round((start - due) / BAR)
        return end(FAULT, "the loop did not start on the first bar line after the arm reached the plug-in"
                          + (f" ({late} bar{'s' if abs(late) != 1 else ''} {'late' if late > 0 else 'early'})" if late else ""))
    straddle = (f"the arm reached the plug-in at host samples {low:.0f} and its first block at {armed}, either side "
                f"of the bar line at {open_bar}") if open_bar is not None else None
    if take is None:
        if straddle:
            return end(NO_VERDICT, straddle)
        return end(PASS, "the plug-in started the loop on the first bar line after the arm reached it")

    rate, frames, onset, at_press, tail = take
    if onset < 0:
        return end(FAULT, "nothing reached the track's output")
    bar = 2 * rate
    into = onset % bar
    off = (into - bar if into > bar / 2 else into) / rate
    where = onset - round((start - roll) * rate / RATE)
    say.append(f"the take: {frames} frames at {rate} Hz, first sound at {onset / rate:.4f} s ({off * 1000:+.1f} ms from "
               f"a bar line, {where:+d} frames from where the plug-in started the loop); it held {at_press:.2f} s at "
               "the press")
    # The loop's first sound lies on a bar line of the take (which begins where the transport
    # rolled), the one where the plug-in says it started the loop ...
    if not -0.005 <= off <= 0.03:
        return end(FAULT, "the take's first sound is not on a bar line")
    if not -0.005 * rate <= where <= 0.03 * rate:
        return end(FAULT, "the take's first sound is not where the plug-in started the loop")
    # ... no earlier than the take held at the press, nor later than a bar after it and the longest
    # step in which the host writes the file ...
    if not at_press - 0.5 <= onset / rate <= at_press + 2 + 2.7 + 0.5:
        return end(FAULT, "the take places the first sound too far from the press")
    # ... and the take ran on for the fixed time after it, so the host's script heard the same sound.
    if not tail - 0.1 <= (frames - onset) / rate <= tail + 0.2:
        return end(FAULT, "the take ended out of step with its first sound")
    if straddle:
        return end(NO_VERDICT, straddle)
    return end(PASS, "Play started the loop on the host's next bar line and it reached the track's output")


def main(argv):
    if len(argv) not in (4, 9):
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    take = None
    if len(argv) == 9:
        take = (int(argv[4]), int(argv[5]), int(argv[6]), float(argv[7]), float(argv[8]))
    try:
        verdict, said = judge(lines, float(argv[2]), float(argv[3]), take)
    except (KeyError, ValueError) as e:
        verdict, said = FAULT, [f"fault: the trace could not be read ({e})"]
    print("\n".join(said))
    return verdict


if __name__ == "__main__":
    sys.exit(main(sys.argv))
