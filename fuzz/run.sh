#!/usr/bin/env bash
# Fuzzes the readers of outside input with libFuzzer, AddressSanitizer and UBSan.
#   fuzz/run.sh TARGET SECONDS   fuzz one target (or "all": each in turn) for SECONDS
#   fuzz/run.sh --smoke [RUNS]   every target for RUNS inputs (default 2000) or 15 s, whichever
#                                comes first; ./test.sh does this
#   fuzz/run.sh --list           the targets
# The clang build lives in build-fuzz/. New inputs a long run finds are kept in
# build-fuzz/corpus/TARGET (outside the repository); a crashing input is written to
# build-fuzz/findings/TARGET/ and belongs, once fixed, in fuzz/regressions/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz

build_targets() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    # -O1 with line tables: libFuzzer's usual choice, and much quicker to build than -O2 -g.
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DMIMORA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" >/dev/null
  fi
  # Quiet when it works; a failed build shows its end, so CI's log says what broke.
  if ! cmake --build "$build" -j "$(nproc)" --target mimora_fuzz >"$build/build.log" 2>&1; then
    tail -n 60 "$build/build.log" >&2
    return 1
  fi
}

targets() {
  sed -n 's/^mimora_fuzz_target(\([a-z_]*\) .*/\1/p' "$root/fuzz/CMakeLists.txt"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

# fuzz NAME OUTPUT_CORPUS [libFuzzer options...]
fuzz() {
  local name=$1 out=$2
  shift 2
  mkdir -p "$out" "$build/findings/$name"
  local seeds=("$root/fuzz/corpus/$name")
  [ -d "$root/fuzz/regressions/$name" ] && seeds+=("$root/fuzz/regressions/$name")
  "$build/fuzz/fuzz_$name" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name/" "$@" "$out" "${seeds[@]}"
}

# The figures of one run from libFuzzer's final statistics.
summary() {
  local name=$1 log=$2
  local runs rate
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  printf '%-22s %10s runs %8s exec/s\n' "$name" "${runs:-?}" "${rate:-?}"
}

case "${1:-}" in
  --list)
    targets
    ;;
  --smoke)
    runs=${2:-2000}
    build_targets
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    for name in $(targets); do
      if ! fuzz "$name" "$scratch/$name" -runs="$runs" -max_total_time=15 >"$scratch/$name.log" 2>&1; then
        cat "$scratch/$name.log" >&2
        echo "fuzz target $name failed; its input is in $build/findings/$name/" >&2
        exit 1
      fi
      summary "$name" "$scratch/$name.log"
    done
    ;;
  ''|-*)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
  *)
    name=$1
    seconds=${2:?how many seconds}
    build_targets
    names=$name
    [ "$name" = all ] && names=$(targets)
    for n in $names; do
      log=$build/findings/$n.log
      mkdir -p "$build/findings"
      if ! fuzz "$n" "$build/corpus/$n" -max_total_time="$seconds" >"$log" 2>&1; then
        grep -E '^(==|SUMMARY|artifact_prefix|Test unit written)' "$log" >&2 || tail -40 "$log" >&2
        echo "fuzz target $n failed; see $log" >&2
        exit 1
      fi
      summary "$n" "$log"
    done
    ;;
esac
