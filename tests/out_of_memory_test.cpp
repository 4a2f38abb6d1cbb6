// Memory that runs out at any moment of a generation run or of an import,
// on either thread: the allocations of this test program fail on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <vector>

#include "generation/generation_run.h"
#include "store/prime_import.h"
#include "store/prime_output.h"
#include "tests/test_support.h"

// GCC takes the replaced operator delete below for a mismatch with its own new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// While limited, the allocations left before every further one fails.
std::atomic<bool> limited{false};
std::atomic<long> allocations_left{0};

}  // namespace

void* operator new(std::size_t size) {
  if (limited.load() && allocations_left.fetch_sub(1) <= 0) throw std::bad_alloc();
  if (void* memory = std::malloc(size > 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace zorvek::testing {
namespace {

// Lets `allowed` more allocations succeed, then fails all the rest until disarmed.
struct FailingAllocations {
  explicit FailingAllocations(long allowed) {
    allocations_left = allowed;
    limited = true;
  }
  ~FailingAllocations() { limited = false; }
};

TEST(OutOfMemory, AGenerationRunEndsWithTheFileInStepAtAnyAllocation) {
  const std::vector<std::uint32_t> known = sieve_primes(65538);  // up to 65537: blocks follow
  const std::uint32_t target = 100000;  // nine blocks of candidates after 65537
  // Memory runs out at the first allocation, then the second, and so on,
  // until a run needs no more than it is allowed.
  int failed = 0;
  bool completed = false;
  for (long allowed = 0; !completed && allowed < 1000; ++allowed) {
    ScratchDirectory dir;
    std::vector<std::uint32_t> primes(target);
    std::copy(known.begin(), known.end(), primes.begin());
    auto count = static_cast<std::uint32_t>(known.size());
    PrimeOutput output;
    ASSERT_TRUE(open_prime_output(output, 0).ok());
    RunResult run;
    {
      FailingAllocations limit(allowed);
      run = extend_primes(primes, count, target, target, output);
    }
    ASSERT_TRUE(close_prime_output(output).ok());
    if (run.end == RunEnd::kOutOfMemory) {
      ++failed;
    } else {
      completed = true;
      EXPECT_EQ(run.end, RunEnd::kTargetReached) << allowed;
    }
    // The file holds exactly the primes counted, whenever the run ended.
    const std::string all = primes_text(count);
    EXPECT_TRUE(read_file("primzahlen.dat") == all.substr(primes_text(known.size()).size()))
        << allowed << ": " << count;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(failed, 10);  // the deciding thread, its blocks, the writing thread's
}

TEST(OutOfMemory, AnImportEndsWithBadAllocAndNothingElseAtAnyAllocation) {
  ScratchDirectory dir;
  const std::uint32_t stored = 100000;
  write_file("primzahlen.dat", primes_text(stored));
  const std::vector<std::uint32_t> expected = sieve_primes(1299710);
  int failed = 0;
  int completed = 0;
  for (long allowed = 0; allowed < 40; ++allowed) {
    for (bool in_parallel : {true, false}) {
      std::vector<std::uint32_t> primes(stored);
      std::ostringstream console;
      ImportResult imported;
      bool out_of_memory = false;
      {
        FailingAllocations limit(allowed);
        try {
          imported = import_primes(primes, stored, console, in_parallel);
        } catch (const std::bad_alloc&) {
          out_of_memory = true;
        }
      }
      if (out_of_memory) {
        ++failed;
        continue;
      }
      ++completed;
      EXPECT_TRUE(imported.status.ok()) << allowed << ": " << imported.status.error;
      EXPECT_EQ(imported.entries_read, stored);
      EXPECT_TRUE(std::equal(primes.begin(), primes.end(), expected.begin()));
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(completed, 0);
}

}  // namespace
}  // namespace zorvek::testing
