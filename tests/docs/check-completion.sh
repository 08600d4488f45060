#!/usr/bin/env bash
# The bash completion, driven as bash drives it: commands, each command's options from the
# tool's help, file names by kind, and device names with the serial ports present.
#   check-completion.sh TOOL COMPLETION_FILE
set -euo pipefail
tool="$1"
source "$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/bin" "$dir/forms"
ln -s "$tool" "$dir/bin/invoice-print"
PATH="$dir/bin:$PATH"
touch "$dir/forms/a.ini" "$dir/forms/b.json" "$dir/forms/c.png"
cd "$dir/forms"

complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _invoice_print
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
status=0
expect() {
    local want="$1"; shift
    local got
    got="$(complete_line "$@")"
    if [ "$got" != "$want" ]; then
        echo "completing '$*': got '$got', want '$want'"
        status=1
    fi
}
expect "print probe" invoice-print pr
expect "reverse-feed" invoice-print rev
expect "auto off on" invoice-print print b.json --confirm ""
expect "status" invoice-print stat
expect_has() {
    local want="$1"; shift
    local got option
    got=" $(complete_line "$@") "
    for option in $want; do
        if [[ "$got" != *" $option "* ]]; then
            echo "completing '$*': '$option' missing from '$got'"
            status=1
        fi
    done
}
# The options are the ones each command's help lists.
expect_has "--capture --confirm --device --help --library --preview --template --force --json" invoice-print print --
expect_has "--force --json --preview" invoice-print summary b.json --
expect_has "--font --form --form-offset --form-scale" invoice-print view x.prn --f
expect "--template" invoice-print check b.json --t
expect "b.json" invoice-print check ""
expect "a.ini" invoice-print lint ""
expect "a.ini" invoice-print design ""
expect "a.ini" invoice-print print b.json --template ""
expect "c.png" invoice-print print b.json --preview ""
expect "COM1" invoice-print feed 3 --device COM1
expect "LPT:b.json" invoice-print probe --device LPT:b
# The print server's queues are offered as LPT:cups:// names (lpstat -e lists them; a stand-in
# answers here as the print server's own command would).
printf '#!/bin/sh\n[ "$1" = -e ] && printf "front-desk\\nkitchen\\n"\n' > "$dir/bin/lpstat"
chmod +x "$dir/bin/lpstat"
expect "LPT:cups://front-desk LPT:cups://kitchen" invoice-print probe --device LPT:cups
rm "$dir/bin/lpstat"
# Serial ports present on the machine are offered as COM: names.
if [ -e /dev/ttyS0 ]; then
    complete_line invoice-print probe --device COM: | grep -q "COM:/dev/ttyS0" || { echo "COM:/dev/ttyS0 not offered"; status=1; }
fi
exit $status
