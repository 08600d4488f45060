#!/usr/bin/env bash
# The man pages render without a warning, and invoice-print(1) names every command and every
# option that the tool's own help lists.
#   check-man-pages.sh TOOL MAN_BUILD_DIR MAN_SOURCE_DIR
set -euo pipefail
tool="$1" built="$2" sources="$3"
status=0
for page in "$built"/invoice-print.1 "$built"/libinvoiceprint.3 "$built"/invoiceprint-template.5; do
    warnings="$(groff -k -ww -man -Tutf8 "$page" 2>&1 >/dev/null)"
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        status=1
    fi
done
manual="$sources/invoice-print.1.scd"
commands="$("$tool" --help | sed -n '/^commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')"
[ -n "$commands" ] || { echo "no commands in invoice-print --help"; exit 1; }
for command in $commands; do
    grep -q "^\*$command\*" "$manual" || { echo "invoice-print(1) lacks the command $command"; status=1; }
    for option in $("$tool" "$command" --help | grep -oE '^ +--[a-z][a-z-]*' | tr -d ' ' | sort -u); do
        grep -q -- "^\*$option\*" "$manual" || { echo "invoice-print(1) lacks $option (invoice-print $command --help)"; status=1; }
    done
done
exit $status
