#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

// The files of the operating system, as narrow as the program needs them.
// Every failure is a Status with the operation, the path and the system's
// reason (a Reason, and errno or the Windows error code); no text for the user.
namespace zorvek {

// The line end of text files, as text mode writes it: "\r\n" on Windows.
#if defined(_WIN32)
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

enum class OpenMode {
  kRead,    // reading at any offset
  kUpdate,  // reading, appending at the end and cutting, of a file that exists
  kCreate,  // as kUpdate, of a file made new; fails when the name is taken
};

// An open file of the operating system, closed when the holder goes, with
// the path it was opened by (for messages).
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return handle_ != -1; }
  std::intptr_t handle() const { return handle_; }  // a file descriptor, or a Windows HANDLE
  const std::string& path() const { return path_; }

  // Takes handle (closing what was held) as the file opened by path.
  void reset(std::intptr_t handle, std::string path);
  // Gives the handle up without closing it: the caller then owns it, and
  // this File holds none.
  std::intptr_t release();

  // Where the handle's own file position stands, as far as the platform
  // knows (kUnknownPosition when it does not): Windows appends from it.
  static constexpr std::uint64_t kUnknownPosition = UINT64_MAX;
  std::uint64_t position() const { return position_; }
  void set_position(std::uint64_t position) const { position_ = position; }

 private:
  std::intptr_t handle_ = -1;
  std::string path_;
  mutable std::uint64_t position_ = kUnknownPosition;
};

// Opens the directory name, reached from directory (from the current
// directory when there is none), so that files can be reached from it
// whatever later happens to the names above it (a directory renamed, removed
// and made anew, or deeper than the system's limit on a path). Its path()
// is name as given, joined to directory's: the files in a directory opened
// as "." are told by their bare names in messages.
Status open_directory(const File* directory, const std::string& name, File& opened);

// Opens the file name in directory (in the current directory: the second
// form), following symbolic links, if it is a regular file, and without
// waiting (a FIFO in its place would block an ordinary open). Fails with
// kNotFound when nothing has the name; else with the reason kDanglingLink
// for a link to nothing (detail: its target, where the system says),
// kIsDirectory, kIsFifo, kIsSocket, kIsDevice or kNotRegularFile for what is
// no regular file, kWriteProtected for a file to update whose own permissions
// forbid writing it (for the superuser, a file with no write permission for
// anyone, as check_name_rules judges it), or the system's reason. Nothing is
// created but by kCreate.
Status open_file(const File& directory, const std::string& name, OpenMode mode, File& file);
Status open_file(const std::string& name, OpenMode mode, File& file);

// Closes file (if open); a failure of the close itself, which on some file
// systems is the first news of a failed write, is reported.
Status close_file(File& file);

Status file_size(const File& file, std::uint64_t& size);

// Reads up to size bytes at offset into buffer; got is 0 only at the end.
// Interrupted reads are retried.
Status read_at(const File& file, std::uint64_t offset, char* buffer, std::size_t size,
               std::size_t& got);

// Appends data at the end of a file opened for update, whose size the
// caller knows to be end (the caller holds its lock): one write, more only
// where the system takes a part of it; interrupted writes are retried.
Status append(const File& file, std::string_view data, std::uint64_t end);

// Cuts a file opened for update back to its first size bytes.
Status cut(const File& file, std::uint64_t size);

// Flushes what was written to the file to the disk; retried when interrupted.
Status flush_to_disk(const File& file);

// Makes lasting what was done to the names in directory (a file made,
// renamed or removed there), so that a power cut keeps it; retried when
// interrupted. A file system that cannot sync a directory (it keeps names
// safe by other means, as Windows does) is no failure.
Status flush_directory(const File& directory);

// Takes an exclusive lock on the file, without waiting, for as long as the
// file stays open (and no longer than the process lives, however it ends).
// Fails with the reason kLocked when another run holds it, and kInUse when
// another program does (a backup or sync tool, say): a run marks its lock
// as a run's. Reading and writing through any handle stay possible.
Status lock_for_run(const File& file);

// How many names (hard links) the file has.
Status name_count(const File& file, std::uint32_t& names);

