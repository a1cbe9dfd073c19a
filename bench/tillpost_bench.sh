#!/usr/bin/env bash
# The speed, memory and disk writes of tillpost on large boards.
#
#   bench/tillpost_bench.sh [rounds [ACCOUNTS/POSTINGS ...]]
#   (7 rounds; 200000/20000 2000000/200000 2000000/2000 2000000/0)
#
# For each board (a DEPOSIT.DAT of ACCOUNTS accounts and a THEBANK.EXT of
# POSTINGS postings that name existing accounts in any case, new names, and
# new names again: bench/make_posting_bench.cc; 0 postings is an empty
# THEBANK.EXT) each round measures, in an order that turns from round to round:
# - tillpost, on fresh copies of both files;
# - "cat+cp": reading both files once and copying DEPOSIT.DAT once;
# - "durable": the same with the copy synced (fsync), the floor for a run
#   that must survive a power cut, as tillpost's does.
# Every measurement starts with the files on disk (sync) and in the page
# cache (read once). It prints the medians of the times and the ratios (the
# ratio of the medians, and the lowest and highest ratio of one round), the
# median peak resident set of tillpost (bench/measure.cc says what counts),
# the median bytes tillpost had the disk write (write_bytes of /proc/PID/io),
# and the bytes of the 4 KiB pages of DEPOSIT.DAT that hold a changed or new
# record, the least a run must write there.
#
# TILLPOST=path times another build of tillpost; TMPDIR chooses the disk.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
shift || true
boards=("$@")
[ ${#boards[@]} -gt 0 ] || boards=(200000/20000 2000000/200000 2000000/2000 2000000/0)

cmake -S . -B build/release -G Ninja >/dev/null
cmake --build build/release -j "${JOBS:-6}" --target tillpost make_posting_bench measure changed_pages >/dev/null
tillpost=$(realpath "${TILLPOST:-build/release/tillpost/tillpost}")
bin=$PWD/build/release/bench

work=$(mktemp -d "${TMPDIR:-/tmp}/tillpost-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
. bench/bench_common.sh

fresh_run() {
  rm -rf "$work/run" && mkdir "$work/run"
  cp "$work/master/DEPOSIT.DAT" "$work/master/THEBANK.EXT" "$work/run/"
  sync
  cat "$work/run/DEPOSIT.DAT" "$work/run/THEBANK.EXT" >/dev/null
}

baseline() {  # baseline OUTFILE DURABLE
  rm -f "$work/base/COPY.DAT"
  sync
  cat "$work/base/DEPOSIT.DAT" "$work/base/THEBANK.EXT" >/dev/null
  local copy='cat DEPOSIT.DAT THEBANK.EXT >/dev/null && cp DEPOSIT.DAT COPY.DAT'
  [ "$2" = 1 ] && copy="$copy && sync COPY.DAT"
  (cd "$work/base" && measure "$1" sh -c "$copy")
}

printf '%-16s %9s %9s %9s %8s %13s %10s %13s %9s %9s %9s %5s\n' board tillpost cat+cp durable \
  "ratio" "(per round)" "to durable" "(round)" "peak RSS" written changed "w/c"
for board in "${boards[@]}"; do
  accounts=${board%/*} postings=${board#*/}
  rm -rf "$work/master" "$work/base" "$work"/*.txt "$work"/*.raw
  mkdir "$work/master" "$work/base"
  (cd "$work/master" && TILLKEEP_TODAY=2026-01-15 "$bin/make_posting_bench" "$accounts" "$postings")
  cp "$work/master/DEPOSIT.DAT" "$work/master/THEBANK.EXT" "$work/base/"
  changed=
  for ((round = 0; round < rounds; round++)); do
    for ((step = 0; step < 3; step++)); do
      case $(((round + step) % 3)) in
        0)
          fresh_run
          (cd "$work/run" && TILLKEEP_TODAY=2026-01-15 measure "$work/run.txt" "$tillpost")
          [ ! -e "$work/run/THEBANK.EXT" ] || { echo "tillpost left THEBANK.EXT" >&2; exit 1; }
          if [ -z "$changed" ]; then
            changed=$(("$("$bin/changed_pages" "$work/master/DEPOSIT.DAT" "$work/run/DEPOSIT.DAT")" * 4096))
          fi
          ;;
        1) baseline "$work/base.txt" 0 ;;
        2) baseline "$work/durable.txt" 1 ;;
      esac
    done
  done
  summarize
  awk -v name="$accounts/$postings" -v r="$run" -v b="$base" -v d="$durable" -v lo="$lo" -v hi="$hi" \
      -v lo_d="$lo_d" -v hi_d="$hi_d" -v rss="$rss" -v w="$written" -v c="$changed" 'BEGIN {
    printf "%-16s %7.1fms %7.1fms %7.1fms %8.2f %13s %10.2f %13s %6.1fMiB %7.1fMB %7.1fMB %5s\n",
      name, r / 1000, b / 1000, d / 1000, r / b, sprintf("%.2f-%.2f", lo, hi), r / d,
      sprintf("%.2f-%.2f", lo_d, hi_d), rss / 1024, w / 1e6, c / 1e6,
      (c > 0 ? sprintf("%.2f", w / c) : "-") }'
done
echo "($rounds rounds; medians; written: bytes tillpost had the disk write; changed: the 4 KiB pages of DEPOSIT.DAT holding changed records)"
