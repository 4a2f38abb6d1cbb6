// What the program meets around its files, as cron, services, sudo, shared
// directories and containers set it up: closed standard streams, two names
// for one file, another owner, mounts, a full disk, scratch files of ended
// runs, limited memory, a terminal that closes, a locale that names nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/test_process.h"
#include "tests/test_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zorvek::testing {
namespace {

constexpr const char* kUnchanged = "primzahlen.dat und config.dat bleiben unveraendert.";

// The files of the directory whose names the program gives its scratch files.
std::vector<std::string> scratch_files(const std::string& directory = ".") {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".zorvek-") != std::string::npos) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A process number that no process has: one far above any system's limit.
constexpr const char* kNoProcess = "4000000000";

std::string own_process() {
#if defined(_WIN32)
  return std::to_string(::GetCurrentProcessId());
#else
  return std::to_string(::getpid());
#endif
}

// Only what provably is a scratch file an ended run left is removed: its
// name (any process number, read at a fixed width), no process of that
// number here, and what it holds (a count file's text or the zeros of the
// check before the work, as far as they were written). In a container, or
// after a reboot, a process number says little: a user's file with such a
// name but other content is left alone.
TEST(Surroundings, ScratchFilesOfEndedRunsAreRemovedAndNothingElse) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(10));
  write_file("config.dat", native("10\n4000000"));
  const std::string dead = std::string("config.dat.zorvek-") + kNoProcess;
  const std::vector<std::pair<std::string, std::string>> left = {
      {dead + ".tmp", "1"},
      {dead + "-3.tmp", native("12\n40")},
      {"config.dat.zorvek-9999999999.tmp", native("12\n4000000")},
      {"config.dat.zorvek-4294967296-1.tmp", "0000000000"},
      {"config.dat.zorvek-8888888888.tmp", ""},
  };
  for (const auto& [name, content] : left) write_file(name, content);
  // Not ended: a running process's (this test's); names the program never
  // gives; and a user's notes under a name it gives.
  const std::vector<std::string> kept = {"config.dat.zorvek-" + own_process() + ".tmp",
                                         "config.dat.zorvek-12x.tmp",
                                         "config.dat.zorvek-.tmp",
                                         "config.dat.tmp",
                                         "primzahlen.dat.zorvek-1.tmp",
                                         dead + "-4.tmp",
                                         "config.dat.zorvek-99999999999.tmp"};
  for (const std::string& name : kept) write_file(name, "mine");
  ProcessResult run = run_zorvek(dir.path(), "12\n");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  for (const auto& [name, content] : left) {
    EXPECT_NE(run.output.find(native("Hinweis: " + name +
                                     ", die Hilfsdatei eines abgebrochenen Laufs, wurde "
                                     "entfernt.\n")),
              std::string::npos)
        << name << ": " << run.output;
  }
  std::vector<std::string> expected = kept;
  expected.erase(std::find(expected.begin(), expected.end(), "config.dat.tmp"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(scratch_files(), expected);
  for (const std::string& name : kept) EXPECT_EQ(read_file(name), "mine") << name;
  EXPECT_EQ(read_file("config.dat"), native("12\n4000000"));
  // Nothing to remove: no notice.
  run = run_zorvek(dir.path(), "13\n");
  EXPECT_EQ(run.output.find("Hilfsdatei"), std::string::npos) << run.output;
}

#if !defined(_WIN32)
// A run still at work holds its scratch file locked: one in another PID
// namespace (another container on the same folder) or from before a reboot
// shows a number no process here has, but is not left behind.
TEST(Surroundings, AScratchFileInUseIsNotRemoved) {
  ScratchDirectory dir;
  write_data_files(stored_list(10));
  const std::string name = std::string("config.dat.zorvek-") + kNoProcess + ".tmp";
  write_file(name, "12\n4000000");
  const int holder = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  ProcessResult run = run_zorvek(dir.path(), "12\n");
  ::close(holder);
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output.find("Hilfsdatei"), std::string::npos) << run.output;
  EXPECT_EQ(read_file(name), "12\n4000000");
}

