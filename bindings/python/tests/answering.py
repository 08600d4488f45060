"""A printer that answers status, for the tests: on a pseudo-terminal (the library opens its slave,
"COM:/dev/pts/N") or on TCP (127.0.0.1, an ephemeral port). It keeps what arrives and answers as an
ESC/POS printer does: DLE EOT n (10 04 n) at once with one byte (0x12, with 0x08 offline for n=1,
0x04 cover open and 0x20 paper out for n=2, 0x60 paper out for n=4); GS r 1 (1D 72 01) with 0x00
when it reaches it in its input, never while it is offline (no paper or cover open)."""

import os
import socket
import threading
import time
import tty

STATUS_REQUESTS = b"\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04"
PAGE_REQUEST = b"\x1d\x72\x01"


class AnsweringPrinter:
    def __init__(self, line, answers=True, paper_out=False, cover_open=False, stall_after=0):
        self.answers, self.paper_out, self.cover_open, self.stall_after = answers, paper_out, cover_open, stall_after
        self._bytes = bytearray()
        self._stop = threading.Event()
        self._lock = threading.Lock()
        if line == "pty":
            self._master, self._slave = os.openpty()
            tty.setraw(self._slave)
            self.name = "COM:" + os.ttyname(self._slave)
            target = lambda: self._serve(self._master)
        else:
            self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self._listener.bind(("127.0.0.1", 0))
            self._listener.listen(4)
            self._listener.settimeout(0.05)
            self.name = f"LPT:tcp://127.0.0.1:{self._listener.getsockname()[1]}"
            target = self._accept
        self._line = line
        self._thread = threading.Thread(target=target, daemon=True)
        self._thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(10)
        if self._line == "pty":
            os.close(self._master)
            os.close(self._slave)
        else:
            self._listener.close()
        return False

    def received(self):
        """Every byte so far, once nothing has come for 300 ms."""
        seen = -1
        while seen != len(self._bytes):
            seen = len(self._bytes)
            time.sleep(0.3)
        with self._lock:
            return bytes(self._bytes)

    def _accept(self):
        while not self._stop.is_set():
            try:
                connection, _ = self._listener.accept()
            except OSError:
                continue
            with connection:
                self._serve(connection.fileno())

    def _serve(self, fd):
        import select
        while not self._stop.is_set():
            if self.stall_after and len(self._bytes) >= self.stall_after:
                time.sleep(0.005)
                continue
            ready, _, _ = select.select([fd], [], [], 0.005)
            if not ready:
                continue
            want = 4096 if not self.stall_after else self.stall_after - len(self._bytes)
            try:
                chunk = os.read(fd, want)
            except OSError:
                chunk = b""
            if not chunk:
                if self._line == "tcp":
                    return
                time.sleep(0.005)
                continue
            for byte in chunk:
                self._take(fd, byte)

    def _take(self, fd, byte):
        with self._lock:
            self._bytes.append(byte)
        if not self.answers or len(self._bytes) < 3:
            return
        a, b, n = self._bytes[-3:]
        offline = self.paper_out or self.cover_open
        if (a, b) == (0x10, 0x04) and 1 <= n <= 4:
            answer = 0x12
            answer |= 0x08 if n == 1 and offline else 0
            answer |= 0x04 if n == 2 and self.cover_open else 0
            answer |= 0x20 if n == 2 and self.paper_out else 0
            answer |= 0x60 if n == 4 and self.paper_out else 0
        elif (a, b, n) == (0x1D, 0x72, 0x01) and not offline:
            answer = 0x00
        else:
            return
        os.write(fd, bytes([answer]))
