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

#include "dialogue/failure_texts.h"
#include "dialogue/notices.h"
#include "dialogue/question.h"
#include "store/count_file.h"
#include "store/file_names.h"
#include "store/list_files.h"
#include "store/list_loading.h"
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

std::string read(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void fuzz_count_file(const std::uint8_t* data, std::size_t size) {
  zorvek::CountFile count;
  count.bytes.assign(reinterpret_cast<const char*>(data), size);
  if (zorvek::decode_count_file(count).ok() && zorvek::parse_count_file(count).ok()) {
    require(count.capacity > 0 && count.prime_count <= count.capacity);
  }
}

// What loading the list gave, for comparing the line parsers.
struct Loaded {
  std::string error;  // empty when loaded
  int marks = 0;      // progress marks of the import
  std::uint32_t prime_count = 0;
  std::uint32_t last_prime = 0;
  std::vector<std::string> notices;
  std::string primes_after;  // the files as the repairs left them
  std::string count_after;
  bool created = false;  // a first run: the files were made anew
  bool operator==(const Loaded&) const = default;
};

// Loads the list from the primes file text and the count file count_text,
// both written anew, with parser.
Loaded load(const std::string& text, const std::string& count_text, zorvek::LineParser parser,
            bool in_parallel) {
  zorvek::use_line_parser(parser);
  write(zorvek::kPrimesFile, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  write(zorvek::kCountFile, reinterpret_cast<const std::uint8_t*>(count_text.data()),
        count_text.size());
  Loaded loaded;
  {
    zorvek::ListFiles files;
    zorvek::Status status = zorvek::open_list_files(files);
    zorvek::PrimeList list;
    zorvek::Repairs repairs;
    loaded.created = files.created;
    const zorvek::ImportListener count_marks = [&loaded](zorvek::ImportEvent event) {
      if (event == zorvek::ImportEvent::kMark) ++loaded.marks;
    };
    if (status.ok()) status = zorvek::load_list(files, count_marks, list, repairs, in_parallel);
    loaded.error = status.ok() ? ""
                               : zorvek::failure_message(status) + "/" +
                                     std::to_string(static_cast<int>(status.code()));
    if (status.ok()) loaded.notices = zorvek::repair_notices(repairs, list);
    loaded.prime_count = list.prime_count;
    loaded.last_prime = list.last_prime;
  }
  loaded.primes_after = read(zorvek::kPrimesFile);
  loaded.count_after = read(zorvek::kCountFile);
  return loaded;
}

// Every parser loads the same list from the same bytes as the plain one, the
// lines after the counted ones included, and repairs the files alike.
void fuzz_primes_file(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::uint32_t prime_count = data[0] % 64;
  const std::uint32_t capacity = prime_count + data[1] % 64 + 1;
  const std::string count_text = std::to_string(prime_count) + "\n" + std::to_string(capacity);
  // Mostly proven after reading (a thread per load would slow the fuzzer down),
  // now and then on a second thread.
  const bool in_parallel = (data[1] & 0xC0) == 0xC0;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  Loaded plain = load(text, count_text, zorvek::LineParser::kPlain, in_parallel);
  for (zorvek::LineParser parser : kVectorParsers) {
    if (zorvek::line_parser_supported(parser)) {
      require(load(text, count_text, parser, in_parallel) == plain);
    }
  }
  zorvek::use_line_parser(zorvek::fastest_line_parser());
  if (!plain.error.empty()) {
    // A refused list is left as it was.
    require(plain.primes_after == text && plain.count_after == count_text);
    return;
  }
  if (plain.created) {
    // Only a list without a number, with nothing counted, starts over with the first four.
    require(prime_count == 0 && text.find_first_of("0123456789") == std::string::npos);
    require(plain.prime_count == 4 && plain.primes_after == "2\n3\n5\n7\n" &&
            plain.count_after == "4\n4000000");
  } else {
    require(plain.prime_count >= 1 && plain.prime_count <= capacity);
    require(plain.primes_after.size() <= text.size());
  }
  // A loaded list is the first primes, in order, none left out, and its last is the last.
  std::uint64_t candidate = 1;
  for (std::uint32_t i = 0; i < plain.prime_count; ++i) {
    ++candidate;
    while (!is_prime(candidate)) ++candidate;
  }
  require(plain.last_prime == candidate);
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
  const zorvek::Status asked = zorvek::ask_target_count(input, console, errors, 4, target_count);
  // An answer taken is a number that stood in the input.
  if (asked.ok()) {
    require(
        std::string(reinterpret_cast<const char*>(data), size).find(std::to_string(target_count)) !=
        std::string::npos);
  }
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
