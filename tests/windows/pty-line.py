#!/usr/bin/env python3
"""The printer's end of a serial line for the Windows tests: a pseudo-terminal whose master is
read as bytes arrive. Wine's COM port is pointed at its slave.

    pty-line.py BASE ROLE AFTER

BASE.tty gets the slave's path once it is open, BASE.bin every byte received, BASE.termios the
slave's line settings after each read ("ispeed ospeed iflag oflag cflag lflag", decimal). ROLE:
  capture   reads everything;
  holdoff   after AFTER bytes turns output flow control on at the slave and sends XOFF, as a
            printer with a full buffer does: the writer's bytes stay in the line;
  unplug    after AFTER bytes closes the master, as when the cable is pulled;
  answer    reads everything and answers the status questions as a healthy printer does: 0x12
            (online, no cause, no error, paper there) to each real-time DLE EOT n, 0x00 (paper
            there) to each GS r 1 when it reaches it in the input.
Runs until it is killed."""
import os
import select
import sys
import termios
import time
import tty


def main():
    base, role, after = sys.argv[1], sys.argv[2], int(sys.argv[3])
    master, slave = os.openpty()
    tty.setraw(slave)
    name = os.ttyname(slave)
    # The slave stays open here too, so the line lives while Wine opens and closes the port.
    with open(base + ".tty.tmp", "w") as f:
        f.write(name)
    os.rename(base + ".tty.tmp", base + ".tty")
    received = 0
    pending = b""
    faulted = False
    out = open(base + ".bin", "wb", buffering=0)
    while True:
        if not faulted and role != "capture" and received >= after:
            faulted = True
            if role == "holdoff":
                attrs = termios.tcgetattr(slave)
                attrs[0] |= termios.IXON
                termios.tcsetattr(slave, termios.TCSANOW, attrs)
                os.write(master, b"\x13")
            elif role == "unplug":
                os.close(master)
                while True:
                    time.sleep(3600)
        ready, _, _ = select.select([master], [], [], 0.05)
        if not ready:
            continue
        try:
            data = os.read(master, 4096)
        except OSError:
            time.sleep(0.05)
            continue
        if not data:
            continue
        out.write(data)
        received += len(data)
        if role == "answer":
            pending += data
            answers = b""
            i = 0
            while i + 2 < len(pending):
                if pending[i] == 0x10 and pending[i + 1] == 0x04:
                    answers += b"\x12"
                    i += 3
                elif pending[i:i + 3] == b"\x1d\x72\x01":
                    answers += b"\x00"
                    i += 3
                else:
                    i += 1
            pending = pending[i:]
            if answers:
                os.write(master, answers)
        a = termios.tcgetattr(slave)
        with open(base + ".termios.tmp", "w") as f:
            f.write("%d %d %d %d %d %d" % (a[4], a[5], a[0], a[1], a[2], a[3]))
        os.rename(base + ".termios.tmp", base + ".termios")


if __name__ == "__main__":
    main()
