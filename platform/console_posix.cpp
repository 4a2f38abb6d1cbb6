#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/console.h"

namespace zorvek {

bool console_uses_utf8() {
  if (!output_is_terminal()) return false;
  // Only the character set is wanted; the rest of the program keeps the "C" locale.
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool output_in_foreground() { return ::tcgetpgrp(STDOUT_FILENO) == ::getpgrp(); }

std::size_t terminal_width() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

void write_to_terminal(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// A terminal window outlives the program on these systems.
void wait_before_console_closes(std::string_view) {}

}  // namespace zorvek
