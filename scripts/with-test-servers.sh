#!/usr/bin/env bash
# Runs a command with a private Xvfb display, a private PulseAudio daemon and a
# private headless GNOME session (Wayland), each on its own display, socket and
# runtime folder, and ends them all by process id afterwards, also when the
# command fails.
#
# The sound server has a default sink "orvane_speakers" (its monitor is the
# system audio) and a microphone source "orvane_mic" fed by playing into the
# sink "orvane_mic_feed".
#
# The Wayland session (session bus, PipeWire, WirePlumber, GNOME Shell with one
# 1280x720 virtual monitor, a terminal filled with one colour, the desktop's
# portal) is left out of the command's own environment, so that the X11 tests
# see nothing of it; its variables are exported as ORVANE_TEST_WAYLAND_* and
# tests/support/WaylandTestSession enters it.
set -uo pipefail
work=$(mktemp -d /tmp/orvane-test-servers.XXXXXX)
xvfb_pid=""
pulse_pid=""
session_pids=()
bus_pid=""
cleanup() {
  touch "$work/stopping"
  local pids=("${session_pids[@]}")
  [[ -f "$work/portal-backend.pid" ]] && pids+=("$(cat "$work/portal-backend.pid")")
  # What the bus started by itself (the permission store, the GTK portal...)
  # goes by its process id too.
  [[ -n "$bus_pid" ]] && pids+=($(bus_client_pids))
  [[ -n "$bus_pid" ]] && pids+=("$bus_pid")
  [[ -n "$pulse_pid" ]] && pids+=("$pulse_pid")
  [[ -n "$xvfb_pid" ]] && pids+=("$xvfb_pid")
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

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

# The Wayland session.
wayland_runtime="$work/wayland-runtime"
wayland_home="$work/wayland-home"
mkdir -p "$wayland_runtime" "$wayland_home" "$work/bus-services"
chmod 700 "$wayland_runtime"
wayland_bus="unix:path=$wayland_runtime/bus"
session_env=(env -u DISPLAY XDG_RUNTIME_DIR="$wayland_runtime" HOME="$wayland_home"
  XDG_CONFIG_HOME="$wayland_home/.config" XDG_DATA_HOME="$wayland_home/.local/share"
  XDG_CACHE_HOME="$wayland_home/.cache" XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
  WAYLAND_DISPLAY=wayland-0 DBUS_SESSION_BUS_ADDRESS="$wayland_bus"
  PIPEWIRE_RUNTIME_DIR="$wayland_runtime" GSETTINGS_BACKEND=memory)
session_failed() {
  echo "The Wayland test session did not start: $1" >&2
  tail -n 20 "$work"/wayland-*.log >&2
  exit 1
}
dbus_ask() {
  "${session_env[@]}" dbus-send --session --print-reply=literal --reply-timeout=2000 \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus "$@" 2>/dev/null
}
# Asking the bus for a name that is not running would start it: only its owner is checked.
has_owner() {
  [[ "$(dbus_ask org.freedesktop.DBus.NameHasOwner "string:$1")" == *true* ]]
}
# Generous: a machine busy with builds starts the shell slowly.
wait_for_owner() {
  for _ in $(seq 1 600); do
    has_owner "$1" && return 0
    sleep 0.05
  done
  return 1
}
bus_client_pids() {
  local name
  for name in $(dbus_ask org.freedesktop.DBus.ListNames | tr -s ' ' '\n' | grep '^:'); do
    dbus_ask org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" | awk '{print $2}'
  done | sort -u | grep -v -x -e "$$" -e "$bus_pid"
}
start_in_session() {
  local log="$1"; shift
  "${session_env[@]}" "$@" >"$work/wayland-$log.log" 2>&1 &
  session_pids+=($!)
}

# The bus may start the services Debian installs for it, but not the portal
# and its GNOME backend: those are started here, once each, so that no second
# copy races the first for its name.
for service in /usr/share/dbus-1/services/*.service; do
  case "$(basename "$service")" in
    org.freedesktop.portal.Desktop.service|org.freedesktop.impl.portal.desktop.gnome.service) ;;
    *) ln -s "$service" "$work/bus-services/" ;;
  esac
done
cat >"$work/session-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>$wayland_bus</listen>
  <servicedir>$work/bus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
"${session_env[@]}" dbus-daemon --config-file="$work/session-bus.conf" --nofork \
  >"$work/wayland-bus.log" 2>&1 &
bus_pid=$!
for _ in $(seq 1 100); do
  [[ -S "$wayland_runtime/bus" ]] && dbus_ask org.freedesktop.DBus.GetId >/dev/null && break
  sleep 0.05
done
[[ -S "$wayland_runtime/bus" ]] || session_failed "no session bus"

start_in_session pipewire pipewire
for _ in $(seq 1 100); do
  [[ -S "$wayland_runtime/pipewire-0" ]] && break
  sleep 0.05
done
[[ -S "$wayland_runtime/pipewire-0" ]] || session_failed "no PipeWire"
start_in_session wireplumber wireplumber

# GNOME Shell (mutter with the shell's own interfaces: the portal's dialog lists
# windows through it) ends in its login-manager set-up without a system bus: it
# gets a private one.
cat >"$work/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$wayland_runtime/system-bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/system-bus.conf" --nofork >"$work/wayland-system-bus.log" 2>&1 &
session_pids+=($!)
for _ in $(seq 1 100); do [[ -S "$wayland_runtime/system-bus" ]] && break; sleep 0.05; done
session_env+=(DBUS_SYSTEM_BUS_ADDRESS="unix:path=$wayland_runtime/system-bus")
start_in_session shell gnome-shell --headless --virtual-monitor 1280x720 --wayland --no-x11
wait_for_owner org.gnome.Mutter.ScreenCast && [[ -S "$wayland_runtime/wayland-0" ]] \
  || session_failed "no compositor"
# Something to see on the monitor, in a colour the tests look for (WaylandTestSession.h).
start_in_session client foot --override=colors.background=00c000 --window-size-pixels=640x400

# The GNOME backend crashes when a session is closed while its dialog is open;
# it is started again, so that the next test finds it.
(
  while [[ ! -f "$work/stopping" ]]; do
    "${session_env[@]}" /usr/libexec/xdg-desktop-portal-gnome >>"$work/wayland-portal-gnome.log" 2>&1 &
    echo $! >"$work/portal-backend.pid"
    wait $!
    sleep 0.2
  done
) &
session_pids+=($!)
wait_for_owner org.freedesktop.impl.portal.desktop.gnome || session_failed "no GNOME portal backend"
start_in_session portal /usr/libexec/xdg-desktop-portal
wait_for_owner org.freedesktop.portal.Desktop || session_failed "no portal"

export ORVANE_TEST_WAYLAND_RUNTIME_DIR="$wayland_runtime"
export ORVANE_TEST_WAYLAND_DISPLAY=wayland-0
export ORVANE_TEST_WAYLAND_BUS="$wayland_bus"

"$@"
