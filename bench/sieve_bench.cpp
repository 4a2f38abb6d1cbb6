// The stream of next primes the proof of an import compares the list with:
// every prime below 2^32 and the first 4,000,000, one at a time.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "store/prime_sieve.h"

namespace zorvek {
namespace {

void BM_NextPrime(benchmark::State& state, std::uint64_t primes) {
  std::uint64_t sum = 0;
  for (auto _ : state) {
    PrimeStream stream;
    start_prime_stream(stream, 0);
    for (std::uint64_t i = 0; i < primes; ++i) sum += next_prime(stream);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(primes));
}

BENCHMARK_CAPTURE(BM_NextPrime, first_4000000, 4000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextPrime, below_2_to_32, 203280221)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvek

BENCHMARK_MAIN();
