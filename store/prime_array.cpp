/*
 * Reserves and releases the prime array through the platform's memory calls; the deleter keeps the
 * byte count that the release needs.
 */
#include "store/prime_array.h"

#include "platform/memory.h"

namespace zorvek {

void PrimeArrayRelease::operator()(std::uint32_t* entries) const { release_memory(entries, bytes); }

PrimeArray allocate_prime_array(std::uint32_t capacity) {
  std::size_t entries = array_entries(capacity);
  // A capacity of 0 still reserves one entry's bytes, so the pointer is not null while length
  // stays 0.
  std::size_t bytes = (entries > 0 ? entries : 1) * sizeof(std::uint32_t);
  void* memory = reserve_memory(bytes);
  if (memory == nullptr) return {};
  return {{static_cast<std::uint32_t*>(memory), PrimeArrayRelease{bytes}}, entries};
}

}  // namespace zorvek
