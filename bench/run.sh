#!/usr/bin/env bash
# Runs every benchmark at each record count given (100000 1000000 10000000
# when none is) and prints the machine it ran on and one Markdown table row
# per figure: the median, and in brackets the slowest run, for each count.
# The raw output of each benchmark is kept in bench-results/ under the build
# folder.
#
# Usage: bash bench/run.sh [records ...]     (BUILD=build by default;
#        TABLE_ONLY=1 prints the table again from the kept output)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100000 1000000 10000000)
out="$build/bench-results"
export ABONIX_PROGRAM="$PWD/$build/bin/Abonix"
[[ $build == /* ]] && ABONIX_PROGRAM="$build/bin/Abonix"
mkdir -p "$out"

for bench in bench_engine bench_window bench_search bench_report; do
  [ -x "$build/bench/$bench" ] || { echo "missing $build/bench/$bench: build first" >&2; exit 1; }
done

if [ -z "${TABLE_ONLY:-}" ]; then
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'),"\
     "$(free -g | awk '/^Mem:/ {print $2}') GB memory; load before: $(uptime | sed 's/.*load average: //')"
for n in "${counts[@]}"; do
  for bench in bench_engine bench_window bench_search bench_report; do
    start=$(date +%s)
    "$build/bench/$bench" "$n" > "$out/$bench.$n.txt" 2> "$out/$bench.$n.err" || {
      echo "$bench $n failed; see $out/$bench.$n.err" >&2; exit 1; }
    echo "ran $bench $n in $(( $(date +%s) - start )) s" >&2
  done
done
echo "Load after: $(uptime | sed 's/.*load average: //')"
echo
fi

# The figures of the table: benchmark, figure (without _median), what it is.
figures=(
  "bench_engine file_binary_size|binary data file"
  "bench_engine file_xml_size|XML data file"
  "bench_engine open_binary_cold|open binary file, not cached"
  "bench_engine open_binary_warm|open binary file, cached"
  "bench_engine open_xml_cold|open XML file, not cached"
  "bench_engine open_xml_warm|open XML file, cached"
  "bench_engine peak_memory_open_binary|peak memory, binary open"
  "bench_engine peak_memory_open_xml|peak memory, XML open"
  "bench_engine memory_bandwidth_one_core|memory bandwidth, one core"
  "bench_engine floor_prefix_column_pass|floor: one pass over 8-byte prefixes"
  "bench_engine filter_common_surname_1_letter|filter: common surname, 1 letter"
  "bench_engine sqlite_best_common_surname_1_letter|SQLite best plan, same"
  "bench_engine filter_rare_surname_4_letters|filter: rare surname, 4 letters"
  "bench_engine sqlite_best_rare_surname_4_letters|SQLite best plan, same"
  "bench_engine filter_surname_initials_street|filter: surname + initials + street"
  "bench_engine sqlite_best_surname_initials_street|SQLite best plan, same"
  "bench_engine filter_house_and_flat|filter: house and flat"
  "bench_engine sqlite_best_house_and_flat|SQLite best plan, same"
  "bench_engine filter_all_seven_fields|filter: all seven fields"
  "bench_engine sqlite_best_all_seven_fields|SQLite best plan, same"
  "bench_engine locate_late_hit|locate, late hit"
  "bench_engine locate_miss|locate, no hit"
  "bench_engine insert_middle|insert and post in the middle"
  "bench_engine delete_middle|delete in the middle"
  "bench_engine save_binary|save binary file"
  "bench_engine save_xml|save XML file"
  "bench_window launch_to_window_shown_cold|launch to shown window, not cached"
  "bench_window launch_to_window_shown_warm|launch to shown window, cached"
  "bench_window launch_peak_memory|peak memory of the launched program"
  "bench_window launch_xml_to_window_shown_cold|launch to shown window, XML file, not cached"
  "bench_window launch_xml_to_window_shown_warm|launch to shown window, XML file, cached"
  "bench_window launch_xml_peak_memory|peak memory of the launched program, XML file"
  "bench_window scroll_page_repaint|grid: scroll a page and repaint"
  "bench_window scroll_line_repaint|grid: scroll a line and repaint"
  "bench_window grid_repaint|grid: repaint the rows where they stand"
  "bench_search search_field_exit|search on leaving a field"
  "bench_search search_label_click_all|search label click, all records"
  "bench_search instant_search_keystroke|instant search keystroke"
  "bench_report report_generation|report: all pages"
  "bench_report report_pages_held|report: memory held by the pages"
  "bench_report report_peak_memory|report: peak memory of the process"
  "bench_report preview_first_page|preview: first page shown"
  "bench_report print_command_first_page|print command: first page shown"
)

header="| figure | unit |"
rule="|---|---|"
for n in "${counts[@]}"; do header+=" $n |"; rule+="---:|"; done
echo "$header"
echo "$rule"
for entry in "${figures[@]}"; do
  key=${entry%%|*}; label=${entry#*|}
  bench=${key%% *}; name=${key#* }
  row="| $label |"
  unit=""
  cells=""
  for n in "${counts[@]}"; do
    file="$out/$bench.$n.txt"
    [ -f "$file" ] || file=/dev/null
    cell=$(awk -v name="$name" '
      function f(v) {
        if (v >= 100) return sprintf("%.0f", v)
        if (v >= 10) return sprintf("%.1f", v)
        if (v >= 1) return sprintf("%.2f", v)
        return sprintf("%.3g", v)
      }
      $1 == name "_median" { median = $2; unit = $3 }
      $1 == name "_max"    { max = $2 }
      $1 == name           { median = $2; unit = $3 }
      END {
        if (median == "") { print "|-"; exit }
        if (max != "") printf "%s|%s (%s)\n", unit, f(median), f(max)
        else printf "%s|%s\n", unit, f(median)
      }' "$file")
    [ -n "${cell%%|*}" ] && unit=${cell%%|*}
    cells+=" ${cell#*|} |"
  done
  echo "$row $unit |$cells"
done
