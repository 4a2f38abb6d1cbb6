#include "primes/block_kernel.h"

#include <atomic>
#include <cassert>
#include <memory>

#include "primes/division_kernels.h"
#include "primes/divisor_table.h"
#include "primes/processor.h"
#include "primes/wheel.h"

namespace zorvek {
namespace {

// Room for every wheel candidate of a block (kBlockSpan / 30 whole turns of
// the wheel and at most one more in the two integers left over), plus the
// kernels' rounding up to whole vectors.
constexpr std::size_t kCandidateRoom = kBlockSpan / 30 * 8 + 1 + 64;

Kernel detect_fastest() {
  for (Kernel kernel : {Kernel::kAvx512Short, Kernel::kAvx512, Kernel::kAvx2}) {
    if (kernel_supported(kernel)) return kernel;
  }
  return Kernel::kPlain;
}

std::atomic<Kernel> chosen_kernel{fastest_kernel()};

}  // namespace

bool kernel_supported(Kernel kernel) {
  // What each kernel's file is compiled for (its target attributes).
  switch (kernel) {
    case Kernel::kPlain:
      return true;
    case Kernel::kAvx512Short:
      return processor_has(
          {Feature::kAvx512F, Feature::kAvx512Bw, Feature::kAvx512Vbmi2, Feature::kPopcnt});
    case Kernel::kAvx512:
      return processor_has({Feature::kAvx512F, Feature::kPopcnt});
    case Kernel::kAvx2:
      return processor_has({Feature::kAvx2});
  }
  return false;
}

Kernel fastest_kernel() {
  static const Kernel fastest = detect_fastest();
  return fastest;
}

Kernel active_kernel() { return chosen_kernel.load(std::memory_order_relaxed); }

void use_kernel(Kernel kernel) {
  assert(kernel_supported(kernel));
  chosen_kernel.store(kernel, std::memory_order_relaxed);
}

BlockScratch::BlockScratch()
    : candidates_(new std::uint32_t[kCandidateRoom]),
      alive_(new std::uint16_t[kCandidateRoom / 8]),
      offsets_(new std::uint16_t[kCandidateRoom]),
      short_alive_(new std::uint32_t[kCandidateRoom / 32 + 1]) {
  divisor_table();  // built now, not on the thread that decides
}

void decide_block(Kernel kernel, std::uint64_t first, std::uint64_t last, BlockScratch& scratch,
                  Chunk& primes_found) {
  assert(kernel_supported(kernel));
  assert(kDivisorCeiling < first && first <= last && last <= UINT32_MAX);
  assert(last - first < kBlockSpan);
  std::uint32_t* const candidates = scratch.candidates();
  std::size_t count = 0;
  for (std::uint64_t base = first - first % 30; base <= last; base += 30) {
    for (std::uint32_t offset : kWheelResidue) {
      std::uint64_t candidate = base + offset;
      if (candidate >= first && candidate <= last) {
        candidates[count++] = static_cast<std::uint32_t>(candidate);
      }
    }
  }

  const DivisorTable& table = divisor_table();
  std::size_t primes = 0;
  switch (kernel) {
#if defined(__x86_64__)
    case Kernel::kAvx512Short:
      count = trial_divide_avx512_short(candidates, count, table, scratch.offsets(),
                                        scratch.short_alive());
      primes = trial_divide_avx512(candidates, count, table, scratch.alive(), table.short_size);
      break;
    case Kernel::kAvx512:
      primes = trial_divide_avx512(candidates, count, table, scratch.alive());
      break;
    case Kernel::kAvx2:
      primes = trial_divide_avx2(candidates, count, table, scratch.alive());
      break;
#endif
    default:
      primes = trial_divide_plain(candidates, count, table);
      break;
  }
  primes_found.insert(primes_found.end(), candidates, candidates + primes);
}

}  // namespace zorvek
