#!/bin/bash
# Runs a command with a PulseAudio server of its own whose only sink is a
# null sink, so that programs find an audio output.  Exit 77 (skipped)
# without PulseAudio.
set -u
command -v pulseaudio >/dev/null || exit 77
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime
pulseaudio -n --exit-idle-time=-1 --daemonize=no \
  --load="module-null-sink sink_name=test" --load=module-native-protocol-unix \
  2>/dev/null &
server=$!
for _ in $(seq 50); do
  [ -S "$runtime/pulse/native" ] && break
  sleep 0.1
done
"$@"
status=$?
kill "$server"
wait "$server" 2>/dev/null
rm -rf "$runtime"
exit $status
