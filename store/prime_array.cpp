#include "store/prime_array.h"

#include <new>

namespace zorvek {

std::unique_ptr<std::uint32_t[]> allocate_prime_array(std::uint32_t capacity) {
  // Default-initialised, not value-initialised: zeroing would touch every page.
  std::size_t entries = array_entries(capacity);
  return std::unique_ptr<std::uint32_t[]>(new (std::nothrow)
                                              std::uint32_t[entries > 0 ? entries : 1]);
}

}  // namespace zorvek
