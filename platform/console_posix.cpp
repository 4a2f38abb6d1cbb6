#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include "platform/console.h"

namespace zorvek {

bool console_uses_utf8() {
  if (!::isatty(STDOUT_FILENO)) return false;
  // Only the character set is wanted; the rest of the program keeps the "C" locale.
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

}  // namespace zorvek
