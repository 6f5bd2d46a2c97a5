#!/usr/bin/env bash
# Edit mode with real key events: F9, a changed cell posted by moving to the
# next record, a second change left unposted, then the exit command. The data
# file holds the posted change and not the unposted one.
source "$(dirname "$0")/lib.sh"
install_program
write_data "$E2E_WORK/abonix.xml" "ИВАНОВ|И.И.|ЛЕНИНА|1|2|1234567|" "ПЕТРОВ|П.П.|МИРА|3|4|7654321|заметка" \
  "СИДОРОВ|С.С.|ГАГАРИНА|5|6|1112233|"
write_settings "[Data]
TableName=abonix.xml"

start_program
keys F9
type_text "Smith"
keys Down
type_text "Jones"
keys Return
keys alt+x
wait_for_exit

data=$(cat "$E2E_WORK/abonix.xml")
grep -q 'Nsa_famili="Smith"' <<<"$data" || fail "the posted change is not in the data file"
grep -q 'Jones' <<<"$data" && fail "an unposted change reached the data file"
grep -q 'Nsa_famili="ПЕТРОВ"' <<<"$data" || fail "the record left unposted lost its value"
grep -q 'ИВАНОВ' <<<"$data" && fail "the changed record kept its old value"
[ "$(grep -c '<ROW ' <<<"$data")" = 3 ] || fail "records were added or lost"
echo "PASS"
