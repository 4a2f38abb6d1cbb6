// Feeds arbitrary bytes to the readers of both data files and of the answer.
// The first byte picks the reader; the checks below are the invariants every
// accepted input must leave behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dialogue/list_loading.h"
#include "dialogue/question.h"
#include "store/data_files.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void write(const char* path, const std::uint8_t* data, std::size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void fuzz_count_file(const std::uint8_t* data, std::size_t size) {
  write(zorvek::kCountFile, data, size);
  zorvek::CountFile count;
  if (zorvek::read_count_file(count).ok()) {
    require(!count.missing && count.capacity > 0 && count.prime_count <= count.capacity);
  }
}

void fuzz_primes_file(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  zorvek::CountFile count;
  count.prime_count = data[0] % 64;
  count.capacity = count.prime_count + data[1] % 64 + 1;
  write(zorvek::kPrimesFile, data + 2, size - 2);
  zorvek::StoredList list;
  std::ostringstream console;
  if (!zorvek::load_prime_list(count, list, console).ok()) return;
  require(list.prime_count >= 1 && list.prime_count <= count.capacity);
  std::span<const std::uint32_t> primes = list.primes.entries();
  require(primes[0] == 2);
  for (std::uint32_t i = 1; i < list.prime_count; ++i) {
    require(primes[i] > primes[i - 1]);
  }
  require(list.keep_size <= size - 2);
}

void fuzz_answer(const std::uint8_t* data, std::size_t size) {
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream console;
  std::ostringstream errors;
  zorvek::ask_target_count(input, console, errors, 4);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char directory[] = "/tmp/zorvek-fuzz-XXXXXX";
  if (::mkdtemp(directory) == nullptr || ::chdir(directory) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0:
      fuzz_count_file(data + 1, size - 1);
      break;
    case 1:
      fuzz_primes_file(data + 1, size - 1);
      break;
    default:
      fuzz_answer(data + 1, size - 1);
      break;
  }
  return 0;
}
