#pragma once

// The states of the two data files that crashes, power cuts, editors and
// other programs leave, with what a run makes of each: one table, read by
// the store's in-process tests (what loading finds and repairs) and by whole
// runs (what the user is told, and the files after the run).
#include <optional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace zorvek::testing {

// A state the run repairs or reads as it is, then extends. What the program
// writes is in this system's line ends (native); what the test wrote stays.
struct RepairableState {
  const char* name;
  DataFiles files;
  std::string answer;
  std::string told;  // in the output: whole notice lines ("Hinweis: ...\n") or a part of it
  DataFiles after;
};
std::vector<RepairableState> repairable_states();

// A state no run can have left: the run names it and ends; nothing is changed.
struct UnsoundState {
  const char* name;
  DataFiles files;
  std::string answer;
  std::string error;  // the whole message, without its line end
};
std::vector<UnsoundState> unsound_states();

}  // namespace zorvek::testing
