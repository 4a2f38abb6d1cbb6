#!/usr/bin/env bash
# zorvek.exe under Wine beside its floor:
#   the run from an empty directory to 4,000,000 primes
#     (printf '4000000\r\n' | zorvek.exe, its output to /dev/null);
#   the floor: the same primes file (CR LF) written again, one WriteFile per
#     line, through a handle opened as the program opens it (rewrite_floor.exe).
# hyperfine times both, ROUNDS rounds (default 4) of RUNS runs each (default
# 3), the two commands in turn round after round, so that a machine that slows
# down or speeds up meanwhile affects both alike; printed are best and median
# of each and their ratios. Both go through cmake/run-on-wine.sh (its prefix:
# ZORVEK_WINEPREFIX), which starts Wine's session once, before the first round.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${ROUNDS:-4}
runs=${RUNS:-3}
build=$root/build-windows-bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVEK_BENCH=ON -DZORVEK_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" >/dev/null
cmake --build "$build" -j2 --target zorvek rewrite_floor >/dev/null
runner=$root/cmake/run-on-wine.sh
zorvek=$build/zorvek.exe
floor=$build/bench/rewrite_floor.exe

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir stored run
(cd stored && printf '4000000\r\n' | "$runner" "$zorvek" >/dev/null)
[ "$(wc -l <stored/primzahlen.dat)" = 4000000 ]

for round in $(seq "$rounds"); do
  hyperfine --style none --runs "$runs" --export-json "round-$round.json" \
    --prepare 'rm -f run/primzahlen.dat run/config.dat floor.dat' \
    -n run "cd run && printf '4000000\\r\\n' | '$runner' '$zorvek' >/dev/null" \
    -n floor "'$runner' '$floor' stored/primzahlen.dat floor.dat" >/dev/null
done
cmp stored/primzahlen.dat floor.dat
(cd run && printf '4000000\r\n' | "$runner" "$zorvek" >/dev/null)
cmp stored/primzahlen.dat run/primzahlen.dat

python3 - round-*.json <<'PY'
import json, statistics, sys
times = {}
for name in sys.argv[1:]:
    for result in json.load(open(name))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
best = {key: min(values) for key, values in times.items()}
median = {key: statistics.median(values) for key, values in times.items()}
labels = {"run": "run to 4,000,000 primes", "floor": "floor: 4,000,000 WriteFile"}
for key in ("run", "floor"):
    print(f"{labels[key]:28} best {best[key]:6.3f} s, median {median[key]:6.3f} s "
          f"over {len(times[key])} runs")
print(f"ratio run/floor: {best['run'] / best['floor']:.3f} (best), "
      f"{median['run'] / median['floor']:.3f} (medians)")
PY
