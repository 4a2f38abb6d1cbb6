#pragma once

#include <cstdint>

namespace zorvek {

// The wheel of 30: the residues modulo 30 of the integers prime to 2, 3 and
// 5, in ascending order. Only they can be primes above 5; the sieve gives
// each a bit of a byte per 30 integers, trial division tries only them.
inline constexpr std::uint32_t kWheelResidue[8] = {1, 7, 11, 13, 17, 19, 23, 29};

}  // namespace zorvek
