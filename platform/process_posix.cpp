#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/process.h"

namespace zorvek {

void prepare_process() { std::signal(SIGXFSZ, SIG_IGN); }

void write_error_line(const char* text) {
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
  written = ::write(STDERR_FILENO, "\n", 1);
}

}  // namespace zorvek
