#!/usr/bin/env python3
"""Memory and CPU of a host process and of every process below it, over a stretch of time.

  measure_tree.py <host pid> <seconds> <label>

Prints one line: the host's own resident memory and share of one core, then the same for
everything beyond the host (its helpers and their web processes): how many processes, their
proportional set size (shared pages split between the processes that map them) and resident
size, and their share of one core. Processes that start or end during the stretch count for
the time they ran
(one that ended before the end of the stretch is no longer counted).
"""
import os
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def processes():
    """pid -> (parent pid, name, CPU ticks used so far) for every process."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        # After the name: state, ppid, ...; utime and stime are the 12th and 13th of these.
        table[int(entry)] = (int(fields[1]), name, int(fields[11]) + int(fields[12]))
    return table


def below(root, table):
    found, pending = set(), [root]
    while pending:
        pid = pending.pop()
        for child, (parent, _, _) in table.items():
            if parent == pid and child not in found:
                found.add(child)
                pending.append(child)
    return found


def memory_kb(pid):
    """(proportional, resident) size in kB; zeros for a process that has gone."""
    pss = rss = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith("Rss:"):
                    rss = int(line.split()[1])
    except OSError:
        pass
    return pss, rss


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    host, seconds, label = int(argv[1]), float(argv[2]), argv[3]
    start = processes()
    started = time.monotonic()
    time.sleep(seconds)
    end = processes()
    elapsed = time.monotonic() - started

    beyond_now = below(host, end)

    def used(pid):
        return end[pid][2] - (start[pid][2] if pid in start else 0)

    host_share = 100.0 * used(host) / TICK / elapsed
    beyond_ticks = sum(used(pid) for pid in beyond_now)
    beyond_share = 100.0 * beyond_ticks / TICK / elapsed
    host_pss, host_rss = memory_kb(host)
    pss = rss = 0
    names = {}
    for pid in beyond_now:
        p, r = memory_kb(pid)
        pss += p
        rss += r
        names[end[pid][1]] = names.get(end[pid][1], 0) + 1
    listing = ", ".join("%d %s" % (n, name) for name, n in sorted(names.items())) or "none"
    print("%s: host %.0f MB resident, %.1f %% of one core; beyond the host: %d processes (%s), "
          "%.1f MB proportional (%.1f MB resident), %.2f %% of one core over %.0f s"
          % (label, host_rss / 1024.0, host_share, len(beyond_now), listing, pss / 1024.0, rss / 1024.0,
             beyond_share, elapsed))


if __name__ == "__main__":
    main(sys.argv)
