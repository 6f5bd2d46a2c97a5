#!/usr/bin/env bash
# The search with real key events: typing into a search field and leaving it
# runs the search; leaving it unchanged does not. Seen from outside through
# the error box that a search on a closed data set raises, and through a
# clean exit that leaves the data file alone when the search succeeds.
source "$(dirname "$0")/lib.sh"
install_program
write_data "$E2E_WORK/abonix.xml" "ИВАНОВ|И.И.|ЛЕНИНА|1|2|1234567|" "ПЕТРОВ|П.П.|МИРА|3|4|7654321|" \
  "ИВАНЕНКО|А.Б.|МИРА|12|5|2223344|"
touch -d '2001-01-01 00:00' "$E2E_WORK/abonix.xml"
data_before=$(sha256sum < "$E2E_WORK/abonix.xml")

# Visible windows of the program captioned as the program is: the main
# window and any error box (its caption is the application's title).
titled_windows() {
  xdotool search --onlyvisible --pid "$E2E_PID" --name '^Звонбук$' 2>/dev/null || true
}
# Waits until exactly `count` such windows show, none of them `gone`; prints
# the one that isn't `known` (the newest).
wait_for_titled_windows() { # count [known] [gone]
  local i ids new
  for i in $(seq 1 600); do
    ids=$(titled_windows)
    if [ "$(printf '%s' "$ids" | grep -c .)" = "$1" ] && ! printf '%s\n' "$ids" | grep -qx "${3:-none}"; then
      new=$(printf '%s\n' "$ids" | grep -vx "${2:-none}" | head -n1)
      [ -n "$new" ] && { printf '%s' "$new"; return 0; }
    fi
    kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended"
    sleep 0.1
  done
  fail "expected $1 window(s) captioned Звонбук"
}

echo "a surname typed and left with Tab, instant search on"
write_settings "[Data]
TableName=abonix.xml
[Options]
InstantSearch=1"
start_program
type_text "ива"
keys BackSpace Tab Return Tab
# An error box would be modal and keep Alt+X from ending the program.
keys alt+x
wait_for_exit
[ "$(sha256sum < "$E2E_WORK/abonix.xml")" = "$data_before" ] || fail "the search changed the data file"

echo "a search on a closed data set shows its error"
write_settings "[Data]
TableName=missing.xml
[Options]
InstantSearch=0"
start_program
# The start-up reports the missing data file before the main window shows.
startup_box=$E2E_WINDOW
keys Return
main=$(wait_for_titled_windows 1 none "$startup_box")
xdotool windowfocus --sync "$main"
type_text "п"
keys Tab
box=$(wait_for_titled_windows 2 "$main")
xdotool windowfocus --sync "$box"
keys Return
wait_for_titled_windows 1 none "$box" > /dev/null
xdotool windowfocus --sync "$main"
# Leaving the field again without a change searches no more; an error box
# would be modal and keep Alt+X from ending the program.
keys shift+Tab Tab Return
keys alt+x
wait_for_exit
[ ! -e "$E2E_WORK/missing.xml" ] || fail "a data file was created"
echo "PASS"
