# What the benchmark scripts share; sourced by them, with $bin the folder of
# the built measuring programs and $work their scratch folder.

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# measure OUTFILE COMMAND...: appends "wall_us rss_kb write_bytes" to OUTFILE.
measure() {
  local out=$1
  shift
  "$bin/measure" "$@" 2>>"$out.raw" >/dev/null
  tail -n 1 "$out.raw" >>"$out"
}

# summarize: the medians and the ratios of one board's rounds, from
# $work/run.txt, $work/base.txt and $work/durable.txt, into run, rss, written,
# base, durable and the lowest and highest ratio of one round to each baseline
# (lo, hi; lo_d, hi_d).
summarize() {
  paste -d ' ' "$work/run.txt" "$work/base.txt" "$work/durable.txt" |
    awk '{ print $1 / $4, $1 / $7 }' >"$work/ratios.txt"
  run=$(cut -d ' ' -f 1 "$work/run.txt" | median)
  rss=$(cut -d ' ' -f 2 "$work/run.txt" | median)
  written=$(cut -d ' ' -f 3 "$work/run.txt" | median)
  base=$(cut -d ' ' -f 1 "$work/base.txt" | median)
  durable=$(cut -d ' ' -f 1 "$work/durable.txt" | median)
  read -r lo hi lo_d hi_d < <(awk 'NR == 1 { a = b = $1; c = d = $2 }
    { if ($1 < a) a = $1; if ($1 > b) b = $1; if ($2 < c) c = $2; if ($2 > d) d = $2 }
    END { print a, b, c, d }' "$work/ratios.txt")
}
