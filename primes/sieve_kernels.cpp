#include "primes/sieve_kernels.h"

#include <atomic>
#include <cassert>

#include "primes/prime_sieve.h"
#include "primes/processor.h"

namespace zorvek {
namespace {

SieveKernel detect_fastest() {
  return sieve_kernel_supported(SieveKernel::kAvx512) ? SieveKernel::kAvx512 : SieveKernel::kPlain;
}

std::atomic<SieveKernel> chosen_kernel{fastest_sieve_kernel()};

}  // namespace

bool sieve_kernel_supported(SieveKernel kernel) {
  switch (kernel) {
    case SieveKernel::kPlain:
      return true;
    case SieveKernel::kAvx512:
      return processor_has(
          {Feature::kAvx512F, Feature::kAvx512Bw, Feature::kAvx512Vbmi2, Feature::kPopcnt});
  }
  return false;
}

SieveKernel fastest_sieve_kernel() {
  static const SieveKernel fastest = detect_fastest();
  return fastest;
}

SieveKernel active_sieve_kernel() { return chosen_kernel.load(std::memory_order_relaxed); }

void use_sieve_kernel(SieveKernel kernel) {
  assert(sieve_kernel_supported(kernel));
  chosen_kernel.store(kernel, std::memory_order_relaxed);
}

void presieve(SieveKernel kernel, std::uint8_t* block, std::uint64_t first, std::size_t bytes,
              const PresievePattern* patterns, std::size_t count) {
  assert(sieve_kernel_supported(kernel));
  switch (kernel) {
#if defined(__x86_64__)
    case SieveKernel::kAvx512:
      return presieve_avx512(block, first, bytes, patterns, count);
#endif
    default:
      return presieve_plain(block, first, bytes, patterns, count);
  }
}

PrimesTaken take_primes(SieveKernel kernel, const std::uint8_t* sieve, std::size_t words,
                        std::uint32_t base, std::uint32_t* out, std::size_t room) {
  assert(sieve_kernel_supported(kernel));
  switch (kernel) {
#if defined(__x86_64__)
    case SieveKernel::kAvx512:
      return take_primes_avx512(sieve, words, base, out, room);
#endif
    default:
      return take_primes_plain(sieve, words, base, out, room);
  }
}

}  // namespace zorvek
