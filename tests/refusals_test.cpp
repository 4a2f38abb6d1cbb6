// Everything that can refuse a run is found before the question, so no work
// is lost, and nothing is changed: no notice for a repair that cannot be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_process.h"
#include "tests/test_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zorvek::testing {
namespace {

// A directory made as a user meets it, in which a run is refused.
struct Refusal {
  const char* name;  // names the test: letters and digits only
  const char* make;  // shell command in the data directory, after the files are written
  const char* undo;  // shell command that makes it removable again
  bool needs_superuser;
  bool other_user;   // run the program as another user than the files' owner
  std::string said;  // the whole error output; {dir} is the data directory
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

const std::string kCountFileCannotBeWritten =
    "Fehler: im Verzeichnis {dir} kann config.dat nicht geschrieben werden (Zugriff verweigert); "
    "es wird nichts berechnet, primzahlen.dat und config.dat bleiben unveraendert.\n";

const std::string kListWriteProtected =
    "Fehler beim Oeffnen von primzahlen.dat: die Datei ist schreibgeschuetzt; primzahlen.dat und "
    "config.dat bleiben unveraendert.\n";

const std::vector<Refusal> kRefusals = {
    {.name = "CountFileOfAnotherUserInAStickyDirectory",
     .make = "chmod 1777 . && chmod 0666 primzahlen.dat config.dat",
     .undo = "",
     .needs_superuser = true,
     .other_user = true,
     .said = kCountFileCannotBeWritten},
    {.name = "ImmutableCountFile",
     .make = "chattr +i config.dat",
     .undo = "chattr -i config.dat",
     .needs_superuser = true,
     .other_user = false,
     .said = kCountFileCannotBeWritten},
    {.name = "ImmutableCountFileOnAFirstRun",
     .make = "rm primzahlen.dat && printf '0\\n4000000' >config.dat && chattr +i config.dat",
     .undo = "chattr -i config.dat",
     .needs_superuser = true,
     .other_user = false,
     .said = kCountFileCannotBeWritten},
    {.name = "ReadOnlyFiles",
     .make = "chmod 0444 primzahlen.dat config.dat",
     .undo = "",
     .needs_superuser = false,
     .other_user = true,
     .said = kListWriteProtected},
    // The superuser may write any file, but one that no one may write is
    // refused as it is to anyone else, the list as the count file.
    {.name = "ListWritableByNoOneRunByTheSuperuser",
     .make = "chmod 0440 primzahlen.dat",
     .undo = "",
     .needs_superuser = true,
     .other_user = false,
     .said = kListWriteProtected},
    {.name = "CountFileWritableByNoOneRunByTheSuperuser",
     .make = "chmod 0440 config.dat",
     .undo = "",
     .needs_superuser = true,
     .other_user = false,
     .said = "Fehler: im Verzeichnis {dir} kann config.dat nicht geschrieben werden (die Datei ist "
             "schreibgeschuetzt); es wird nichts berechnet, primzahlen.dat und config.dat bleiben "
             "unveraendert.\n"},
    {.name = "AppendOnlyPrimesFileWithATornLastLine",
     .make = "printf 3 >>primzahlen.dat && chattr +a primzahlen.dat",
     .undo = "chattr -a primzahlen.dat",
     .needs_superuser = true,
     .other_user = false,
     .said = "Fehler beim Kuerzen von primzahlen.dat: Zugriff verweigert; primzahlen.dat und "
             "config.dat bleiben unveraendert.\n"},
    {.name = "CountFileWithASecondName",
     .make = "ln config.dat ../second-name.dat",
     .undo = "",
     .needs_superuser = false,
     .other_user = false,
     .said = "Fehler: config.dat hat 2 Namen (harte Verweise); ersetzt wuerde nur dieser, die "
             "anderen behielten den alten Stand. Bitte statt eines harten einen symbolischen "
             "Verweis anlegen; primzahlen.dat und config.dat bleiben unveraendert.\n"},
};

class RefusalBeforeAnyWork : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalBeforeAnyWork, ChangesNothing) {
#if defined(_WIN32)
  GTEST_SKIP() << "owners, file flags and sticky directories are POSIX matters; the Windows "
                  "cases are in Refusals.OnWindows";
#else
  const Refusal& refusal = GetParam();
  if (refusal.needs_superuser && !superuser()) GTEST_SKIP() << "needs the superuser";
  if (refusal.other_user && under_emulator()) {
    GTEST_SKIP() << "another user cannot start the emulator here";
  }
  ScratchDirectory dir;
  ASSERT_TRUE(std::filesystem::create_directory("data"));
  // Names 4 of the 10: a surplus to adopt.
  write_data_files({.primes = primes_text(10), .count = "4\n4000000"}, "data");
  const std::string data = dir.path() + "/data";
  // The other user must reach the data directory.
  if (refusal.other_user && superuser()) {
    ASSERT_EQ(std::system("chmod 0755 ."), 0);
  }
  ASSERT_EQ(std::system(("cd data && " + std::string(refusal.make)).c_str()), 0);
  const DataFiles before = read_data_files("data");
  ProcessResult run =
      refusal.other_user ? run_as_another_user(dir.path(), data, "12\n") : run_zorvek(data, "12\n");
  if (*refusal.undo != '\0') std::system(("cd data && " + std::string(refusal.undo)).c_str());
  std::string said = refusal.said;
  if (const std::size_t at = said.find("{dir}"); at != std::string::npos) said.replace(at, 5, data);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, said);
  EXPECT_EQ(run.output.find("Hinweis"), std::string::npos);
  EXPECT_EQ(run.output.find("Wie weit"), std::string::npos);
  EXPECT_TRUE(same_data_files(read_data_files("data"), before));
#endif
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalBeforeAnyWork, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           return std::string(info.param.name);
                         });

