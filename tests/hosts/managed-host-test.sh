#!/usr/bin/env bash
# The C# and Java hosts of examples/ against the built library, as CTest runs them:
#   managed-host-test.sh csharp|java SOURCE_DIR LIBRARY C_HOST TOOL
# Builds the host, prints the example invoice and summary, and compares the captures with the C
# host's invoice and the C++ tool's summary, byte for byte; then a summary device whose writes
# fail (/dev/full), whose operator message must reach the host's registered handler exactly.
# The README's declarations are the ones the host is built from. Exit 77 (CTest's skip) when the
# language's toolchain is missing.
set -euo pipefail
kind="$1"; src="$2"; library="$3"; c_host="$4"; tool="$5"
template="$src/examples/invoice-fixed.ini"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

need() {
    for program in "$@"; do
        if [ ! -e "$program" ] && ! command -v "$program" >/dev/null; then
            echo "skipped: $program is missing (scripts/setup.sh test installs mono-devel, default-jdk-headless and libjna-java)"
            exit 77
        fi
    done
}

# The README's code block of the language is the declaration file, line for line.
python3 - "$src/README.md" "$kind" "$src/examples/$kind/InvoicePrint.${kind/csharp/cs}" <<'PY'
import sys
readme, kind, path = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(readme, encoding="utf-8").read()
fence = "```" + kind + "\n"
start = text.find(fence)
if start < 0:
    sys.exit(f"README.md has no {kind} block")
block = text[start + len(fence):text.find("```", start + len(fence))]
if block != open(path, encoding="utf-8").read():
    sys.exit(f"README.md's {kind} block differs from {path}")
print(f"README.md's {kind} block is {path}")
PY

case "$kind" in
csharp)
    need mcs mono
    mcs -nologo -out:"$dir/InvoicePrintHost.exe" "$src"/examples/csharp/*.cs
    run() { LD_LIBRARY_PATH="$(dirname "$library")" mono "$dir/InvoicePrintHost.exe" "$@"; }
    ;;
java)
    jna=/usr/share/java/jna.jar
    need javac java "$jna"
    javac -encoding UTF-8 -nowarn -cp "$jna" -d "$dir/classes" "$src"/examples/java/*.java
    run() { java -cp "$jna:$dir/classes" -Dinvoiceprint.library="$library" InvoicePrintHost "$@"; }
    ;;
*) echo "usage: $0 csharp|java SOURCE_DIR LIBRARY C_HOST TOOL" >&2; exit 2 ;;
esac

: >"$dir/c-invoice.prn"; : >"$dir/tool-summary.prn"; : >"$dir/invoice.prn"; : >"$dir/summary.prn"
"$c_host" "LPT:$dir/c-invoice.prn" "$template"
"$tool" summary "$src/examples/summary.json" --template "$template" --device "LPT:$dir/tool-summary.prn" >/dev/null
run "LPT:$dir/invoice.prn" "LPT:$dir/summary.prn" "$template"
test -s "$dir/invoice.prn" && cmp "$dir/invoice.prn" "$dir/c-invoice.prn"
echo "invoice: $(stat -c %s "$dir/invoice.prn") bytes, the C host's"
test -s "$dir/summary.prn" && cmp "$dir/summary.prn" "$dir/tool-summary.prn"
echo "summary: $(stat -c %s "$dir/summary.prn") bytes, the C++ tool's"

# A network printer on loopback that takes the printer's initialisation and then resets the
# connection mid-report: the summary fails, and its message reaches the handler.
python3 - "$dir/port" <<'PY' &
import socket, struct, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(4)
server.settimeout(60)
open(sys.argv[1] + ".tmp", "w").write(str(server.getsockname()[1]))
__import__("os").rename(sys.argv[1] + ".tmp", sys.argv[1])
try:
    while True:
        client, _ = server.accept()
        received = b""
        client.settimeout(30)
        while len(received) < 100:
            chunk = client.recv(4096)
            if not chunk:
                break
            received += chunk
        client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        client.close()
except OSError:
    pass
PY
server=$!
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.05; done
status=0
run "LPT:$dir/invoice.prn" "LPT:tcp://127.0.0.1:$(cat "$dir/port")" "$template" 2>"$dir/messages" || status=$?
kill "$server" 2>/dev/null || true
expected="$(printf 'stop: 打印失败！请检查票据打印机。\n\n如果出现错误指示灯闪烁，请重新启动票据打印机,然后重试')"
if [ "$status" -ne 1 ] || [ "$(cat "$dir/messages")" != "$expected" ]; then
    echo "a failed summary: exit $status, handler received:" >&2
    cat "$dir/messages" >&2
    exit 1
fi
echo "failed print: exit 1, the handler received: $(head -1 "$dir/messages")"
