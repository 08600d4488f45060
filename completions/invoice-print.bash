# bash completion for invoice-print: its commands, what each takes and each command's options
# (read from the tool's own --help, which its table of subcommands makes), templates, documents,
# captures and images by file name, and the printer devices present on this machine.

_invoice_print_devices() {
    local d names=()
    for d in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/serial/by-id/*; do
        [ -e "$d" ] && names+=("COM:$d")
    done
    for d in /dev/usb/lp* /dev/lp*; do
        [ -e "$d" ] && names+=("LPT:$d")
    done
    # The print queues of the machine's print server, when it has one that answers.
    if command -v lpstat >/dev/null 2>&1; then
        local queue
        while read -r queue; do
            [ -n "$queue" ] && names+=("LPT:cups://$queue")
        done < <(timeout 2 lpstat -e 2>/dev/null)
    fi
    printf '%s\n' "${names[@]}"
}

_invoice_print() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -n : || return
    else
        cur="${COMP_WORDS[COMP_CWORD]}"
        prev="${COMP_WORDS[COMP_CWORD-1]}"
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    # The tool's list of commands: each command's name, then what it takes (DOCUMENT.json,
    # TEMPLATE, CAPTURE, ...), as its table of subcommands says.
    local listing commands
    listing="$("${words[0]}" --help 2>/dev/null | sed -n '/^commands:/,/^$/p' | awk 'NR > 1 && NF')"
    commands="$(awk '{ print $1 }' <<<"$listing")"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            -*) ;;
            *) command="${words[i]}"; break ;;
        esac
    done

    case "$prev" in
        --template)
            COMPREPLY=($(compgen -f -X '!*.ini' -- "$cur") $(compgen -d -- "$cur")); return ;;
        --capture)
            COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --preview|--png|--form)
            COMPREPLY=($(compgen -f -X '!*.png' -- "$cur") $(compgen -d -- "$cur")); return ;;
        --library)
            COMPREPLY=($(compgen -f -X '!*.so*' -- "$cur") $(compgen -d -- "$cur")); return ;;
        --font)
            COMPREPLY=($(compgen -f -X '!*.tt[fc]' -- "$cur") $(compgen -d -- "$cur")); return ;;
        --device)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(_invoice_print_devices)" -- "$cur"))
            # COM: and LPT: followed by any path
            case "$cur" in
                COM:*|LPT:*) COMPREPLY+=($(compgen -P "${cur%%:*}:" -f -- "${cur#*:}")) ;;
                *) COMPREPLY+=($(compgen -W $'COM1\nLPT1\nCOM:\nLPT:' -- "$cur")) ;;
            esac
            compopt -o nospace 2>/dev/null
            return ;;
        --confirm)
            COMPREPLY=($(compgen -W "auto on off" -- "$cur")); return ;;
        --count|--form-offset|--form-scale)
            return ;;
    esac

    if [ -z "$command" ]; then
        COMPREPLY=($(compgen -W "$commands --help" -- "$cur"))
        return
    fi

    # The options are the ones the tool's own help lists, so the completion never falls behind.
    local options
    options="$("${words[0]}" "$command" --help 2>/dev/null | grep -oE '^ +--[a-z][a-z-]*' | tr -d ' ')"
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # The file a command's argument names, by the kind its synopsis gives.
    case "$(awk -v c="$command" '$1 == c { print $2 }' <<<"$listing")" in
        *.json)
            COMPREPLY=($(compgen -f -X '!*.json' -- "$cur") $(compgen -d -- "$cur")) ;;
        TEMPLATE)
            COMPREPLY=($(compgen -f -X '!*.ini' -- "$cur") $(compgen -d -- "$cur")) ;;
        CAPTURE)
            COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}
complete -F _invoice_print invoice-print
