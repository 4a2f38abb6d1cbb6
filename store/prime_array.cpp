#include "store/prime_array.h"

#include <sys/mman.h>

namespace zorvek {

void PrimeArrayRelease::operator()(std::uint32_t* entries) const { ::munmap(entries, bytes); }

PrimeArray allocate_prime_array(std::uint32_t capacity) {
  std::size_t entries = array_entries(capacity);
  std::size_t bytes = (entries > 0 ? entries : 1) * sizeof(std::uint32_t);
  // No reservation of swap for pages that may never be used.
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return {};
  // Large pages: a few faults instead of one per 4 KiB while the list is filled.
  ::madvise(memory, bytes, MADV_HUGEPAGE);
  return {{static_cast<std::uint32_t*>(memory), PrimeArrayRelease{bytes}}, entries};
}

}  // namespace zorvek
