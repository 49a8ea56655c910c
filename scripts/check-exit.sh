#!/usr/bin/env bash
# Starts the real panel against the simulated instrument RUNS times, clicks
# Exit after a few seconds and prints the last command the instrument saw
# each time ("LO" is what a clean shutdown sends last). Needs a display:
#   xvfb-run -a -s '-screen 0 1024x768x24' bash scripts/check-exit.sh [RUNS=5] [SIM-OPTIONS...]
# With LOG=1 it starts logging every second on the Log page first and clicks
# Exit 4 s later (with --fault noreply: Exit while a send waits). With
# UPLOAD=1 it starts the coefficient upload first and clicks Exit 5 s later,
# in the middle of it; the last commands then show that nothing of the upload
# went out after Exit.
# Try it also with the machine busy.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/sim-port.sh
runs=${1:-5}
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ok=0
for i in $(seq "$runs"); do
    ./build/sim/morvane-sim --trace "$@" >"$work/sim.out" 2>&1 &
    sim=$!
    port=$(sim_port "$work/sim.out")
    printf '[Comms]\nCommPort=%s\n[Control]\nLeft=0\nTop=0\n' "$port" >"$work/settings.ini"
    # Log files go to the scratch folder.
    (cd "$work" && exec "$OLDPWD/build/app/morvane-panel" --settings "$work/settings.ini") >"$work/panel.out" 2>&1 &
    panel=$!
    win=""
    for _ in $(seq 100); do
        win=$(xdotool search --onlyvisible --name "Morvane Control Panel" 2>/dev/null | head -n 1 || true)
        [ -n "$win" ] && break
        sleep 0.1
    done
    sleep 1
    if [ "${LOG:-0}" = 1 ]; then
        # Log tab, interval 1 s, Start (places as the window lays them out).
        xdotool mousemove --window "$win" 207 9 click 1
        sleep 0.5
        xdotool mousemove --window "$win" 150 199 click --repeat 3 1 type "1"
        xdotool mousemove --window "$win" 70 238 click 1
        sleep 4
    elif [ "${UPLOAD:-0}" = 1 ]; then
        # Coefficients tab (Ctrl+Tab twice), Send, Yes.
        xdotool mousemove --window "$win" 300 300 click 1
        xdotool key --window "$win" ctrl+Tab ctrl+Tab
        sleep 0.5
        xdotool mousemove --window "$win" 56 95 click 1
        sleep 0.5
        xdotool key alt+y
        sleep 5
    else
        sleep 2
    fi
    # The Exit button's centre, in the window's own coordinates.
    xdotool mousemove --window "$win" 424 428 click 1
    status=0
    for _ in $(seq 300); do kill -0 "$panel" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$panel" 2>/dev/null; then
        kill "$panel"
        status=hung
    else
        wait "$panel" || status=$?
    fi
    sleep 0.3
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    last=$(sed -n 's/^Command: //p' "$work/sim.out" | tail -n 1)
    echo "run $i: exit status $status, last command \"$last\"" \
        "(last five: $(sed -n 's/^Command: //p' "$work/sim.out" | tail -n 5 | paste -sd ' '))"
    [ "$last" = "LO" ] && [ "$status" = 0 ] && ok=$((ok + 1))
done
echo "\"LO\" last and a clean exit in $ok of $runs runs"
[ "$ok" = "$runs" ]