// Under a scratch file's name only a regular file can be one left behind:
// a FIFO, a link, a directory or a device stays, even one that reads as an
// empty scratch file would (the null device).
TEST(Surroundings, OnlyARegularFileUnderAScratchNameIsRemoved) {
  struct Case {
    std::string make;  // shell command that makes it under NAME
    std::filesystem::file_type type;
    bool needs_superuser;
  };
  const std::string name = std::string("config.dat.zorvek-") + kNoProcess + ".tmp";
  bool all_ran = true;
  for (const Case& c :
       {Case{"mkfifo NAME", std::filesystem::file_type::fifo, false},
        Case{"ln -s left NAME", std::filesystem::file_type::symlink, false},
        Case{"mkdir NAME", std::filesystem::file_type::directory, false},
        Case{"mknod -m 666 NAME c 1 3", std::filesystem::file_type::character, true}}) {
    if (c.needs_superuser && !superuser()) {
      all_ran = false;
      continue;
    }
    ScratchDirectory dir;
    write_data_files(stored_list(10));
    write_file("left", "12\n4000000");
    std::string make = c.make;
    ASSERT_EQ(std::system(make.replace(make.find("NAME"), 4, name).c_str()), 0) << make;
    if (c.type == std::filesystem::file_type::character) {
      // A device node on a file system mounted nodev cannot be opened: nothing to see.
      const int device = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      if (device < 0) {
        all_ran = false;
        continue;
      }
      ::close(device);
    }
    ProcessResult run = run_zorvek(dir.path(), "12\n");
    EXPECT_EQ(run.exit_status, 0) << c.make << ": " << run.errors;
    EXPECT_EQ(run.output.find("Hilfsdatei"), std::string::npos) << c.make << ": " << run.output;
    EXPECT_EQ(std::filesystem::symlink_status(name).type(), c.type) << c.make;
  }
  if (!all_ran) GTEST_SKIP() << "a device node needs the superuser and a file system without nodev";
}

// A live process of another user can be seen, not signalled: the scratch
// file named for it stays, while that of a process no longer there goes.
// Process 1 (init) is the superuser's, who runs the program as nobody.
TEST(Surroundings, AScratchFileOfAnotherUsersLiveProcessIsNotRemoved) {
  struct stat init;
  if (::stat("/proc/1", &init) != 0) GTEST_SKIP() << "no process 1 to be seen here";
  if (init.st_uid == (superuser() ? uid_t{65534} : ::geteuid())) {
    GTEST_SKIP() << "process 1 belongs to the user who runs the program";
  }
  ScratchDirectory dir;
  ASSERT_TRUE(std::filesystem::create_directory("data"));
  write_data_files(stored_list(10), "data");
  const std::string live = "data/config.dat.zorvek-1.tmp";
  const std::string ended = std::string("data/config.dat.zorvek-") + kNoProcess + ".tmp";
  write_file(live, "12\n4000000");
  write_file(ended, "12\n4000000");
  if (superuser()) {
    ASSERT_EQ(std::system("chown -R 65534:65534 data && chmod 0755 ."), 0);
  }
  ProcessResult run = run_as_another_user(dir.path(), dir.path() + "/data", "12\n");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(read_file(live), "12\n4000000");
  EXPECT_FALSE(file_exists(ended)) << run.output;
}
#endif

#if defined(_WIN32)
// Windows keeps no owner and mode of the POSIX kind; the count file keeps its attributes.
TEST(Surroundings, TheCountFileKeepsItsAttributes) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(10));
  write_file("config.dat", "10\n4000000");
  ASSERT_TRUE(::SetFileAttributesW(L"config.dat", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ProcessResult run = run_zorvek(dir.path(), "12\n");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(read_file("config.dat"), native("12\n4000000"));
  const DWORD attributes = ::GetFileAttributesW(L"config.dat");
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << attributes;
  ::SetFileAttributesW(L"config.dat", FILE_ATTRIBUTE_NORMAL);
}
#else
TEST(Surroundings, AListReachedUnderAScratchFilesNameIsNotRemoved) {
  ScratchDirectory dir;
  const std::string list = std::string("config.dat.zorvek-") + kNoProcess + ".tmp";
  write_file(list, primes_text(10));
  std::filesystem::create_symlink(list, "primzahlen.dat");
  write_file("config.dat", "10\n4000000");
  ProcessResult run = run_zorvek(dir.path(), "12\n");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output.find("Hilfsdatei"), std::string::npos) << run.output;
  EXPECT_EQ(read_file(list), primes_text(12));
}

#endif

