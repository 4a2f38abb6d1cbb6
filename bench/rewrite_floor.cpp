// The floor of a generation run: writes an existing primes file again, one
// write(2) per line, the same way the program appends each prime it finds.
// Usage: rewrite_floor SOURCE TARGET
#include <fcntl.h>
#include <unistd.h>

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

  int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    if (::write(fd, text.data() + start, end - start) != static_cast<ssize_t>(end - start)) {
      std::perror(argv[2]);
      return 1;
    }
    start = end;
  }
  return ::close(fd) == 0 ? 0 : 1;
}
