#!/usr/bin/env bash
# Installs what is needed, builds, makes the sample recordings and plays four
# of them on a 2x2 camera wall with kova-play: in an X11 window when a display
# is reachable (DISPLAY set), headless otherwise. Either way the desktop is
# saved as a PNG at the end and its path printed. Where GStreamer's RTSP
# server is installed, the test camera runs on the loopback interface for as
# long as the wall does and the last pane watches it live.
#
#   bash Tools/demo.sh [kova-play options]   e.g. --duration 60, --headless
#
# KOVA_DEMO_SECONDS sets how long the wall plays (default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
bash Tools/deps.sh
cmake -S . -B build -G Ninja >/dev/null
targets=(kova-play)
for optional in kova-vendor-sample kova-test-camera; do
  if cmake --build build --target help | grep -q "^$optional:"; then targets+=("$optional"); fi
done
cmake --build build --target "${targets[@]}"
bash Tools/kova-play/gen-samples.sh samples

files=(samples/cam1-h264.mp4 samples/cam2-mpeg4-g711u.mkv)
if [ -s samples/cam6-vendor.hik ]; then
  files+=(samples/cam6-vendor.hik)
else
  files+=(samples/cam4-h264-g711a.mov)
fi
camera=build/Tools/test-camera/kova-test-camera
camera_pid=""
if [ -x "$camera" ]; then
  port=$(( 20000 + $$ % 20000 ))
  "$camera" --port "$port" --user demo:demo >/dev/null &
  camera_pid=$!
  trap 'kill "$camera_pid" 2>/dev/null; wait "$camera_pid" 2>/dev/null || true' EXIT
  files+=("rtsp://demo:demo@127.0.0.1:$port/cam")
else
  files+=(samples/cam3-mjpeg-g726.mkv)
fi

viewer=--headless
if [ -n "${DISPLAY:-}" ]; then
  viewer=--x11
  # Sound to the machine's sound card when it has one; the null sink otherwise.
  if [ -z "${KOVA_WAVE_OUT:-}" ] && grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
    export KOVA_WAVE_OUT=alsa
  fi
fi
echo "Playing ${files[*]//demo:demo@/***@} ($viewer)"
status=0
build/Tools/kova-play/kova-play "$viewer" --duration "${KOVA_DEMO_SECONDS:-15}" --sound 2 \
  --screenshot "$PWD/samples/wall.png" "$@" "${files[@]}" || status=$?
exit "$status"
