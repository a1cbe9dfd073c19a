#!/usr/bin/env bash
# Times "tillkeep DIR /MAINT" on a large board against a baseline of the same
# run's unavoidable I/O: reading every input once (cat) and copying the three
# rewritten files once (cp). Prints both times and their ratio (target: 3 at
# most). Usage: bench/maintenance_bench.sh [path to tillkeep] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
tillkeep=${1:-build/release/tillkeep/tillkeep}
rounds=${2:-3}
accounts=200000 users=50000 messages=100000 history=200000

[ -x "$tillkeep" ] || { echo "no tillkeep at $tillkeep (build it first)" >&2; exit 1; }
tillkeep=$(realpath "$tillkeep")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -o "$work/fixtures" bench/maintenance_fixtures.cc
mkdir -p "$work/seed/RA"
"$work/fixtures" "$work/seed" $accounts $users $messages $history

now() { date +%s%N; }
best_run= best_base=
for ((round = 1; round <= rounds; round++)); do
  rm -rf "$work/run" && cp -r "$work/seed" "$work/run"
  cat "$work/run"/* "$work/run"/RA/* >/dev/null 2>&1 || true  # warm the cache alike for both
  start=$(now)
  (cd "$work/run" && TILLKEEP_DRIVE_C="$work/run" TILLKEEP_TODAY=2026-12-20 \
     "$tillkeep" 'C:\RA' /MAINT >"$work/out.txt")
  run=$(( $(now) - start ))

  rm -rf "$work/base" && cp -r "$work/seed" "$work/base"
  cat "$work/base"/* "$work/base"/RA/* >/dev/null 2>&1 || true
  start=$(now)
  (cd "$work/base" && cat DEPOSIT.CFG RA/CONFIG.RA RA/USERS.BBS DEPOSIT.DAT DEPOSIT.MSG \
     BANKBOOK.DAT >/dev/null && cp DEPOSIT.DAT DEPOSIT.NEW && cp DEPOSIT.MSG MESSAGES.NEW &&
     cp BANKBOOK.DAT BANKBOOK.NEW)
  base=$(( $(now) - start ))

  [ -z "$best_run" ] || [ "$run" -lt "$best_run" ] && best_run=$run
  [ -z "$best_base" ] || [ "$base" -lt "$best_base" ] && best_base=$base
done

dropped=$(grep -c '^> MAINT: User Deleted: ' "$work/out.txt" || true)
echo "board: $accounts accounts, $users users, $messages messages, $history history records"
echo "run:      $(tail -n +0 "$work/out.txt" | grep -c . ) console lines, $dropped accounts dropped"
awk -v r="$best_run" -v b="$best_base" -v n="$rounds" 'BEGIN {
  printf "maintenance run: %8.3f s (best of %d)\n", r / 1e9, n
  printf "baseline:        %8.3f s (cat of the inputs, cp of the three files)\n", b / 1e9
  printf "ratio:           %8.2f (target: at most 3)\n", r / b }'
