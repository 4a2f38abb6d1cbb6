#include <windows.h>

#include "platform/memory.h"

namespace zorvek {

void* reserve_memory(std::size_t bytes) {
  // Committed pages are zeroed and backed only once they are written.
  return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release_memory(void* memory, std::size_t) { ::VirtualFree(memory, 0, MEM_RELEASE); }

}  // namespace zorvek