#if defined(__linux__)
// Where descriptor fd of the run leads once the run has opened its
// directory, well past its start, as /proc tells it.
std::string descriptor_once_started(const ZorvekRun& run, const std::string& directory, int fd) {
  const std::filesystem::path descriptors = "/proc/" + std::to_string(run.process) + "/fd";
  const std::filesystem::path started = std::filesystem::canonical(directory);
  for (int wait = 0; wait < 12000; ++wait) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
      if (std::filesystem::read_symlink(entry.path(), error) == started) {
        return std::filesystem::read_symlink(descriptors / std::to_string(fd), error).string();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "(the run never opened its directory)";
}
#endif

// A parent may start the program with standard streams closed: no data
// file may take their place, and the message meant for standard error must
// not land in the list.
TEST(Surroundings, ClosedStandardStreamsNeverWriteIntoTheFiles) {
  struct Case {
    const char* name;
    bool input_open, output_open, errors_open;
    bool first_run;
    int exit_status;
    std::uint32_t primes_after;
    std::string errors;  // what standard error holds, where it is open
  };
  const std::string no_answer =
      native("Fehler: die Eingabe endete ohne gueltige Zahl; " + std::string(kUnchanged) + "\n");
  const std::string output_closed = native(
      "Fehler beim Schreiben auf die Standardausgabe: der Kanal ist geschlossen; primzahlen.dat "
      "und config.dat sind auf dem Stand dieses Laufs.\n");
  for (const Case& c : {
           Case{"input and errors closed, a first run", false, true, false, true, 1, 4, ""},
           Case{"input and errors closed", false, true, false, false, 1, 10, ""},
           Case{"all three closed", false, false, false, false, 1, 10, ""},
           Case{"input closed", false, true, true, false, 1, 10, no_answer},
           Case{"errors closed, the run completes", true, true, false, false, 0, 12, ""},
           Case{"output closed, the run completes", true, false, true, false, 1, 12, output_closed},
           Case{"output and errors closed, a first run", true, false, false, true, 1, 12, ""},
       }) {
    ScratchDirectory dir;
    if (!c.first_run) {
      write_file("primzahlen.dat", primes_text(10));
      write_file("config.dat", "10\n4000000");
    }
    const std::string errors_file = dir.path() + "/../closed.err";
    ZorvekRun run = start_zorvek(dir.path(), c.input_open ? "" : kClosedStream,
                                 c.output_open ? dir.path() + "/../closed.out" : kClosedStream,
                                 c.errors_open ? errors_file : kClosedStream);
    if (c.input_open) {
#if defined(__linux__)
      // While it waits for the answer, each stream closed at start is the null device.
      for (const auto& [fd, open] : {std::pair{1, c.output_open}, std::pair{2, c.errors_open}}) {
        if (!open && !under_emulator()) {
          EXPECT_EQ(descriptor_once_started(run, dir.path(), fd), "/dev/null")
              << c.name << ", descriptor " << fd;
        }
      }
#endif
      send_input(run, "12\n");
    }
    EXPECT_EQ(wait_for_zorvek(run, 120), c.exit_status) << c.name;
    EXPECT_EQ(read_file("primzahlen.dat"), primes_text(c.primes_after)) << c.name;
    EXPECT_EQ(read_file("config.dat"), c.primes_after == 10 && !c.first_run
                                           ? "10\n4000000"
                                           : native(std::to_string(c.primes_after) + "\n4000000"))
        << c.name;
    if (c.errors_open) {
      EXPECT_EQ(read_file(errors_file), c.errors) << c.name;
    }
    EXPECT_TRUE(scratch_files().empty()) << c.name;
    std::filesystem::remove(dir.path() + "/../closed.out");
    std::filesystem::remove(errors_file);
  }
}

// Two names that lead to one file are refused before any work, naming both:
// replacing the count would write over the list. A second name (hard link)
// on every system; symbolic links where a user may make them.
TEST(Surroundings, OneFileUnderBothNamesIsRefusedNamingBoth) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    void (*make)();    // in the fresh directory, which holds primzahlen.dat
    const char* list;  // where the list really is, to see it unchanged
    bool symbolic;
  };
  for (const Case& c : {
           Case{"count file a second name of the list",
                [] { fs::create_hard_link("primzahlen.dat", "config.dat"); }, "primzahlen.dat",
                false},
           Case{"count file a link to the list",
                [] { fs::create_symlink("primzahlen.dat", "config.dat"); }, "primzahlen.dat", true},
           Case{"list a link to the count file",
                [] {
                  fs::rename("primzahlen.dat", "config.dat");
                  fs::create_symlink("config.dat", "primzahlen.dat");
                },
                "config.dat", true},
           Case{"both links to a third",
                [] {
                  fs::rename("primzahlen.dat", "list");
                  fs::create_symlink("list", "primzahlen.dat");
                  fs::create_symlink("./sub/../list", "config.dat");
                  fs::create_directory("sub");
                },
                "list", true},
       }) {
#if defined(_WIN32)
    if (c.symbolic) continue;  // Windows lets only an administrator make them
#endif
    ScratchDirectory dir;
    write_file("primzahlen.dat", "2\n3\n");
    c.make();
    ProcessResult run = run_zorvek(dir.path(), "5\n");
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_NE(run.errors.find("Fehler: primzahlen.dat und config.dat sind dieselbe Datei ("),
              std::string::npos)
        << c.name << ": " << run.errors;
    EXPECT_NE(run.errors.find(kUnchanged), std::string::npos) << c.name << ": " << run.errors;
    EXPECT_EQ(run.output.find("Wie weit"), std::string::npos) << c.name;
    EXPECT_EQ(read_file(c.list), "2\n3\n") << c.name;
  }
}

