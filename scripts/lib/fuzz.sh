# Sourced by scripts/test and scripts/fuzz: the libFuzzer targets, built with
# clang on the fake socket layer, so that nothing they do reaches a network.

Fuzz_Build=build-fuzz
Fuzz_Targets=(receive calls pe greeting)
# Room for datagrams past the 2018 bytes a host takes.
Fuzz_Max_Length=8192

build_fuzzers() {
  CC=clang CXX=clang++ cmake -S . -B "$Fuzz_Build" -DCORVID_FUZZ=ON \
    -DCORVID_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$Fuzz_Build" -j"$Build_Jobs" \
    --target "${Fuzz_Targets[@]/#/corvid-fuzz-}" >/dev/null
}

# run_fuzzer TARGET SECONDS: fuzzes from the seed corpus, which stays as it
# is; new inputs go to the build's corpus, and an input that shows a fault
# to $Fuzz_Build/faults/TARGET/. Output goes to $Fuzz_Build/TARGET.log; on a
# fault its end is shown and the status is non-zero.
run_fuzzer() {
  local target=$1 seconds=$2
  local corpus=$Fuzz_Build/corpus/$target faults=$Fuzz_Build/faults/$target
  local log=$Fuzz_Build/$target.log
  mkdir -p "$corpus" "$faults"
  if ! "$Fuzz_Build/fuzz/corvid-fuzz-$target" -max_total_time="$seconds" \
    -max_len="$Fuzz_Max_Length" -print_final_stats=1 \
    -artifact_prefix="$faults/" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -60 "$log"
    echo "fuzz $target: fault found; the input is in $faults/." \
      "Copy it to fuzz/regressions/$target/ to keep it as a test." >&2
    return 1
  fi
  echo "fuzz $target: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") inputs in ${seconds}s, no fault"
}
