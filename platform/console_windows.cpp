#include <windows.h>

#include "platform/console.h"

namespace zorvek {

bool console_uses_utf8() {
  DWORD mode = 0;
  // A file or a pipe has no console mode.
  if (!::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return false;
  return ::GetConsoleOutputCP() == CP_UTF8;
}

}  // namespace zorvek
