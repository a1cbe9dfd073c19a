#!/usr/bin/env bash
# The speed, memory and disk writes of "tillkeep DIR /MAINT" on large boards.
#
#   bench/maintenance_bench.sh [rounds [ACCOUNTS/USERS/MESSAGES/HISTORY ...]]
#   (5 rounds; 200000/50000/100000/200000 2000000/500000/1000000/2000000)
#
# For each board (bench/maintenance_fixtures.cc: 80% of the users own an
# account, a tenth of those empty, the other accounts have no user; a quarter
# of the messages marked; dates over seven years) each round measures, in an
# order that turns from round to round:
# - the run, on a fresh copy of the board;
# - "cat+cp": reading every input once and copying the three files the run
#   rewrites (DEPOSIT.DAT, DEPOSIT.MSG, BANKBOOK.DAT) once;
# - "durable": the same with the three copies synced (fsync), the floor for
#   a rewrite that must survive a power cut, as the run's does.
# Every measurement starts with the files on disk (sync) and in the page
# cache (read once). It prints the medians of the times and the ratios (the
# ratio of the medians, and the lowest and highest ratio of one round), the
# median peak resident set of the run (bench/measure.cc says what counts),
# the median bytes the run had the disk write (write_bytes of /proc/PID/io)
# and the bytes of the files it wrote (the three rewritten files and what the
# log grew by), the least it must write.
#
# TILLKEEP=path times another build of tillkeep; TMPDIR chooses the disk.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
shift || true
boards=("$@")
[ ${#boards[@]} -gt 0 ] || boards=(200000/50000/100000/200000 2000000/500000/1000000/2000000)

cmake -S . -B build/release -G Ninja >/dev/null
cmake --build build/release -j "${JOBS:-6}" --target tillkeep maintenance_fixtures measure >/dev/null
tillkeep=$(realpath "${TILLKEEP:-build/release/tillkeep/tillkeep}")
bin=$PWD/build/release/bench

work=$(mktemp -d "${TMPDIR:-/tmp}/maintenance-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
. bench/bench_common.sh
inputs="DEPOSIT.CFG RA/CONFIG.RA RA/USERS.BBS DEPOSIT.DAT DEPOSIT.MSG BANKBOOK.DAT"

warm() { (cd "$1" && cat $inputs >/dev/null); }

baseline() {  # baseline OUTFILE DURABLE
  rm -f "$work/base/"*.NEW
  sync
  warm "$work/base"
  local copy="cat $inputs >/dev/null && cp DEPOSIT.DAT DEPOSIT.NEW && cp DEPOSIT.MSG MESSAGES.NEW && cp BANKBOOK.DAT BANKBOOK.NEW"
  [ "$2" = 1 ] && copy="$copy && sync DEPOSIT.NEW MESSAGES.NEW BANKBOOK.NEW"
  (cd "$work/base" && measure "$1" sh -c "$copy")
}

printf '%-32s %8s %8s %8s %6s %11s %10s %11s %9s %9s %9s %5s\n' board run cat+cp durable \
  ratio "(per round)" "to durable" "(round)" "peak RSS" written files "w/f"
for board in "${boards[@]}"; do
  IFS=/ read -r accounts users messages history <<<"$board"
  rm -rf "$work/seed" "$work/base" "$work"/*.txt "$work"/*.raw
  mkdir -p "$work/seed/RA"
  "$bin/maintenance_fixtures" "$work/seed" "$accounts" "$users" "$messages" "$history"
  cp -r "$work/seed" "$work/base"
  files=
  for ((round = 0; round < rounds; round++)); do
    for ((step = 0; step < 3; step++)); do
      case $(((round + step) % 3)) in
        0)
          rm -rf "$work/run" && cp -r "$work/seed" "$work/run"
          sync
          warm "$work/run"
          (cd "$work/run" && TILLKEEP_DRIVE_C="$work/run" TILLKEEP_TODAY=2026-12-20 \
            measure "$work/run.txt" "$tillkeep" 'C:\RA' /MAINT)
          if [ -z "$files" ]; then  # once: what the run leaves, from a run of its own
            cp -r "$work/seed" "$work/check"
            (cd "$work/check" && TILLKEEP_DRIVE_C="$work/check" TILLKEEP_TODAY=2026-12-20 \
              "$tillkeep" 'C:\RA' /MAINT >"$work/out.txt")
            grep -qx "Done!" "$work/out.txt" || { echo "the run failed" >&2; exit 1; }
            files=$(cd "$work/check" && stat -c %s DEPOSIT.DAT DEPOSIT.MSG BANKBOOK.DAT DEPOSIT.LOG |
              awk '{ s += $1 } END { print s }')
            dropped=$(grep -c '^> MAINT: User Deleted: ' "$work/out.txt" || true)
            rm -rf "$work/check"
          fi
          ;;
        1) baseline "$work/base.txt" 0 ;;
        2) baseline "$work/durable.txt" 1 ;;
      esac
    done
  done
  summarize
  awk -v name="$board ($dropped dropped)" -v r="$run" -v b="$base" -v d="$durable" -v lo="$lo" \
      -v hi="$hi" -v lo_d="$lo_d" -v hi_d="$hi_d" -v rss="$rss" -v w="$written" -v f="$files" 'BEGIN {
    printf "%-32s %6.3fs %6.3fs %6.3fs %6.2f %11s %10.2f %11s %6.1fMiB %7.1fMB %7.1fMB %5.2f\n",
      name, r / 1e6, b / 1e6, d / 1e6, r / b, sprintf("%.2f-%.2f", lo, hi), r / d,
      sprintf("%.2f-%.2f", lo_d, hi_d), rss / 1024, w / 1e6, f / 1e6, w / f }'
done
echo "($rounds rounds; medians; written: bytes the run had the disk write; files: the bytes of the files it wrote)"
