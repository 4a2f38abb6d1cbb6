/*
 * Routes the sieve's two kernels, presieve and take_primes, to the plain or AVX-512 version chosen
 * by one PathChoice. The choice is built on first use, with the AVX-512 path listed first and
 * needing F, BW, VBMI2 and POPCNT. The plain path needs nothing and is taken when any of these is
 * missing.
 */
#include "primes/sieve_kernels.h"

#include <cassert>

#include "primes/prime_sieve.h"
#include "primes/processor.h"

namespace zorvek {
namespace {

PathChoice<SieveKernel>& sieve_kernel_choice() {
  // A local static, built on the first call and kept after it; building it asks processor_has for
  // each path.
  static PathChoice<SieveKernel> choice({
      {SieveKernel::kAvx512,
       {Feature::kAvx512F, Feature::kAvx512Bw, Feature::kAvx512Vbmi2, Feature::kPopcnt}},
      {SieveKernel::kPlain, {}},
  });
  return choice;
}

}  // namespace

bool sieve_kernel_supported(SieveKernel kernel) { return sieve_kernel_choice().supported(kernel); }
SieveKernel fastest_sieve_kernel() { return sieve_kernel_choice().fastest(); }
SieveKernel active_sieve_kernel() { return sieve_kernel_choice().active(); }
void use_sieve_kernel(SieveKernel kernel) { sieve_kernel_choice().use(kernel); }

void presieve(SieveKernel kernel, std::uint8_t* block, std::uint64_t first, std::size_t bytes,
              const PresievePattern* patterns, std::size_t count) {
  // Checked only in builds with assertions; without them an unsupported kernel reaches its case
  // unchecked.
  assert(sieve_kernel_supported(kernel));
  switch (kernel) {
#if defined(__x86_64__)
    case SieveKernel::kAvx512:
      return presieve_avx512(block, first, bytes, patterns, count);
#endif
    // The only case off x86-64, where kAvx512 is never supported.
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
