#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "generation/generation_run.h"
#include "threads/worker.h"

namespace zorvek {

// What the progress line shows.
struct ProgressFigures {
  std::uint32_t count;       // primes in the list
  std::uint32_t goal;        // where the run will end, at the latest
  std::uint32_t last_prime;  // the largest of them
  double rate;               // primes per second, lately
};

// Writes the progress line's text into line, without a line end, in plain
// ASCII, e.g. "  1834201 von 4000000 (45 %), zuletzt 29542291, 1,7 Mio./s,
// noch etwa 2 s" (no time left is guessed while the rate is 0). Where the
// buffer is too short, whole fields are left off from the right (the time
// left, the rate, the last prime, the share), never part of one; when not
// even the count with its goal fits, nothing is written. Returns the length.
// Allocates nothing.
std::size_t progress_text(std::span<char> line, const ProgressFigures& figures);

// The rate the progress line shows: primes per second between the oldest
// and the newest of the last counts sampled, a few seconds at the line's
// pace (the rate falls as the primes grow). Allocates nothing.
class ProgressRate {
 public:
  using Clock = std::chrono::steady_clock;

  // Keeps count as seen at when, in place of the oldest of those kept once
  // they are full; a count of 0 (the run has published none yet) is not kept.
  void sample(Clock::time_point when, std::uint32_t count);

  // Whether two counts are kept, to tell a rate from.
  bool known() const { return taken_ >= 2; }

  // Primes per second between the oldest and the newest count kept; 0 when
  // no time passed between them. Requires known().
  double rate() const;

 private:
  static constexpr std::size_t kKept = 12;
  struct Sample {
    Clock::time_point when;
    std::uint32_t count;
  };
  std::array<Sample, kKept> samples_{};
  std::size_t taken_ = 0;  // counts kept so far, including those given up
};

// Draws a run's progress in place on the terminal while it goes, from a
// thread of its own so that the run never waits for the terminal.
class ProgressLine {
 public:
  // Takes the drawing thread's stack: throws std::bad_alloc without memory for it.
  ProgressLine() = default;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { end(); }

  // From about a second after the call on, redraws one line a few times a
  // second at the cursor (the start of an empty line) from what watch shows,
  // never into the terminal's last column, and leaves the cursor at the
  // line's start after each drawing. The rate counts from the first count the
  // run publishes in watch, so the first drawing waits for a second count.
  // Draws nothing when not even the count fits the terminal's width, nothing
  // when no thread can be had, and writes nothing at all while the program
  // is not in the terminal's foreground; back in it, it draws on the line at
  // the cursor. watch must outlive the drawing.
  void start(const RunWatch& watch, std::uint32_t goal);

  // Stops the drawing and blanks the line again, leaving the cursor at its
  // start, as if nothing had been drawn: only when the line was drawn since
  // the program was last seen out of the foreground, and it is in the
  // foreground now; a line the shell took over is left alone. Does nothing
  // for a line not started.
  void end();

 private:
  void draw_until_done();
  // Waits for at most timeout; true when the drawing is to stop.
  bool stopped_within(std::chrono::milliseconds timeout);

  const RunWatch* watch_ = nullptr;  // set before the drawing starts
  std::uint32_t goal_ = 0;

  Worker drawer_;  // its stop ends the drawing
};

}  // namespace zorvek
