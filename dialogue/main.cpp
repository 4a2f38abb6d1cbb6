#include "dialogue/program_flow.h"

int main() { return zorvek::run_program(); }