// What tells one file from every other on its system, whatever names lead
// to it: the device and inode number, or on Windows the volume's serial
// number and the file's index.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

Status identity_of(const File& file, FileIdentity& identity);

// Where the name leads: symbolic links at name in directory are followed
// one by one, each from the directory that holds it, to the directory in
// which the last name lives (target_directory) and that name
// (target_name); a name that is no link is its own end, whether a file has
// it or not. target_directory's path() is its full name where the system
// tells it (for messages). Fails with the reason kLinkLoop after too many
// links, or with the system's reason for a directory on the way.
Status follow_links(const File& directory, const std::string& name, File& target_directory,
                    std::string& target_name);

// Whether name in directory, links followed, is file itself (sets same):
// false when another file has the name now, or nothing.
Status names_file(const File& directory, const std::string& name, const File& file, bool& same);

// How create_private_file makes a file: kept until it is removed, or gone
// when it is closed, however the process ends, where the system can do
// that (Windows); elsewhere it is kept.
enum class PrivateFile : std::uint8_t { kKept, kGoneOnClose };

// Makes the regular file name in directory for writing, only when nothing
// has the name (kExists, a link included: none is followed), so that while
// it is open no other process can write it or take it for one an ended run
// left: locked (flock) on POSIX systems, not shared on Windows.
Status create_private_file(const File& directory, const std::string& name, PrivateFile life,
                           File& file);

// What a replacement keeps of a file beyond its bytes: on POSIX systems its
// owner, group and mode; on Windows its attributes.
struct FileLooks {
  std::uint64_t owner = 0;
  std::uint64_t group = 0;
  std::uint32_t mode = 0;  // the mode's permission bits, or Windows' attributes
};

// The looks of the file name in directory (no link followed); found is
// false when nothing has the name.
Status looks_of(const File& directory, const std::string& name, FileLooks& looks, bool& found);

// Gives the file open for writing what looks holds, as far as this process
// may: on POSIX systems the owner (where the system lets it give a file
// away, else at least the group), then the mode; on Windows the attributes
// hidden, system, archive and not indexed. What cannot be given stays as it
// is, as on file systems without owners: nothing is lost by that.
void give_looks(const File& file, const FileLooks& looks);

// Renames from to to, both in directory, in one step, taking the place of
// whatever has the name to (on Windows the change written through to the
// disk). Fails as kReplace of to.
Status rename_over(const File& directory, const std::string& from, const std::string& to);

// Removes the name from directory (a link itself, not its target).
Status remove_name(const File& directory, const std::string& name);

// Removes the name of file, open, from directory: on Windows the file goes
// once its last handle is closed.
Status remove_open_file(const File& directory, const std::string& name, const File& file);

// The rules of this system by which name in directory, if something has
// it, could not be replaced, found without changing anything: on POSIX
// systems an append-only directory, a sticky directory, an immutable or
// append-only file, a file system mounted on the name (kMountPoint, as the
// system tells of the name, never from the devices of file and directory,
// which differ on overlay file systems); on Windows a file that another
// program holds open without sharing its deletion; everywhere a file whose
// own permissions forbid writing it (kWriteProtected; for the superuser, a
// file with no write permission for anyone). Those are the failure's reasons.
Status check_name_rules(const File& directory, const std::string& name);

// The names in directory, "." and ".." left out.
Status list_names(const File& directory, std::vector<std::string>& names);

// Opens name in directory for reading when it is a regular file itself (no
// link followed: the reason kNotRegularFile for one, as for anything else)
// that no other process holds for writing (kInUse: a run holds its scratch
// file so while it writes it).
Status open_if_unused(const File& directory, const std::string& name, File& file);

// Takes an exclusive lock on directory, without waiting, held by lock until
// it is closed or the process ends, however it ends. Fails with the reason
// kLocked when another holder has it.
Status lock_directory(const File& directory, File& lock);

// name in the directory whose path is directory_path, for messages (and
// on systems that reach files by path): the bare name in ".".
std::string joined_path(const std::string& directory_path, const std::string& name);

// The directory, in UTF-8, to name it in a message ("?" if unknown): the
// current directory for one opened as "." (or none opened at all).
std::string directory_name(const File& directory);

}  // namespace zorvek
