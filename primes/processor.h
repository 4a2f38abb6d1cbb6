#pragma once

#include <initializer_list>

namespace zorvek {

// What the processor offers beyond its plain instructions: the one place
// every dispatcher asks before it chooses a kernel. Found once; a processor
// other than x86-64 has none of these.
enum class Feature {
  kPopcnt,
  kAvx2,
  kAvx512F,
  kAvx512Bw,
  kAvx512Vl,
  kAvx512Vbmi,
  kAvx512Vbmi2,
};

// Whether this processor has every one of features.
bool processor_has(std::initializer_list<Feature> features);

}  // namespace zorvek
