#!/usr/bin/env bash
# Builds a fuzz preset and runs libFuzzer targets one after another.
#
#   fuzz/run.sh TARGET SECONDS [TARGET ...]
#
# e.g. fuzz/run.sh envelope_fuzzer 600 hex_decode_fuzzer reply_grid_fuzzer
# Each target keeps its corpus in fuzz-out/TARGET/corpus (kept between runs) and writes
# crash inputs to fuzz-out/TARGET/; its log is fuzz-out/TARGET/last-run.log, and one line
# per run (time, preset, flags, executions, coverage, result) is added to
# fuzz-out/TARGET/runs.txt, so that several runs can be added up.
# Environment: FUZZ_PRESET (default "fuzz", ASan+UBSan; "fuzz-ubsan" is faster and finds
# no memory errors), FUZZ_FLAGS (more libFuzzer flags, e.g. "-max_len=4096"),
# FUZZ_BUILD_JOBS (default 2).
# Exit status: 0 when every target ran its time without a finding, 1 otherwise.
set -euo pipefail

if [[ $# -lt 2 || ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 TARGET SECONDS [TARGET ...]" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=$2
targets=("$1" "${@:3}")
preset=${FUZZ_PRESET:-fuzz}
build="$root/build-$preset"
jobs=${FUZZ_BUILD_JOBS:-2}
read -r -a flags <<<"${FUZZ_FLAGS:-}"

cd "$root"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

status=0
for target in "${targets[@]}"; do
  out="$root/fuzz-out/$target"
  mkdir -p "$out/corpus"
  log="$out/last-run.log"
  echo "== $target: ${seconds}s, $preset ${flags[*]}, corpus $out/corpus"
  # Checked-in seeds (fuzz/seeds/NAME for NAME_fuzzer) are read but never written; the
  # result-page targets also get the dictionary of the engine's markup.
  extra=()
  seeds="$root/fuzz/seeds/${target%_fuzzer}"
  [[ -d $seeds ]] && extra+=("$seeds")
  [[ $target == *_page_fuzzer ]] && extra+=("-dict=$root/fuzz/result_page.dict")
  # One process (no -jobs/-workers), so the run uses a single core.
  if "$build/$target" "$out/corpus" "${extra[@]}" -max_total_time="$seconds" \
       -print_final_stats=1 -artifact_prefix="$out/" -rss_limit_mb=2048 -timeout=60 \
       "${flags[@]}" >"$log" 2>&1; then
    result="no findings"
  else
    result="FINDING (see $log and $out/crash-* / leak-* / timeout-*)"
    status=1
  fi
  runs=$(grep -Eo '^stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || true)
  corpus=$(find "$out/corpus" -type f | wc -l)
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  summary="${runs:-?} executions, ${cov:-cov: ?}, corpus $corpus files: $result"
  echo "== $target: $summary"
  echo "$(date -u +%FT%TZ) ${seconds}s $preset ${flags[*]:-} | $summary" >>"$out/runs.txt"
done
exit $status
