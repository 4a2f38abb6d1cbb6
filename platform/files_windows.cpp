#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <memory>

#include "platform/files.h"
#include "platform/files_shared.h"
#include "platform/text_windows.h"
#include "platform/windows_calls.h"
#include "platform/windows_errors.h"

namespace zorvek {
namespace {

HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(file.handle()); }

// Every handle lets the others read, write and rename: another program may
// read the list while a run appends to it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The reason for a handle that is no file on a disk.
Reason kind_of(HANDLE handle) {
  switch (::GetFileType(handle)) {
    case FILE_TYPE_PIPE:
      return Reason::kIsFifo;
    case FILE_TYPE_CHAR:
      return Reason::kIsDevice;
    default:
      return Reason::kNotRegularFile;
  }
}

// Writes all of data at the handle's position, retrying partial writes.
Status write_all(HANDLE handle, const std::string& path, std::string_view data) {
  while (!data.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 30));
    if (!windows::write(handle, data.data(), chunk, &written, nullptr)) {
      return windows::error(Operation::kWrite, path, ::GetLastError());
    }
    if (written == 0) return windows::error(Operation::kWrite, path, ERROR_WRITE_FAULT);
    data.remove_prefix(written);
  }
  return {};
}

// A mutex name for a directory: its full path, folded to lower case as
// Windows compares paths, hashed into a name of fixed length.
std::wstring directory_mutex_name(const std::string& directory) {
  wchar_t path[32768];
  const DWORD length = ::GetFullPathNameW(utf16_from_utf8(joined_path(directory, ".")).c_str(),
                                          32768, path, nullptr);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (DWORD i = 0; i < length && i < 32768; ++i) {
    hash = (hash ^ static_cast<std::uint64_t>(std::towlower(path[i]))) * 1099511628211ull;
  }
  std::wstring name = L"Local\\zorvek-";
  for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 15];
  return name;
}

// The full name of the file or directory open as handle ("\\?\" left off
// where the name is short enough to work without it); empty if unknown.
std::string final_path(HANDLE handle) {
  std::wstring resolved(32768, L'\0');
  const DWORD length =
      ::GetFinalPathNameByHandleW(handle, resolved.data(), 32768, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= 32768) return {};
  resolved.resize(length);
  if (resolved.starts_with(L"\\\\?\\") && !resolved.starts_with(L"\\\\?\\UNC\\") &&
      resolved.size() < MAX_PATH + 4) {
    resolved.erase(0, 4);
  }
  return utf8_from_utf16(resolved);
}

}  // namespace

Status close_system_handle(std::intptr_t handle, const std::string& path) {
  if (!windows::close_handle(reinterpret_cast<HANDLE>(handle))) {
    return windows::error(Operation::kWrite, path, ::GetLastError());
  }
  return {};
}

void drop_system_handle(std::intptr_t handle) {
  windows::drop_handle(reinterpret_cast<HANDLE>(handle));
}

Status open_directory(const File* directory, const std::string& name, File& opened) {
  const std::string path = joined_path(directory != nullptr ? directory->path() : "", name);
  // Without the right to delete for others: the directory keeps its name
  // while the run works in it, as the current directory always does.
  HANDLE handle = ::CreateFileW(utf16_from_utf8(path).c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return windows::error(Operation::kOpen, path, ::GetLastError());
  }
  opened.reset(reinterpret_cast<std::intptr_t>(handle), path);
  return {};
}

Status open_file(const File& directory, const std::string& name, OpenMode mode, File& file) {
  return open_file(joined_path(directory.path(), name), mode, file);
}

Status open_file(const std::string& path, OpenMode mode, File& file) {
  const std::wstring name = utf16_from_utf8(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Status::system(Reason::kIsDirectory, Operation::kOpen, path);
  }
  // Reading alone, or reading, writing at the end and cutting through one handle.
  const DWORD access = mode == OpenMode::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // The read-only attribute forbids writing to anyone (an administrator, or
  // root under Wine, might be let through), as check_name_rules judges it.
  if (mode == OpenMode::kUpdate && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
    return Status::system(Reason::kWriteProtected, Operation::kOpen, path, ERROR_ACCESS_DENIED);
  }
  const DWORD disposition = mode == OpenMode::kCreate ? CREATE_NEW : OPEN_EXISTING;
  HANDLE handle = windows::create_file(name.c_str(), path.c_str(), access, kShareAll, disposition,
                                       FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A link whose target is gone is there, but leads nowhere.
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return Status::system(Reason::kDanglingLink, Operation::kOpen, path,
                            static_cast<long>(error));
    }
    return windows::error(Operation::kOpen, path, error);
  }
  File opened;
  opened.reset(reinterpret_cast<std::intptr_t>(handle), path);
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    return Status::system(kind_of(handle), Operation::kOpen, path);
  }
  file = std::move(opened);
  return {};
}

