#!/usr/bin/env bash
# Records 10 s of a private 1920x1080 display, once through Orvane's engine
# (orvane-bench RecordScreen10s) and once with FFmpeg's own X11 capture
# encoding libx265 at the screen settings (preset ultrafast, no B-frames, a key
# frame at least every 120 frames, 8 Mbit/s, 60 fps, BT.709), the two in turn
# in each run, and prints per run and as medians: the frames written, the
# frames dropped (missing from 60 per second), the frames Orvane's writer
# refused and the changes its capture skipped for lack of a free buffer (with
# the writer's queue at its fullest), the pictures of the scene the movie holds (frames that show a new
# picture: x11grab grabs at its own pace, so some of its frames repeat the
# picture before, which costs its encoder next to nothing, while others are
# missed), the CPU time per written frame, per picture and for the whole
# recording, the ratios Orvane / FFmpeg of the CPU figures, the load average
# as the run began, and Orvane's peak resident memory. FFmpeg writes only the frames it
# captured: left to itself it fills a late capture with copies of the previous
# frame, which would hide its drops and cost its encoder next to nothing.
#
# Scenes, drawn by the X server on behalf of orvane-moving-pattern so that they
# cost neither recorder anything:
#   moving  a full-screen checkerboard that moves 60 times a second
#   still   a still desktop with a clock and a terminal scrolling text in a
#           corner; there the CPU time of the whole recording is the figure
#           that counts, as Orvane encodes only the frames that changed
#
# Usage: bench/compare-screen-recording.sh [-n RUNS] [-l BUSY_CORES]
#          [-s moving|still] [build dir, default build/release]
#   -n RUNS        paired runs, 1 to 20 (default 5)
#   -l BUSY_CORES  that many busy loops run in the background throughout,
#                  0 to 64 (default 0)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=5
busy=0
scene=moving
while getopts "n:l:s:" option; do
  case $option in
    n) runs=$OPTARG ;;
    l) busy=$OPTARG ;;
    s) scene=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ $runs =~ ^[0-9]+$ ]] && ((runs >= 1 && runs <= 20)) || { echo "RUNS must be 1 to 20" >&2; exit 2; }
