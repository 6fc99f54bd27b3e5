#!/usr/bin/env bash
# What Tab offers after a tovral-cli command line, with bash-completion loaded
# (with) or without it (without), for a table of command lines:
#   completion-test.sh COMPLETION_FILE with|without
# Each line is split as bash splits it for completion; the cursor is at its end.
set -u

completion=$(realpath "$1")
mode=$2
failures=0

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Fake serial devices: regular files where the nodes would be. A dangling
# by-id link and names outside the patterns must not be offered.
dev=$scratch/dev
mkdir -p "$dev/serial/by-id"
touch "$dev/ttyUSB0" "$dev/ttyACM1" "$dev/ttyS0" "$dev/rfcomm0" "$dev/ttyAMA0" \
    "$dev/tty0" "$dev/null" "$dev/pts"
ln -s ../../ttyUSB0 "$dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0"
ln -s ../../ttyACM1 "$dev/serial/by-id/usb-Acme_Tracker:7-if00"
ln -s ../../ttyUSB7 "$dev/serial/by-id/usb-gone-if00-port0"
ln -s ttyUSB9 "$dev/ttyUSB1"
export TOVRAL_COMPLETION_DEV=$dev

# A working folder whose files the file arguments pick from.
mkdir "$scratch/work" "$scratch/work/units" "$scratch/work/logs.gcf"
cd "$scratch/work" || exit 1
touch fleet.gcf OLD.GCF 'my unit.gcf' '[1].gcf' 1.gcfx fleet.cfc fleet.cfe unit.eep notes.txt

case $mode in
    with)
        if [[ ! -r /usr/share/bash-completion/bash_completion ]]; then
            echo "bash-completion is not installed (scripts/common.sh installs it)"
            exit 1
        fi
        # shellcheck source=/dev/null
        source /usr/share/bash-completion/bash_completion
        if ! declare -F _init_completion >/dev/null; then
            echo "bash_completion did not define _init_completion"
            exit 1
        fi
        ;;
    without)
        if declare -F _init_completion >/dev/null; then
            echo "_init_completion is defined before bash_completion was loaded"
            exit 1
        fi
        ;;
    *)
        echo "usage: $0 COMPLETION_FILE with|without"
        exit 2
        ;;
esac

# shellcheck source=/dev/null
source "$completion"
completion=$(complete -p tovral-cli 2>&1)
if [[ $completion != "complete -F _tovral_cli tovral-cli" ]]; then
    echo "tovral-cli is not completed by _tovral_cli: $completion"
    exit 1
fi

