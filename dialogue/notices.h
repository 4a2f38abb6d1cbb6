#pragma once

#include <string>
#include <vector>

#include "store/list_loading.h"
#include "store/prime_list.h"

namespace zorvek {

// The notices that tell the repairs loading made, each one line without
// "Hinweis: " and the full stop, in the order the user reads them: what was
// removed from the ends of the files, then how the count was set, then what
// stays uncounted. list is the list as loaded.
std::vector<std::string> repair_notices(const Repairs& repairs, const PrimeList& list);

// The notice for a scratch file that an ended run left and this one removed.
std::string scratch_file_notice(const std::string& name);

}  // namespace zorvek
