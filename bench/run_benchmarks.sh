#!/usr/bin/env bash
# Measures the program as a whole and its kernels, in one run, and prints:
#   the kernels and extend_primes beside the textbook rule (Google Benchmark);
#   each line parser of the import on 4,000,000 lines and on the 10-digit lines of
#   the last primes below 2^32, and the import with each;
#   the stream of next primes (every prime below 2^32, the first 4,000,000) with
#   each sieve kernel, and the sieve alone;
#   (a) a run from an empty directory to 2,000,000 and to 4,000,000 primes;
#   (b) the floor: the same 4,000,000-prime file written again, one write(2) per line;
#   (d) the run to 4,000,000 primes again with its output on a pseudo-terminal, where
#       the progress line is drawn;
#   (c) a run on 4,000,000 stored primes answering 0 (import only), beside cat;
#   the ratios (a)/(b), (d)/(b) and (c)/cat, and the peak memory of the runs.
# The commands of (a), (b) and (c) take turns, round after round, so that a
# machine that slows down or speeds up meanwhile affects all alike.
# With FULL_RANGE=1 it also times a run over the whole 32-bit range: every
# prime below 2^32 (capacity raised to 203280221), about 2.2 GB of file; the
# import of that file, every entry proven, beside cat (best and median of
# three, in turn); and a list of 202,280,221 primes extended to all of them;
# each with its peak memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-10}
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZORVEK_BENCH=ON \
  -DZORVEK_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j2 >/dev/null
zorvek=$root/build-bench/zorvek
floor=$root/build-bench/bench/rewrite_floor

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "== Kernels and extend_primes beside the textbook rule"
"$root/build-bench/bench/generation_bench" --benchmark_format=json 2>/dev/null >kernels.json
python3 - kernels.json <<'PY'
import json, sys
rows = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if "error_occurred" not in b}
for where, arg in (("near the 4,000,000th prime", "0"), ("just below 2^32", "1")):
    base = rows[f"BM_TextbookBlock/{arg}"]
    print(f"one block of 131072 integers {where}: textbook % {base / 1000:.2f} ms")
    for kernel in ("plain", "avx2", "avx512", "avx512short"):
        name = f"BM_KernelBlock/{kernel}/{arg}"
        if name in rows:
            print(f"  {kernel:11} {rows[name] / 1000:8.3f} ms   speed-up {base / rows[name]:6.1f}x")
base, fast = rows["BM_TextbookExtend/real_time"], rows["BM_ExtendPrimes/real_time"]
print(f"extend_primes by 200,000 primes, writes included: textbook {base:.1f} ms, "
      f"extend_primes {fast:.1f} ms, speed-up {base / fast:.1f}x")
PY

echo "== Line parsers of the import, each forced"
"$root/build-bench/bench/import_bench" --benchmark_format=json --benchmark_repetitions=5 \
  2>/dev/null >import.json
python3 - import.json <<'PY'
import json, statistics, sys
rows = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration" and "error_occurred" not in b:
        rows.setdefault(b["run_name"], []).append(b["real_time"])
for name, times in rows.items():
    print(f"{name:32} median {statistics.median(times):7.2f} ms over {len(times)} runs")
PY

echo "== The stream of next primes and the sieve, each kernel forced"
"$root/build-bench/bench/sieve_bench" --benchmark_format=json --benchmark_repetitions=3 \
  2>/dev/null >sieve.json
python3 - sieve.json <<'PY'
import json, statistics, sys
rows = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration" and "error_occurred" not in b:
        rows.setdefault(b["run_name"], []).append((b["real_time"], b["cpu_time"], b["time_unit"]))
for name, times in rows.items():
    unit = times[0][2]
    print(f"{name:40} median {statistics.median(t[0] for t in times):9.2f} {unit} "
          f"(cpu {statistics.median(t[1] for t in times):9.2f} {unit}) over {len(times)} runs")
PY

echo "== Whole runs, $runs rounds, the commands of a round run in turn"
python3 - "$zorvek" "$floor" "$runs" <<'PY'
import os, pty, shutil, statistics, subprocess, sys, threading, time
zorvek, floor, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
here = os.getcwd()

def drain(master):
    try:
        while os.read(master, 65536):
            pass
    except OSError:
        pass  # EIO: the terminal's other side is closed
    os.close(master)

def run(args, cwd, answer=None, terminal=False):
    # posix_spawn with the redirections as file actions: little of the parent's
    # own start-up cost lands in the figure, for short commands like cat.
    previous = os.getcwd()
    os.chdir(cwd)
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.path.join(here, answer) if answer else os.devnull,
                os.O_RDONLY, 0)]
    if terminal:
        master, slave = pty.openpty()
        actions.append((os.POSIX_SPAWN_DUP2, slave, 1))
        reader = threading.Thread(target=drain, args=(master,))
        reader.start()
    else:
        actions.append((os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0))
    start = time.perf_counter()
    pid = os.posix_spawn(args[0] if "/" in args[0] else shutil.which(args[0]), args, os.environ,
                         file_actions=actions)
    if terminal:
        os.close(slave)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    if terminal:
        reader.join()
    os.chdir(previous)
    if status != 0:
        raise SystemExit(f"{args} failed with status {status}")
    return elapsed

def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.mkdir(path)
    return path

