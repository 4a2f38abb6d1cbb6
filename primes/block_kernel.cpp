#include "primes/block_kernel.h"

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

// What each kernel's file is compiled for (its target attributes).
PathChoice<Kernel>& kernel_choice() {
  static PathChoice<Kernel> choice({
      {Kernel::kAvx512Short,
       {Feature::kAvx512F, Feature::kAvx512Bw, Feature::kAvx512Vbmi2, Feature::kPopcnt}},
      {Kernel::kAvx512, {Feature::kAvx512F, Feature::kPopcnt}},
      {Kernel::kAvx2, {Feature::kAvx2}},
      {Kernel::kPlain, {}},
  });
  return choice;
}

}  // namespace

bool kernel_supported(Kernel kernel) { return kernel_choice().supported(kernel); }
Kernel fastest_kernel() { return kernel_choice().fastest(); }
Kernel active_kernel() { return kernel_choice().active(); }
void use_kernel(Kernel kernel) { kernel_choice().use(kernel); }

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
