# Drives the real program under scripts/run-loopback through its input file
# (XQ_INPUT) and watches it through the messages the loopback servers
# receive (the run's "received" file, written as they come). Sourced by
# program_road_test.sh and scripts/readme-pictures, which set
#   road_build  the folder of Xq, XqLoopbackServer and XqContentTool
#   road_dir    a folder of the caller's: the input file and the run folder
#               (road_dir/run, whose demo content is made once) go there
# and may set road_env to more NAME=VALUE words for the run's environment.
# road_program is the running run-loopback's process id (empty when none).
road_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
road_program=
road_env=()

# Starts the program through run-loopback with these switches; its output goes
# to road_dir/out.
road_start() {
  : >"$road_dir/input"
  rm -f "$road_dir/run/received"
  env "${road_env[@]}" XQ_INPUT="$road_dir/input" "$road_top/scripts/run-loopback" "$road_build" "$road_dir/run" "$@" \
    </dev/null >"$road_dir/out" 2>&1 &
  road_program=$!
}
road_feed() { printf '%s\n' "$@" >>"$road_dir/input"; }
# Whether the servers received these messages, in this order (others between).
road_received() {
  [ -f "$road_dir/run/received" ] || return 1
  local want=("$@") i=0 line
  while read -r line && [ "$i" -lt "${#want[@]}" ]; do
    [ "$line" = "${want[$i]}" ] && i=$((i + 1))
  done <"$road_dir/run/received"
  [ "$i" -eq "${#want[@]}" ]
}
# Waits up to SECONDS for `road_received ...`; false when the time ran out.
road_await() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$end" ]; do
    road_received "$@" && return 0
    kill -0 "$road_program" 2>/dev/null || { road_received "$@"; return; }
    sleep 0.2
  done
  return 1
}
# Runs the command (a feed) and waits for the messages; again (up to 8
# times) while they do not come: the screen that takes it may not be up yet.
road_press_until() {
  local command=$1 seconds=$2
  shift 2
  for _ in 1 2 3 4 5 6 7 8; do
    $command
    road_await "$seconds" "$@" && return 0
  done
  return 1
}
road_enter() { road_feed "key 0x1C"; }
# Closes the window and waits for the program's end; its status in road_status.
road_finish() {
  road_feed close
  road_status=0
  wait "$road_program" || road_status=$?
  road_program=
}
# Ends a program still running (for an EXIT trap).
road_stop() {
  if [ -n "$road_program" ] && kill -0 "$road_program" 2>/dev/null; then
    kill -TERM "$road_program" 2>/dev/null || true
    wait "$road_program" 2>/dev/null || true
  fi
  road_program=
}
