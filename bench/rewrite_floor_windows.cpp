// The floor of a generation run on Windows: writes an existing primes file
// again, one WriteFile per line, through a handle opened as the program
// opens its primes file (to read, append and cut).
// Usage: rewrite_floor SOURCE TARGET (TARGET is replaced)
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
    return 2;
  }
  std::ifstream source(argv[1], std::ios::binary);
  std::stringstream buffer;
  buffer << source.rdbuf();
  const std::string text = buffer.str();

  ::DeleteFileA(argv[2]);
  // The rights and sharing of the program's handle to its primes file.
  HANDLE file = ::CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "%s: error %lu\n", argv[2], ::GetLastError());
    return 1;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    DWORD written = 0;
    if (!::WriteFile(file, text.data() + start, static_cast<DWORD>(end - start), &written,
                     nullptr) ||
        written != end - start) {
      std::fprintf(stderr, "%s: error %lu\n", argv[2], ::GetLastError());
      return 1;
    }
    start = end;
  }
  return ::CloseHandle(file) ? 0 : 1;
}
