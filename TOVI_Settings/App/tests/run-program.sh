#!/usr/bin/env bash
# Runs "TOVI Settings" under Xvfb on a private session bus with temporary
# folders, once per set of launch options, photographs the screen into
# <screenshots>/app-<pane>-<appearance>.png and checks the canvas colour of the
# detail column.
set -euo pipefail
program=$1 grabber=$2 screenshots=$3 shared=$4
mkdir -p "$screenshots"
work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "${bus:-}" ] && kill "$bus" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1080x720x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
read -r address bus < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | paste -sd' ')
export DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$address QT_QPA_PLATFORM=xcb
export HOME=$work/home TOVI_USER_DIR=$work/home/Rime TOVI_SHARED_DIR=$shared XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME"
# IBus's RIME folder, not the workspace, for the import sheet to plan.
mkdir -p "$XDG_CONFIG_HOME/ibus/rime"
printf 'patch:\n  menu/page_size: 7\n' >"$XDG_CONFIG_HOME/ibus/rime/default.custom.yaml"
printf '# Rime table\n托维\ttovi\t1\n' >"$XDG_CONFIG_HOME/ibus/rime/custom_phrase.txt"

light='#f6f6f5' dark='#1c1c1d'
# The canvas behind an open sheet, dimmed.
dimmed='#9f9f9f'
status=0
# pane, appearance option, expected canvas, further options
for run in "stats dark $dark" "keys light $light" "about dark $dark" "general Dark $light" \
           "overview light $dimmed --import-sheet" "schemas dark $dark" \
           "phrases light $light" "phrases dark $dark" "sync light $light" "sync dark $dark" \
           "appearance light $light --scroll-to fonts" "appearance dark $dark --scroll-to fonts"; do
  set -- $run
  "$program" --pane "$1" --appearance "$2" "${@:4}" >"$work/app.log" 2>&1 &
  app=$!
  sleep 3
  if ! kill -0 "$app" 2>/dev/null; then
    echo "TOVI Settings exited early:"; cat "$work/app.log"; exit 1
  fi
  # A point of the detail column's canvas below the pane's content and left of it.
  if ! "$grabber" "$screenshots/app-$1-$2.png" 240 700 "$3"; then status=1; fi
  kill "$app"; wait "$app" 2>/dev/null || true
  app=
done

# A theme link opened from the desktop while the application runs: the later
# start hands it over and exits at once; the running window shows the alert of
# a link it can't read, over the dimmed window.
"$program" --pane overview --appearance light >"$work/app.log" 2>&1 &
app=$!
sleep 3
if ! timeout 10 "$program" --open-url 'tovi-ime://theme?v=1&d=broken' >"$work/second.log" 2>&1; then
  echo "the later start did not hand its link over:"; cat "$work/second.log"; status=1
fi
sleep 2
dimmed='#9f9f9f'  # the light canvas under the alert's dimming
if ! "$grabber" "$screenshots/app-theme-link-light.png" 240 700 "$dimmed"; then status=1; fi
kill "$app"; wait "$app" 2>/dev/null || true
app=
# TOVI keeps its files in the XDG base directories: nothing of it in ~/Library.
if [ -e "$HOME/Library" ]; then echo "the program made ~/Library:"; find "$HOME/Library"; status=1; fi
exit $status
