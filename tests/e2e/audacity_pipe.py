#!/usr/bin/env python3
"""Sends scripting commands to a running Audacity through its mod-script-pipe FIFOs, one per
argument, and prints each reply. Exit 1 on the first command Audacity reports as failed, on
Audacity's end, or on a command that gets no reply while Audacity stays idle for IDLE_SECONDS
(a modal message box in Audacity stops the pipe and leaves it idle). A busy Audacity (an import,
an effect or an export on a loaded machine) is waited for as long as it works.
  audacity_pipe.py IDLE_SECONDS AUDACITY_PID COMMAND...
Both FIFOs are opened read-write: neither open then waits for Audacity's end, whichever order it
opens them in."""
import os
import select
import sys

# How often the waiting is reported, and how much CPU time counts as working meanwhile.
REPORT_SECONDS = 15.0
WORKING_CPU_SECONDS = 0.5


def cpu_seconds(pid):
    """The CPU time the process and its waited-for children used so far, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    if fields[0] == "Z":
        return None
    # utime, stime, cutime, cstime: fields 14 to 17 of stat, counted after the name.
    return sum(int(x) for x in fields[11:15]) / os.sysconf("SC_CLK_TCK")


def main():
    idle_limit = float(sys.argv[1])
    pid = int(sys.argv[2])
    uid = os.getuid()
    to_fd = os.open(f"/tmp/audacity_script_pipe.to.{uid}", os.O_RDWR)
    from_fd = os.open(f"/tmp/audacity_script_pipe.from.{uid}", os.O_RDWR)
    pending = b""
    for command in sys.argv[3:]:
        print(">>", command, flush=True)
        os.write(to_fd, command.encode() + b"\n")
        lines = []
        waited, idle, last_cpu = 0.0, 0.0, cpu_seconds(pid)
        # A reply ends with its "BatchCommand finished: ..." line and an empty line.
        while not (len(lines) >= 2 and lines[-1] == "" and lines[-2].startswith("BatchCommand finished")):
            if b"\n" not in pending:
                ready, _, _ = select.select([from_fd], [], [], REPORT_SECONDS)
                if not ready:
                    waited += REPORT_SECONDS
                    cpu = cpu_seconds(pid)
                    if cpu is None:
                        print(f"FAIL: Audacity ended without replying to '{command}'", flush=True)
                        return 1
                    idle = idle + REPORT_SECONDS if cpu - last_cpu < WORKING_CPU_SECONDS else 0.0
                    print(f"waiting {waited:g} s for the reply to '{command}': Audacity used "
                          f"{cpu - last_cpu:.1f} s of CPU in the last {REPORT_SECONDS:g} s", flush=True)
                    last_cpu = cpu
                    if idle >= idle_limit:
                        print(f"FAIL: no reply to '{command}', and Audacity idle for {idle:g} s "
                              "(a message box of its own?)", flush=True)
                        return 1
                    continue
                chunk = os.read(from_fd, 65536)
                if not chunk:
                    print(f"FAIL: Audacity closed the pipe during '{command}'", flush=True)
                    return 1
                pending += chunk
                continue
            line, pending = pending.split(b"\n", 1)
            lines.append(line.decode(errors="replace"))
        print("\n".join(lines[:-1]), flush=True)
        if lines[-2] != "BatchCommand finished: OK":
            print(f"FAIL: Audacity did not carry out '{command}'", flush=True)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
