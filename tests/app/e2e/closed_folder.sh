#!/usr/bin/env bash
# An ordinary user whose data file lies in a folder that the user may not
# write to (mode 0555) but that the user may write itself (mode 0644): a
# record deleted with Ctrl+Delete reaches the file at exit, and nothing else
# is left in the folder. Run as root, the program runs as the user nobody.
source "$(dirname "$0")/lib.sh"
install_program
folder=$E2E_WORK/closed
mkdir "$folder"
write_data "$folder/abonix.xml" "ИВАНОВ|И.И.|ЛЕНИНА|1|2|1234567|" "ПЕТРОВ|П.П.|МИРА|3|4|7654321|заметка" \
  "СИДОРОВ|С.С.|ГАГАРИНА|5|6|1112233|"
write_settings "[Data]
TableName=$folder/abonix.xml"
chmod 0644 "$folder/abonix.xml"

if [ "$(id -u)" = 0 ]; then
  command -v setpriv > /dev/null || fail "setpriv is needed to run as an ordinary user"
  user=$(id -u nobody)
  group=$(id -g nobody)
  home=$E2E_WORK/home
  mkdir "$home"
  # The display's key, readable by that user.
  if [ -n "${XAUTHORITY:-}" ]; then
    cp "$XAUTHORITY" "$home/.Xauthority"
  fi
  chown -R "$user:$group" "$folder" "$home"
  chmod 0755 "$E2E_WORK"
  E2E_AS_USER="setpriv --reuid=$user --regid=$group --clear-groups env HOME=$home XAUTHORITY=$home/.Xauthority XDG_RUNTIME_DIR="
fi
chmod 0555 "$folder"
# The user may not create files in the folder (root may, and is not tested).
if [ -n "${E2E_AS_USER:-}" ]; then
  $E2E_AS_USER touch "$folder/probe" 2> /dev/null && fail "the folder is open to the user"
fi

start_program
if [ -n "${E2E_AS_USER:-}" ]; then
  [ "$(stat -c %u "/proc/$E2E_PID")" = "$user" ] || fail "the program does not run as the ordinary user"
fi
keys F9 Down ctrl+Delete
box=$(wait_for_window '^Confirm$')
xdotool windowfocus --sync "$box"
keys Return
xdotool windowfocus --sync "$E2E_WINDOW"
keys alt+x
wait_for_exit

chmod 0755 "$folder"
names=$(grep -o 'Nsa_famili="[^"]*"' "$folder/abonix.xml" | sed 's/.*="\(.*\)"/\1/' | tr '\n' ' ')
[ "$names" = "ИВАНОВ СИДОРОВ " ] || fail "surnames in the data file: $names"
grep -q '</DATAPACKET>' "$folder/abonix.xml" || fail "the data file was cut short"
left=$(ls -A "$folder")
[ "$left" = "abonix.xml" ] || fail "files in the folder: $left"
[ "$(stat -c %a "$folder/abonix.xml")" = 644 ] || fail "the data file's mode changed"
echo "PASS"
