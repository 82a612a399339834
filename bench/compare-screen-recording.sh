#!/usr/bin/env bash
# Records 10 s of a private 1920x1080 display while a picture moves on it 60
# times a second, once through Orvane's engine (orvane-bench RecordScreen10s)
# and once with FFmpeg's own X11 capture encoding libx265 at the screen
# settings (preset ultrafast, no B-frames, a key frame at least every 120
# frames, 8 Mbit/s, 60 fps, BT.709), and prints for both the frames written,
# the frames dropped (missing from 60 per second) and the CPU time per written
# frame, and how fast the picture really moved during each recording. FFmpeg
# writes only the frames it captured: left to itself it fills a late capture
# with copies of the previous frame, which would hide its drops and cost its
# encoder next to nothing.
# Usage: bench/compare-screen-recording.sh [build dir, default build/release]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target orvane-bench orvane-moving-pattern >/dev/null

run() {
  set -euo pipefail
  out=$(mktemp -d)
  pattern=""
  trap '[[ -n "$pattern" ]] && kill "$pattern" 2>/dev/null; rm -rf "$out"' EXIT
  # The X server draws the picture, so that it moves at 60 per second even on
  # a busy machine and costs neither recorder anything.
  startPattern() {
    "$build/bench/orvane-moving-pattern" &
    pattern=$!
    sleep 1
  }
  stopPattern() {
    kill "$pattern"
    wait "$pattern" || true
    pattern=""
  }

  echo "== Orvane"
  startPattern
  "$build/bench/orvane-bench" --benchmark_filter=RecordScreen10s --benchmark_counters_tabular=true
  stopPattern

  echo "== FFmpeg x11grab + libx265"
  startPattern
  /usr/bin/time -f "%U %S" -o "$out/time" \
    ffmpeg -nostdin -loglevel error -f x11grab -draw_mouse 1 -framerate 60 -video_size 1920x1080 -i "$DISPLAY" \
      -t 10 -fps_mode passthrough -c:v libx265 -preset ultrafast -x265-params bframes=0:keyint=120:log-level=error \
      -b:v 8000000 -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
      -tag:v hvc1 "$out/ffmpeg.mov"
  stopPattern
  local frames cpu
  frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
    -of csv=p=0 "$out/ffmpeg.mov")
  cpu=$(awk '{ print $1 + $2 }' "$out/time")
  echo "frames_written=$frames frames_dropped=$((frames < 600 ? 600 - frames : 0))" \
    "cpu_ms_per_frame=$(awk -v c="$cpu" -v f="$frames" 'BEGIN { printf "%.2f", f ? c * 1000 / f : 0 }')"
}

export -f run
export build
"$root/scripts/with-test-servers.sh" bash -c run