#if !defined(_WIN32)
// The mode of a file as a number (0640).
unsigned mode_of(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::string owner_of(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return "?";
  return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid);
}

// The count file the program replaces keeps its owner, group and mode; a
// new one gets the mode the umask gives.
TEST(Surroundings, TheCountFileKeepsOwnerGroupAndMode) {
  struct Case {
    const char* name;
    const char* prepare;  // shell command in the data directory
    unsigned mode_after;
    const char* owner_after;  // "uid:gid", or "" for whoever ran it
    bool needs_superuser;
  };
  for (const Case& c : {
           Case{"private count file", "chmod 600 config.dat", 0600, "", false},
           Case{"for the group", "chmod 640 config.dat", 0640, "", false},
           Case{"private under umask 000", "chmod 600 config.dat", 0600, "", false},
           Case{"another user's, run by the superuser",
                "chown 65534:65534 config.dat primzahlen.dat && chmod 640 config.dat", 0640,
                "65534:65534", true},
           // The superuser may write any file that someone may write.
           Case{"writable by its group alone, run by the superuser", "chmod 060 config.dat", 060,
                "", true},
           Case{"writable by others alone, run by the superuser", "chmod 402 config.dat", 0402, "",
                true},
       }) {
    if (c.needs_superuser && !superuser()) continue;  // a skip is reported below
    ScratchDirectory dir;
    write_file("primzahlen.dat", primes_text(10));
    write_file("config.dat", "10\n4000000");
    ASSERT_EQ(std::system(c.prepare), 0) << c.name;
    const std::string owner = *c.owner_after != '\0' ? c.owner_after : owner_of("config.dat");
    const std::string umask =
        std::string(c.name).find("umask 000") != std::string::npos ? "umask 000 && " : "";
    ProcessResult run = run_shell_command(dir.path(), umask + "{zorvek}", "12\n");
    EXPECT_EQ(run.exit_status, 0) << c.name << ": " << run.errors;
    EXPECT_EQ(read_file("config.dat"), "12\n4000000") << c.name;
    EXPECT_EQ(mode_of("config.dat"), c.mode_after) << c.name;
    EXPECT_EQ(owner_of("config.dat"), owner) << c.name;
  }
  // New files: as any program's, under the umask.
  for (const auto& [umask, mode] : {std::pair{"000", 0666u}, {"022", 0644u}, {"077", 0600u}}) {
    ScratchDirectory dir;
    ProcessResult run =
        run_shell_command(dir.path(), std::string("umask ") + umask + " && {zorvek}", "5\n");
    EXPECT_EQ(run.exit_status, 0) << umask << ": " << run.errors;
    EXPECT_EQ(mode_of("config.dat"), mode) << umask;
    EXPECT_EQ(mode_of("primzahlen.dat"), mode) << umask;
  }
  if (!superuser()) GTEST_SKIP() << "keeping another user's file needs the superuser";
}

// Where the owner cannot be given, the group still can: nobody, in the
// group of the superuser's count file, runs the program and owns the new one.
TEST(Surroundings, TheCountFileKeepsItsGroupWhereItsOwnerCannotBeGiven) {
  if (!superuser()) GTEST_SKIP() << "a file of another owner in one's group needs the superuser";
  ScratchDirectory dir;
  ASSERT_TRUE(std::filesystem::create_directory("data"));
  write_data_files(stored_list(10), "data");
  ASSERT_EQ(std::system("chown -R 65534:65534 data && chmod 0755 . && "
                        "chown 0:4242 data/config.dat && chmod 660 data/config.dat"),
            0);
  ProcessResult run = run_as_another_user(dir.path(), dir.path() + "/data", "12\n", "4242");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(read_file("data/config.dat"), native("12\n4000000"));
  EXPECT_EQ(owner_of("data/config.dat"), "65534:4242");
  EXPECT_EQ(mode_of("data/config.dat"), 0660u);
}

