#!/usr/bin/env bash
# Measures the program as a whole and its kernels, in one run, and prints:
#   the kernels and extend_primes beside the textbook rule (Google Benchmark);
#   (a) a run from an empty directory to 2,000,000 and to 4,000,000 primes;
#   (b) the floor: the same 4,000,000-prime file written again, one write(2) per line;
#   (c) a run on 4,000,000 stored primes answering 0 (import only), beside cat;
#   the ratios (a)/(b) and (c)/cat, and the peak memory of the runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-10}

if ! command -v hyperfine >/dev/null; then
  apt-get update -qq && apt-get install -y -qq hyperfine >/dev/null
fi
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZORVEK_BENCH=ON \
  -DZORVEK_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j2 >/dev/null
zorvek=$root/build-bench/zorvek
floor=$root/build-bench/bench/rewrite_floor

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo 2000000 >answer-2m
echo 4000000 >answer-4m
echo 0 >answer-0

echo "== Kernels and extend_primes beside the textbook rule"
"$root/build-bench/bench/generation_bench" --benchmark_format=json 2>/dev/null >kernels.json
python3 - kernels.json <<'PY'
import json, sys
rows = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if "error_occurred" not in b}
for where, arg in (("near the 4,000,000th prime", "0"), ("just below 2^32", "1")):
    base = rows[f"BM_TextbookBlock/{arg}"]
    print(f"one block of 131072 integers {where}: textbook % {base / 1000:.2f} ms")
    for kernel in ("plain", "avx2", "avx512"):
        name = f"BM_KernelBlock/{kernel}/{arg}"
        if name in rows:
            print(f"  {kernel:7} {rows[name] / 1000:8.3f} ms   speed-up {base / rows[name]:6.1f}x")
base, fast = rows["BM_TextbookExtend/real_time"], rows["BM_ExtendPrimes/real_time"]
print(f"extend_primes by 200,000 primes, writes included: textbook {base:.1f} ms, "
      f"extend_primes {fast:.1f} ms, speed-up {base / fast:.1f}x")
PY

echo "== Whole runs ($runs each)"
mkdir run
(cd run && hyperfine -w 1 -r "$runs" -S bash --prepare 'rm -f primzahlen.dat config.dat' \
  --export-json ../a.json "$zorvek <../answer-2m >/dev/null" "$zorvek <../answer-4m >/dev/null" \
  >/dev/null)
cp run/primzahlen.dat stored.dat
hyperfine -w 1 -r "$runs" -S bash --prepare 'rm -f floor.dat' --export-json b.json \
  "$floor stored.dat floor.dat" >/dev/null
cmp -s stored.dat floor.dat
mkdir import
cp stored.dat import/primzahlen.dat
printf '4000000\n4000000' >import/config.dat
(cd import && hyperfine -w 3 -r $((runs * 3)) -S bash --export-json ../c.json \
  "$zorvek <../answer-0 >/dev/null" "cat primzahlen.dat >/dev/null" >/dev/null)

peak() { /usr/bin/time -f %M "$zorvek" <"$1" 2>&1 >/dev/null | tail -n 1; }
mkdir memory
peak_run=$(cd memory && peak ../answer-4m)
peak_import=$(cd import && peak ../answer-0)
printf '4000000\n4294967295' >import/config.dat
peak_import_max=$(cd import && peak ../answer-0)

python3 - "$peak_run" "$peak_import" "$peak_import_max" <<'PY'
import json, sys
def times(path):
    return [(r["command"], r["mean"], r["stddev"], r["min"]) for r in json.load(open(path))["results"]]
(_, run2, sd2, min2), (_, run4, sd4, min4) = times("a.json")
[(_, floor, sdf, minf)] = times("b.json")
(_, imp, sdi, mini), (_, cat, sdc, minc) = times("c.json")
print(f"(a) run to 2,000,000 primes:   {run2:.3f} s ± {sd2:.3f}")
print(f"(a) run to 4,000,000 primes:   {run4:.3f} s ± {sd4:.3f}")
print(f"(b) floor, 4,000,000 writes:   {floor:.3f} s ± {sdf:.3f}")
print(f"(c) import of 4,000,000 primes: {imp * 1000:.1f} ms ± {sdi * 1000:.1f}")
print(f"    cat primzahlen.dat:         {cat * 1000:.1f} ms ± {sdc * 1000:.1f}")
print(f"ratio (a)/(b), 4,000,000 primes: {run4 / floor:.3f} (means), {min4 / minf:.3f} (best runs)")
print(f"ratio (c)/cat:                   {imp / cat:.2f} (means), {mini / minc:.2f} (best runs)")
kib = lambda v: f"{int(v) / 1024:.1f} MiB"
print(f"peak memory: run to 4,000,000 {kib(sys.argv[1])}; import with capacity 4000000 "
      f"{kib(sys.argv[2])}, with capacity 4294967295 {kib(sys.argv[3])}")
PY
