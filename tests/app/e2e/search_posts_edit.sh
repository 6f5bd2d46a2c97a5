#!/usr/bin/env bash
# A click on the search panel's caption in edit mode posts the record being
# edited before it searches, with the cell's text closed by Enter and with
# the text still being typed into the cell. The posted record no longer
# passes, so the next record becomes current: a second edit lands on it, not
# on the posted one. Cyrillic is typed through the Russian layout group,
# which the program puts in force at start-up.
source "$(dirname "$0")/lib.sh"
setxkbmap -layout us,ru || fail "setxkbmap failed"
install_program
rows=("ИВАНОВ|И.И.|МИРА|1|2|1234567|")
for i in 0 1 2 3 4 5 6 7 8 9; do rows+=("АА0$i|А.А.|ЛЕНИНА|$i|1|123450$i|"); done
rows+=("ПЕТРОВ|П.П.|МИРА|3|4|7654321|")

# The caption of the search panel: centred, just below the menu bar.
click_search_caption() {
  local width
  width=$(xdotool getwindowgeometry "$E2E_WINDOW" | awk '/Geometry:/ {split($2, g, "x"); print g[1]}')
  xdotool mousemove --window "$E2E_WINDOW" $((width / 2)) 30 click 1
}

# Searches surname АА, edits the first found record's surname in edit mode
# and clicks the caption; then edits the record that became current.
run_case() { # name, keys that end the first edit (none: still typing)
  echo "$1"
  write_data "$E2E_WORK/abonix.xml" "${rows[@]}"
  write_settings "[Data]
TableName=abonix.xml"
  start_program
  type_text "АА"
  keys Tab
  keys F9
  type_text "ББ99"
  if [ -n "$2" ]; then keys "$2"; fi
  click_search_caption
  type_text "ВВ11"
  click_search_caption
  keys alt+x
  wait_for_exit

  local names
  names=$(grep -o 'Nsa_famili="[^"]*"' "$E2E_WORK/abonix.xml" | sed 's/.*="\(.*\)"/\1/' | tr '\n' ' ')
  local expected="ИВАНОВ ББ99 ВВ11 АА02 АА03 АА04 АА05 АА06 АА07 АА08 АА09 ПЕТРОВ "
  [ "$names" = "$expected" ] || fail "$1: surnames in the data file: $names (expected $expected)"
}

run_case "the cell closed with Enter" Return
run_case "the cell still being typed into" ""
echo "PASS"
