#!/bin/sh
# Runs one Windows program under Wine for CTest, headless, in the tests' own prefix.
#   wine-run.sh STATE_DIR WINE_LOADER PROGRAM [ARGS...]
# A crash is a failure, never a debugger waiting for someone: winedbg is switched off, so a
# crashing program exits non-zero. Wine's own messages are off unless IP_WINEDEBUG names some.
# The program writes to a file, shown once it has exited: a helper process that Wine starts
# beside it (explorer, a service) inherits that file instead of CTest's pipe, so it can never
# keep CTest waiting after the program is done.
state="$1"; loader="$2"; shift 2
export WINEPREFIX="$state/prefix"
export WINEDEBUG="${IP_WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
output="$(mktemp "$state/output.XXXXXX")"
"$loader" "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
rm -f "$output"
exit "$status"
