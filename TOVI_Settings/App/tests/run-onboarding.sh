#!/usr/bin/env bash
# Runs "TOVI Settings" under Xvfb (1440 × 900, black root) on a private
# session bus with temporary folders: a first launch shows the first-run
# assistant at 820 × 600, "--onboarding --onboarding-step=3" at 840 × 720, and
# "--pane about" the window's content at 1080 × 720 without marking the
# assistant finished. Screenshots go to <screenshots>/app-onboarding-*.png.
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

display=:$((500 + RANDOM % 400))
Xvfb "$display" -screen 0 1440x900x24 -br -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
read -r address bus < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | paste -sd' ')
export DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$address QT_QPA_PLATFORM=xcb GSETTINGS_BACKEND=memory
export HOME=$work/home TOVI_USER_DIR=$work/home/Rime TOVI_SHARED_DIR=$shared XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME"
defaults="$XDG_CONFIG_HOME/app.brelt/TOVI Settings.conf"

status=0
# name, expected window size, launch options
while read -r name size options; do
  # shellcheck disable=SC2086
  "$program" $options >"$work/app.log" 2>&1 &
  app=$!
  sleep 3
  if ! kill -0 "$app" 2>/dev/null; then
    echo "TOVI Settings exited early ($options):"; cat "$work/app.log"; exit 1
  fi
  if ! "$grabber" "$screenshots/app-onboarding-$name.png" --size "$size"; then
    echo "with options: $options"; status=1
  fi
  kill "$app"; wait "$app" 2>/dev/null || true
  app=
  if grep -qs "onboarding.completed" "$defaults"; then
    echo "the assistant was marked finished ($options)"; status=1
  fi
done <<'RUNS'
first 820x600
habits 840x720 --onboarding --onboarding-step=3
about 1080x720 --pane about
RUNS
exit $status
