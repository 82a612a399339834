#!/usr/bin/env bash
# Records 10 s of a 1920x1080 display showing a moving 60 fps pattern, once
# through Orvane's engine (orvane-bench RecordScreen10s) and once with FFmpeg's
# own X11 capture encoding libx265 at the same settings (preset ultrafast, no
# B-frames, 8 Mbit/s), and prints frames written, frames dropped and CPU time
# per frame for both. Usage: bench/compare-screen-recording.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/release}
if [[ ! -x "$build/bench/orvane-bench" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target orvane-bench
fi

run() {
  ffplay -loglevel error -an -noborder -left 0 -top 0 -x 1920 -y 1080 \
    -f lavfi -i "testsrc2=size=1920x1080:rate=60" &
  local pattern=$!
  sleep 2
  echo "== Orvane"
  "$build/bench/orvane-bench" --benchmark_filter=RecordScreen10s
  echo "== FFmpeg x11grab + libx265"
  local out
  out=$(mktemp -d)
  /usr/bin/time -f "%U %S" -o "$out/time" \
    ffmpeg -loglevel error -f x11grab -framerate 60 -video_size 1920x1080 -i "$DISPLAY" -t 10 \
      -c:v libx265 -preset ultrafast -x265-params bframes=0:log-level=error -b:v 8M -pix_fmt yuv420p \
      "$out/ffmpeg.mov"
  local frames cpu
  frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
    -of csv=p=0 "$out/ffmpeg.mov")
  cpu=$(awk '{print $1+$2}' "$out/time")
  echo "frames_written=$frames frames_dropped=$((frames < 600 ? 600 - frames : 0))" \
    "cpu_ms_per_frame=$(awk -v c="$cpu" -v f="$frames" 'BEGIN{printf "%.2f", f ? c*1000/f : 0}')"
  rm -rf "$out"
  kill "$pattern"
  wait "$pattern" 2>/dev/null || true
}

export -f run
export build
"$root/scripts/with-test-servers.sh" bash -c run
