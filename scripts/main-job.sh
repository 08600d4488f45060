#!/usr/bin/env bash
# The main job: print the example invoice to the default capture file and show the page it would
# print, as text here and as a PNG in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
tool="${BUILD_DIR:-build}/tools/invoice-print"
# The preview's folder must be there before the print (a path that cannot be written is refused
# before anything is sent); the capture's own folder the tool makes itself.
mkdir -p out
"$tool" print examples/invoice.json --template examples/invoice-fixed.ini --preview out/invoice.png
"$tool" view out/capture.prn
echo "the page as a picture: $(pwd)/out/invoice.png"
