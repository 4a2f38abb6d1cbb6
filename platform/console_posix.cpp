#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/posix_streams.h"

namespace zorvek {

namespace {

// The locale's name as the C library takes it from the environment: LC_ALL,
// then LC_CTYPE, then LANG, the first that is set and not empty.
const char* locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

bool is_utf8_name(std::string_view charset) {
  std::string folded;
  for (char c : charset) {
    if (c != '-') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded == "utf8";
}

}  // namespace

bool console_uses_utf8() {
  if (!output_is_terminal()) return false;
  // No locale, or the plain one that names no character set (containers, many
  // ssh sessions): a terminal of today shows UTF-8.
  const char* name = locale_name();
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) {
    return true;
  }
  // Only the character set is wanted; the rest of the program keeps the "C" locale.
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, "C");
    return utf8;
  }
  // A locale this system lacks: the character set its name gives, if any
  // ("de_DE.UTF-8", "de_DE.ISO-8859-1@euro").
  const std::string_view full(name);
  const std::size_t dot = full.find('.');
  if (dot == std::string_view::npos) return true;
  return is_utf8_name(full.substr(dot + 1, full.find('@', dot) - dot - 1));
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
    if (written < 0 && posix::retry_when_ready(STDOUT_FILENO, POLLOUT, errno)) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// A terminal window outlives the program on these systems.
void wait_before_console_closes(std::string_view) {}

}  // namespace zorvek
