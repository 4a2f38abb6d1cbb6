#include "dialogue/progress_line.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/console.h"

namespace zorvek {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFirstDraw = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(250);

// "1,7 Mio./s", "12,3 Tsd./s" or "850/s", with a decimal comma as German writes it.
void format_rate(char* out, std::size_t size, double rate) {
  const char* unit = rate >= 1e6 ? " Mio./s" : rate >= 1e4 ? " Tsd./s" : "/s";
  double shown = rate >= 1e6 ? rate / 1e6 : rate >= 1e4 ? rate / 1e3 : rate;
  int length = std::snprintf(out, size, rate >= 1e4 ? "%.1f" : "%.0f", shown);
  std::replace(out, out + std::clamp<int>(length, 0, static_cast<int>(size) - 1), '.', ',');
  std::snprintf(out + std::strlen(out), size - std::strlen(out), "%s", unit);
}

// "45 s", "3 min 5 s" or "2 h 10 min", rounded up.
int format_time_left(char* out, std::size_t size, double seconds) {
  auto whole = static_cast<unsigned long long>(std::ceil(std::min(seconds, 1e9)));
  if (whole < 60) return std::snprintf(out, size, "%llu s", whole);
  if (whole < 3600) return std::snprintf(out, size, "%llu min %llu s", whole / 60, whole % 60);
  return std::snprintf(out, size, "%llu h %llu min", whole / 3600, whole / 60 % 60);
}

// Columns the line may take: the terminal's, but never its last one, where a
// terminal may wrap. Read afresh, as the window may change size.
std::size_t room_on_terminal() { return std::min<std::size_t>(terminal_width(), 200) - 1; }

}  // namespace

void ProgressRate::sample(Clock::time_point when, std::uint32_t count) {
  if (count != 0) samples_[taken_++ % kKept] = {when, count};
}

double ProgressRate::rate() const {
  assert(known());
  // Until the kept counts are full, the oldest is the first.
  const Sample& newest = samples_[(taken_ - 1) % kKept];
  const Sample& oldest = samples_[taken_ > kKept ? taken_ % kKept : 0];
  double seconds = std::chrono::duration<double>(newest.when - oldest.when).count();
  return seconds > 0 ? (newest.count - oldest.count) / seconds : 0;
}

void ProgressLine::draw_until_done() {
  const RunWatch& watch = *watch_;
  const std::uint32_t goal = goal_;
  ProgressRate rate;
  // Samples start once the run has published its first count.
  auto take_sample = [&] { rate.sample(Clock::now(), watch.count()); };
  take_sample();
  // The widest text drawn on the line at the cursor; 0 once the program was
  // seen out of the terminal's foreground, as that line is the shell's then.
  std::size_t drawn = 0;
  bool done = stopped_within(kFirstDraw);
  while (!done) {
    take_sample();
    std::array<char, 256> text;
    std::size_t length = 0;
    const std::size_t room = room_on_terminal();
    // Not before a rate is known.
    if (rate.known()) {
      const auto [count, last_prime] = watch.reached();
      ProgressFigures figures{count, goal, last_prime, rate.rate()};
      length = progress_text(std::span(text).subspan(1, room), figures);
    }
    // Asked right before the write: a run sent to the background meanwhile
    // draws nothing over the shell's line.
    if (!output_in_foreground()) {
      drawn = 0;
    } else if (length > 0 || drawn > 0) {
      // Blanks over what a longer text before left; then back to the line's
      // start, so that a key the terminal echoes (^C) lands on the leading blanks.
      std::size_t blanks = std::min(drawn, room) - std::min(drawn, length);
      text[0] = '\r';
      std::fill_n(text.begin() + 1 + length, blanks, ' ');
      text[1 + length + blanks] = '\r';
      write_to_terminal(std::string_view(text.data(), length + blanks + 2));
      drawn = std::max(drawn, length);
    }
    done = stopped_within(kRedraw);
  }
  // The line is blanked only while it is still ours: after a move to the
  // background and back, the cursor is on a line of its own again.
  if (drawn == 0 || !output_in_foreground()) return;
  const std::size_t room = room_on_terminal();
  std::array<char, 256> blank;
  blank.fill(' ');
  blank[0] = '\r';
  blank[room + 1] = '\r';
  write_to_terminal(std::string_view(blank.data(), room + 2));
}

std::size_t progress_text(std::span<char> line, const ProgressFigures& figures) {
  unsigned percent = figures.goal == 0
                         ? 100
                         : static_cast<unsigned>(std::uint64_t{figures.count} * 100 / figures.goal);
  // The fields in the order they are shown; the last ones give way first.
  char count[32];
  std::snprintf(count, sizeof count, "  %u von %u", figures.count, figures.goal);
  char share[16];
  std::snprintf(share, sizeof share, " (%u %%)", percent);
  char last[24];
  std::snprintf(last, sizeof last, ", zuletzt %u", figures.last_prime);
  char rate[32] = ", ";
  format_rate(rate + 2, sizeof rate - 2, figures.rate);
  char left[48] = "";
  if (figures.rate > 0 && figures.goal > figures.count) {
    char time[32];
    format_time_left(time, sizeof time, (figures.goal - figures.count) / figures.rate);
    std::snprintf(left, sizeof left, ", noch etwa %s", time);
  }
  std::size_t length = 0;
  for (const char* field : {count, share, last, rate, left}) {
    std::size_t size = std::strlen(field);
    if (size > line.size() - length) break;
    std::copy_n(field, size, line.begin() + length);
    length += size;
  }
  return length;
}

bool ProgressLine::stopped_within(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  MutexLock lock(drawer_.mutex());
  while (!drawer_.stop_requested()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    drawer_.wait_for(left);
  }
  return true;
}

void ProgressLine::start(const RunWatch& watch, std::uint32_t goal) {
  // Without a thread there is no line: the run itself needs none.
  watch_ = &watch;
  goal_ = goal;
  drawer_.start([this] { draw_until_done(); });
}

void ProgressLine::end() { drawer_.stop(); }

}  // namespace zorvek
