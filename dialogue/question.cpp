/*
 * Asks for the target count and reads answer lines until one holds a valid number, the input ends,
 * or a line runs too long. Each line is read by read_answer_line, stripped of a byte-order mark
 * and surrounding space, and handed to parse_u32. A rejected answer gets a message on errors and
 * the question again on console, while blank lines are passed over silently.
 */
#include "dialogue/question.h"

#include <string>
#include <string_view>

#include "dialogue/quoted_token.h"
#include "store/number_text.h"

namespace zorvek {
namespace {

// Strips bytes that is_space accepts from both ends; a line made only of such bytes becomes empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

void print_question(std::ostream& console, std::uint32_t prime_count) {
  console << std::endl << "Wie weit soll gerechnet werden?" << std::endl;
  console << "(Stand: " << prime_count << ")" << std::endl;
}

// How reading one answer line ended.
enum class LineRead { kLine, kEnd, kTooLong };

// Reads a line without its line feed, but never more than kLongestAnswerLine bytes of it.
LineRead read_answer_line(std::istream& input, std::string& line) {
  line.clear();
  for (;;) {
    const int c = input.get();
    // A last line without a line feed still counts; only an end with nothing read gives kEnd.
    if (c == std::istream::traits_type::eof())
      return line.empty() ? LineRead::kEnd : LineRead::kLine;
    if (c == '\n') return LineRead::kLine;
    // Checked before storing, so 256 bytes followed by a line feed make a line. A 257th byte,
    // already taken from input, ends the read as kTooLong.
    if (line.size() == kLongestAnswerLine) return LineRead::kTooLong;
    line.push_back(static_cast<char>(c));
  }
}

}  // namespace

Status ask_target_count(std::istream& input, std::ostream& console, std::ostream& errors,
                        std::uint32_t prime_count, std::uint32_t& target_count) {
  print_question(console, prime_count);
  std::string line;
  for (;;) {
    switch (read_answer_line(input, line)) {
      case LineRead::kEnd:
        return Status::found(Code::kRefused, {.finding = Finding::kInputEnded});
      case LineRead::kTooLong:
        return Status::found(Code::kRefused,
                             {.finding = Finding::kAnswerLineTooLong, .value = kLongestAnswerLine});
      case LineRead::kLine:
        break;
    }
    std::string_view answer = line;
    // An answer file saved by an editor may begin with a byte-order mark.
    if (answer.starts_with(kByteOrderMark)) answer.remove_prefix(kByteOrderMark.size());
    answer = trim(answer);
    // Goes straight to the next line without asking again.
    if (answer.empty()) continue;  // blank lines are skipped, as before any number
    switch (parse_u32(answer, target_count)) {
      case NumberCheck::kValid:
        return {};
      case NumberCheck::kTooLarge:
        errors << "Die Zahl " << quote_token(answer)
               << " ist zu gross: hoechstens 4294967295 (unter 2^32 gibt es nur 203280221 "
                  "Primzahlen)."
               << std::endl;
        break;
      case NumberCheck::kNotANumber:
        errors << "Ungueltige Eingabe " << quote_token(answer)
               << ": erwartet wird eine ganze Zahl von 0 bis 4294967295, die Gesamtzahl der "
                  "Primzahlen in der Liste."
               << std::endl;
        break;
    }
    // Asked again only after a rejected answer, never after a blank line.
    print_question(console, prime_count);
  }
}

}  // namespace zorvek
