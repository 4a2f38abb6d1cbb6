#include "dialogue/question.h"

#include <string>
#include <string_view>

#include "store/number_text.h"

namespace zorvek {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

void print_question(std::ostream& console, std::uint32_t prime_count) {
  console << std::endl << "Wie weit soll gerechnet werden?" << std::endl;
  console << "(Stand: " << prime_count << ")" << std::endl;
}

}  // namespace

std::optional<std::uint32_t> ask_target_count(std::istream& input, std::ostream& console,
                                              std::ostream& errors, std::uint32_t prime_count) {
  print_question(console, prime_count);
  std::string line;
  while (std::getline(input, line)) {
    std::string_view answer = trim(line);
    if (answer.empty()) continue;  // blank lines are skipped, as before any number
    std::uint32_t target_count = 0;
    switch (parse_u32(answer, target_count)) {
      case NumberCheck::kValid:
        return target_count;
      case NumberCheck::kTooLarge:
        errors << "Die Zahl " << quote_token(answer)
               << " ist zu gross: hoechstens 4294967295 Primzahlen." << std::endl;
        break;
      case NumberCheck::kNotANumber:
        errors << "Ungueltige Eingabe " << quote_token(answer)
               << ": erwartet wird eine ganze Zahl von 0 bis 4294967295, die Gesamtzahl der "
                  "Primzahlen in der Liste."
               << std::endl;
        break;
    }
    print_question(console, prime_count);
  }
  return std::nullopt;
}

}  // namespace zorvek
