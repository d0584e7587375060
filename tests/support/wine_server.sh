#!/bin/sh
# Starts or stops the Wine server that the tests of the Windows build share, in WINEPREFIX.
# Usage: wine_server.sh start <wineserver> <wineboot>
#        wine_server.sh stop <wineserver>
set -eu
case $1 in
start)
    mkdir -p "$WINEPREFIX"
    # A server still running (the one the build's test discovery started, or one left by an
    # interrupted run) would not stay; replace it with one that does.
    "$2" -k 2> /dev/null || true
    # Kept 60 seconds after its last program ends, so an interrupted test run leaves none behind.
    # The server and the system programs that wineboot starts outlive this script: they must not
    # hold its output open, or the test runner would wait for them.
    "$2" -p60 < /dev/null > /dev/null 2>&1
    "$3" -i < /dev/null > "$WINEPREFIX/wineboot.log" 2>&1 || {
        status=$?
        cat "$WINEPREFIX/wineboot.log" >&2
        exit "$status"
    }
    ;;
stop)
    "$2" -k 2> /dev/null || true
    ;;
*)
    echo "usage: $0 start <wineserver> <wineboot> | stop <wineserver>" >&2
    exit 2
    ;;
esac
