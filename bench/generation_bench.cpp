// The divisibility kernels and extend_primes beside the textbook rule (a %
// for every division). Run by run_benchmarks.sh, which prints the speed-ups.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "generation/generation_run.h"
#include "primes/block_kernel.h"
#include "primes/trial_division.h"
#include "store/list_files.h"

namespace zorvek {
namespace {

// All primes up to 65537, by the rule itself: the divisors any block needs.
const std::vector<std::uint32_t>& small_primes() {
  static const std::vector<std::uint32_t> primes = [] {
    std::vector<std::uint32_t> list = {2};
    for (std::uint32_t candidate = 3; candidate <= 65537; ++candidate) {
      if (is_prime(list.data(), candidate, static_cast<std::uint32_t>(list.size()))) {
        list.push_back(candidate);
      }
    }
    return list;
  }();
  return primes;
}

// Where the candidates of one block start: near the 4,000,000th prime, or near 2^32.
std::uint64_t block_start(const benchmark::State& state) {
  return state.range(0) == 0 ? 67000000u : 4294000000u;
}

void BM_TextbookBlock(benchmark::State& state) {
  const std::vector<std::uint32_t>& primes = small_primes();
  auto count = static_cast<std::uint32_t>(primes.size());
  std::uint64_t first = block_start(state);
  for (auto _ : state) {
    std::uint32_t found = 0;
    for (std::uint64_t candidate = first; candidate < first + kBlockSpan; ++candidate) {
      found += is_prime(primes.data(), static_cast<std::uint32_t>(candidate), count);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kBlockSpan);
}

void BM_KernelBlock(benchmark::State& state, Kernel kernel) {
  if (!kernel_supported(kernel)) {
    state.SkipWithError("not supported on this processor");
    return;
  }
  std::uint64_t first = block_start(state);
  Chunk found;
  BlockScratch scratch;
  for (auto _ : state) {
    found.clear();
    decide_block(kernel, first, first + kBlockSpan - 1, scratch, found);
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlockSpan);
}

BENCHMARK(BM_TextbookBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KernelBlock, plain, Kernel::kPlain)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KernelBlock, avx2, Kernel::kAvx2)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KernelBlock, avx512, Kernel::kAvx512)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KernelBlock, avx512short, Kernel::kAvx512Short)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// Extends the list of primes up to 65537 by 200,000 primes, written to a file
// in a scratch directory, either with extend_primes or with the textbook loop.
constexpr std::uint32_t kExtension = 200000;

void extend_in_scratch(benchmark::State& state, bool textbook) {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path scratch = std::filesystem::temp_directory_path() / "zorvek-bench";
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  std::vector<std::uint32_t> primes(small_primes().size() + kExtension);
  // A failure ends the benchmark as an error, never as a shorter run timed.
  const char* failed = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove("primzahlen.dat");
    std::copy(small_primes().begin(), small_primes().end(), primes.begin());
    auto count = static_cast<std::uint32_t>(small_primes().size());
    const std::uint32_t target = count + kExtension;
    // Held as a run holds them: the list reached from its open directory.
    ListFiles files;
    if (!open_directory(nullptr, ".", files.directory).ok() ||
        !open_file(files.directory, "primzahlen.dat", OpenMode::kCreate, files.primes).ok()) {
      failed = "cannot open the file";
      break;
    }
    state.ResumeTiming();
    if (textbook) {
      for (std::uint32_t candidate = primes[count - 1] + 1; count < target; ++candidate) {
        if (!is_prime(primes.data(), candidate, count)) continue;
        if (!append_prime(files, candidate).ok()) {
          failed = "an append failed";
          break;
        }
        primes[count++] = candidate;
      }
    } else {
      PrimeList list;
      list.prime_count = count;
      list.capacity = target;
      list.last_prime = small_primes().back();
      list.small_primes = small_primes();
      if (extend_primes(list, target, files).end != RunEnd::kTargetReached) {
        failed = "the run did not reach its target";
      }
    }
    if (failed != nullptr) break;
    state.PauseTiming();
    if (!close_list_files(files).ok()) {
      failed = "cannot close the file";
      break;
    }
    state.ResumeTiming();
  }
  if (failed != nullptr) state.SkipWithError(failed);
  state.SetItemsProcessed(state.iterations() * kExtension);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(scratch);
}

void BM_TextbookExtend(benchmark::State& state) { extend_in_scratch(state, true); }
void BM_ExtendPrimes(benchmark::State& state) { extend_in_scratch(state, false); }

BENCHMARK(BM_TextbookExtend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtendPrimes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zorvek

BENCHMARK_MAIN();
