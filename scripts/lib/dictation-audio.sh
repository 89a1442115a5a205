# Sourced by the session scripts. start_dictation_audio WORK [RUN_AS...]
# starts a PulseAudio server (as RUN_AS, when given) in the caller's
# XDG_RUNTIME_DIR whose default source is the monitor of the null sink
# "dictation": what is played into the sink is what the microphone hears.
# Its output goes to WORK/pulseaudio.log; its pid is added to the caller's
# `pids`. Calls the caller's `fail` when the server does not start.
start_dictation_audio() {
  local work=$1
  shift
  touch "$work/pulseaudio.log"
  (($# == 0)) || chown "$(stat -c %U "$XDG_RUNTIME_DIR"):" "$work/pulseaudio.log"
  "$@" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-native-protocol-unix auth-anonymous=1" \
    -L "module-null-sink sink_name=dictation rate=16000" \
    -L module-always-sink >"$work/pulseaudio.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do "$@" pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  "$@" pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
  "$@" pactl set-default-sink dictation
  "$@" pactl set-default-source dictation.monitor
}