[[ $busy =~ ^[0-9]+$ ]] && ((busy <= 64)) || { echo "BUSY_CORES must be 0 to 64" >&2; exit 2; }
[[ $scene == moving || $scene == still ]] || { echo "the scene is moving or still" >&2; exit 2; }
build=${1:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target orvane-bench orvane-moving-pattern >/dev/null

run() {
  set -euo pipefail
  out=$(mktemp -d)
  pattern=""
  loads=()
  cleanup() {
    [[ -n "$pattern" ]] && kill "$pattern" 2>/dev/null
    for pid in "${loads[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$out"
  }
  trap cleanup EXIT
  for ((i = 0; i < busy; i++)); do
    bash -c 'while :; do :; done' &
    loads+=($!)
  done
  startPattern() {
    local flags=()
    [[ $scene == still ]] && flags=(--still)
    "$build/bench/orvane-moving-pattern" "${flags[@]}" >>"$out/pattern" &
    pattern=$!
    sleep 1
  }
  stopPattern() {
    kill "$pattern"
    wait "$pattern" || true
    pattern=""
  }
  # The moving scene numbers its pictures in black and white squares along the
  # top left; frames whose number differs from the frame before count.
  pictures() {
    if [[ $scene == still ]]; then
      ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"
      return
    fi
    ffmpeg -nostdin -loglevel error -i "$1" -vf "crop=384:24:0:0,scale=16:1:flags=area,format=gray" -f rawvideo - |
      od -An -v -tu1 -w16 |
      awk '{ n = 0; for (i = 1; i <= 16; i++) if ($i > 128) n += 2 ^ (i - 1); if (NR == 1 || n != last) c++; last = n }
           END { print c + 0 }'
  }
  # Each prints: written dropped refused cpu_ms_per_frame cpu_seconds pictures,
  # and Orvane's also: skipped most_queued
  orvane() {
    startPattern
    ORVANE_BENCH_MOVIE="$out/orvane.mov" timeout 90 "$build/bench/orvane-bench" --benchmark_filter=RecordScreen10s \
      --benchmark_format=json >"$out/orvane.json"
    stopPattern
    jq -r '.benchmarks[0].peak_memory_mb' "$out/orvane.json" >>"$out/memory"
    echo "$(jq -r '.benchmarks[0] | "\(.frames_written) \(.frames_dropped) \(.frames_refused) \(.cpu_ms_per_frame) \(.cpu_seconds)"' \
      "$out/orvane.json") $(pictures "$out/orvane.mov") $(jq -r '.benchmarks[0] | "\(.frames_skipped) \(.most_queued)"' "$out/orvane.json")"
  }
  ffmpeg10s() {
    startPattern
    timeout 90 /usr/bin/time -f "%U %S" -o "$out/time" \
      ffmpeg -nostdin -loglevel error -f x11grab -draw_mouse 1 -framerate 60 -video_size 1920x1080 -i "$DISPLAY" \
        -t 10 -fps_mode passthrough -c:v libx265 -preset ultrafast -x265-params bframes=0:keyint=120:log-level=error \
        -b:v 8000000 -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
        -tag:v hvc1 -y "$out/ffmpeg.mov"
    stopPattern
    local frames cpu
    frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
      -of csv=p=0 "$out/ffmpeg.mov")
    cpu=$(awk '{ print $1 + $2 }' "$out/time")
    awk -v c="$cpu" -v f="$frames" -v p="$(pictures "$out/ffmpeg.mov")" \
      'BEGIN { printf "%d %d 0 %.2f %.2f %d\n", f, f < 600 ? 600 - f : 0, f ? c * 1000 / f : 0, c, p }'
  }

  echo "scene=$scene busy_cores=$busy runs=$runs cores=$(nproc)"
  [[ $scene == still ]] && echo "(Orvane writes a frame only when the screen changed, about 20 a second here: its" \
    "'dropped' are frames without a change, and the CPU seconds of the whole recording are the figure to compare)"
  echo "run load1 | Orvane written/dropped/refused/skipped most_queued pictures ms_per_frame ms_per_picture cpu_s |" \
    "FFmpeg written/dropped pictures ms_per_frame ms_per_picture cpu_s | ratio ms_per_frame ms_per_picture cpu_s"
  : >"$out/rows"
  # A row: run load, then for Orvane written dropped refused ms_per_frame cpu_s
  # pictures skipped most_queued and for FFmpeg written dropped refused
  # ms_per_frame cpu_s pictures; derive() appends both CPU times per picture
  # and the three ratios.
  derived='function derive() { $17 = $8 ? $7 * 1000 / $8 : 0; $18 = $16 ? $15 * 1000 / $16 : 0
    $19 = $14 ? $6 / $14 : 0; $20 = $18 ? $17 / $18 : 0; $21 = $15 ? $7 / $15 : 0 }'
  for ((r = 1; r <= runs; r++)); do
    local load a b
    load=$(cut -d' ' -f1 /proc/loadavg)
    # Who goes first alternates, so that a drift of the machine's load falls on both.
    if ((r % 2)); then
      a=$(orvane)
      b=$(ffmpeg10s)
    else
      b=$(ffmpeg10s)
      a=$(orvane)
    fi
    echo "$r $load $a $b" >>"$out/rows"
    echo "$r $load $a $b" | awk "$derived"'{ derive(); printf "%s %s | %d/%d/%d/%d %d %d %.2f %.2f %.2f | %d/%d %d %.2f %.2f %.2f | %.2f %.2f %.2f\n",
      $1, $2, $3, $4, $5, $9, $10, $8, $6, $17, $7, $11, $12, $16, $14, $18, $15, $19, $20, $21 }'
  done
  awk "$derived"'
    function median(column,   n, i, j, t, v) {
      for (i = 1; i <= rows; i++) v[i] = cell[i, column]
      n = rows
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { derive(); rows++; for (c = 1; c <= NF; c++) cell[rows, c] = $c
      if ($4 > most) most = $4; if ($12 > fmost) fmost = $12
      if ($5 > mostRefused) mostRefused = $5; if ($9 > mostSkipped) mostSkipped = $9 }
    END {
      printf "median %s | %d/%d/%d/%d %d %d %.2f %.2f %.2f | %d/%d %d %.2f %.2f %.2f | %.2f %.2f %.2f\n", median(2),
        median(3), median(4), median(5), median(9), median(10), median(8), median(6), median(17), median(7),
        median(11), median(12), median(16), median(14), median(18), median(15), median(19), median(20), median(21)
      printf "most dropped in one run: Orvane %d, FFmpeg %d; most refused %d and skipped %d by Orvane\n", most, fmost,
        mostRefused, mostSkipped
    }' "$out/rows"
  echo "load average (1, 5, 15 min) at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "Orvane peak resident memory per run (MB): $(awk '{ printf "%.0f ", $1 }' "$out/memory")"
  echo "pattern fps per recording: $(sed -n 's/.*pattern_fps=//p' "$out/pattern" | tr '\n' ' ')"
}

export -f run
export build runs busy scene
"$root/scripts/with-test-servers.sh" bash -c run
