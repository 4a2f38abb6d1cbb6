#include "primes/divisor_table.h"

namespace zorvek {
namespace {

// p^-1 mod 2^32 for odd p, by Newton's iteration (each step doubles the correct bits).
std::uint32_t inverse_of(std::uint32_t p) {
  std::uint32_t inverse = p;  // right in the lowest 3 bits for odd p
  for (int i = 0; i < 4; ++i) inverse *= 2 - p * inverse;
  return inverse;
}

DivisorTable build_table() {
  DivisorTable table;
  for (std::uint32_t p : kPrimesBelow65536) {
    if (p < 7) continue;
    table.prime.push_back(p);
    table.inverse.push_back(inverse_of(p));
    table.limit.push_back(UINT32_MAX / p);
    table.square.push_back(p * p);
    table.inverse16.push_back(static_cast<std::uint16_t>(inverse_of(p)));
    table.limit16.push_back(static_cast<std::uint16_t>(UINT16_MAX / p));
    if (p < (1u << 15)) table.short_size = table.prime.size();
  }
  table.size = table.prime.size();
  table.short_size -= table.short_size % 4;
  for (int i = 0; i < 3; ++i) {
    // x * 1 <= 0 holds only for x = 0, the padding of the kernels.
    table.prime.push_back(0);
    table.inverse.push_back(1);
    table.limit.push_back(0);
    table.square.push_back(UINT32_MAX);
    table.inverse16.push_back(1);
    table.limit16.push_back(0);
  }
  return table;
}

}  // namespace

const DivisorTable& divisor_table() {
  static const DivisorTable table = build_table();
  return table;
}

}  // namespace zorvek
