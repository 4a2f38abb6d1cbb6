#include <windows.h>

#include <algorithm>
#include <cwctype>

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

// The code for a handle that is no file on a disk.
Code kind_of(HANDLE handle) {
  switch (::GetFileType(handle)) {
    case FILE_TYPE_PIPE:
      return Code::kIsFifo;
    case FILE_TYPE_CHAR:
      return Code::kIsDevice;
    default:
      return Code::kNotRegularFile;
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

// Makes a scratch file beside path with a name no other process uses;
// opened without sharing, so that no other run can take it for one an
// ended run left while it is open.
Status make_scratch_file(const std::string& path, DWORD flags, std::string& scratch,
                         HANDLE& handle) {
  for (int attempt = 0;; ++attempt) {
    scratch = scratch_name(path, ::GetCurrentProcessId(), attempt);
    handle = windows::create_file(utf16_from_utf8(scratch).c_str(), scratch.c_str(), GENERIC_WRITE,
                                  0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags);
    if (handle != INVALID_HANDLE_VALUE) return {};
    const DWORD error = ::GetLastError();
    // Left by an earlier process that had the same number: not ours to touch.
    if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
    return windows::error(Operation::kCreate, path, error);
  }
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

// Whether the process numbered process is running (or may be: one this
// user may not look at).
bool process_is_running(std::uint64_t process) {
  // Windows numbers its processes in 32 bits: a larger number is none of them.
  if (process > 0xFFFFFFFFu) return false;
  HANDLE handle =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
  if (handle == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD exit_code = 0;
  const bool running = ::GetExitCodeProcess(handle, &exit_code) && exit_code == STILL_ACTIVE;
  ::CloseHandle(handle);
  return running;
}

}  // namespace

Status close_system_handle(std::intptr_t handle, const std::string& path) {
  if (!windows::close_handle(reinterpret_cast<HANDLE>(handle))) {
    return windows::error(Operation::kWrite, path, ::GetLastError());
  }
  return {};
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
    return Status::system(Code::kIsDirectory, Operation::kOpen, path);
  }
  // Reading alone, or reading, writing at the end and cutting through one handle.
  const DWORD access = mode == OpenMode::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const DWORD disposition = mode == OpenMode::kCreate ? CREATE_NEW : OPEN_EXISTING;
  HANDLE handle = windows::create_file(name.c_str(), path.c_str(), access, kShareAll, disposition,
                                       FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A link whose target is gone is there, but leads nowhere.
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return Status::system(Code::kDanglingLink, Operation::kOpen, path, static_cast<long>(error));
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
    return windows::error(Operation::kFlush, file.path(), ::GetLastError());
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

Status replace_file(const File& directory, const std::string& name, std::string_view content) {
  const std::string path = joined_path(directory.path(), name);
  const std::wstring target = utf16_from_utf8(path);
  const DWORD replaced = ::GetFileAttributesW(target.c_str());
  std::string scratch;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (Status status = make_scratch_file(path, 0, scratch, handle); !status.ok()) return status;
  Status status = write_all(handle, path, content);
  // Only bytes that are on the disk may take the old file's place.
  if (status.ok() && !windows::flush(handle)) {
    status = windows::error(Operation::kFlush, path, ::GetLastError());
  }
  windows::close_handle(handle);
  const std::wstring scratch_name = utf16_from_utf8(scratch);
  // The new file looks as the old one did (hidden, say); a failure costs nothing else.
  if (status.ok() && replaced != INVALID_FILE_ATTRIBUTES) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    static_cast<void>(
        ::SetFileAttributesW(scratch_name.c_str(), (replaced & kKept) | FILE_ATTRIBUTE_NORMAL));
  }
  // One step, and only once it has reached the disk (rename cannot replace a file here).
  if (status.ok() &&
      !windows::move_file(scratch_name.c_str(), target.c_str(), scratch.c_str(), path.c_str())) {
    status = windows::error(Operation::kReplace, path, ::GetLastError());
  }
  if (!status.ok()) windows::delete_file(scratch_name.c_str());
  return status;
}

Status check_replaceable(const File& directory, const std::string& file_name,
                         std::size_t content_size) {
  const std::string path = joined_path(directory.path(), file_name);
  const std::wstring name = utf16_from_utf8(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      return Status::system(Code::kWriteProtected, Operation::kReplace, path, ERROR_ACCESS_DENIED);
    }
    // Replacing needs the right to delete it, which another program that
    // holds the file open without sharing that right withholds.
    HANDLE target = ::CreateFileW(name.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
      return windows::error(Operation::kReplace, path, ::GetLastError());
    }
    ::CloseHandle(target);
  }
  // The scratch file at its full size, on the disk: a full disk or quota
  // shows now. It goes when it is closed, however the process ends.
  std::string scratch;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (Status status = make_scratch_file(path, FILE_FLAG_DELETE_ON_CLOSE, scratch, handle);
      !status.ok()) {
    return status;
  }
  Status status = write_all(handle, path, std::string(content_size, '0'));
  if (status.ok() && !windows::flush(handle)) {
    status = windows::error(Operation::kFlush, path, ::GetLastError());
  }
  windows::close_handle(handle);
  return status;
}

void remove_stale_scratch_files(const File& directory, const std::string& name,
                                std::initializer_list<FileIdentity> keep,
                                bool (*is_left)(std::string_view content),
                                std::vector<std::string>& removed) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(
      utf16_from_utf8(joined_path(directory.path(), name + ".zorvek-*.tmp")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string entry = utf8_from_utf16(found.cFileName);
    std::uint64_t process = 0;
    if (!is_scratch_name(name, entry, process) || process_is_running(process) ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      continue;
    }
    const std::string path = joined_path(directory.path(), entry);
    const std::wstring wide = utf16_from_utf8(path);
    // Shared for reading alone: a scratch file still being written (opened
    // without sharing) cannot be opened, nor can one be written while read.
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) continue;
    File file;
    file.reset(reinterpret_cast<std::intptr_t>(handle), path);
    FileIdentity identity;
    std::uint64_t size = 0;
    if (!identity_of(file, identity).ok() ||
        std::find(keep.begin(), keep.end(), identity) != keep.end() ||
        !file_size(file, size).ok() || size > kLargestScratchFile) {
      continue;
    }
    char content[kLargestScratchFile];
    std::size_t got = 0;
    if (!read_at(file, 0, content, sizeof content, got).ok() ||
        !is_left(std::string_view(content, got))) {
      continue;
    }
    static_cast<void>(close_file(file));
    if (windows::delete_file(wide.c_str())) removed.push_back(entry);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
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