def peak_mib(cwd, answer):
    with open(answer) as stdin:
        out = subprocess.run(["/usr/bin/time", "-f", "%M", zorvek], cwd=cwd, stdin=stdin,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(out.stderr.strip().splitlines()[-1]) / 1024

for name, text in (("answer-2m", "2000000\n"), ("answer-4m", "4000000\n"), ("answer-0", "0\n")):
    open(name, "w").write(text)
run([zorvek], fresh("stored"), "answer-4m")
fresh("import")
shutil.copy("stored/primzahlen.dat", "import/primzahlen.dat")
open("import/config.dat", "w").write("4000000\n4000000")

times = {key: [] for key in ("run2m", "run4m", "terminal4m", "floor", "import", "cat")}
for _ in range(rounds):
    times["run2m"].append(run([zorvek], fresh("run"), "answer-2m"))
    times["terminal4m"].append(run([zorvek], fresh("run"), "answer-4m", terminal=True))
    times["run4m"].append(run([zorvek], fresh("run"), "answer-4m"))
    times["floor"].append(run([floor, "stored/primzahlen.dat", "floor.dat"], here))
    os.remove("floor.dat")
    for _ in range(5):
        times["import"].append(run([zorvek], "import", "answer-0"))
        times["cat"].append(run(["cat", "primzahlen.dat"], "import"))
assert open("run/primzahlen.dat", "rb").read() == open("stored/primzahlen.dat", "rb").read()

med = {key: statistics.median(values) for key, values in times.items()}
mean = {key: statistics.mean(values) for key, values in times.items()}
def show(label, key, scale=1, unit="s"):
    print(f"{label:34} median {med[key] * scale:8.3f} {unit}, mean {mean[key] * scale:8.3f} {unit}, "
          f"best {min(times[key]) * scale:8.3f} {unit}")
show("(a) run to 2,000,000 primes", "run2m")
show("(a) run to 4,000,000 primes", "run4m")
show("(d) the same on a terminal", "terminal4m")
show("(b) floor: 4,000,000 writes", "floor")
show("(c) import of 4,000,000 primes", "import", 1000, "ms")
show("    cat primzahlen.dat", "cat", 1000, "ms")
print(f"ratio (a)/(b) for 4,000,000 primes: {med['run4m'] / med['floor']:.3f} (medians), "
      f"{mean['run4m'] / mean['floor']:.3f} (means)")
print(f"ratio (d)/(b) on a terminal:        {med['terminal4m'] / med['floor']:.3f} (medians), "
      f"{mean['terminal4m'] / mean['floor']:.3f} (means)")
print(f"ratio (c)/cat:                      {med['import'] / med['cat']:.2f} (medians), "
      f"{mean['import'] / mean['cat']:.2f} (means)")

run4m = peak_mib(fresh("memory"), "answer-4m")
import_default = peak_mib("import", "answer-0")
open("import/config.dat", "w").write("4000000\n4294967295")
import_largest = peak_mib("import", "answer-0")
print(f"peak memory: run to 4,000,000 primes {run4m:.1f} MiB; import of 4,000,000 with capacity "
      f"4000000 {import_default:.1f} MiB, with capacity 4294967295 {import_largest:.1f} MiB")
PY

if [ "${FULL_RANGE:-0}" = 1 ]; then
  echo "== The whole 32-bit range from 2, 3, 5, 7, capacity 203280221"
  mkdir full
  printf '2\n3\n5\n7\n' >full/primzahlen.dat
  printf '4\n203280221' >full/config.dat
  (cd full && echo 4294967295 | /usr/bin/time -f "wall %e s, user %U s, system %S s, peak %M KiB" \
    "$zorvek" >/dev/null)
  echo "config.dat: $(tr '\n' ' ' <full/config.dat); last line: $(tail -n 1 full/primzahlen.dat);" \
    "lines: $(wc -l <full/primzahlen.dat)"
  echo "== Import of all 203280221 primes, every entry proven (answer 0), beside cat, warm cache"
  python3 - "$zorvek" <<'PY'
import statistics, subprocess, sys, time
zorvek = sys.argv[1]
def timed(args, answer=None):
    stdin = open(answer) if answer else subprocess.DEVNULL
    start = time.perf_counter()
    subprocess.run(args, cwd="full", stdin=stdin, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
open("answer-0", "w").write("0\n")
timed(["cat", "primzahlen.dat"])  # the file into the cache
times = {"import": [], "cat": []}
for _ in range(3):
    times["import"].append(timed([zorvek], "answer-0"))
    times["cat"].append(timed(["cat", "primzahlen.dat"]))
for key, values in times.items():
    print(f"{key:7} best {min(values):6.3f} s, median {statistics.median(values):6.3f} s")
print(f"ratio import/cat: {min(times['import']) / min(times['cat']):.2f} (best), "
      f"{statistics.median(times['import']) / statistics.median(times['cat']):.2f} (medians)")
PY
  (cd full && echo 0 | /usr/bin/time -f "import peak %M KiB" "$zorvek" >/dev/null)
  echo "== A list of 202280221 primes extended to all 203280221"
  mkdir extend
  head -n 202280221 full/primzahlen.dat >extend/primzahlen.dat
  printf '202280221\n203280221' >extend/config.dat
  (cd extend && echo 203280221 | /usr/bin/time -f "wall %e s, peak %M KiB" "$zorvek" >/dev/null)
  cmp extend/primzahlen.dat full/primzahlen.dat && echo "the same file as the whole run's"
fi