Status file_size(const File& file, std::uint64_t& size) {
  LARGE_INTEGER bytes;
  if (!::GetFileSizeEx(handle_of(file), &bytes)) {
    return windows::error(Operation::kRead, file.path(), ::GetLastError());
  }
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return {};
}

Status read_at(const File& file, std::uint64_t offset, char* buffer, std::size_t size,
               std::size_t& got) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
  // A read at an offset moves the handle's position.
  file.set_position(File::kUnknownPosition);
  if (!windows::read_at(handle_of(file), buffer, wanted, &read, &at)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_HANDLE_EOF) return windows::error(Operation::kRead, file.path(), error);
    read = 0;
  }
  got = read;
  return {};
}

Status append(const File& file, std::string_view data, std::uint64_t end) {
  // From the handle's position, put at the known end where a read at an
  // offset moved it: Wine takes some thirty times as long for a write given
  // its offset, the end of the file included, as for one at the position.
  if (file.position() != end) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(end);
    if (!::SetFilePointerEx(handle_of(file), position, nullptr, FILE_BEGIN)) {
      return windows::error(Operation::kWrite, file.path(), ::GetLastError());
    }
  }
  file.set_position(File::kUnknownPosition);
  if (Status status = write_all(handle_of(file), file.path(), data); !status.ok()) return status;
  file.set_position(end + data.size());
  return {};
}

Status cut(const File& file, std::uint64_t size) {
  file.set_position(File::kUnknownPosition);
  if (!windows::set_end(handle_of(file), size)) {
    return windows::error(Operation::kCut, file.path(), ::GetLastError());
  }
  return {};
}

Status flush_to_disk(const File& file) {
  if (!windows::flush(handle_of(file))) {
    return windows::error(Operation::kWrite, file.path(), ::GetLastError());
  }
  return {};
}

// NTFS keeps its names in its journal, and a replacement moves the file
// through to the disk (MOVEFILE_WRITE_THROUGH): no directory is synced here.
Status flush_directory(const File&) { return {}; }

Status lock_for_run(const File& file) {
  // One byte far past any data, so that the lock hinders no reading or writing.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFF;
  at.OffsetHigh = 0x7FFFFFFF;
  if (!windows::lock(handle_of(file), &at)) {
    return windows::error(Operation::kLock, file.path(), ::GetLastError());
  }
  return {};
}

Status name_count(const File& file, std::uint32_t& names) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(handle_of(file), &information)) {
    return windows::error(Operation::kOpen, file.path(), ::GetLastError());
  }
  names = information.nNumberOfLinks;
  return {};
}

Status identity_of(const File& file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(handle_of(file), &information)) {
    return windows::error(Operation::kOpen, file.path(), ::GetLastError());
  }
  identity.device = information.dwVolumeSerialNumber;
  identity.number = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  return {};
}

Status follow_links(const File& directory, const std::string& name, File& target_directory,
                    std::string& target_name) {
  const std::string path = joined_path(directory.path(), name);
  const DWORD attributes = ::GetFileAttributesW(utf16_from_utf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    target_name = name;
    return open_directory(&directory, ".", target_directory);
  }
  // The system follows the whole chain of links when it opens the name.
  HANDLE handle = ::CreateFileW(utf16_from_utf8(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return windows::error(Operation::kOpen, path, ::GetLastError());
  }
  const std::string resolved = final_path(handle);
  ::CloseHandle(handle);
  if (resolved.empty()) return windows::error(Operation::kOpen, path, ::GetLastError());
  target_name = file_name_of(resolved);
  return open_directory(nullptr, directory_of(resolved), target_directory);
}

Status names_file(const File& directory, const std::string& name, const File& file, bool& same) {
  const std::string path = joined_path(directory.path(), name);
  // A file removed while open keeps its name until the last handle goes,
  // but no longer opens: it is no longer the file under the name.
  FILE_STANDARD_INFO standard;
  if (::GetFileInformationByHandleEx(handle_of(file), FileStandardInfo, &standard,
                                     sizeof standard) &&
      standard.DeletePending) {
    same = false;
    return {};
  }
  HANDLE handle = ::CreateFileW(utf16_from_utf8(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      return windows::error(Operation::kOpen, path, error);
    }
    same = false;
    return {};
  }
  File named;
  named.reset(reinterpret_cast<std::intptr_t>(handle), path);
  FileIdentity named_identity;
  FileIdentity file_identity;
  if (Status status = identity_of(named, named_identity); !status.ok()) return status;
  if (Status status = identity_of(file, file_identity); !status.ok()) return status;
  same = named_identity == file_identity;
  return {};
}

Status create_private_file(const File& directory, const std::string& name, PrivateFile life,
                           File& file) {
  const std::string path = joined_path(directory.path(), name);
  // Not shared: no other process can open it while it is open. DELETE: that
  // remove_open_file may mark it.
  const DWORD flags = life == PrivateFile::kGoneOnClose ? FILE_FLAG_DELETE_ON_CLOSE : 0;
  HANDLE handle =
      windows::create_file(utf16_from_utf8(path).c_str(), path.c_str(), GENERIC_WRITE | DELETE, 0,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags);
  if (handle == INVALID_HANDLE_VALUE) {
    return windows::error(Operation::kCreate, path, ::GetLastError());
  }
  file.reset(reinterpret_cast<std::intptr_t>(handle), path);
  return {};
}

Status looks_of(const File& directory, const std::string& name, FileLooks& looks, bool& found) {
  const DWORD attributes =
      ::GetFileAttributesW(utf16_from_utf8(joined_path(directory.path(), name)).c_str());
  found = attributes != INVALID_FILE_ATTRIBUTES;
  if (found) looks.mode = attributes;
  return {};
}

void give_looks(const File& file, const FileLooks& looks) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  // Times of 0 stay as they are.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = (looks.mode & kKept) | FILE_ATTRIBUTE_NORMAL;
  static_cast<void>(
      ::SetFileInformationByHandle(handle_of(file), FileBasicInfo, &basic, sizeof basic));
}

