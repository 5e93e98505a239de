#!/usr/bin/env bash
# Runs "TOVI Settings" on the dictionaries pane under Xvfb on a private session
# bus, with the project's web site served on loopback (StaticSite) and one
# subscription made by the built tool. The pane fetches the vocabulary
# catalogue and caches it; the pane is photographed light and dark into
# <screenshots>/app-dictionaries-<appearance>.png, and scrolled to the scheme
# catalogue into app-dictionaries-schemes-<appearance>.png.
set -euo pipefail
program=$1 grabber=$2 site=$3 tool=$4 screenshots=$5 shared=$6
mkdir -p "$screenshots"
work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "${bus:-}" ] && kill "$bus" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site/api"
"$site" "$work/site" >"$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
url=http://127.0.0.1:$(head -n1 "$work/port")
printf '托维\n你好\n世界\n' >"$work/site/words.txt"
cp "$work/site/words.txt" "$work/site/ai.txt"
cp "$work/site/words.txt" "$work/site/web.txt"
sha=$(sha256sum "$work/site/ai.txt" | cut -d' ' -f1)
cat >"$work/site/api/vocabulary.json" <<EOF
{"version": 1, "name": "测试目录", "updated": "2025-01-06", "homepage": "https://example.org/vocabulary",
 "feeds": [
  {"id": "ai", "name": "AI 术语", "description": "大模型、提示词与机器学习的常用说法。", "category": "ai",
   "entries": 5000, "url": "$url/ai.txt", "updated": "2025-01-05", "size": 1234, "sha256": "$sha"},
  {"id": "web", "name": "网络流行语", "description": "近年的网络用语。", "url": "$url/web.txt", "version": "v3"}
 ]}
EOF

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1080x720x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
read -r address bus < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | paste -sd' ')
export DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$address QT_QPA_PLATFORM=xcb TOVI_SITE_URL=$url
export LANG=zh_CN.UTF-8 HOME=$work/home TOVI_USER_DIR=$work/home/Rime TOVI_SHARED_DIR=$shared XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME"
"$tool" --user-dir "$TOVI_USER_DIR" subscribe add "$url/words.txt" --name "常用词" >"$work/tool.log" 2>&1 ||
  { echo "tovi subscribe add failed:"; cat "$work/tool.log"; exit 1; }

shoot() {  # name, appearance, expected canvas, options…
  "$program" --pane dictionaries --appearance "$2" "${@:4}" >"$work/app.log" 2>&1 &
  app=$!
  sleep 3
  if ! kill -0 "$app" 2>/dev/null; then
    echo "TOVI Settings exited early:"; cat "$work/app.log"; exit 1
  fi
  if ! "$grabber" "$screenshots/$1-$2.png" 240 700 "$3"; then status=1; fi
  kill "$app"; wait "$app" 2>/dev/null || true
  app=
}

light='#f6f6f5' dark='#1c1c1d'
status=0
for run in "light $light" "dark $dark"; do
  set -- $run
  shoot app-dictionaries "$1" "$2"
  # The scheme catalogue of the shipped registry.
  shoot app-dictionaries-schemes "$1" "$2" --scroll-to schemes
done

# The pane fetched the catalogue once and cached it in the workspace.
cache=$TOVI_USER_DIR/tovi/subscriptions/catalog.json
if ! grep -q '测试目录' "$cache" 2>/dev/null; then
  echo "the catalogue was not cached at $cache"; status=1
fi
exit $status
