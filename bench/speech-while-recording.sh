#!/usr/bin/env bash
# Transcribes live speech (orvane-bench SpeechLive, at the thread count the app
# chooses here) while the engine records the moving scene of a private
# 1920x1080 display at 60 fps (RecordScreen10s, again and again until the
# speech is done), and prints SpeechLive's figures, each recording's frames
# (written, dropped, skipped for want of a buffer, refused by the writer) and
# the load average as it began and ended.
#
# Usage: bench/speech-while-recording.sh [-l BUSY_CORES] [build dir, default build/release]
#   -l BUSY_CORES  that many busy loops run in the background throughout, 0 to 64 (default 0)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
busy=0
while getopts "l:" option; do
  case $option in
    l) busy=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ $busy =~ ^[0-9]+$ ]] && ((busy <= 64)) || { echo "BUSY_CORES must be 0 to 64" >&2; exit 2; }
build=${1:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target orvane-bench orvane-moving-pattern >/dev/null

run() {
  set -euo pipefail
  out=$(mktemp -d)
  pids=()
  cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$out"
  }
  trap cleanup EXIT
  for ((i = 0; i < busy; i++)); do
    bash -c 'while :; do :; done' &
    pids+=($!)
  done
  "$build/bench/orvane-moving-pattern" >/dev/null &
  pids+=($!)
  sleep 1
  echo "busy_cores=$busy cores=$(nproc) load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
  touch "$out/recording"
  (
    n=0
    while [[ -e "$out/recording" ]]; do
      n=$((n + 1))
      timeout 90 "$build/bench/orvane-bench" --benchmark_filter=RecordScreen10s --benchmark_format=json \
        >"$out/record$n.json" 2>/dev/null || true
    done
  ) &
  recorder=$!
  # The recording is under way before the speech starts.
  sleep 3
  timeout 120 "$build/bench/orvane-bench" --benchmark_filter='SpeechLive/0' --benchmark_format=json \
    >"$out/speech.json" 2>/dev/null
  rm "$out/recording"
  wait "$recorder" || true
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  jq -r '.benchmarks[0] | "speech: threads \(.threads), final result after the end of speech mean \(.final_latency_mean_s) s," +
    " worst \(.final_latency_max_s) s, longest wait while speaking \(.longest_wait_while_speaking_s) s, real-time factor \(.real_time_factor)"' \
    "$out/speech.json"
  for file in "$out"/record*.json; do
    jq -r '.benchmarks[0] | "recording: written \(.frames_written) dropped \(.frames_dropped) skipped \(.frames_skipped)" +
      " refused \(.frames_refused) most queued \(.most_queued) CPU ms per frame \(.cpu_ms_per_frame)"' "$file" 2>/dev/null || true
  done
}

export -f run
export build busy
"$root/scripts/with-test-servers.sh" bash -c run
