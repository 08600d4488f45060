"""Why a device did not open, as a Python host is told it: the library's own reason in
DeviceError's message and its `reason`, and in `device_error` after a failed open or probe."""

import fcntl
import grp
import os
import shutil
import socket
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

import invoiceprint
from invoiceprint import InvoicePrinter


def comm():
    return Path("/proc/self/comm").read_text().strip()


def refused_port():
    """A loopback port that nobody listens on (bound once, so no other test has it now)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def open_failure(device):
    with pytest.raises(invoiceprint.DeviceError) as raised:
        with InvoicePrinter(device):
            pass
    return raised.value


@pytest.fixture
def devices(tmp_path):
    (tmp_path / "plain.prn").write_bytes(b"")
    (tmp_path / "held.prn").write_bytes(b"")
    (tmp_path / "folder").mkdir()
    os.mkfifo(tmp_path / "printer.fifo")
    held = open(tmp_path / "held.prn", "rb+")
    fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
    yield tmp_path
    held.close()


def test_each_cause_is_the_librarys_reason(devices):
    d = str(devices)
    port = refused_port()
    cases = [
        (f"LPT:{d}/absent.prn",
         f"no such device: {d}/absent.prn does not exist; the library opens only a stream device that exists"),
        ("COM:/dev/ip-no-such-port", "no such device: /dev/ip-no-such-port does not exist"),
        ("lpt1", "not a device name: the prefix is case-sensitive; write LPT1"),
        ("PRN", "not a device name: use COM<n>, COM:PATH, LPT<n> or LPT:PATH"),
        ("COM0", "not a device name: after COM comes a port number from 1 or \":PATH\""),
        ("", "no device name"),
        (f"LPT:{d}/folder", f"{d}/folder is a directory, not a device"),
        (f"COM:{d}/plain.prn", f"{d}/plain.prn is a regular file, not a serial port (a file is written with LPT:PATH)"),
        (f"LPT:{d}/printer.fifo", f"{d}/printer.fifo is a FIFO that nobody reads: start its reader first"),
        (f"LPT:{d}/held.prn", f"busy: {d}/held.prn is held by another program ({comm()}, pid {os.getpid()})"),
        (f"LPT:tcp://127.0.0.1:{port}",
         f"refused: 127.0.0.1:{port} refused the connection (is it the printer's raw port, 9100 unless its "
         "settings say otherwise?)"),
        ("LPT:tcp://printer.invalid",
         "unresolvable: no address is known for the name printer.invalid (check the name, or give the printer's "
         "IP address)"),
        ("LPT:tcp://127.0.0.1:65536",
         "bad address: tcp://127.0.0.1:65536 is not tcp://HOST[:PORT] (HOST an IPv4 address, an IPv6 address in "
         "brackets or a host name; PORT from 1 to 65535)"),
    ]
    for device, reason in cases:
        error = open_failure(device)
        assert error.reason == reason, device
        assert str(error) == f"cannot open the device {device}: {reason}"


def test_the_reason_lasts_until_the_next_open_of_that_printer(devices):
    with InvoicePrinter() as printer:
        assert printer.device_error == ""
        with pytest.raises(invoiceprint.DeviceError):
            printer.open("PRN")
        assert printer.device_error.startswith("not a device name:")
        # Another printer's failure is its own.
        with InvoicePrinter() as other:
            with pytest.raises(invoiceprint.DeviceError):
                other.open(f"LPT:{devices}/folder")
            assert printer.device_error.startswith("not a device name:")
        printer.open(f"LPT:{devices}/plain.prn")
        assert printer.device_error == ""
        assert printer.probe() is False, "the printer holds the file itself"
        assert printer.device_error.startswith(f"busy: {devices}/plain.prn is held by another program (")
        printer.close()
        assert printer.probe() is False
        assert printer.device_error == ("no device to probe: the probe looks at the device of the last open, "
                                        "and none is open")


def test_no_permission_names_the_group_to_join(tmp_path):
    """Run as nobody, from a copy of the package and library in a folder that user may enter."""
    if os.geteuid() != 0:
        pytest.skip("needs root to run as another user")
    try:
        dialout = grp.getgrnam("dialout")
    except KeyError:
        pytest.skip("no group dialout")
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        pytest.skip("no setpriv")
    reachable = Path(tempfile.mkdtemp(prefix="ip-python-nobody-"))
    try:
        reachable.chmod(0o755)
        shutil.copytree(Path(invoiceprint.__file__).parent, reachable / "invoiceprint")
        library = reachable / "libinvoiceprint.so.1"
        shutil.copy(invoiceprint.library_path(), library)
        printer = reachable / "printer.prn"
        printer.write_bytes(b"")
        os.chown(printer, 0, dialout.gr_gid)
        printer.chmod(0o660)
        # root's own file, and one whose group may only read: joining the group would not help.
        private = reachable / "private.prn"
        private.write_bytes(b"")
        private.chmod(0o600)
        readable = reachable / "readable.prn"
        readable.write_bytes(b"")
        os.chown(readable, 0, dialout.gr_gid)
        readable.chmod(0o640)
        script = ("import sys, invoiceprint\n"
                  f"for device in sys.argv[1:]:\n"
                  "    try:\n"
                  f"        invoiceprint.InvoicePrinter(device, library='{library}').__enter__()\n"
                  "    except invoiceprint.DeviceError as e:\n"
                  "        print(e.reason)\n")
        run = subprocess.run([setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", sys.executable,
                              "-c", script, f"LPT:{printer}", f"LPT:{private}", f"LPT:{readable}"], cwd=reachable, env={"PYTHONPATH": str(reachable),
                                                                 "PYTHONDONTWRITEBYTECODE": "1"},
                             capture_output=True, text=True, timeout=60)
        assert run.returncode == 0, run.stderr
        assert run.stdout.splitlines() == [
            f"no permission: this user may not open {printer} for reading and writing (owner root, group dialout, "
            "mode 0660); members of the group dialout may: sudo usermod -aG dialout \"$USER\", then log in again",
            f"no permission: this user may not open {private} for reading and writing (owner root, group root, "
            "mode 0600)",
            f"no permission: this user may not open {readable} for reading and writing (owner root, group dialout, "
            "mode 0640)",
        ]
    finally:
        shutil.rmtree(reachable)
