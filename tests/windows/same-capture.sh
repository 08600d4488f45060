#!/bin/sh
# Two Windows hosts print the same job to LPT files under Wine; their captures must be equal.
#   same-capture.sh STATE_DIR WINE_LOADER TEMPLATE HOST_A HOST_B
# Each host is run as "HOST LPT:CAPTURE TEMPLATE" through wine-run.sh, in a folder of its own.
set -eu
state="$1"; loader="$2"; template="$3"; a="$4"; b="$5"
here="$(cd "$(dirname "$0")" && pwd)"
dir="$(mktemp -d "$state/same-capture.XXXXXX")"
trap 'rm -rf "$dir"' EXIT
: >"$dir/a.prn"
: >"$dir/b.prn"
"$here/wine-run.sh" "$state" "$loader" "$a" "LPT:Z:$dir/a.prn" "$template"
"$here/wine-run.sh" "$state" "$loader" "$b" "LPT:Z:$dir/b.prn" "$template"
test -s "$dir/a.prn"
cmp "$dir/a.prn" "$dir/b.prn"
echo "$(basename "$b") printed $(basename "$a")'s $(wc -c <"$dir/b.prn") bytes"
