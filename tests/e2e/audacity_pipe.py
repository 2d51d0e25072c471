#!/usr/bin/env python3
"""Sends scripting commands to a running Audacity through its mod-script-pipe FIFOs, one per
argument, and prints each reply. Exit 1 on the first command Audacity reports as failed, or that
gets no reply within TIMEOUT seconds (a modal message box in Audacity stops the pipe).
  audacity_pipe.py TIMEOUT COMMAND...
Both FIFOs are opened read-write: neither open then waits for Audacity's end, whichever order it
opens them in."""
import os
import select
import sys


def main():
    timeout = float(sys.argv[1])
    uid = os.getuid()
    to_fd = os.open(f"/tmp/audacity_script_pipe.to.{uid}", os.O_RDWR)
    from_fd = os.open(f"/tmp/audacity_script_pipe.from.{uid}", os.O_RDWR)
    pending = b""
    for command in sys.argv[2:]:
        print(">>", command, flush=True)
        os.write(to_fd, command.encode() + b"\n")
        lines = []
        # A reply ends with its "BatchCommand finished: ..." line and an empty line.
        while not (len(lines) >= 2 and lines[-1] == "" and lines[-2].startswith("BatchCommand finished")):
            if b"\n" not in pending:
                ready, _, _ = select.select([from_fd], [], [], timeout)
                if not ready:
                    print(f"FAIL: no reply to '{command}' within {timeout:g} s", flush=True)
                    return 1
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
