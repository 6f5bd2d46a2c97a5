#!/usr/bin/env bash
# The exit command leaves the settings and the unchanged data file alone;
# Escape in a search field closes the window, which saves the settings.
source "$(dirname "$0")/lib.sh"
install_program
write_data "$E2E_WORK/abonix.xml" "ИВАНОВ|И.И.|ЛЕНИНА|1|2|1234567|" "ПЕТРОВ|П.П.|МИРА|3|4|7654321|заметка"
write_settings "[Data]
TableName=abonix.xml
[Options]
InstantSearch=1
[Keyboard]
Layout=68748313"
touch -d '2001-01-01 00:00' "$E2E_WORK/abonix.xml"
ini_before=$(sha256sum < "$E2E_WORK/ABONIX.INI")
data_before=$(stat -c %Y "$E2E_WORK/abonix.xml")

echo "exit command (Alt+X)"
start_program
keys alt+x
wait_for_exit
[ "$(sha256sum < "$E2E_WORK/ABONIX.INI")" = "$ini_before" ] || fail "the exit command changed the settings file"
[ "$(stat -c %Y "$E2E_WORK/abonix.xml")" = "$data_before" ] || fail "an unchanged directory was written"

echo "Escape in a search field"
start_program
keys Escape
wait_for_exit
[ "$(ini_value Data TableName)" = "abonix.xml" ] || fail "TableName lost"
[ "$(ini_value Options InstantSearch)" = "1" ] || fail "InstantSearch not written back as 1"
[ -n "$(ini_value Keyboard Layout)" ] || fail "Layout not written"
[ "$(stat -c %Y "$E2E_WORK/abonix.xml")" = "$data_before" ] || fail "an unchanged directory was written"

echo "SIGTERM ends the program like the exit command"
write_settings "[Data]
TableName=abonix.xml"
ini_before=$(sha256sum < "$E2E_WORK/ABONIX.INI")
start_program
kill -TERM "$E2E_PID"
wait_for_exit
[ "$(sha256sum < "$E2E_WORK/ABONIX.INI")" = "$ini_before" ] || fail "SIGTERM saved the settings"
echo "PASS"
