#!/usr/bin/env bash
# The memory of tillpost does not grow with the bytes or the lines of
# THEBANK.EXT, only with the distinct names it posts to. Each case posts
# 100 MB against a DEPOSIT.DAT of 200,000 accounts and prints tillpost's peak
# resident set (bench/measure.cc says what counts); the target is under 64 MB
# for every case.
#
#   bench/tillpost_memory_bench.sh [megabytes]
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-100}
bytes=$((megabytes * 1024 * 1024))

cmake -S . -B build/release -G Ninja >/dev/null
cmake --build build/release -j "${JOBS:-6}" --target tillpost make_posting_bench measure >/dev/null
tillpost=$PWD/build/release/tillpost/tillpost
make_files=$PWD/build/release/bench/make_posting_bench
measure=$PWD/build/release/bench/measure

work=$(mktemp -d "${TMPDIR:-/tmp}/tillpost-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/master" "$work/run"
(cd "$work/master" && TILLKEEP_TODAY=2026-01-15 "$make_files" 200000 1)

# name, then the line that fills the file
cases=(
  "line ends (CR LF)|"
  "nameless lines|:5"
  "postings to one account|John Smith:1"
)
worst=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  line=${entry#*|}
  rm -f "$work/run/"*
  cp "$work/master/DEPOSIT.DAT" "$work/run/"
  { yes "$line"$'\r' || true; } | head -c "$bytes" >"$work/run/THEBANK.EXT"
  cd "$work/run"
  kib=$("$measure" "$tillpost" 2>&1 >/dev/null | tail -n 1 | cut -d ' ' -f 2)
  [ ! -e THEBANK.EXT ] && [ ! -e THEBANK.WRK ] || { echo "tillpost failed on $name" >&2; exit 1; }
  cd - >/dev/null
  awk -v n="$name" -v m="$megabytes" -v k="$kib" \
    'BEGIN { printf "%-26s %4d MB of THEBANK.EXT: peak RSS %6.1f MiB\n", n, m, k / 1024 }'
  if [ "$kib" -gt "$worst" ]; then worst=$kib; fi
done
awk -v w="$worst" 'BEGIN { printf "worst: %.1f MiB (target: under 64 MiB)\n", w / 1024 }'
