#!/usr/bin/env bash
# Large clipboard contents on X11 (build/bin/x11_clipboard_roundtrip) on a
# private Xvfb: xclip reading what the product holds, and the product reading
# what xclip holds, both through INCR. Usage: bench/x11-clipboard.sh [BYTES] [ROUNDS].
# Services write to files and are stopped by pid.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUENBRY_BUILD_DIR:-build}
[[ -x $build/bin/x11_clipboard_roundtrip ]] || cmake --build "$build" --target x11_clipboard_roundtrip >/dev/null
command -v xclip >/dev/null || { echo "x11-clipboard: xclip is missing (./scripts/bootstrap)" >&2; exit 1; }

work=$(mktemp -d)
xvfb=
cleanup() {
  [[ -n $xvfb ]] && { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.02; done
[[ -s $work/display ]] || { echo "x11-clipboard: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=":$(head -n1 "$work/display")" "$build/bin/x11_clipboard_roundtrip" "${1:-1048576}" "${2:-9}" "$work"