TEST(Surroundings, AWriteProtectedCountFileIsRefusedBeforeAnyWork) {
  ScratchDirectory dir;
  ASSERT_TRUE(std::filesystem::create_directory("data"));
  write_file("data/primzahlen.dat", primes_text(10));
  write_file("data/config.dat", "4\n4000000");  // a surplus that would be adopted
  std::filesystem::permissions("data/config.dat", std::filesystem::perms(0444));
  const std::string refused = "Fehler: im Verzeichnis " + dir.path() +
                              "/data kann config.dat nicht geschrieben werden (die Datei ist "
                              "schreibgeschuetzt); es wird nichts berechnet, " +
                              kUnchanged + "\n";
  ProcessResult run = run_zorvek(dir.path() + "/data", "12\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, refused);
  // The same for another user whose own file it is (the superuser runs it as nobody).
  if (superuser() && !under_emulator()) {
    ASSERT_EQ(std::system("chown -R 65534:65534 data && chmod 0755 ."), 0);
    run = run_as_another_user(dir.path(), dir.path() + "/data", "12\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors, refused);
  }
  EXPECT_EQ(read_file("data/config.dat"), "4\n4000000");
  EXPECT_EQ(read_file("data/primzahlen.dat"), primes_text(10));
  EXPECT_TRUE(scratch_files("data").empty());
}

// Runs a shell command, ignoring its outcome (a cleanup).
void try_command(const std::string& command) { static_cast<void>(std::system(command.c_str())); }

// What replacing the count file would meet is found before any work, with
// its true reason, and leaves no scratch file: a file system mounted on a
// name, a full disk, a read-only file system, an append-only directory.
TEST(Surroundings, WhatAReplacementWouldMeetIsFoundBeforeAnyWork) {
  if (!superuser()) GTEST_SKIP() << "mounts and file flags need the superuser";
  struct Case {
    const char* name;
    const char* make;  // in the fresh directory, which holds primzahlen.dat and config.dat
    const char* undo;
    int exit_status;
    const char* said;  // in the errors, or in the output when the run completes
  };
  for (const Case& c : {
           Case{"a file mounted on the count file",
                "printf '10\\n4000000' >other && mount --bind other config.dat",
                "umount config.dat", 1,
                "(an ihrem Namen ist ein Dateisystem eingehaengt); es wird nichts berechnet"},
           Case{"a file mounted on the list, writable",
                "cp primzahlen.dat other && mount --bind other primzahlen.dat",
                "umount primzahlen.dat", 0, "Von 10 bis 12"},
           Case{"a read-only file mounted on the list",
                "cp primzahlen.dat other && mount --bind -o ro other primzahlen.dat",
                "umount primzahlen.dat", 1,
                "Fehler beim Oeffnen von primzahlen.dat: Datentraeger ist schreibgeschuetzt"},
           Case{"the count file on a read-only file system",
                "mkdir ro && mount -t tmpfs tmpfs ro && mv config.dat ro/ && "
                "mount -o remount,ro ro && ln -s ro/config.dat config.dat",
                "umount ro", 1, "(Datentraeger ist schreibgeschuetzt); es wird nichts berechnet"},
           Case{"a full disk",
                "mkdir full && mount -t tmpfs -o size=64k tmpfs full && "
                "cp primzahlen.dat config.dat full && rm primzahlen.dat config.dat && "
                "ln -s full/primzahlen.dat full/config.dat . && "
                "(cat /dev/zero >full/filler 2>/dev/null; true)",
                "umount full", 1,
                "(kein Platz mehr auf dem Datentraeger); es wird nichts berechnet"},
           Case{"an append-only directory", "chattr +a .", "chattr -a .", 1,
                "(Zugriff verweigert); es wird nichts berechnet"},
       }) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", primes_text(10));
    write_file("config.dat", "10\n4000000");
    if (std::system(c.make) != 0) {
      try_command(c.undo);
      GTEST_SKIP() << "cannot make " << c.name << " here (no mounts in this container?)";
    }
    ProcessResult run = run_zorvek(dir.path(), "12\n");
    const std::vector<std::string> left = scratch_files();
    const bool no_scratch_in_full =
        !std::filesystem::exists("full") || scratch_files("full").empty();
    try_command(c.undo);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name << ": " << run.errors;
    const std::string& told = c.exit_status == 0 ? run.output : run.errors;
    EXPECT_NE(told.find(c.said), std::string::npos) << c.name << ": " << told;
    if (c.exit_status != 0) {
      EXPECT_EQ(run.output.find("Wie weit"), std::string::npos) << c.name;
      EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << c.name;
    }
    EXPECT_TRUE(left.empty()) << c.name << ": " << left.front();
    EXPECT_TRUE(no_scratch_in_full) << c.name;
  }
}

// The files are reached from the directory the run starts in, never by a
// path from the root: a directory deeper than the system's limit on a path
// works, run after run, and so does one below a parent the user may no
// longer search (a long-lived shell or service entered it before).
TEST(Surroundings, DeepAndLockedDownDirectoriesWorkRunAfterRun) {
  ScratchDirectory dir;
  // 25 levels of 200 characters: some 5000 characters in all.
  const std::string level(200, 'd');
  std::string down;
  // cd -P: the shell's own idea of the path would outgrow the limit.
  for (int i = 0; i < 25; ++i) down += "mkdir " + level + " && cd -P " + level + " && ";
  for (const char* answer : {"4\n", "10\n", "12\n", "0\n"}) {
    ProcessResult run = run_shell_command(dir.path(), down + "{zorvek}", answer);
    EXPECT_EQ(run.exit_status, 0) << answer << run.errors;
    if (*answer == '0') {
      EXPECT_NE(run.output.find("(Stand: 12)"), std::string::npos) << run.output;
    }
    down.clear();
    for (int i = 0; i < 25; ++i) down += "cd -P " + level + " && ";
  }
  try_command("rm -rf " + level);  // deeper than a path can name

  if (!superuser() || under_emulator()) {
    GTEST_SKIP() << "a parent that another user may not search needs the superuser";
  }
  ASSERT_EQ(std::system("chmod 0755 . && mkdir -p parent/list && chmod 0777 parent/list && "
                        "chmod 0700 parent"),
            0);
  for (const char* answer : {"4\n", "10\n"}) {
    ProcessResult run = run_as_another_user(dir.path(), dir.path() + "/parent/list", answer);
    EXPECT_EQ(run.exit_status, 0) << answer << run.errors;
  }
  EXPECT_TRUE(same_data_files(read_data_files("parent/list"),
                              {.primes = primes_text(10), .count = "10\n4000000"}));
}

// Lists in containers and live systems lie on overlay file systems, where a
// file and its directory report different devices though nothing is
// mounted on the file: such a list is extended like any other, run after
// run, while a file system mounted on the count file is still found. The
// program learns of a mount point from the system, by the name (statx), or
// as on systems before that, by the mounts the name and its directory are
// reached through: each way is tried (the second by failing the first).
TEST(Surroundings, ListsOnOverlayFileSystemsAreExtendedAndMountsStillFound) {
  if (!superuser()) GTEST_SKIP() << "mounts need the superuser";
  struct Way {
    const char* name;
    const char* plan;
  };
  struct Case {
    const char* name;
    // In the fresh directory, which holds the list in "lower" (10 primes):
    // makes "merged", where the run works.
    const char* make;
    const char* undo;
    bool refused;  // told that a file system is mounted on config.dat
  };
  for (const Way way : {Way{"told by the name", ""}, Way{"by mounts", "statx:1+:#38"}}) {
    for (const Case& c : {
             Case{"an overlay of one file system",
                  "mkdir upper work merged && mount -t overlay overlay -o "
                  "lowerdir=lower,upperdir=upper,workdir=work merged",
                  "umount merged", false},
             Case{"an overlay of two file systems, xino=off",
                  "mkdir t merged && mount -t tmpfs tmpfs t && mkdir t/upper t/work && "
                  "mount -t overlay overlay -o lowerdir=lower,upperdir=t/upper,workdir=t/work,"
                  "xino=off merged",
                  "umount merged; umount t", false},
             Case{"a read-only lower layer",
                  "mkdir ro upper work merged && mount -t tmpfs tmpfs ro && cp lower/* ro/ && "
                  "mount -o remount,ro ro && mount -t overlay overlay -o "
                  "lowerdir=ro,upperdir=upper,workdir=work merged",
                  "umount merged; umount ro", false},
             Case{"the files in two lower layers",
                  "mkdir top upper work merged && mv lower/config.dat top/ && mount -t overlay "
                  "overlay -o lowerdir=top:lower,upperdir=upper,workdir=work merged",
                  "umount merged", false},
             Case{"a file mounted on the count file of an overlay",
                  "mkdir upper work merged && mount -t overlay overlay -o "
                  "lowerdir=lower,upperdir=upper,workdir=work merged && "
                  "printf '10\\n4000000' >other && mount --bind other merged/config.dat",
                  "umount merged/config.dat; umount merged", true},
             Case{"a file mounted on the count file",
                  "mkdir merged && cp lower/* merged/ && printf '10\\n4000000' >other && "
                  "mount --bind other merged/config.dat",
                  "umount merged/config.dat", true},
         }) {
      const std::string name = std::string(c.name) + ", " + way.name;
      ScratchDirectory dir;
      ASSERT_TRUE(std::filesystem::create_directory("lower"));
      write_data_files(stored_list(10), "lower");
      if (std::system(c.make) != 0) {
        try_command(c.undo);
        GTEST_SKIP() << "cannot make " << name << " here (no overlay file systems?)";
      }
      const std::string merged = dir.path() + "/merged";
      ProcessResult first = run_zorvek_with_faults(merged, "12\n", way.plan);
      ProcessResult second = run_zorvek_with_faults(merged, "14\n", way.plan);
      const DataFiles after = read_data_files("merged");
      try_command(c.undo);
      if (c.refused) {
        EXPECT_EQ(first.exit_status, 1) << name;
        EXPECT_NE(first.errors.find("(an ihrem Namen ist ein Dateisystem eingehaengt)"),
                  std::string::npos)
            << name << ": " << first.errors;
        continue;
      }
      EXPECT_EQ(first.exit_status, 0) << name << ": " << first.errors;
      EXPECT_EQ(second.exit_status, 0) << name << ": " << second.errors;
      EXPECT_NE(second.output.find("Von 12 bis 14"), std::string::npos) << name;
      EXPECT_TRUE(same_data_files(after, {.primes = primes_text(14), .count = "14\n4000000"}))
          << name;
      // Only the upper layer took the changes.
      EXPECT_EQ(read_file("lower/primzahlen.dat"), primes_text(10)) << name;
    }
  }
}

// Every reason the system can give is told in German and names a loop of
// links as a loop.
TEST(Surroundings, SystemReasonsAreToldInGerman) {
  struct Case {
    const char* name;
    const char* command;  // with {zorvek}, in the directory with the list
    const char* said;
  };
  for (const Case& c : {
           Case{"a count file that links to itself",
                "rm config.dat && ln -s config.dat config.dat && {zorvek}",
                "Fehler: config.dat ist ein symbolischer Verweis, der im Kreis fuehrt"},
           Case{"a list in a loop of links",
                "mv primzahlen.dat list && ln -s b a && ln -s a b && ln -s a primzahlen.dat && "
                "{zorvek}",
                "Fehler: primzahlen.dat ist ein symbolischer Verweis, der im Kreis fuehrt"},
       }) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", primes_text(10));
    write_file("config.dat", "10\n4000000");
    ProcessResult run = run_shell_command(dir.path(), c.command, "12\n");
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.name << ": " << run.errors;
    EXPECT_EQ(run.errors.find("Systemfehler"), std::string::npos) << c.name << ": " << run.errors;
  }
}