# Readline shows a completion once however often it is offered (_filedir
# offers a folder whose name has the extension twice), so sets are compared.
sorted() {
    (($# == 0)) || printf '%s\n' "$@" | LC_ALL=C sort -u
}

# check LINE [EXPECTED...]: Tab at the end of "tovral-cli LINE" offers exactly
# EXPECTED. Words break at blanks and after a colon, as COMP_WORDBREAKS has it.
check() {
    local line="tovral-cli $1" word="" c k
    shift
    COMP_WORDS=()
    for ((k = 0; k < ${#line}; k++)); do
        c=${line:k:1}
        case $c in
            ' ')
                [[ -n $word ]] && COMP_WORDS+=("$word")
                word=""
                ;;
            :)
                [[ -n $word ]] && COMP_WORDS+=("$word")
                COMP_WORDS+=(:)
                word=""
                ;;
            *) word+=$c ;;
        esac
    done
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _tovral_cli tovral-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got expected
    got=$(sorted "${COMPREPLY[@]}")
    expected=$(sorted "$@")
    if [[ $got != "$expected" ]]; then
        failures=$((failures + 1))
        printf 'FAIL (%s) "%s<Tab>"\n  expected: %s\n  got:      %s\n' "$mode" "$line" \
            "${expected//$'\n'/ | }" "${got//$'\n'/ | }"
    fi
}

commands=(log settings table records send backup restore ports)
globals=(--port --baud --quiet --verbose --json --show-secrets --help --version)
devices=("$dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0"
    "$dev/serial/by-id/usb-Acme_Tracker:7-if00" "$dev/ttyUSB0" "$dev/ttyACM1" "$dev/ttyS0"
    "$dev/rfcomm0" "$dev/ttyAMA0")
writing=(--verify --changed-only --dry-run)
gcf_files=(fleet.gcf OLD.GCF 'my unit.gcf' '[1].gcf' units logs.gcf)
folders=(units logs.gcf)

# The command and the global options before it.
check '' "${commands[@]}"
check 're' records restore
check 's' send settings
check '-' "${globals[@]}"
check '--' "${globals[@]}"
check '--v' --verbose --version
check '--quiet -' --port --baud --json --show-secrets --help --version
check '--port Com1 --port Com2 -' --port --baud --quiet --verbose --json --show-secrets --help --version
check '--port Com1 --baud 9600 ' "${commands[@]}"
check '--verbose se' send settings
check 'frobnicate '
check 'frobnicate -'

# Option values.
check '--port ' Com1 Com2 Com3 Com4 "${devices[@]}"
check '--port Com' Com1 Com2 Com3 Com4
check "--port $dev/tty" "$dev/ttyUSB0" "$dev/ttyACM1" "$dev/ttyS0" "$dev/ttyAMA0"
check "--port $dev/r" "$dev/rfcomm0"
check "--port /nowhere/"
check '--baud ' 1200 2400 4800 9600 19200 38400 57600 115200
check '--baud 1' 1200 19200 115200
check '--port Com1 --baud ' 1200 2400 4800 9600 19200 38400 57600 115200

# Commands, subcommands and their arguments.
check 'log ' download
check 'log -' --help
check 'log download ' fleet.gcf OLD.GCF 'my unit.gcf' '[1].gcf' 1.gcfx fleet.cfc fleet.cfe \
    unit.eep notes.txt units logs.gcf
check 'log download n' notes.txt
check 'log download today.txt ' --erase
check 'log download today.txt -' --erase --help
check 'log download today.txt --erase -' --help
check 'settings ' read write diff
check 'settings -' --help
check 'settings w' write
check 'settings read ' "${gcf_files[@]}"
check 'settings read O' OLD.GCF
check 'settings read u' units
check 'settings write ' "${gcf_files[@]}"
check 'settings write unit.gcf ' "${writing[@]}"
check 'settings write unit.gcf --verify -' --changed-only --help
check 'settings write -' "${writing[@]}" --help
check 'settings write - ' "${writing[@]}"
check 'settings read - -' --help
check 'settings write unit.gcf --only ' "${writing[@]}"
check 'settings diff ' "${gcf_files[@]}"
check 'settings diff unit.gcf '
check 'settings diff unit.gcf -' --help
check 'settings read unit.gcf -' --help
check 'settings frob '
check 'table ' read write diff
check 'table read ' commands events
check 'table write e' events
check 'table read -' --help
check 'table read commands ' fleet.cfc units logs.gcf
check 'table diff events ' fleet.cfe units logs.gcf
check 'table write events ' fleet.cfe units logs.gcf
check 'table write events fleet.cfe ' "${writing[@]}"
check 'table write commands fleet.cfc --verify ' --changed-only
check 'table read commands fleet.cfc '
check 'table read events - '
check 'records ' read write diff
check 'records write ' unit.eep units logs.gcf
check 'records diff ' unit.eep units logs.gcf
check 'records write unit.eep ' "${writing[@]}"
# --dry-run and --verify exclude each other; --changed-only goes with either.
check 'settings write unit.gcf --dry-run ' --changed-only
check 'settings write unit.gcf --changed-only ' --verify --dry-run
check 'table write events fleet.cfe --changed-only --verify '
check 'records write unit.eep --dry-run --changed-only -' --help
check 'restore d --dry-run -' --changed-only --only --help
check 'restore d --changed-only --verify ' --only
check 'records read unit.eep -' --help
check 'send '
check "send '\$RLE,0010' " --raw --line-end --timeout
check 'send x --raw -' --line-end --timeout --help
check 'send x --line-end ' none cr lf crlf
check 'send x --line-end c' cr crlf
check 'send x --line-end lf ' --raw --timeout
check 'send x --raw --line-end lf ' --timeout
check 'send x --timeout '
check 'send --line-end ' none cr lf crlf
check 'send --line-end lf '   # the sentence is still to come
check 'backup ' "${folders[@]}"
check 'backup u' units
check 'backup units '
check 'backup units -' --help
check 'restore ' "${folders[@]}"
check 'restore d ' --verify --changed-only --dry-run --only
check 'restore d --only ' settings commands events records
check 'restore d --only e' events
check 'restore d --only settings,' settings,commands settings,events settings,records
check 'restore d --only settings,e' settings,events
check 'restore d --only records,commands,events,' records,commands,events,settings
check 'restore d --only settings --verify -' --changed-only --help
check 'restore d --verify ' --changed-only --only
check 'restore d --line-end ' --verify --changed-only --dry-run --only
check 'ports --port '
check 'ports '
check 'ports -' --help

# A by-id name with a colon: bash-completion joins the words bash split at it
# and gives back what follows the colon; plain bash cannot join them.
if [[ $mode == with ]]; then
    check "--port $dev/serial/by-id/usb-Acme_Tracker:" 7-if00
    check "--port $dev/serial/by-id/usb-Acme_Tracker:7-i" 7-if00
fi

# The real /dev: Com1 to Com4 and whichever serial devices this machine has.
unset TOVRAL_COMPLETION_DEV
present=()
for path in /dev/serial/by-id/* /dev/ttyUSB* /dev/ttyACM* /dev/ttyS* /dev/rfcomm* /dev/ttyAMA*; do
    [[ -e $path ]] && present+=("$path")
done
check '--port ' Com1 Com2 Com3 Com4 "${present[@]}"

if ((failures > 0)); then
    echo "$failures completion case(s) failed ($mode bash-completion)"
    exit 1
fi
echo "every completion case passed ($mode bash-completion)"
