#!/usr/bin/env bash
# The Wine session of the Windows tests, as CTest's setup and clean-up fixture.
#   wine-session.sh start STATE_DIR WINE_LOADER
#   wine-session.sh stop  STATE_DIR WINE_LOADER
# start: makes the prefix STATE_DIR/prefix once; opens a pseudo-terminal for each COM port the
# tests use (pty-line.py, one process per line, its end of the line in STATE_DIR/lines/line-COM<n>.*); points
# those ports, and every other COM port a test could name, at pseudo-terminals or at nothing
# through HKLM\Software\Wine\Ports, so no test ever reaches a real serial port of this machine;
# then restarts the wineserver so the ports take effect and warms Wine up, so the first test
# does not pay for Wine's start-up services (which would also inherit its output).
# stop: ends the lines and the wineserver.
set -euo pipefail
mode="$1"; state="$2"; loader="$3"
here="$(cd "$(dirname "$0")" && pwd)"
wine_dir="$(dirname "$loader")"
export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
server="$wine_dir/wineserver"
lines="$state/lines"
log="$state/session.log"

stop_lines() {
    if [ -f "$state/lines.pids" ]; then
        while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$state/lines.pids"
        rm -f "$state/lines.pids"
    fi
}

stop_server() { "$server" -k >/dev/null 2>&1 || true; "$server" -w >/dev/null 2>&1 || true; }

case "$mode" in
stop)
    stop_lines
    stop_server
    exit 0
    ;;
start) ;;
*) echo "usage: $0 start|stop STATE_DIR WINE_LOADER" >&2; exit 2 ;;
esac

mkdir -p "$state"
stop_lines
stop_server
rm -rf "$lines"
mkdir -p "$lines"
: >"$log"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$server" -p >>"$log" 2>&1 </dev/null
    "$loader" wineboot -i >>"$log" 2>&1 </dev/null
    stop_server
fi

# The locales the code-page tests start Wine with (LOCPATH): Wine takes the system code page from
# the locale, and names files in the locale's character set, so the locale must exist. Built
# here from the system's locale sources, so the machine's own set of locales is left alone.
mkdir -p "$state/locales"
for locale in en_US zh_CN; do
    [ -d "$state/locales/$locale.UTF-8" ] || localedef -i "$locale" -f UTF-8 "$state/locales/$locale.UTF-8" >>"$log" 2>&1
done

# The lines the end-to-end tests use (tests/windows/e2e/DllEndToEndTest.cpp): COM5 a healthy
# printer, COM6 one that stops reading after 200 bytes, COM7 one that is unplugged after 300;
# COM8 a printer that answers status questions (tests/windows/capi/DllCInterfaceTest.cpp).
declare -A roles=([COM5]="capture 0" [COM6]="holdoff 200" [COM7]="unplug 300" [COM8]="answer 0")
for port in "${!roles[@]}"; do
    read -r role after <<<"${roles[$port]}"
    setsid python3 "$here/pty-line.py" "$lines/line-$port" "$role" "$after" </dev/null >>"$log" 2>&1 &
    echo $! >>"$state/lines.pids"
done
for port in "${!roles[@]}"; do
    for _ in $(seq 100); do [ -s "$lines/line-$port.tty" ] && break; sleep 0.05; done
    [ -s "$lines/line-$port.tty" ] || { echo "no pseudo-terminal for $port" >&2; cat "$log" >&2; exit 1; }
done

# COM1..COM16: the three lines above, every other port at a directory, which no program can open
# as a port (COM9 is the tests' port without a device). Not at a missing path: for a port whose
# link leads nowhere Wine falls back to /dev/ttyS<n-1>, a real serial port of this machine.
mkdir -p "$state/no-port"
reg="$state/ports.reg"
{
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    for n in $(seq 1 16); do
        port="COM$n"
        if [ -n "${roles[$port]:-}" ]; then target="$(cat "$lines/line-$port.tty")"; else target="$state/no-port"; fi
        printf '"%s"="%s"\r\n' "$port" "$target"
    done
    # LPT1 a printer whose file is missing (Wine opens it, and every write fails), LPT2..LPT9
    # nothing at all.
    printf '"LPT1"="%s"\r\n' "$state/no-printer.prn"
    for n in $(seq 2 9); do printf '"LPT%s"="%s"\r\n' "$n" "$state/no-port"; done
} >"$reg"
"$server" -p >>"$log" 2>&1 </dev/null
"$loader" regedit /S "Z:$reg" >>"$log" 2>&1 </dev/null
stop_server

# The ports are read when the wineserver starts; wineboot then starts Wine's services once,
# with their output kept out of CTest's way.
"$server" -p >>"$log" 2>&1 </dev/null
"$loader" wineboot >>"$log" 2>&1 </dev/null
: >"$state/example.prn"
echo "Wine ready: $WINEPREFIX, lines in $lines"
