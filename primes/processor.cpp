/*
 * Answers processor_has from a table of the processor's features, filled once on first use. On
 * x86-64, has asks the compiler's CPU builtins; elsewhere it reports false for every feature.
 */
#include "primes/processor.h"

namespace zorvek {
namespace {

bool has(Feature feature) {
#if defined(__x86_64__)
  // __builtin_cpu_supports needs the processor's data gathered first, which may not yet be done
  // this early.
  __builtin_cpu_init();
  switch (feature) {
    case Feature::kPopcnt:
      return __builtin_cpu_supports("popcnt");
    case Feature::kAvx2:
      return __builtin_cpu_supports("avx2");
    case Feature::kAvx512F:
      return __builtin_cpu_supports("avx512f");
    case Feature::kAvx512Bw:
      return __builtin_cpu_supports("avx512bw");
    case Feature::kAvx512Vl:
      return __builtin_cpu_supports("avx512vl");
    case Feature::kAvx512Vbmi:
      return __builtin_cpu_supports("avx512vbmi");
    case Feature::kAvx512Vbmi2:
      return __builtin_cpu_supports("avx512vbmi2");
  }
#endif
  static_cast<void>(feature);
  return false;
}

// Each feature's answer, asked once.
struct Features {
  // Sized by the last enumerator, so a new Feature must stay before kAvx512Vbmi2 or this bound
  // must move.
  bool present[static_cast<int>(Feature::kAvx512Vbmi2) + 1];
  Features() {
    for (int f = 0; f <= static_cast<int>(Feature::kAvx512Vbmi2); ++f) {
      present[f] = has(static_cast<Feature>(f));
    }
  }
};

}  // namespace

bool processor_has(std::initializer_list<Feature> features) {
  // Built on the first call, once, even with several threads calling.
  static const Features found;
  for (Feature feature : features) {
    if (!found.present[static_cast<int>(feature)]) return false;
  }
  return true;
}

}  // namespace zorvek
