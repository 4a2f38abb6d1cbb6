#pragma once

#include <cstddef>

namespace zorvek {

// Reserves bytes of zeroed memory without touching them: only pages that are
// written cost memory. Returns null when the address space cannot be had.
void* reserve_memory(std::size_t bytes);

// Gives memory from reserve_memory back to the system.
void release_memory(void* memory, std::size_t bytes);

}  // namespace zorvek
