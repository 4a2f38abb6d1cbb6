/*
 * Decides which numbers in a block are prime, using a trial-division kernel chosen by processor
 * features. The kernel choice is held process-wide in an atomic: it starts at the fastest
 * supported kernel, and use_kernel can change it. decide_block lists the block's candidates that
 * are prime to 2, 3 and 5 into the scratch buffer. It then runs a kernel, which leaves the primes
 * at the front and returns their count, and appends them to the chunk.
 */
#include "generation/block_kernel.h"

#include <atomic>
#include <cassert>
#include <memory>

#include "generation/division_kernels.h"
#include "generation/divisor_table.h"

namespace zorvek {
namespace {

// Residues modulo 30 that are prime to 2, 3 and 5.
constexpr std::uint32_t kWheel[8] = {1, 7, 11, 13, 17, 19, 23, 29};

// Room for every wheel candidate of a block (kBlockSpan / 30 whole turns of
// the wheel and at most one more in the two integers left over), plus the
// kernels' rounding up to whole vectors.
constexpr std::size_t kCandidateRoom = kBlockSpan / 30 * 8 + 1 + 64;

// The kernels are tried from most to least specialised. The first one the processor supports wins,
// and plain is the fallback.
Kernel detect_fastest() {
  for (Kernel kernel : {Kernel::kAvx512Short, Kernel::kAvx512, Kernel::kAvx2}) {
    if (kernel_supported(kernel)) return kernel;
  }
  return Kernel::kPlain;
}

// Set during static initialisation, which is why kernel_supported calls __builtin_cpu_init itself
// before querying any feature.
std::atomic<Kernel> chosen_kernel{fastest_kernel()};

}  // namespace

bool kernel_supported(Kernel kernel) {
  if (kernel == Kernel::kPlain) return true;
#if defined(__x86_64__)
  // Needed before __builtin_cpu_supports can be trusted when this code runs during static
  // initialisation.
  __builtin_cpu_init();
  switch (kernel) {
    case Kernel::kAvx512Short:
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
    case Kernel::kAvx512:
      return __builtin_cpu_supports("avx512f");
    case Kernel::kAvx2:
      return __builtin_cpu_supports("avx2");
    case Kernel::kPlain:
      break;
  }
#endif
  // Off x86-64, every kernel except plain is reported unsupported.
  return false;
}

Kernel fastest_kernel() {
  // A function-local static, so detection runs once even when called from several threads.
  static const Kernel fastest = detect_fastest();
  return fastest;
}

Kernel active_kernel() { return chosen_kernel.load(std::memory_order_relaxed); }

void use_kernel(Kernel kernel) {
  assert(kernel_supported(kernel));
  // Relaxed ordering, because only the kernel value itself is shared and no other data depends on
  // it.
  chosen_kernel.store(kernel, std::memory_order_relaxed);
}

// Every buffer is sized from kCandidateRoom, so the largest block plus the kernels' vector padding
// fits without reallocating.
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
  // Candidates up to kDivisorCeiling are decided one at a time by search_primes, so a block always
  // starts above it.
  assert(kDivisorCeiling < first && first <= last && last <= UINT32_MAX);
  assert(last - first < kBlockSpan);
  std::uint32_t* const candidates = scratch.candidates();
  std::size_t count = 0;
  // base is the multiple of 30 at or below first. Example: first 70001 gives base 69990, so 69991
  // and 69997 are skipped and 70001 is the first candidate kept.
  for (std::uint64_t base = first - first % 30; base <= last; base += 30) {
    for (std::uint32_t offset : kWheel) {
      std::uint64_t candidate = base + offset;
      if (candidate >= first && candidate <= last) {
        // The cast cannot lose bits, because the assertion bounds last by UINT32_MAX.
        candidates[count++] = static_cast<std::uint32_t>(candidate);
      }
    }
  }

  const DivisorTable& table = divisor_table();
  std::size_t primes = 0;
  switch (kernel) {
#if defined(__x86_64__)
    case Kernel::kAvx512Short:
      // A first pass narrows the candidates and returns the new count. The full pass is then given
      // table.short_size, so it works on what the first pass left.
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
  // Appends rather than replacing, so the caller clears the chunk first, as BlockPipeline::start
  // does before each block.
  primes_found.insert(primes_found.end(), candidates, candidates + primes);
}

}  // namespace zorvek
