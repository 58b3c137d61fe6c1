#!/usr/bin/env bash
# scripts/run-loopback from outside, with a fake program in its place
# (XQ_RUN_PROGRAM): while the fake runs, the three servers the script printed
# must accept connections; afterwards the servers must be gone, the script
# must return the fake's status, and the run's content folder must hold the
# demo map and every file of both UI sets (the kit's and the game UI's, the
# game UI's version where both have an id), line for line as the content
# tool lists them.
#   tests/support/loopback/run_loopback_test.sh BUILD_DIR
# BUILD_DIR holds XqLoopbackServer and XqContentTool (no Xq is needed).
set -euo pipefail

build=$(cd "${1:?usage: run_loopback_test.sh BUILD_DIR}" && pwd)
top=$(cd "$(dirname "$0")/../../.." && pwd)
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
fail() {
  echo "run-loopback test: $*" >&2
  exit 1
}

cat >"$d/fake" <<'EOF'
#!/usr/bin/env bash
# Stands in for Xq: notes its switches and which listed server accepts a
# connection, then ends with status 3.
printf '%s\n' "$*" >"$FAKE_DIR/args"
run=$(dirname "$XQ_HOSTS")
while read -r name address; do
  [ "$name" = ready ] && continue
  if (exec 3<>"/dev/tcp/${address%:*}/${address##*:}") 2>/dev/null; then
    echo "$name $address" >>"$FAKE_DIR/up"
  fi
done <"$run/servers.out"
exit 3
EOF
chmod +x "$d/fake"

status=0
FAKE_DIR=$d XQ_RUN_PROGRAM=$d/fake "$top/scripts/run-loopback" "$build" "$d/run" -email demo@xq.test \
  >"$d/out" 2>&1 || status=$?
[ "$status" = 3 ] || { cat "$d/out" >&2; fail "the script returned $status, not the program's 3"; }
[ "$(cat "$d/args")" = "-email demo@xq.test" ] || fail "the program got '$(cat "$d/args")'"
for name in files auth game; do
  grep -q "^$name " "$d/up" || fail "the $name server did not accept a connection while the program ran"
done
# Stopped with the program: nothing listens at the addresses any more.
while read -r name address; do
  if (exec 3<>"/dev/tcp/${address%:*}/${address##*:}") 2>/dev/null; then
    fail "the $name server still listens at $address after the program ended"
  fi
done <"$d/up"

# The content: the demo map, and each UI set's listing found in the run's.
"$build/XqContentTool" list "$d/run/content" >"$d/run.list"
"$build/XqContentTool" ui "$d/ui"
"$build/XqContentTool" gameui "$d/gameui"
# Each folder's own dependency table (file 4097) aside.
"$build/XqContentTool" list "$d/ui" | awk '$1 == "file" && $3 != 4097' >"$d/ui.list"
"$build/XqContentTool" list "$d/gameui" | awk '$1 == "file" && $3 != 4097' >"$d/gameui.list"
[ -s "$d/ui.list" ] && [ -s "$d/gameui.list" ] || fail "a UI set lists no files"
grep -q '^file 249856 249856 current ' "$d/run.list" || fail "the content has no demo map"
missing=$(grep -Fvx -f "$d/run.list" "$d/gameui.list" || true)
[ -z "$missing" ] || fail "game UI files missing from the content: $missing"
# Every kit file not replaced by the game UI's, and every demo map file.
"$build/XqContentTool" map "$d/map"
"$build/XqContentTool" list "$d/map" | awk '$1 == "file" && $3 != 4097' >"$d/map.list"
missing=$(awk 'FILENAME == ARGV[1] { taken[$3]; next } !($3 in taken)' "$d/gameui.list" "$d/ui.list" |
  grep -Fvx -f "$d/run.list" || true)
[ -z "$missing" ] || fail "UI kit files missing from the content: $missing"
missing=$(grep -Fvx -f "$d/run.list" "$d/map.list" || true)
[ -z "$missing" ] || fail "demo map files missing from the content: $missing"
echo "run-loopback test: passed"
