#!/usr/bin/env bash
# The program's road as `make run` walks it, without a display: the real
# program under scripts/run-loopback, driven through its input file (XQ_INPUT)
# and watched through the messages the loopback servers receive (the run's
# "received" file, written as they come). The plain account signs in from the
# command line, Enter plays the selected character, the program travels to
# the game server and loads the demo map, W walks and stops, and closing the
# window ends the program with status 0, the character's summary sent. Each step waits
# for what the servers see, with a bound; a key that came before its screen
# was ready is pressed again.
#   tests/support/loopback/program_road_test.sh BUILD_DIR
# BUILD_DIR holds Xq, XqLoopbackServer and XqContentTool.
set -euo pipefail

road_build=$(cd "${1:?usage: program_road_test.sh BUILD_DIR}" && pwd)
road_dir=$(mktemp -d)
# shellcheck source=road_drive.sh
. "$(dirname "$0")/road_drive.sh"
# No display: the windows live unseen and draw offscreen. 15 frames a
# second, the least the program takes, and a small content download keep
# the run's CPU small.
road_env=(-u DISPLAY -u WAYLAND_DISPLAY XQ_RUN_CONTENT_KB=1024)
cleanup() {
  road_stop
  rm -rf "$road_dir"
}
trap cleanup EXIT
fail() {
  echo "program road test: $*" >&2
  [ -f "$road_dir/out" ] && grep -v -e '^ProcessBlt' -e '^Invalid text fixup' -e '^in text string' "$road_dir/out" | tail -40 >&2
  [ -f "$road_dir/run/received" ] && echo "received: $(tr '\n' ' ' <"$road_dir/run/received")" >&2
  exit 1
}
start() { road_start -fps 15 "$@"; }
walk() {
  road_feed "down 0x11"
  sleep 1
  road_feed "up 0x11"
}

# ---- The road ----------------------------------------------------------------------
# Signed in from the command line: the portal login (56), after the greeting
# and the message of the day's checksum, then the system information (15).
start -email demo@xq.test -password any -character Hero
road_await 240 "auth 1" "auth 2" "auth 35" "auth 56" "auth 15" || fail "no sign-in reached the server"
# The command line's character plays right after the sign-in, without a key:
# Hero is the current character (no select request), the travel request (41)
# reaches the authentication server, and the game server sees the client
# ready (152), every map file in (142) and its maps (153).
road_await 60 "auth 15" "auth 41" || fail "the command line's character was not played after the sign-in"
road_await 120 "game 152" "game 142" "game 153" || fail "the map was not loaded"
road_feed focus
# W held walks the player (67); released, it stops (77).
road_press_until walk 4 "game 67" "game 77" || fail "W did not walk the player on the map"
# Escape and the leave dialog's "Characters" lead back to the select screen:
# the summary sent on leaving (9) carries the level the map gave Hero, which
# its card then reads. The dialog is centred in the window (1024 x 768
# without a display), its middle button a little below the centre.
characters() {
  road_feed "key 0x01"
  sleep 1
  road_feed "click 512 422"
}
road_press_until characters 6 "game 77" "auth 9" || fail "Escape and Characters did not leave the map"
sleep 2
grep -aq '^UiGameSendSummary (33): Hero at level 20$' "$road_dir/out" || fail "the summary on leaving lost Hero's level"
# Back on the select screen nothing plays by itself; Enter plays Hero again.
sleep 3
[ "$(grep -c '^auth 41$' "$road_dir/run/received")" = 1 ] || fail "the select screen after the map played by itself"
road_press_until road_enter 10 "auth 9" "auth 41" || fail "Enter on the select screen after the map sent no travel request"
road_finish
[ "$road_status" = 0 ] || fail "the program ended with status $road_status"
# Leaving the map: the character's summary to the authentication server (9).
road_received "auth 41" "auth 9" || fail "no summary upload on leaving"
# The login's territory, kept in the registry of the run's home.
grep -rqx 'dword Territory=0' "$road_dir/run/home/.local/share/Xq/Registry" || fail "the account's territory was not written"

# ---- Runs that stop short --------------------------------------------------------------
# One a line: the account and password given on the command line, where the
# road stops, and why. A stop is checked as what the servers never receive,
# over a few seconds after the step before it; the program still ends in
# order when its window is closed.
#   no-login   the portal refuses the password: no login (56) reaches the
#              authentication server after its greeting
#   no-travel  the character must be renamed first (refusal 107): Enter on
#              the select screen sends no travel request (41)
while read -r account password stop why; do
  start -email "$account" -password "$password" -character Hero
  case $stop in
    no-login)
      road_await 240 "auth 1" "auth 2" "auth 35" || fail "$account: the server was not greeted"
      sleep 8
      ! road_received "auth 56" || fail "$account: a login reached the server ($why)"
      ;;
    no-travel)
      road_await 240 "auth 56" "auth 15" || fail "$account: no sign-in reached the server"
      road_feed focus
      for _ in 1 2 3; do
        road_enter
        sleep 3
      done
      ! road_received "auth 41" || fail "$account: a travel request reached the server ($why)"
      ;;
  esac
  road_finish
  [ "$road_status" = 0 ] || fail "$account: the program ended with status $road_status"
done <<'RUNS'
demo@xq.test    wrong    no-login   the portal refuses the password
rename@xq.test  rename   no-travel  Hero must take a new name first
RUNS
echo "program road test: passed"
