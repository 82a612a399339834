#!/usr/bin/env bash
# What a `kill -9` of the built app loses of the screen movie: on a private
# 1920x1080 display and sound server, the app records while a small window
# (orvane-changing-window) changes 2 times a second, at each key typed by
# `xdotool type --delay 600` (a key about every 0.3 s), 5 and 10 times a second, and
# logs the wall-clock time of each change; the app is sent SIGKILL SECONDS
# and a random part of a second after it logs "Recording starts". The app's own window is moved off
# the screen once the recording runs, so that only the changing window changes
# (no window manager is needed). Per run it prints the changes logged before
# the kill, the change that the movie's last decodable frame shows (read back
# from the squares the window draws), how long before the kill that change
# was drawn, and how much of the activity before the kill is missing from the
# movie (from the first change it does not hold to the kill; 0 when it holds
# the last one).
#
# Usage: bench/kill-while-recording.sh [-n RUNS] [-k SECONDS] [build dir, default build/release]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=2
after=8
while getopts "n:k:" option; do
  case $option in
    n) runs=$OPTARG ;;
    k) after=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ $runs =~ ^[0-9]+$ ]] && ((runs >= 1 && runs <= 20)) || { echo "RUNS must be 1 to 20" >&2; exit 2; }
[[ $after =~ ^[0-9]+$ ]] && ((after >= 2 && after <= 120)) || { echo "SECONDS must be 2 to 120" >&2; exit 2; }
build=${1:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target orvane orvane-changing-window orvane-speech-test-model >/dev/null

run() {
  set -euo pipefail
  work=$(mktemp -d)
  pids=()
  cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
  }
  trap cleanup EXIT
  "$build/bench/orvane-speech-test-model" "$work/model.bin"
  # Where the changing window sits, away from the app's window at the origin.
  local x=1200 y=700
  typed=$(printf 'the screen movie keeps what was typed before the kill %.0s' {1..4})

  waitFor() { # seconds, then a command that succeeds once it is there
    local limit=$1
    shift
    for _ in $(seq 1 $((limit * 10))); do
      "$@" >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    echo "timed out waiting for: $*" >&2
    return 1
  }

  one() { # name run, then the changing window's arguments
    local name=$1 r=$2
    shift 2
    local home="$work/$name-$r"
    mkdir -p "$home/Desktop" "$home/.local/share/Orvane/models"
    ln -s "$work/model.bin" "$home/.local/share/Orvane/models/ggml-base-q5_1.bin"
    env -u XDG_DESKTOP_DIR HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/.local/share" \
      XDG_STATE_HOME="$home/state" QT_QPA_PLATFORM=xcb "$build/orvane" >"$home/app.out" 2>&1 &
    local app=$!
    pids+=("$app")
    waitFor 30 xdotool search --onlyvisible --name '^Orvane$'
    local window
    window=$(xdotool search --onlyvisible --name '^Orvane$' | head -1)
    waitFor 30 grep -q micID "$home/config/Orvane/defaults.json"
    sleep 1
    "$build/bench/orvane-changing-window" "$@" --at $x $y >"$home/changes" &
    local changing=$!
    pids+=("$changing")
    waitFor 10 grep -q '^window' "$home/changes"
    # The record button, the first thing of the right column.
    xdotool mousemove --window "$window" 430 37 click 1
    waitFor 30 grep -q "Recording starts" "$home/state/Orvane/orvane.log"
    local started
    started=$(date +%s.%N)
    xdotool windowmove "$window" 1920 0
    local typing=""
    if [[ " $* " == *" --keys "* ]]; then
      xdotool windowfocus "$(sed -n 's/^window //p' "$home/changes")"
      xdotool type --delay 600 "$typed" &
      typing=$!
      pids+=("$typing")
    fi
    # A random part of a second more, so that the kills fall at every point of the changes' rhythm.
    sleep "$(awk -v s="$started" -v a="$after" -v n="$(date +%s.%N)" -v r="$RANDOM" \
      'BEGIN { d = s + a + r / 32768 - n; print (d > 0 ? d : 0) }')"
    kill -KILL "$app"
    local killed
    killed=$(date +%s.%N)
    wait "$app" 2>/dev/null || true
    [[ -n $typing ]] && { kill "$typing" 2>/dev/null || true; wait "$typing" 2>/dev/null || true; }
    kill "$changing"
    wait "$changing" 2>/dev/null || true
    local movie
    movie=$(find "$home/Desktop" -name '*.mov' ! -name '.*' | head -1)
    # The change each decodable frame shows, from the window's 16 squares.
    local shown
    shown=$(ffmpeg -nostdin -loglevel error -i "$movie" \
      -vf "crop=384:24:$x:$y,scale=16:1:flags=area,format=gray" -f rawvideo - |
      od -An -v -tu1 -w16 |
      awk '{ n = 0; for (i = 1; i <= 16; i++) if ($i > 128) n += 2 ^ (i - 1); print n }')
    local frames last
    frames=$(printf '%s\n' "$shown" | grep -c . || true)
    last=$(printf '%s\n' "$shown" | tail -1)
    awk -v name="$name" -v r="$r" -v killed="$killed" -v after="$after" -v last="${last:-0}" -v frames="$frames" '
      $1 == "change" && $3 <= killed { logged++; at[$2] = $3; if ($2 > newest) newest = $2; if ($3 > killed - after) recent++ }
      END {
        if (!(last in at)) { printf "%-8s %d | movie frames %d, last shows change %d, which was not logged\n", name, r, frames, last; exit }
        lost = newest > last ? killed - at[last + 1] : 0
        printf "%-8s %d | %.1f changes a second, %d logged, the last frame (of %d) shows change %d | drawn %.2f s before the kill | activity lost %.2f s (%d changes)\n",
          name, r, recent / after, logged, frames, last, killed - at[last], lost, newest - last
      }' "$home/changes"
  }

  echo "SIGKILL ${after} s after \"Recording starts\", runs=$runs, load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
  for ((r = 1; r <= runs; r++)); do
    one "2/s" "$r" --rate 2
    one "typing" "$r" --keys
    one "5/s" "$r" --rate 5
    one "10/s" "$r" --rate 10
  done
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
}

export -f run
export build runs after
"$root/scripts/with-test-servers.sh" bash -c run
