#!/bin/sh
# End-to-end cases of the Windows build that only Wine's side of the system can set up.
# Usage: wine_e2e.sh <case> <command that runs a Windows program...> <ambimod.exe>
# Exit status 0: passed, 77: skipped, anything else: failed.
#   link-replaced   the copy's name is a link to another file: the finished copy is moved over
#                   the link, which is replaced, and the other file keeps its bytes
#   console-colour  standard error is a console (a terminal behind Wine): the level word and the
#                   message are coloured through the console's escape sequences
#   console-prompt  run in a terminal, with the terminal or a file as standard input: the run
#                   ends without asking for Enter (that prompt is for a window of its own only)
set -eu
case_name=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

fail() {
    echo "$1" >&2
    cat "$2" >&2
    exit 1
}

case $case_name in
link-replaced)
    printf 'version 1\r\nnodes\r\n0 "root" -1\r\nend\r\n' > m.smd
    printf 'another file' > elsewhere.smd
    ln -s elsewhere.smd m_l.smd
    status=0
    "$@" m.smd 2> err.txt || status=$?
    [ "$status" -eq 0 ] || fail "expected exit status 0, got $status:" err.txt
    [ ! -L m_l.smd ] && [ -s m_l.smd ] || fail "expected the link replaced by the copy:" err.txt
    [ "$(cat elsewhere.smd)" = "another file" ] || fail "expected the link's target unchanged:" err.txt
    ;;
console-colour)
    command -v script > /dev/null || { echo "needs script(1)"; exit 77; }
    words=""
    for word in "$@"; do words="$words '$word'"; done
    script -qec "$words notes.txt" /dev/null < /dev/null > screen.txt
    grep -q "$(printf '\033\\[38;5;196mERROR\033\\[0m \\[ambimod\\] \033\\[38;5;196mDid not')" \
        screen.txt || fail "expected a coloured error line:" screen.txt
    grep -q 'INFO \[ambimod\] Processing notes.txt' screen.txt ||
        fail "expected a plain information line:" screen.txt
    ;;
console-prompt)
    command -v script > /dev/null || { echo "needs script(1)"; exit 77; }
    printf 'version 1\r\nnodes\r\n0 "root" -1\r\nend\r\n' > m.smd
    words=""
    for word in "$@"; do words="$words '$word'"; done
    # A prompt would wait for a line the terminal never gets: the time limit ends such a run.
    for input in terminal file; do
        redirect=""
        [ "$input" = file ] && redirect="< m.smd"
        rm -f m_l.smd
        status=0
        timeout 30 script -qec "$words m.smd $redirect" /dev/null < /dev/null > screen.txt ||
            status=$?
        [ "$status" -eq 0 ] ||
            fail "expected exit status 0 with the $input as input, got $status:" screen.txt
        ! grep -q 'Press Enter' screen.txt ||
            fail "expected no prompt with the $input as input:" screen.txt
        [ -s m_l.smd ] || fail "expected the copy m_l.smd with the $input as input:" screen.txt
    done
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "$case_name: passed"
