#pragma once

#include <cstdint>

namespace zorvek {

// The two data files, in the current directory.
inline constexpr const char* kPrimesFile = "primzahlen.dat";
inline constexpr const char* kCountFile = "config.dat";

// The capacity a first run writes to the count file.
inline constexpr std::uint32_t kDefaultCapacity = 4000000;

}  // namespace zorvek
