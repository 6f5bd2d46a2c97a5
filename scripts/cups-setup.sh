#!/usr/bin/env bash
# Makes sure a local CUPS server runs with a PDF printer queue for the print
# tests: starts cupsd when it is not running and adds the queue "AbonixPDF"
# (cups-pdf), whose files land in /var/spool/cups-pdf/<user>. Installs
# nothing (scripts/deps.sh test does); does nothing harmful when run again.
# Without CUPS on the machine it says so and leaves; the tests then skip.
set -uo pipefail

queue=AbonixPDF
outdir=/var/spool/cups-pdf

if ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null; then
  echo "cups-setup: CUPS is not installed; printing tests will be skipped." >&2
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "cups-setup: not root; leaving CUPS as it is." >&2
  exit 0
fi

# cups-pdf writes each user's files to a folder of its own under $outdir.
conf=/etc/cups/cups-pdf.conf
if [ -f "$conf" ] && ! grep -q "^Out $outdir/\${USER}\$" "$conf"; then
  sed -i '/^Out /d' "$conf"
  echo "Out $outdir/\${USER}" >> "$conf"
fi
mkdir -p "$outdir"
chmod 1777 "$outdir"

running() { lpstat -r 2>/dev/null | grep -q "is running"; }
if ! running; then
  mkdir -p /run/cups /var/spool/cups/tmp
  cupsd >/dev/null 2>&1 || true
  for _ in $(seq 1 50); do running && break; sleep 0.2; done
fi
if ! running; then
  echo "cups-setup: cupsd did not start; printing tests will be skipped." >&2
  exit 0
fi

if ! lpstat -p "$queue" >/dev/null 2>&1; then
  ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  if [ -f "$ppd" ]; then
    lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ppd"
  else
    model=$(lpinfo -m 2>/dev/null | awk 'tolower($0) ~ /pdf/ {print $1; exit}')
    [ -n "$model" ] && lpadmin -p "$queue" -E -v cups-pdf:/ -m "$model"
  fi
fi
if lpstat -p "$queue" >/dev/null 2>&1; then
  cupsenable "$queue" 2>/dev/null || true
  cupsaccept "$queue" 2>/dev/null || true
  echo "cups-setup: queue $queue ready, files in $outdir"
else
  echo "cups-setup: could not add the queue $queue; printing tests will be skipped." >&2
fi
exit 0
