#pragma once

// For tests that plant faults in their own process: a target built with the
// faults platform (the ZORVEK_FAULTS property) may change the plan as it goes.
namespace zorvek {

// Replaces the plan with plan (written as ZORVEK_FAULTS is; empty: no fault)
// and counts each kind of call from zero again. No hook may run meanwhile:
// every thread that plants or meets a fault has ended.
void plan_faults(const char* plan);

}  // namespace zorvek
