#!/usr/bin/env bash
# The speed of tillpost on a large board: a DEPOSIT.DAT of 200,000 accounts
# and a THEBANK.EXT of 20,000 postings (existing accounts in any case, new
# names, and new names posted again). Each round times one tillpost run on
# fresh copies of the files, and, in the same round, the baseline of reading
# both files once and copying DEPOSIT.DAT once (cat, cp). It prints the
# median of each and their ratio; the target is a ratio of at most 3. As
# tillpost syncs what it writes, it also prints the ratio to the same
# baseline with the copy synced.
#
#   bench/tillpost_bench.sh [accounts [postings [rounds]]]
set -euo pipefail
cd "$(dirname "$0")/.."
accounts=${1:-200000}
postings=${2:-20000}
rounds=${3:-7}

cmake -S . -B build/release -G Ninja >/dev/null
cmake --build build/release -j "${JOBS:-6}" --target tillpost make_posting_bench >/dev/null
tillpost=$PWD/build/release/tillpost/tillpost
make_files=$PWD/build/release/bench/make_posting_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/tillpost-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/master" "$work/run"
(cd "$work/master" && TILLKEEP_TODAY=2026-01-15 "$make_files" "$accounts" "$postings")

now() { echo "${EPOCHREALTIME/[.,]/}"; }  # microseconds
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

run_times=()
base_times=()
synced_times=()
for ((i = 0; i < rounds; i++)); do
  rm -f "$work/run/"*
  cp "$work/master/DEPOSIT.DAT" "$work/master/THEBANK.EXT" "$work/run/"
  cd "$work/run"
  # Both timings start from files that are on disk and in the page cache, so
  # tillpost's syncs write only what it wrote itself.
  sync
  cat DEPOSIT.DAT THEBANK.EXT >/dev/null
  start=$(now)
  "$tillpost" >tillpost.out
  run_times+=($(($(now) - start)))
  [ ! -e THEBANK.EXT ] && [ "$(tail -n 1 tillpost.out)" = "Done!" ] || { echo "tillpost failed" >&2; exit 1; }
  cp "$work/master/THEBANK.EXT" .
  sync
  start=$(now)
  cat DEPOSIT.DAT THEBANK.EXT >/dev/null
  cp DEPOSIT.DAT COPY.DAT
  base_times+=($(($(now) - start)))
  # tillpost makes its writes durable (journal, then DEPOSIT.DAT, each
  # synced); so does this second baseline with its copy.
  rm -f COPY.DAT
  sync
  start=$(now)
  cat DEPOSIT.DAT THEBANK.EXT >/dev/null
  cp DEPOSIT.DAT COPY.DAT
  sync COPY.DAT
  synced_times+=($(($(now) - start)))
  cd - >/dev/null
done

run=$(printf '%s\n' "${run_times[@]}" | median)
base=$(printf '%s\n' "${base_times[@]}" | median)
synced=$(printf '%s\n' "${synced_times[@]}" | median)
size=$(stat -c %s "$work/master/DEPOSIT.DAT")
echo "accounts: $accounts ($size bytes), postings: $postings, rounds: $rounds"
awk -v r="$run" -v b="$base" -v s="$synced" 'BEGIN {
  printf "tillpost:                 %8.1f ms (median)\n", r / 1000
  printf "baseline cat + cp:        %8.1f ms (median)\n", b / 1000
  printf "ratio:                    %8.2f (target: at most 3)\n", r / b
  printf "baseline cat + cp + sync: %8.1f ms (median)\n", s / 1000
  printf "ratio to the synced copy: %8.2f\n", r / s
}'