// Fewer and fewer descriptors (how many are taken already depends on what
// the test itself inherited): each opening that runs short says so.
TEST(Surroundings, RunningOutOfFileDescriptorsIsToldInGerman) {
#if defined(ZORVEK_SANITIZED)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own, and reports falsely "
                  "without them";
#endif
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(10));
  write_file("config.dat", "10\n4000000");
  write_file("../nofile.in", "12\n");
  int told = 0;
  for (int limit = 16; limit >= 3; --limit) {
    const std::string command = "cd '" + dir.path() +
                                "' && timeout 300 prlimit --nofile=" + std::to_string(limit) + " " +
                                zorvek_command() + " <../nofile.in >../nofile.out 2>../nofile.err";
    const int status = std::system(command.c_str());
    const std::string errors = read_file("../nofile.err");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) continue;  // completed, or never started
    if (errors.find("zu viele offene Dateien") != std::string::npos) ++told;
    EXPECT_EQ(errors.find("Systemfehler"), std::string::npos) << limit << ": " << errors;
  }
  EXPECT_GE(told, 2) << "the list's and the count file's opening";
  for (const char* name : {"../nofile.in", "../nofile.out", "../nofile.err"}) {
    std::filesystem::remove(name);
  }
}

// A program that the run's system starts beside it (a shell of a service, a
// crash reporter) inherits none of the run's files: each is opened
// close-on-exec. Looked at while the run waits at its question, with the
// list, its lock and the count file's directory open.
TEST(Surroundings, NoFileIsLeftToProgramsStartedBeside) {
  if (under_emulator()) GTEST_SKIP() << "the emulator's own descriptors are in the same table";
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(10));
  write_file("config.dat", "10\n4000000");
  const std::string out = dir.path() + "/../cloexec.out";
  ZorvekRun run = start_zorvek(dir.path(), "", out, dir.path() + "/../cloexec.err");
  for (int i = 0; i < 1000 && read_file(out).find("(Stand: ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string process = "/proc/" + std::to_string(run.process);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(process + "/fd")) {
    const std::string fd = entry.path().filename().string();
    if (std::stoi(fd) <= 2) continue;
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error || !target.starts_with(dir.path())) continue;  // the sanitizers' own, say
    ++files;
    const std::string info = read_file(process + "/fdinfo/" + fd);
    const std::size_t flags = info.find("flags:");
    ASSERT_NE(flags, std::string::npos) << info;
    const unsigned long bits = std::stoul(info.substr(flags + 6), nullptr, 8);
    EXPECT_NE(bits & 02000000, 0u) << target << " (descriptor " << fd << ") is inherited";
  }
  EXPECT_GE(files, 1) << "no file of the run's was open at its question";
  send_input(run, "10\n");
  EXPECT_EQ(wait_for_zorvek(run, 120), 0);
  std::filesystem::remove(out);
  std::filesystem::remove(dir.path() + "/../cloexec.err");
}

