"""Fixtures of the package's tests, run by CTest with the built library and tool:

    INVOICEPRINT_LIBRARY  the libinvoiceprint.so.1 to load
    INVOICEPRINT_TOOL     invoice-print, the C++ host whose captures ours must equal
"""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

SOURCE_DIR = Path(__file__).resolve().parents[3]
# The package under test: the source tree's, or an installed one named by INVOICEPRINT_PACKAGE_DIR.
PACKAGE_DIR = Path(os.environ.get("INVOICEPRINT_PACKAGE_DIR") or Path(__file__).resolve().parents[1])
sys.path.insert(0, str(PACKAGE_DIR))

import invoiceprint  # noqa: E402

TEMPLATE = SOURCE_DIR / "examples" / "invoice-fixed.ini"


def example(name):
    return json.loads((SOURCE_DIR / "examples" / name).read_text(encoding="utf-8"))


@pytest.fixture(autouse=True)
def no_handlers():
    """Every test starts and ends without handlers."""
    invoiceprint.set_operator_message_handler(None)
    invoiceprint.set_progress_handler(None)
    yield
    invoiceprint.set_operator_message_handler(None)
    invoiceprint.set_progress_handler(None)


@pytest.fixture
def capture(tmp_path):
    """An empty capture file and its device name."""
    path = tmp_path / "capture.prn"
    path.write_bytes(b"")
    return path


@pytest.fixture
def tool_capture(tmp_path):
    """The capture invoice-print makes of COMMAND examples/DOCUMENT with the example template."""
    tool = os.environ.get("INVOICEPRINT_TOOL")
    if not tool:
        pytest.skip("INVOICEPRINT_TOOL is not set")

    def run(command, document):
        out = tmp_path / f"tool-{command}.prn"
        subprocess.run([tool, command, str(SOURCE_DIR / "examples" / document), "--template", str(TEMPLATE),
                        "--capture", str(out), "--library", invoiceprint.library_path()],
                       check=True, stdout=subprocess.DEVNULL, timeout=120)
        return out.read_bytes()

    return run
