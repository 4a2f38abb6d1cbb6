// The stream of next primes the proof of an import compares the list with:
// every prime below 2^32 and the first 4,000,000, in chunks of 65,536 with
// each kernel forced, and one at a time; a stream of only ten primes; and the
// sieve alone, its parts counted, by part size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "primes/prime_stream.h"

namespace zorvek {
namespace {

constexpr std::uint64_t kPrimesBelow2To32 = 203280221;

void BM_NextPrimes(benchmark::State& state, SieveKernel kernel, std::uint64_t primes) {
  if (!sieve_kernel_supported(kernel)) {
    state.SkipWithError("not supported on this processor");
    return;
  }
  use_sieve_kernel(kernel);
  std::vector<std::uint32_t> chunk(65536);
  for (auto _ : state) {
    PrimeStream stream;
    start_prime_stream(stream, 0);
    std::uint64_t taken = 0;
    while (taken < primes) {
      const std::size_t room = std::min<std::uint64_t>(chunk.size(), primes - taken);
      const std::size_t count = next_primes(stream, chunk.data(), room);
      benchmark::DoNotOptimize(chunk.data());
      taken += count;
      if (count < room) break;
    }
    if (taken != primes) state.SkipWithError("too few primes");
  }
  use_sieve_kernel(fastest_sieve_kernel());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(primes));
}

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

// A stream that hands out only ten primes, from a start near 2^32.
void BM_TenPrimes(benchmark::State& state) {
  std::uint32_t primes[10];
  for (auto _ : state) {
    PrimeStream stream;
    start_prime_stream(stream, 4000000000u);
    for (std::uint32_t& prime : primes) prime = next_prime(stream);
    benchmark::DoNotOptimize(primes);
  }
}

// The sieve alone over the whole range, in parts of state.range(0) bytes (at
// most kSieveLongestPartBytes), each read once (its words XORed: a count of
// its bits would cost a call per word without the popcount instruction).
void BM_SieveOnly(benchmark::State& state, SieveKernel kernel) {
  if (!sieve_kernel_supported(kernel)) {
    state.SkipWithError("not supported on this processor");
    return;
  }
  use_sieve_kernel(kernel);
  const auto part = static_cast<std::size_t>(state.range(0));
  const std::uint64_t end = (std::uint64_t{1} << 32) / 30;
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    PrimeSieve sieve;
    start_sieve_at(sieve, 0);
    for (std::uint64_t byte = 0; byte < end; byte += part) {
      sieve_next_bytes(sieve, part);
      for (std::size_t i = 0; i < part; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, sieve.segment.data() + i, sizeof word);
        checksum ^= word;
      }
    }
  }
  use_sieve_kernel(fastest_sieve_kernel());
  benchmark::DoNotOptimize(checksum);
}

BENCHMARK_CAPTURE(BM_NextPrimes, plain_first_4000000, SieveKernel::kPlain, 4000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextPrimes, avx512_first_4000000, SieveKernel::kAvx512, 4000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextPrimes, plain_below_2_to_32, SieveKernel::kPlain, kPrimesBelow2To32)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextPrimes, avx512_below_2_to_32, SieveKernel::kAvx512, kPrimesBelow2To32)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextPrime, first_4000000, 4000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextPrime, below_2_to_32, kPrimesBelow2To32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenPrimes)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SieveOnly, plain, SieveKernel::kPlain)
    ->Arg(1 << 15)
    ->Arg(1 << 16)
    ->Arg(kSieveLongestPartBytes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SieveOnly, avx512, SieveKernel::kAvx512)
    ->Arg(1 << 15)
    ->Arg(1 << 16)
    ->Arg(kSieveLongestPartBytes)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvek

BENCHMARK_MAIN();