// The Windows side of the refusals before any work: a file another program
// holds open, and the read-only attribute.
TEST(Refusals, OnWindows) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the POSIX side is in Refusals/RefusalBeforeAnyWork";
#else
  struct Case {
    const char* name;
    const wchar_t* held;  // the file held open by another program (this test), sharing reads only
    const wchar_t* read_only;  // the file with the read-only attribute
    std::string said;
  };
  for (const Case& c : {
           Case{.name = "count file held open",
          .held = L"config.dat",
          .read_only = nullptr,
          .said = "kann config.dat nicht geschrieben werden (von einem anderen Programm "
                  "geoeffnet); es wird nichts berechnet"},
           Case{.name = "primes file held open",
           .held = L"primzahlen.dat",
           .read_only = nullptr,
           .said = "Fehler beim Oeffnen von primzahlen.dat: von einem anderen Programm "
                   "geoeffnet"},
           Case{.name = "read-only primes file",
           .held = nullptr,
           .read_only = L"primzahlen.dat",
           .said = "Fehler beim Oeffnen von primzahlen.dat: die Datei ist schreibgeschuetzt; "
                   "primzahlen.dat und config.dat bleiben unveraendert."},
           Case{.name = "read-only count file",
           .held = nullptr,
           .read_only = L"config.dat",
           .said = "kann config.dat nicht geschrieben werden (die Datei ist "
                   "schreibgeschuetzt)"},
       }) {
    ScratchDirectory dir;
    const DataFiles files = {.primes = primes_text(10), .count = "4\n4000000"};
    write_data_files(files);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.held != nullptr) {
      held = ::CreateFileW(c.held, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.name;
    }
    if (c.read_only != nullptr) {
      ASSERT_TRUE(::SetFileAttributesW(c.read_only, FILE_ATTRIBUTE_READONLY)) << c.name;
    }
    ProcessResult run = run_zorvek(dir.path(), "12\n");
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    if (c.read_only != nullptr) ::SetFileAttributesW(c.read_only, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.name << ": " << run.errors;
    EXPECT_EQ(run.output.find("Hinweis"), std::string::npos) << c.name;
    EXPECT_EQ(run.output.find("Wie weit"), std::string::npos) << c.name;
    EXPECT_TRUE(same_data_files(read_data_files(), files)) << c.name;
  }
#endif
}

// A directory where the count file cannot be replaced (while both files can
// be written) is found before a single prime is computed.
TEST(Refusals, ADirectoryThatCannotBeWrittenIsFoundBeforeComputing) {
#if defined(_WIN32)
  GTEST_SKIP() << "a directory that refuses new files while its files may be written is made on "
                  "POSIX systems only";
#else
  ScratchDirectory dir;
  ASSERT_TRUE(std::filesystem::create_directory("sealed"));
  const DataFiles files = stored_list(10);
  write_data_files(files, "sealed");
  // The superuser may write into any directory but an immutable one.
  const bool superuser = ::geteuid() == 0;
  const std::string seal = superuser ? "chattr +i sealed" : "chmod 0555 sealed";
  if (std::system((seal + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot make a directory unwritable here: " << seal;
  }
  struct Unseal {
    bool superuser;
    ~Unseal() { std::system(superuser ? "chattr -i sealed" : "chmod 0755 sealed"); }
  } unseal{superuser};

  ProcessResult run = run_zorvek(dir.path() + "/sealed", "100000\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, "Fehler: im Verzeichnis " + dir.path() +
                            "/sealed kann config.dat nicht geschrieben werden (Zugriff "
                            "verweigert); es wird nichts berechnet, primzahlen.dat und config.dat "
                            "bleiben unveraendert.\n");
  EXPECT_EQ(run.output.find("Importiere"), std::string::npos);
  EXPECT_TRUE(same_data_files(read_data_files("sealed"), files));
#endif
}

}  // namespace
}  // namespace zorvek::testing
