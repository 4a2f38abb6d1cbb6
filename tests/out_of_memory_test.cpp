// Memory that runs out at any moment of a generation run or of an import,
// on either thread: the allocations of this test program fail as the fault
// plan it is built with says.
#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue/failure_texts.h"
#include "generation/generation_run.h"
#include "store/list_files.h"
#include "store/list_loading.h"
#include "testing/fault_plan.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

// Lets `allowed` more allocations succeed, then fails all the rest until
// disarmed, by the fault plan this test is built with.
struct FailingAllocations {
  explicit FailingAllocations(long allowed) {
    const std::string plan = "memory:" + std::to_string(allowed + 1) + "+:ENOMEM";
    plan_faults(plan.c_str());
  }
  ~FailingAllocations() { plan_faults(""); }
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
    PrimeList list = list_of(known, target);
    {
      ListFiles files = new_primes_file();
      bool ran_out = false;
      try {
        FailingAllocations limit(allowed);
        RunResult run = extend_primes(list, target, files);
        completed = true;
        EXPECT_EQ(run.end, RunEnd::kTargetReached) << allowed;
      } catch (const std::bad_alloc&) {
        ran_out = true;
      }
      failed += ran_out;
      ASSERT_TRUE(close_list_files(files).ok());
    }
    // The file holds exactly the primes counted, whenever the run ended.
    const std::string all = primes_text(list.prime_count);
    EXPECT_TRUE(read_file("primzahlen.dat") == all.substr(primes_text(known.size()).size()))
        << allowed << ": " << list.prime_count;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(failed, 10);  // the blocks' storage, the deciding room, the thread's stack
}

TEST(OutOfMemory, LoadingEndsByRunningOutAndNothingElseAtAnyAllocation) {
  const std::uint32_t stored = 100000;
  int failed = 0;
  int completed = 0;
  for (long allowed = 0; allowed < 200 && completed < 4; ++allowed) {
    for (bool in_parallel : {true, false}) {
      ScratchDirectory dir;
      write_file("primzahlen.dat", primes_text(stored) + "1299721\n");  // and one to adopt
      write_file("config.dat", std::to_string(stored) + "\n4000000");
      // Only the store's own calls under the limit: the test's bookkeeping needs memory too.
      PrimeList list;
      Repairs repairs;
      Status status;
      bool ran_out = false;
      try {
        ListFiles files;
        FailingAllocations limit(allowed);
        status = open_list_files(files);
        if (status.ok())
          status = load_list(
              files, [](ImportEvent) {}, list, repairs, in_parallel);
      } catch (const std::bad_alloc&) {
        ran_out = true;
      }
      if (ran_out) {
        ++failed;
        // The count file is as it was, or names the primes adopted: never half written.
        const std::string count = read_file("config.dat");
        EXPECT_TRUE(count == std::to_string(stored) + "\n4000000" ||
                    count == native(std::to_string(stored + 1) + "\n4000000"))
            << allowed << ": " << count;
        continue;
      }
      ++completed;
      EXPECT_TRUE(status.ok()) << allowed << ": " << failure_message(status);
      EXPECT_EQ(list.prime_count, stored + 1);
      EXPECT_EQ(list.last_prime, 1299721u);
      EXPECT_EQ(read_file("config.dat"), native(std::to_string(stored + 1) + "\n4000000"));
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(completed, 0);
}

}  // namespace
}  // namespace zorvek::testing
