#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <ostream>

#include "platform/status.h"
#include "store/data_files.h"
#include "store/prime_array.h"

namespace zorvek {

// The stored list as loaded at the start of a run.
struct StoredList {
  PrimeArray primes;
  std::uint32_t prime_count = 0;
  std::uint32_t capacity = 0;
  std::uint64_t keep_size = 0;   // bytes of the primes file to keep before appending
  std::time_t import_start = 0;  // around reading the primes file
  std::time_t import_end = 0;
};

// Allocates the prime array and imports the primes file as count names it,
// then takes over what an interrupted run left after the list, or rebuilds
// the count when the count file is missing. Each such recovery is told in one
// "Hinweis:" line on console after the import line. Fails, with nothing
// written, when the array cannot be allocated, when the list is not the first
// primes in order, or when what follows it is neither the next primes nor
// what a write cut short leaves.
// The list is proven on a second thread while it is read when
// prove_in_parallel is set (and one can be had), otherwise after reading.
Status load_prime_list(const CountFile& count, StoredList& list, std::ostream& console,
                       bool prove_in_parallel = true);

}  // namespace zorvek
