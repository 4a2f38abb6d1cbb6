// Text between the program and Windows: UTF-8 inside, UTF-16 at the system
// (names, the current directory, the console).
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <string_view>

#include "platform/console_text_windows.h"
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

// Names reach the system as the characters they are, and the current
// directory comes back from it so.
TEST(WindowsText, PathsAndTheCurrentDirectoryAreUtf8) {
  ScratchDirectory dir;
  File file;
  ASSERT_TRUE(open_file(kName, OpenMode::kCreate, file).ok());
  ASSERT_TRUE(close_file(file).ok());
  EXPECT_NE(::GetFileAttributesW(kWideName.c_str()), INVALID_FILE_ATTRIBUTES);

  ::DeleteFileW(kWideName.c_str());
  ASSERT_TRUE(::CreateDirectoryW(kWideName.c_str(), nullptr));
  ASSERT_TRUE(::SetCurrentDirectoryW(kWideName.c_str()));
  File here;
  ASSERT_TRUE(open_directory(nullptr, ".", here).ok());
  const std::string directory = directory_name(here);
  ASSERT_TRUE(close_file(here).ok());
  ::SetCurrentDirectoryW(L"..");
  ::RemoveDirectoryW(kWideName.c_str());
  EXPECT_TRUE(directory.ends_with("\\" + kName)) << directory;
}

// What is no console does not take console text.
TEST(WindowsText, WritingToAFileAsToAConsoleFails) {
  ScratchDirectory dir;
  HANDLE file = ::CreateFileW(L"no-console", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(write_to_console(file, "Hallo\n", true));
  ::CloseHandle(file);
}

}  // namespace
}  // namespace zorvek::testing
