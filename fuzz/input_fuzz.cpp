// Feeds arbitrary bytes to the readers of both data files, to the line
// parsers of the import and to the reader of the answer. The first byte picks
// the reader; the checks below are the invariants every accepted input must
// leave behind, and every parser must agree with the plain one.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dialogue/list_loading.h"
#include "dialogue/question.h"
#include "store/data_files.h"
#include "store/number_lines.h"

namespace {

// The parsers besides the plain one, each compared with it where the processor has it.
constexpr zorvek::LineParser kVectorParsers[] = {zorvek::LineParser::kAvx512};

void require(bool condition) {
  if (!condition) std::abort();
}

bool is_prime(std::uint64_t n) {
  for (std::uint64_t d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return n >= 2;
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

// What loading the list gave, for comparing the line parsers.
struct Loaded {
  std::string error;  // empty when loaded
  std::string console;
  std::vector<std::uint32_t> primes;
  std::uint64_t keep_size;
  bool operator==(const Loaded&) const = default;
};

Loaded load(const zorvek::CountFile& count, zorvek::LineParser parser, bool in_parallel) {
  zorvek::use_line_parser(parser);
  zorvek::StoredList list;
  std::ostringstream console;
  zorvek::Status status = zorvek::load_prime_list(count, list, console, in_parallel);
  std::span<const std::uint32_t> primes = list.primes.entries().first(list.prime_count);
  return {status.error, console.str(), {primes.begin(), primes.end()}, list.keep_size};
}

// Every parser loads the same list from the same bytes as the plain one, the
// lines after the counted ones included.
void fuzz_primes_file(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  zorvek::CountFile count;
  count.prime_count = data[0] % 64;
  count.capacity = count.prime_count + data[1] % 64 + 1;
  // Mostly proven after reading (a thread per load would slow the fuzzer down),
  // now and then on a second thread.
  const bool in_parallel = (data[1] & 0xC0) == 0xC0;
  write(zorvek::kPrimesFile, data + 2, size - 2);
  Loaded plain = load(count, zorvek::LineParser::kPlain, in_parallel);
  for (zorvek::LineParser parser : kVectorParsers) {
    if (zorvek::line_parser_supported(parser)) require(load(count, parser, in_parallel) == plain);
  }
  zorvek::use_line_parser(zorvek::fastest_line_parser());
  if (!plain.error.empty()) return;
  require(!plain.primes.empty() && plain.primes.size() <= count.capacity);
  // A loaded list is the first primes, in order, none left out.
  std::uint64_t candidate = 2;
  for (std::uint32_t entry : plain.primes) {
    while (!is_prime(candidate)) ++candidate;
    require(entry == candidate);
    ++candidate;
  }
  require(plain.keep_size <= size - 2);
}

// The parsers on raw bytes: the same lines as the plain one, never more than room.
void fuzz_number_lines(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return;
  std::uint32_t last = 0;
  std::memcpy(&last, data, sizeof last);
  std::size_t room = data[4];
  // A copy of exactly the text's size, so that a read past it is caught.
  std::vector<char> text(data + 5, data + size);
  auto take = [&](zorvek::LineParser parser, std::uint32_t& parsed_last) {
    std::vector<std::uint32_t> out(room + 8, 0xDEADBEEF);
    parsed_last = last;
    zorvek::LinesTaken taken =
        zorvek::take_number_lines(parser, text.data(), text.size(), parsed_last, out.data(), room);
    require(taken.count <= room && taken.bytes <= text.size());
    for (std::size_t i = room; i < out.size(); ++i) require(out[i] == 0xDEADBEEF);
    return std::pair{std::vector<std::size_t>{taken.count, taken.bytes}, out};
  };
  std::uint32_t plain_last = 0;
  auto plain = take(zorvek::LineParser::kPlain, plain_last);
  for (zorvek::LineParser parser : kVectorParsers) {
    if (!zorvek::line_parser_supported(parser)) continue;
    std::uint32_t parser_last = 0;
    require(take(parser, parser_last) == plain && parser_last == plain_last);
  }
}

void fuzz_answer(const std::uint8_t* data, std::size_t size) {
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream console;
  std::ostringstream errors;
  std::uint32_t target_count = 0;
  zorvek::ask_target_count(input, console, errors, 4, target_count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char directory[] = "/tmp/zorvek-fuzz-XXXXXX";
  if (::mkdtemp(directory) == nullptr || ::chdir(directory) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 4) {
    case 0:
      fuzz_count_file(data + 1, size - 1);
      break;
    case 1:
      fuzz_primes_file(data + 1, size - 1);
      break;
    case 2:
      fuzz_number_lines(data + 1, size - 1);
      break;
    default:
      fuzz_answer(data + 1, size - 1);
      break;
  }
  return 0;
}
