"""The package as installed by cmake --install (run by the install test, which names the installed
package with INVOICEPRINT_PACKAGE_DIR): it finds its own library, with no variable set."""

import os
from pathlib import Path

import pytest

import invoiceprint

from conftest import PACKAGE_DIR

installed = pytest.mark.skipif(not os.environ.get("INVOICEPRINT_PACKAGE_DIR"), reason="not an installed package")


@installed
def test_the_installed_package_loads_the_library_of_its_installation():
    assert "INVOICEPRINT_LIBRARY" not in os.environ
    assert Path(invoiceprint.__file__).resolve().parent == (PACKAGE_DIR / "invoiceprint").resolve()
    prefix = PACKAGE_DIR.resolve().parents[2]  # PREFIX/lib/pythonX.Y/dist-packages
    assert Path(invoiceprint.library_path()).resolve() == (prefix / "lib" / "libinvoiceprint.so.1").resolve()
