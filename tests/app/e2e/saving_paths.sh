#!/usr/bin/env bash
# Posted records reach the data file on every way the program ends: Escape in
# a search field (the window closes), SIGTERM (like the exit command); and a
# data file that can no longer be created at exit brings up the last-chance
# report, after which the program ends and the old file stays as it was.
source "$(dirname "$0")/lib.sh"
install_program
rows=("ИВАНОВ|И.И.|ЛЕНИНА|1|2|1234567|" "ПЕТРОВ|П.П.|МИРА|3|4|7654321|заметка")

# Changes the first surname in edit mode, posts it by moving down, and goes
# back to view mode, which puts the focus into the surname field.
post_a_change() {
  keys F9
  type_text "$1"
  keys Down F9
}

echo "Escape in a search field"
write_data "$E2E_WORK/abonix.xml" "${rows[@]}"
write_settings "[Data]
TableName=abonix.xml"
start_program
post_a_change Escaped
keys Escape
wait_for_exit
grep -q 'Nsa_famili="Escaped"' "$E2E_WORK/abonix.xml" || fail "Escape: the posted change is not in the data file"
[ -n "$(ini_value Keyboard Layout)" ] || fail "Escape: the settings were not saved"

echo "SIGTERM"
write_data "$E2E_WORK/abonix.xml" "${rows[@]}"
write_settings "[Data]
TableName=abonix.xml"
ini_before=$(sha256sum < "$E2E_WORK/ABONIX.INI")
start_program
post_a_change Terminated
kill -TERM "$E2E_PID"
wait_for_exit
grep -q 'Nsa_famili="Terminated"' "$E2E_WORK/abonix.xml" || fail "SIGTERM: the posted change is not in the data file"
[ "$(sha256sum < "$E2E_WORK/ABONIX.INI")" = "$ini_before" ] || fail "SIGTERM saved the settings"

echo "the data file's folder is gone at exit"
mkdir -p "$E2E_WORK/data"
write_data "$E2E_WORK/data/abonix.xml" "${rows[@]}"
write_settings "[Data]
TableName=$E2E_WORK/data/abonix.xml"
before=$(sha256sum < "$E2E_WORK/data/abonix.xml")
start_program
post_a_change Lost
mv "$E2E_WORK/data" "$E2E_WORK/moved"
keys alt+x
box=""
for i in $(seq 1 600); do
  box=$(xdotool search --onlyvisible --pid "$E2E_PID" --name '^Application Error$' 2>/dev/null | head -n1 || true)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no last-chance report"
xdotool windowfocus --sync "$box"
keys Return
wait_for_exit
[ "$(sha256sum < "$E2E_WORK/moved/abonix.xml")" = "$before" ] || fail "the old data file changed"
[ ! -e "$E2E_WORK/data" ] || fail "the missing folder was created"
echo "PASS"
