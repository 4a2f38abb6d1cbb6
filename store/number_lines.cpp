#include "store/number_lines.h"

#include <cassert>

#include "primes/processor.h"
#include "store/number_line_parsers.h"

namespace zorvek {
namespace {

PathChoice<LineParser>& line_parser_choice() {
  // A function-local static, so the choice is built once, on first use. kAvx512 needs AVX-512 F,
  // BW, VBMI and VL, and kPlain needs nothing.
  static PathChoice<LineParser> choice({
      {LineParser::kAvx512,
       {Feature::kAvx512F, Feature::kAvx512Bw, Feature::kAvx512Vbmi, Feature::kAvx512Vl}},
      {LineParser::kPlain, {}},
  });
  return choice;
}

}  // namespace

bool line_parser_supported(LineParser parser) { return line_parser_choice().supported(parser); }
LineParser fastest_line_parser() { return line_parser_choice().fastest(); }
LineParser active_line_parser() { return line_parser_choice().active(); }
void use_line_parser(LineParser parser) { line_parser_choice().use(parser); }

LinesTaken take_number_lines(LineParser parser, const char* text, std::size_t available,
                             std::uint32_t& last, std::uint32_t* out, std::size_t room) {
  // The assert is checked only in debug builds.
  assert(line_parser_supported(parser));
  switch (parser) {
#if defined(__x86_64__)
    case LineParser::kAvx512:
      return take_lines_avx512(text, available, last, out, room);
#endif
    // Takes kPlain, and also any parser whose case is not compiled on processors other than
    // x86-64.
    default:
      return take_lines_plain(text, available, last, out, room);
  }
}

}  // namespace zorvek
