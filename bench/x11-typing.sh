#!/usr/bin/env bash
# Typing speed on X11: the X11 keyboard backend (build/bin/x11_type) against
# xdotool's `type` at its default rate, on the same 1,000 characters (a third
# of them with no key in the layout: accents, CJK, emoji) into the same
# client (build/bin/x11_key_recorder) on a private Xvfb. One run each;
# prints the time until the client had every character, the characters lost
# or out of place, and the ratio. Services write to files and are stopped by pid.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUENBRY_BUILD_DIR:-build}
count=${1:-1000}
for program in x11_type x11_key_recorder; do
  [[ -x $build/bin/$program ]] || cmake --build "$build" --target "$program" >/dev/null
done
command -v xdotool >/dev/null || { echo "x11-typing: xdotool is missing (./scripts/bootstrap)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.02; done
[[ -s $work/display ]] || { echo "x11-typing: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

python3 - "$count" >"$work/text.txt" <<'PY'
import random, sys
extra = list("éüßñçøÅ€łŒ日本語中한국ΩπЖж") + ["😀", "🎉", "🚀", "𝄞"]
rng = random.Random(7)
sys.stdout.write("".join(rng.choice(extra) if rng.random() < 0.3 else chr(rng.randint(0x21, 0x7E)) for _ in range(int(sys.argv[1]))))
PY

# Runs the typist command "$2" into a fresh recorder; prints "seconds lost".
measure() {
  local name=$1 typist=$2
  mkfifo "$work/$name.in"
  "$build/bin/x11_key_recorder" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.log" &
  local recorder=$!
  pids+=($recorder)
  exec 4>"$work/$name.in" # the recorder runs until this closes
  for _ in $(seq 500); do grep -q ready "$work/$name.out" && break; sleep 0.01; done
  local start end lines last=-1 still=0
  start=$(date +%s.%N)
  bash -c "$typist" >"$work/$name.typist.log" 2>&1 &
  local typist_pid=$!
  # Done when every character arrived, or when nothing more came for 5 s.
  while :; do
    lines=$(($(wc -l <"$work/$name.out") - 1))
    if ((lines >= count)); then end=$(date +%s.%N); break; fi
    if ((lines == last)); then
      still=$((still + 1))
      if ((still >= 500)); then end=$(date +%s.%N); break; fi
    else
      last=$lines; still=0; end=$(date +%s.%N)
    fi
    sleep 0.01
  done
  wait "$typist_pid" || true
  exec 4>&-
  wait "$recorder" 2>/dev/null || true
  python3 - "$work/text.txt" "$work/$name.out" "$start" "$end" <<'PY'
import difflib, sys
expected = ["U+%04X" % ord(c) for c in open(sys.argv[1], encoding="utf-8").read()]
received = [l.strip() for l in open(sys.argv[2]) if l.startswith("U+")]
matched = sum(b.size for b in difflib.SequenceMatcher(None, expected, received, autojunk=False).get_matching_blocks())
print("%.3f %d" % (float(sys.argv[4]) - float(sys.argv[3]), len(expected) - matched + (len(received) - matched)))
PY
}

read -r ours ours_lost < <(measure quenbry "'$build/bin/x11_type' <'$work/text.txt'")
read -r xdo xdo_lost < <(measure xdotool "xdotool type --file '$work/text.txt'")
echo "x11 typing, $count characters into a real X client:"
echo "  x11_type  ${ours} s, ${ours_lost} characters lost or out of place"
echo "  xdotool   ${xdo} s, ${xdo_lost} characters lost or out of place (default delay)"
python3 -c "print('  ratio     %.1fx faster' % ($xdo / $ours))"
