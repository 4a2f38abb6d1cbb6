#include <sys/mman.h>

#include "platform/memory.h"

namespace zorvek {

void* reserve_memory(std::size_t bytes) {
  // No reservation of swap for pages that may never be used.
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  // Large pages: a few faults instead of one per 4 KiB while the memory is filled.
  ::madvise(memory, bytes, MADV_HUGEPAGE);
  return memory;
}

void release_memory(void* memory, std::size_t bytes) { ::munmap(memory, bytes); }

}  // namespace zorvek