// A reader of the output that went away (`zorvek | head -1`) makes the
// next write fail: the run says so on standard error and ends with status 1,
// not silently by SIGPIPE, its files on the state of the run.
TEST(Surroundings, AReaderOfTheOutputThatGoesIsAFailedWriteWithStatus1) {
  ScratchDirectory dir;
  write_data_files(stored_list(4));
  const std::string errors = dir.path() + "/../pipe.err";
  ZorvekRun run = start_zorvek(dir.path(), "", kPipedStream, errors);
  // Gone before the answer comes: whatever the run writes after it has no reader.
  ::close(static_cast<int>(run.output));
  run.output = -1;
  send_input(run, "30\n");
  EXPECT_EQ(wait_for_zorvek(run, 120), 1);
  EXPECT_EQ(run.end_signal, 0);
  EXPECT_EQ(read_file(errors),
            "Fehler beim Schreiben auf die Standardausgabe: der Empfaenger der Ausgabe ist "
            "beendet; primzahlen.dat und config.dat sind auf dem Stand dieses Laufs.\n");
  EXPECT_TRUE(
      same_data_files(read_data_files(), {.primes = primes_text(30), .count = "30\n4000000"}));
  std::filesystem::remove(errors);
}

// A run stopped by a signal tells so by its status, even when the output
// the stop causes fails: the terminal that closed took standard output along.
TEST(Surroundings, ATerminalThatClosesEndsTheRunWithStatus129) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", "4\n8000000");
  bool answered = false;
  TerminalRun run = run_on_terminal(dir.path(), [&](const std::string& shown) -> std::string {
    if (!answered && shown.find("(Stand: 4)") != std::string::npos) {
      answered = true;
      return "8000000\n";
    }
    if (answered && shown.find("Rechne") != std::string::npos && file_exists("primzahlen.dat") &&
        read_file("primzahlen.dat").size() > 1000) {
      return kHangUp;
    }
    return "";
  });
  EXPECT_EQ(run.exit_status, 129);
  const std::string primes = read_file("primzahlen.dat");
  const auto count = static_cast<std::size_t>(std::count(primes.begin(), primes.end(), '\n'));
  EXPECT_TRUE(same_lines(primes, primes_text(count)));
  EXPECT_EQ(read_file("config.dat"), std::to_string(count) + "\n8000000");
}

// The same, with standard output on a full disk from the start.
TEST(Surroundings, AStopKeepsItsStatusWhenTheOutputFails) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", "4\n8000000");
  ZorvekRun run = start_zorvek(dir.path(), "", "/dev/full", dir.path() + "/../stop.err");
  send_input(run, "8000000\n");
  while (!zorvek_ended(run) && read_file("primzahlen.dat").size() < 100000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop_zorvek(run, SIGTERM);
  EXPECT_EQ(wait_for_zorvek(run, 120), 143);
  const std::string primes = read_file("primzahlen.dat");
  const auto count = static_cast<std::size_t>(std::count(primes.begin(), primes.end(), '\n'));
  EXPECT_TRUE(same_lines(primes, primes_text(count)));
  EXPECT_EQ(read_file("config.dat"), std::to_string(count) + "\n8000000");
  std::filesystem::remove(dir.path() + "/../stop.err");
}
#endif

}  // namespace
}  // namespace zorvek::testing
