#pragma once

#include "store/status.h"

namespace zorvek {

// Takes an exclusive lock on the current directory without waiting, so that
// only one run at a time works on its data files. The lock belongs to the open
// descriptor and ends with the process, however it ends. Fails with a message
// when another run holds it.
Status lock_data_directory();

}  // namespace zorvek