Status rename_over(const File& directory, const std::string& from, const std::string& to) {
  const std::string from_path = joined_path(directory.path(), from);
  const std::string to_path = joined_path(directory.path(), to);
  // One step (rename cannot take the place of a file here).
  if (!windows::move_file(utf16_from_utf8(from_path).c_str(), utf16_from_utf8(to_path).c_str(),
                          from_path.c_str(), to_path.c_str())) {
    return windows::error(Operation::kReplace, to_path, ::GetLastError());
  }
  return {};
}

Status remove_name(const File& directory, const std::string& name) {
  const std::string path = joined_path(directory.path(), name);
  if (!windows::delete_file(utf16_from_utf8(path).c_str())) {
    return windows::error(Operation::kReplace, path, ::GetLastError());
  }
  return {};
}

Status remove_open_file(const File& directory, const std::string& name, const File& file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(handle_of(file), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
    return windows::error(Operation::kReplace, joined_path(directory.path(), name),
                          ::GetLastError());
  }
  return {};
}

Status check_name_rules(const File& directory, const std::string& name) {
  const std::string path = joined_path(directory.path(), name);
  const std::wstring wide = utf16_from_utf8(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    return Status::system(Reason::kWriteProtected, Operation::kReplace, path, ERROR_ACCESS_DENIED);
  }
  // Replacing needs the right to delete it, which another program that
  // holds the file open without sharing that right withholds.
  HANDLE target = ::CreateFileW(wide.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    return windows::error(Operation::kReplace, path, ::GetLastError());
  }
  ::CloseHandle(target);
  return {};
}

Status list_names(const File& directory, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW found;
  HANDLE search =
      ::FindFirstFileW(utf16_from_utf8(joined_path(directory.path(), "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};
    return windows::error(Operation::kRead, directory_name(directory), error);
  }
  // Closed however the loop ends: running out of memory throws.
  const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closing(search, &::FindClose);
  do {
    const std::string name = utf8_from_utf16(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileW(search, &found));
  return {};
}

Status open_if_unused(const File& directory, const std::string& name, File& file) {
  const std::string path = joined_path(directory.path(), name);
  // Shared for reading alone: a file still being written (opened without
  // sharing) cannot be opened, nor can one be written while it is read. A
  // link is opened itself, not followed.
  HANDLE handle = ::CreateFileW(utf16_from_utf8(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return windows::error(Operation::kOpen, path, ::GetLastError());
  }
  File opened;
  opened.reset(reinterpret_cast<std::intptr_t>(handle), path);
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(handle, &information)) {
    return windows::error(Operation::kOpen, path, ::GetLastError());
  }
  if (::GetFileType(handle) != FILE_TYPE_DISK ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return Status::system(Reason::kNotRegularFile, Operation::kOpen, path);
  }
  file = std::move(opened);
  return {};
}

Status lock_directory(const File& directory, File& lock) {
  // A named mutex: the system hands it on, abandoned, when its owner dies.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, directory_mutex_name(directory.path()).c_str());
  if (mutex == nullptr) {
    return windows::error(Operation::kLock, directory_name(directory), ::GetLastError());
  }
  const DWORD taken = ::WaitForSingleObject(mutex, 0);
  if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
    ::CloseHandle(mutex);
    return windows::error(Operation::kLock, directory_name(directory), ERROR_LOCK_VIOLATION);
  }
  lock.reset(reinterpret_cast<std::intptr_t>(mutex), directory_name(directory));
  return {};
}

std::string directory_name(const File& directory) {
  if (!directory.path().empty() && directory.path() != ".") return directory.path();
  std::wstring name(32768, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(32768, name.data());
  if (length == 0 || length >= 32768) return "?";
  name.resize(length);
  return utf8_from_utf16(name);
}

}  // namespace zorvek
