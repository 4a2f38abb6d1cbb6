// Text between the program and Windows: UTF-8 inside, UTF-16 at the system
// (names, the current directory, the console), and the console's stream
// buffer telling a failed write through the stream.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <string_view>

#include "platform/console_buffer_windows.h"
#include "platform/files.h"
#include "platform/text_windows.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

// "Übung-Ω😀": an umlaut, a letter no Western code page has, and one beyond
// the 16-bit range (a surrogate pair).
const std::string kName =
    "\xC3\x9C"
    "bung-\xCE\xA9\xF0\x9F\x98\x80";
const std::wstring kWideName = L"\u00DCbung-\u03A9\U0001F600";

TEST(WindowsText, Utf8AndUtf16CarryEveryCharacter) {
  EXPECT_EQ(utf16_from_utf8(kName), kWideName);
  EXPECT_EQ(utf8_from_utf16(kWideName), kName);
  EXPECT_EQ(utf16_from_utf8(""), L"");
  // A byte of a single-byte code page is no UTF-8: it shows as U+FFFD.
  EXPECT_EQ(utf16_from_utf8("\xC9x"), L"\uFFFDx");
}

TEST(WindowsText, WholeUtf8LengthKeepsBackOnlyACutCharacter) {
  struct Case {
    std::string_view text;
    std::size_t whole;
  };
  for (Case c : {Case{"", 0}, Case{"abc", 3}, Case{"a\xC3\x9C", 3}, Case{"a\xC3", 1},
                 Case{"a\xE2\x95\x94", 4}, Case{"a\xE2\x95", 1}, Case{"a\xE2", 1},
                 Case{"a\xF0\x9F\x98\x80", 5}, Case{"a\xF0\x9F\x98", 1}, Case{"a\xF0", 1},
                 // Continuation bytes without a start, and bytes that start nothing: whole.
                 Case{"a\x80\x80\x80\x80", 5}, Case{"a\xFF", 2}}) {
    EXPECT_EQ(whole_utf8_length(c.text), c.whole) << ::testing::PrintToString(std::string(c.text));
  }
}

// Names reach the system as the characters they are, and the current
// directory comes back from it so.
TEST(WindowsText, PathsAndTheCurrentDirectoryAreUtf8) {
  ScratchDirectory dir;
  File file;
  bool missing = false;
  ASSERT_TRUE(open_data_file(kName.c_str(), FileAccess::kAppend, file, missing).ok());
  ASSERT_TRUE(close_file(file, kName.c_str()).ok());
  EXPECT_NE(::GetFileAttributesW(kWideName.c_str()), INVALID_FILE_ATTRIBUTES);

  ::DeleteFileW(kWideName.c_str());
  ASSERT_TRUE(::CreateDirectoryW(kWideName.c_str(), nullptr));
  ASSERT_TRUE(::SetCurrentDirectoryW(kWideName.c_str()));
  const std::string directory = current_directory();
  ::SetCurrentDirectoryW(L"..");
  ::RemoveDirectoryW(kWideName.c_str());
  EXPECT_TRUE(directory.ends_with("\\" + kName)) << directory;
}

// What the console does not take makes the stream bad, on a flush and when
// the buffer runs full: a file is no console, so every write to it fails.
TEST(WindowsText, AFailedConsoleWriteMakesTheStreamBad) {
  ScratchDirectory dir;
  HANDLE file = ::CreateFileW(L"no-console", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  for (std::size_t size : {1, 5000}) {
    ConsoleBuffer buffer(file);
    std::ostream console(&buffer);
    console << std::string(size, 'x');
    if (size == 1) {
      EXPECT_TRUE(console.good());
      console << std::flush;
    }
    EXPECT_TRUE(console.bad()) << size;
  }
  EXPECT_FALSE(write_to_console(file, "Hallo\n", true));
  ::CloseHandle(file);
}

}  // namespace
}  // namespace zorvek::testing
