#pragma once

#include "platform/status.h"

namespace zorvek {

// Takes an exclusive lock on the current directory without waiting, so that
// only one run at a time works on its data files. The lock belongs to the open
// descriptor and ends with the process, however it ends. Fails with a message
// when another run holds it.
Status lock_data_directory();

// Takes an exclusive lock on the primes file itself, without waiting, so that
// two directories that reach one primes file through a link cannot both
// append to it. Ends with the process. Fails with a message when another run
// holds it.
Status lock_primes_file();

}  // namespace zorvek
