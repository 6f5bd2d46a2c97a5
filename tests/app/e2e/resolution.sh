#!/usr/bin/env bash
# The window is laid out in pixels and never scaled: at every resolution
# setting of the screen (Xft.dpi) it opens centred with the same size, 639
# pixels wide, its 507-pixel client area below the menu bar.
source "$(dirname "$0")/lib.sh"
install_program
write_data "$E2E_WORK/abonix.xml" "ИВАНОВ|И.И.|ЛЕНИНА|1|2|1234567|"
write_settings "[Data]
TableName=abonix.xml"

read -r screen_w screen_h < <(xwininfo -root | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }')

# Whether `a` and `b` differ by one pixel at most.
near() { [ $(($1 - $2)) -ge -1 ] && [ $(($1 - $2)) -le 1 ]; }

geometry() { # the main window's x y width height
  xwininfo -id "$E2E_WINDOW" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }'
}

reference=
for dpi in 96 120 144 192; do
  echo "Xft.dpi $dpi"
  xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi
"
  start_program
  read -r x y w h < <(geometry)
  echo "  window at $x,$y, $w x $h"
  [ "$w" = 639 ] || fail "at $dpi dpi the window is $w pixels wide, not 639"
  # The client area's 507 pixels and a menu bar of one line of its font.
  [ "$h" -gt 507 ] && [ "$h" -lt 540 ] || fail "at $dpi dpi the window is $h pixels high"
  [ -z "$reference" ] && reference="$w $h"
  [ "$w $h" = "$reference" ] || fail "at $dpi dpi the window is $w x $h, at 96 dpi $reference"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ] \
    || fail "at $dpi dpi the window reaches off the screen"
  near "$x" $(((screen_w - w) / 2)) && near "$y" $(((screen_h - h) / 2)) \
    || fail "at $dpi dpi the window is not centred on the screen"
  stop_program
  wait "$E2E_PID" 2>/dev/null || true
  E2E_PID=
done
echo "PASS"
