#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (the whole tree instrumented for coverage) and
# runs each for a bounded time. Exits 1 when any target finds a crash, a
# leak, undefined behaviour, an input that takes more than 2 s or 256 MB,
# or a broken promise; the inputs that did it are left under
# <build>/fuzz/findings/<target>/.
#
#   FUZZ_SECONDS  seconds per target (default 30: about 5 minutes in all)
#   FUZZ_JOBS     parallel fuzzing processes per target (default 1)
#   FUZZ_TARGETS  which targets (default "handle tiff profile transform faults
#                 outputs heif png webp tifffile zone")
#   BUILD_FUZZ    build directory (default build-fuzz)
#   JOBS          parallel compile jobs (default: the processors)
#   FUZZ_TMPDIR   where the targets keep their scratch files (default
#                 /dev/shm when there is one)
#   FUZZ_SEED     libFuzzer's random seed (default: 1 under CI, so that a
#                 run that passed passes again; otherwise 0, a new seed each
#                 run)
#
# A finding becomes a regression case: minimise it with
#   <build>/bin/tessark_fuzz_<target> -minimize_crash=1 -runs=20000 <file>
# and commit the result under fuzz/regressions/<kind>/ (jpeg for the JPEG
# targets, heif, png, webp or tifffile for the container targets, profile,
# faults, outputs), where `make test` replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_FUZZ:-build-fuzz}
seconds=${FUZZ_SECONDS:-30}
jobs=${FUZZ_JOBS:-1}
if [[ ${CI:-} == true ]]; then seed=${FUZZ_SEED:-1}; else seed=${FUZZ_SEED:-0}; fi
targets=${FUZZ_TARGETS:-handle tiff profile transform faults outputs heif png webp tifffile zone}

# clang links the sanitizer runtime into executables only; the project's
# shared libraries take the shared runtime, found through the rpath.
runtime=$(dirname "$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)")
cmake -S . -B "$build" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSARK_FUZZ=ON -DTESSARK_SANITIZE=ON -DTESSARK_TESTS=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  "-DCMAKE_SHARED_LINKER_FLAGS=-shared-libasan -Wl,-rpath,$runtime" \
  "-DCMAKE_EXE_LINKER_FLAGS=-shared-libasan -Wl,-rpath,$runtime" >/dev/null
build_targets=(tessark_fuzz_seeds)
for t in $targets; do build_targets+=("tessark_fuzz_$t"); done
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${build_targets[@]}"

seeds=$build/fuzz/seeds
rm -rf "$seeds"
"$build/bin/tessark_fuzz_seeds" "$seeds"

# The sanitizer runtime is shared (see above) and need not be the first
# library loaded: libstdc++ comes first and intercepts nothing.
# The quarantine of freed memory is held small (ASan's default is 256 MB),
# so that the 256 MB limit below measures what the library takes.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:handle_abort=1:allocator_may_return_null=1:verify_asan_link_order=0:quarantine_size_mb=16
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Every input is written to files and read back; memory-backed scratch
# space makes that several times faster.
if [[ -z ${FUZZ_TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then FUZZ_TMPDIR=/dev/shm; fi
[[ -n ${FUZZ_TMPDIR:-} ]] && export TMPDIR=$FUZZ_TMPDIR

failed=()
for t in $targets; do
  case $t in
    profile) kind=profile dict=fuzz/ini.dict max_len=8192 ;;
    faults) kind=faults dict=fuzz/jpeg.dict max_len=65536 ;;
    outputs) kind=outputs dict=fuzz/ini.dict max_len=4096 ;;
    zone) kind=zone dict=fuzz/zone.dict max_len=8192 ;;
    heif | png | webp | tifffile) kind=$t dict=fuzz/container.dict max_len=65536 ;;
    *) kind=jpeg dict=fuzz/jpeg.dict max_len=65536 ;;
  esac
  # Every target runs within 256 MB of memory and 2 s per input: no input
  # may make the library take more (values are capped at 16 MiB, the
  # transform's coefficients at its own 16 MB limit), and a slow input is a
  # finding, not a wait.
  corpus=$build/fuzz/corpus/$t
  findings=$build/fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  parallel=()
  [[ $jobs -gt 1 ]] && parallel=(-fork="$jobs")
  regressions=()
  [[ -d fuzz/regressions/$kind ]] && regressions=("fuzz/regressions/$kind")
  echo "== fuzzing $t for ${seconds}s"
  if ! "$build/bin/tessark_fuzz_$t" "${parallel[@]}" -max_total_time="$seconds" -max_len="$max_len" \
      -seed="$seed" -timeout=2 -rss_limit_mb=256 -malloc_limit_mb=256 -dict="$dict" -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" "$seeds/$kind" "${regressions[@]}"; then
    failed+=("$t")
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs under $build/fuzz/findings/)" >&2
  exit 1
fi
echo "fuzzing found nothing"
