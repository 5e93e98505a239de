#!/usr/bin/env bash
# Runs "TOVI Settings" under Xvfb on a private session bus against the
# desktop's real Fcitx 5 in each state the overview's input-method card and
# the assistant's enabling step tell apart: no framework with its RIME engine
# installed (data folders without one), installed but not running, running
# with the engine off, and with it on. Photographs both views in the light and
# the dark appearance into <screenshots>/app-frontend-<state>-<view>-<appearance>.png.
set -euo pipefail
program=$1 grabber=$2 screenshots=$3 shared=$4
mkdir -p "$screenshots"
work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${fcitx:-}" ] && kill -- "-$fcitx" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "${bus:-}" ] && kill "$bus" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1440x900x24 -br -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
read -r address bus < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | paste -sd' ')
export DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$address QT_QPA_PLATFORM=xcb GSETTINGS_BACKEND=memory
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_CURRENT_DESKTOP=XFCE
export TOVI_USER_DIR=$work/home/Rime TOVI_SHARED_DIR=$shared
unset XDG_DATA_DIRS IBUS_ADDRESS QT_IM_MODULE GTK_IM_MODULE
mkdir -p "$HOME" "$XDG_CONFIG_HOME/fcitx5"
defaults="$XDG_CONFIG_HOME/app.brelt/TOVI Settings.conf"

owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# Fcitx 5 serving applications over the bus only, with RIME in its group or not.
start_fcitx() {
  local items='[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n' default=keyboard-us
  if [ "$1" = on ]; then items+='[Groups/0/Items/1]\nName=rime\nLayout=\n\n'; default=rime; fi
  printf "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=$default\n\n$items[GroupOrder]\n0=Default\n" \
    >"$XDG_CONFIG_HOME/fcitx5/profile"
  setsid fcitx5 --disable all --enable dbus,dbusfrontend,keyboard,rime >"$work/fcitx5.log" 2>&1 &
  fcitx=$!
  for _ in $(seq 300); do owned org.fcitx.Fcitx5 && return 0; sleep 0.1; done
  echo "Fcitx 5 did not start:"; cat "$work/fcitx5.log"; exit 1
}

stop_fcitx() {
  kill -- "-$fcitx" 2>/dev/null || true
  wait "$fcitx" 2>/dev/null || true
  fcitx=
  for _ in $(seq 100); do owned org.fcitx.Fcitx5 || return 0; sleep 0.1; done
}

status=0
shoot() {  # state
  for appearance in light dark; do
    for view in overview enable; do
      if [ "$view" = overview ]; then options="--pane overview"; else options="--onboarding --onboarding-step=1"; fi
      # shellcheck disable=SC2086
      "$program" $options --appearance "$appearance" >"$work/app.log" 2>&1 &
      app=$!
      sleep 3
      if ! kill -0 "$app" 2>/dev/null; then
        echo "TOVI Settings exited early ($options):"; cat "$work/app.log"; exit 1
      fi
      if [ "$view" = enable ]; then
        "$grabber" "$screenshots/app-frontend-$1-$view-$appearance.png" --size 820x620 || status=1
      else
        "$grabber" "$screenshots/app-frontend-$1-$view-$appearance.png" || status=1
      fi
      kill "$app"; wait "$app" 2>/dev/null || true
      app=
      if grep -qs "onboarding.completed" "$defaults"; then
        echo "the assistant was marked finished ($options)"; status=1
      fi
    done
  done
}

export XDG_DATA_DIRS=$work/share
shoot not-installed
unset XDG_DATA_DIRS
shoot not-running
start_fcitx off
shoot engine-off
stop_fcitx
start_fcitx on
shoot engine-on
stop_fcitx
exit $status
