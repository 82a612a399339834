#!/usr/bin/env bash
# Runs a command with a private Xvfb display and a private PulseAudio daemon,
# each on its own display number and socket, and ends both by process id
# afterwards, also when the command fails.
#
# The sound server has a default sink "orvane_speakers" (its monitor is the
# system audio) and a microphone source "orvane_mic" fed by playing into the
# sink "orvane_mic_feed".
set -uo pipefail
work=$(mktemp -d /tmp/orvane-test-servers.XXXXXX)
xvfb_pid=""
pulse_pid=""
cleanup() {
  [[ -n "$pulse_pid" ]] && kill "$pulse_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  [[ -n "$pulse_pid" ]] && wait "$pulse_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset +extension Composite \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 1 100); do
  display=$(tr -d '[:space:]' <"$work/display")
  [[ -n "$display" ]] && break
  sleep 0.1
done
if [[ -z "$display" ]]; then
  echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1
fi
export DISPLAY=":$display"

export XDG_RUNTIME_DIR="$work/runtime"
export PULSE_RUNTIME_PATH="$work/pulse"
export PULSE_STATE_PATH="$work/pulse-state"
export HOME_FOR_PULSE="$work/home"
mkdir -p "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$HOME_FOR_PULSE"
chmod 700 "$XDG_RUNTIME_DIR"
socket="$work/pulse/native"
cat >"$work/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
load-module module-null-sink sink_name=orvane_speakers rate=48000 sink_properties=device.description=Speakers
load-module module-null-sink sink_name=orvane_mic_feed rate=48000 sink_properties=device.description=MicFeed
load-module module-remap-source source_name=orvane_mic master=orvane_mic_feed.monitor source_properties=device.description=TestMicrophone
set-default-sink orvane_speakers
set-default-source orvane_mic
PA
HOME="$HOME_FOR_PULSE" pulseaudio -n -F "$work/default.pa" --daemonize=no --exit-idle-time=-1 \
  --disallow-exit --use-pid-file=no --log-target=file:"$work/pulse.log" \
  >"$work/pulse.out" 2>&1 &
pulse_pid=$!
export PULSE_SERVER="unix:$socket"
for _ in $(seq 1 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "PulseAudio did not start:" >&2; cat "$work/pulse.out" "$work/pulse.log" >&2; exit 1
fi

"$@"
