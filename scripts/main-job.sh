#!/usr/bin/env bash
# The main job: print the sample invoice to the default capture device and show the page.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p out
: > out/capture.prn
build/examples/minimal_host "LPT:out/capture.prn"
echo "captured $(wc -c < out/capture.prn) bytes in out/capture.prn:"
od -A d -t x1 out/capture.prn
