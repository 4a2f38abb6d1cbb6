#include "store/number_lines.h"

#include <atomic>
#include <cassert>

#include "primes/processor.h"
#include "store/number_line_parsers.h"

namespace zorvek {
namespace {

LineParser detect_fastest() {
  return line_parser_supported(LineParser::kAvx512) ? LineParser::kAvx512 : LineParser::kPlain;
}

std::atomic<LineParser> chosen_parser{fastest_line_parser()};

}  // namespace

bool line_parser_supported(LineParser parser) {
  switch (parser) {
    case LineParser::kPlain:
      return true;
    case LineParser::kAvx512:
      return processor_has(
          {Feature::kAvx512F, Feature::kAvx512Bw, Feature::kAvx512Vbmi, Feature::kAvx512Vl});
  }
  return false;
}

LineParser fastest_line_parser() {
  static const LineParser fastest = detect_fastest();
  return fastest;
}

LineParser active_line_parser() { return chosen_parser.load(std::memory_order_relaxed); }

void use_line_parser(LineParser parser) {
  assert(line_parser_supported(parser));
  chosen_parser.store(parser, std::memory_order_relaxed);
}

LinesTaken take_number_lines(LineParser parser, const char* text, std::size_t available,
                             std::uint32_t& last, std::uint32_t* out, std::size_t room) {
  assert(line_parser_supported(parser));
  switch (parser) {
#if defined(__x86_64__)
    case LineParser::kAvx512:
      return take_lines_avx512(text, available, last, out, room);
#endif
    default:
      return take_lines_plain(text, available, last, out, room);
  }
}

}  // namespace zorvek
