#!/bin/bash
# strakel-cli.exe in a console under wine: wine gives a program a console
# when its standard streams are a terminal, so `script` runs it on a
# pseudo-terminal. `script` starts its command through $SHELL -c, hence the
# exec: a shell that stayed in between (dash does) would be ended by the
# terminal's SIGINT itself, status 130, whatever the program did with it.
#   wine-console-test.sh progress|interrupt|paths WINE_RUN CLI_EXE FOLDER WINE_USER
# progress:  a run that takes a while draws its "N/M files" line there.
# paths:     a path in another script shows as typed, whatever the
#            console's code page.
# interrupt: Ctrl-C in the middle of a run ends it between two files: every
#            form file is whole, either as it was (without a backup) or
#            rewritten (with its backup), and no new file is left behind.
set -euo pipefail
case=$1 wine_run=$2 cli=$3 folder=$4 user=$5

noisy=$'object F: TF\r\n  Left = 1\r\n  ExplicitLeft = 2\r\nend\r\n'
cleaned=$'object F: TF\r\n  Left = 1\r\nend\r\n'
files=3000

rm -rf "$folder"
mkdir -p "$folder/tree"
printf '%s' "$noisy" >"$folder/noisy"
printf '%s' "$cleaned" >"$folder/cleaned"
for ((i = 1; i <= files; ++i)); do cp "$folder/noisy" "$folder/tree/f$i.dfm"; done
[ "$(id -u)" = 0 ] && chown -R "$user": "$folder/tree"
tree_for_wine="Z:$(realpath "$folder/tree" | tr / '\\')"

# What the console showed, without the escape sequences with which wine's
# console draws each character.
shown() { sed -e 's/\x1b\[1\?C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$folder/console"; }

fail() {
    echo "FAILED: $*" >&2
    if [ -s "$folder/console" ]; then
        echo "the console's last lines:" >&2
        shown | tr '\r' '\n' | grep -av '^[[:space:]]*$' | tail -5 >&2
    fi
    exit 1
}

case $case in
progress)
    # A name that no file holds: the files are read, nothing is written.
    script -qec "exec '$wine_run' '$cli' '$tree_for_wine' Absent" /dev/null </dev/null >"$folder/console" 2>&1 ||
        fail "exit status $?"
    shown | grep -aq "/$files files" || fail "no progress line on the console"
    shown | grep -aq "Total files found: $files" || fail "no statistics"
    ;;
paths)
    mkdir -p "$folder/paths/Ωmega"
    printf '%s' "$noisy" >"$folder/paths/Ωmega/a.dfm"
    [ "$(id -u)" = 0 ] && chown -R "$user": "$folder/paths"
    paths_for_wine="Z:$(realpath "$folder/paths" | tr / '\\')"
    script -qec "exec '$wine_run' '$cli' --dry-run '$paths_for_wine' ExplicitLeft" /dev/null </dev/null \
        >"$folder/console" 2>&1 || fail "exit status $?"
    shown | grep -aqF 'Ωmega\a.dfm: 1' || fail "the path is not shown as typed"
    cmp -s "$folder/paths/Ωmega/a.dfm" "$folder/noisy" || fail "a dry run changed the file"
    ;;
interrupt)
    # Ctrl-C once the run is under way, that is once the first backup is
    # there. The terminal sends SIGINT, which wine makes the program's
    # Ctrl-C event once it has started; one that came while wine was still
    # starting would end wine itself. The pipe stays open a while after, as
    # a terminal would.
    status=0
    (for ((t = 0; t < 600; ++t)); do
        compgen -G "$folder/tree/*.BAK" >/dev/null && break
        sleep 0.1
    done
    printf '\003'
    sleep 3) |
        script -qec "exec '$wine_run' '$cli' '$tree_for_wine' ExplicitLeft" /dev/null >"$folder/console" 2>&1 || status=$?
    changed=0
    for ((i = 1; i <= files; ++i)); do
        file=$folder/tree/f$i.dfm backup=$folder/tree/f$i.BAK
        if [ -e "$backup" ]; then
            cmp -s "$backup" "$folder/noisy" || fail "f$i.BAK is not the old text"
            cmp -s "$file" "$folder/cleaned" || fail "f$i.dfm is not the new text beside its backup"
            changed=$((changed + 1))
        else
            cmp -s "$file" "$folder/noisy" || fail "f$i.dfm changed without a backup"
        fi
    done
    if compgen -G "$folder/tree/*.strakel-new" >/dev/null; then fail "a new file was left behind"; fi
    # 58: the low byte of STATUS_CONTROL_C_EXIT, as wine hands it on.
    case $status in
    58) [ "$changed" -lt "$files" ] || fail "every file changed, yet the run reports Ctrl-C" ;;
    0) [ "$changed" = "$files" ] || fail "exit status 0, yet only $changed of $files files changed"
       echo "the run was over before Ctrl-C came" ;;
    *) fail "exit status $status" ;;
    esac
    echo "$changed of $files files rewritten before Ctrl-C took effect"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
