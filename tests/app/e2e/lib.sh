# Helpers for driving the built program under Xvfb with real X key events.
# Sourced by the scenario scripts; each runs inside xvfb-run.

set -euo pipefail

E2E_PROGRAM=${E2E_PROGRAM:?path of the built program}
E2E_WORK=$(mktemp -d)
trap 'stop_program; rm -rf "$E2E_WORK"' EXIT
E2E_PID=

fail() { echo "FAIL: $*" >&2; exit 1; }

# A copy of the program in a folder of its own, so its settings file is ours.
install_program() {
  cp "$E2E_PROGRAM" "$E2E_WORK/Abonix"
}

write_settings() { # text of ABONIX.INI (CRLF added)
  printf '%s' "$1" | sed 's/$/\r/' > "$E2E_WORK/ABONIX.INI"
}

write_data() { # file name, then rows as "famili|initsi|street|home|room|tele|prim"
  local file=$1; shift
  {
    printf '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<DATAPACKET Version="2.0"><METADATA><FIELDS>'
    local f w
    for f in famili:20 initsi:5 street:30 home:5 room:5 tele:9 prim:20; do
      printf '<FIELD attrname="Nsa_%s" fieldtype="string" WIDTH="%s"/>' "${f%%:*}" "${f##*:}"
    done
    printf '</FIELDS><PARAMS/></METADATA><ROWDATA>\n'
    local row IFS='|'
    for row in "$@"; do
      read -r a b c d e g h <<<"$row"
      printf '<ROW Nsa_famili="%s" Nsa_initsi="%s" Nsa_street="%s" Nsa_home="%s" Nsa_room="%s" Nsa_tele="%s" Nsa_prim="%s"/>\n' \
        "$a" "$b" "$c" "$d" "$e" "$g" "$h"
    done
    printf '</ROWDATA></DATAPACKET>\n'
  } > "$file"
}

# The first visible window of the program whose caption matches the pattern.
program_window() { # caption pattern
  xdotool search --all --onlyvisible --pid "$E2E_PID" --name "$1" 2>/dev/null | head -n1 || true
}

# Waits for a visible window of the program captioned so; prints its id.
wait_for_window() { # caption pattern
  local wid="" i
  for i in $(seq 1 600); do
    wid=$(program_window "$1")
    [ -n "$wid" ] && { printf '%s' "$wid"; return 0; }
    kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended before a window '$1' showed"
    sleep 0.1
  done
  fail "no window '$1'"
}

# Starts the program and waits until its main window has the keyboard focus.
start_program() {
  (cd "$E2E_WORK" && exec ${E2E_AS_USER:-} ./Abonix) &
  E2E_PID=$!
  local wid="" i
  for i in $(seq 1 600); do
    wid=$(program_window '^Звонбук$')
    [ -n "$wid" ] && break
    kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended before its window showed"
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no main window"
  xdotool windowfocus --sync "$wid"
  E2E_WINDOW=$wid
}

keys() { xdotool key --delay 30 "$@"; }
type_text() { xdotool type --delay 30 "$1"; }

# Waits for the program to end by itself; fails when it does not.
wait_for_exit() {
  local i
  for i in $(seq 1 600); do
    kill -0 "$E2E_PID" 2>/dev/null || { wait "$E2E_PID" || true; E2E_PID=; return 0; }
    sleep 0.1
  done
  fail "the program did not end"
}

stop_program() {
  if [ -n "${E2E_PID:-}" ] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill -KILL "$E2E_PID" 2>/dev/null || true
  fi
}

# The value of a key in the settings file, without its line end ("" when absent).
ini_value() { # section key
  awk -v s="[$1]" -v k="$2" 'BEGIN{IGNORECASE=1} {sub(/\r$/,"")} /^\[/{in_s=(tolower($0)==tolower(s))} in_s && index(tolower($0), tolower(k)"=")==1 {print substr($0, length(k)+2)}' "$E2E_WORK/ABONIX.INI"
}
