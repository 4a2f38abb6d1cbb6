/*
 * Prints a three-line title box: a top rule, the title between two vertical bars, and a bottom
 * rule, all drawn from one of two frame sets. Every line is 36 characters wide, because
 * kInnerWidth ties the rules to the title plus its trailing blank.
 */
#include "dialogue/banner.h"

namespace zorvek {
namespace {

// Each part is a string, not a char, because one frame character may take more than one byte.
struct Frame {
  const char* top_left;
  const char* horizontal;
  const char* top_right;
  const char* vertical;
  const char* bottom_left;
  const char* bottom_right;
};

constexpr Frame kCodePage437Frame = {"\xC9", "\xCD", "\xBB", "\xBA", "\xC8", "\xBC"};
constexpr Frame kUtf8Frame = {"\u2554", "\u2550", "\u2557", "\u2551", "\u255A", "\u255D"};

// 33 characters and the terminating zero.
constexpr char kTitle[34] = " ZORVEK-Primzahlengenerator V1.5 ";
static_assert(sizeof kTitle == 34);

// The title plus one blank: the inner width of the frame.
constexpr int kInnerWidth = 34;

// Writes the left corner, kInnerWidth copies of line, and the right corner. Each line ends with
// std::endl, so every rule is flushed.
void print_rule(std::ostream& console, const char* left, const char* line, const char* right) {
  console << left;
  for (int i = 0; i < kInnerWidth; ++i) console << line;
  console << right << std::endl;
}

}  // namespace

void print_banner(std::ostream& console, bool utf8) {
  const Frame& frame = utf8 ? kUtf8Frame : kCodePage437Frame;
  print_rule(console, frame.top_left, frame.horizontal, frame.top_right);
  // One corner or bar, 33 title characters, one blank and one bar: 36, the width of each rule.
  console << frame.vertical << kTitle << ' ' << frame.vertical << std::endl;
  print_rule(console, frame.bottom_left, frame.horizontal, frame.bottom_right);
}

}  // namespace zorvek
