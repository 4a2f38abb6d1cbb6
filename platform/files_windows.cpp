#include <windows.h>

#include <cwctype>

#include "platform/files.h"
#include "platform/text_windows.h"

namespace zorvek {
namespace {

// German text for a system error code, as shown to the user after the file name.
std::string system_reason(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "kein Platz mehr auf dem Datentraeger";
    case ERROR_ACCESS_DENIED:
      return "Zugriff verweigert";
    case ERROR_WRITE_PROTECT:
      return "Datentraeger ist schreibgeschuetzt";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "Datei nicht gefunden";
    case ERROR_SHARING_VIOLATION:
      return "von einem anderen Programm geoeffnet";
    case ERROR_LOCK_VIOLATION:
      return "von einem anderen Programm gesperrt";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "nicht genug Speicher";
    case ERROR_FILE_TOO_LARGE:
      return "Datei zu gross (Groessengrenze erreicht)";
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
      return "Ein-/Ausgabefehler";
    default:
      return "Systemfehler " + std::to_string(error);
  }
}

// "<action> von <name>: <reason>", the common form of a file error.
Status file_error(std::string_view action, std::string_view name, DWORD error) {
  std::string message(action);
  message += " von ";
  message += name;
  message += ": ";
  message += system_reason(error);
  return failure(std::move(message));
}

HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(file.handle); }

// The program's paths are UTF-8.
std::wstring wide(const char* path) { return utf16_from_utf8(path); }

Status not_a_regular_file(const char* path, const char* kind) {
  return failure(std::string("Fehler: ") + path + " ist " + kind +
                 ", keine regulaere Datei; primzahlen.dat und config.dat bleiben unveraendert.");
}

// Every handle lets the others read, write and rename: a run cuts the file
// through a second handle while it appends through the first.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Status write_all(HANDLE handle, const char* name, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr)) {
      return file_error("Fehler beim Schreiben", name, ::GetLastError());
    }
    if (written == 0) return file_error("Fehler beim Schreiben", name, ERROR_WRITE_FAULT);
    data += written;
    size -= written;
  }
  return {};
}

// A mutex name for the current directory: its full path, folded to lower
// case as Windows compares paths, hashed into a name of fixed length.
std::wstring directory_mutex_name() {
  wchar_t path[32768];
  DWORD length = ::GetFullPathNameW(L".", 32768, path, nullptr);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (DWORD i = 0; i < length && i < 32768; ++i) {
    hash = (hash ^ static_cast<std::uint64_t>(std::towlower(path[i]))) * 1099511628211ull;
  }
  std::wstring name = L"Local\\zorvek-";
  for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 15];
  return name;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open()) ::CloseHandle(handle_of(*this));
    handle = other.handle;
    other.handle = -1;
  }
  return *this;
}

File::~File() {
  if (is_open()) ::CloseHandle(handle_of(*this));
}

Status open_data_file(const char* path, FileAccess access, File& file, bool& missing) {
  missing = false;
  const std::wstring name = wide(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return not_a_regular_file(path, "ein Verzeichnis");
  }
  // Appending may only append (and its size be asked): Windows then writes every
  // WriteFile at the end, as one piece.
  const DWORD rights = access == FileAccess::kRead
                           ? GENERIC_READ
                           : FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  const DWORD disposition = access == FileAccess::kRead ? OPEN_EXISTING : OPEN_ALWAYS;
  HANDLE handle = ::CreateFileW(name.c_str(), rights, kShareAll, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      // A link whose target is gone is there, but leads nowhere.
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return failure(std::string("Fehler: ") + path +
                       " ist ein symbolischer Verweis auf ein Ziel, das es nicht gibt (nicht "
                       "eingehaengt oder geloescht?); primzahlen.dat und config.dat bleiben "
                       "unveraendert.");
      }
      missing = true;
      return {};
    }
    return file_error("Fehler beim Oeffnen", path, error);
  }
  File opened;
  opened.handle = reinterpret_cast<std::intptr_t>(handle);
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    return not_a_regular_file(path, "ein Geraet oder eine Pipe");
  }
  file = std::move(opened);
  return {};
}

Status close_file(File& file, const char* name) {
  if (!file.is_open()) return {};
  const BOOL closed = ::CloseHandle(handle_of(file));
  file.handle = -1;
  if (!closed) return file_error("Fehler beim Schreiben", name, ::GetLastError());
  return {};
}

Status file_size(const File& file, const char* name, std::uint64_t& size) {
  LARGE_INTEGER bytes;
  if (!::GetFileSizeEx(handle_of(file), &bytes)) {
    return file_error("Fehler beim Lesen", name, ::GetLastError());
  }
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return {};
}

Status read_at(const File& file, const char* name, std::uint64_t offset, char* buffer,
               std::size_t size, std::size_t& got) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  if (!::ReadFile(handle_of(file), buffer, static_cast<DWORD>(size), &read, &at)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_HANDLE_EOF) return file_error("Fehler beim Lesen", name, error);
    read = 0;
  }
  got = read;
  return {};
}

Status append_to(const File& file, const char* name, const char* data, std::size_t size,
                 std::uint64_t) {
  // A handle with only the right to append writes at the end, always.
  return write_all(handle_of(file), name, data, size);
}

Status cut_file(const char* path, std::uint64_t size) {
  const std::wstring name = wide(path);
  HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return file_error("Fehler beim Kuerzen", path, ::GetLastError());
  }
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  Status status;
  if (!::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
    status = file_error("Fehler beim Kuerzen", path, ::GetLastError());
  }
  ::CloseHandle(handle);
  return status;
}

Status replace_file(const char* path, std::string_view content) {
  const std::wstring name = wide(path);
  const std::wstring temporary = name + L".tmp";
  // Whatever is in the temporary's place, a link included, goes; the link's target stays.
  ::DeleteFileW(temporary.c_str());
  HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return file_error("Fehler beim Schreiben", path, ::GetLastError());
  }
  Status status = write_all(handle, path, content.data(), content.size());
  if (status.ok() && !::FlushFileBuffers(handle)) {
    status = file_error("Fehler beim Schreiben", path, ::GetLastError());
  }
  ::CloseHandle(handle);
  // One step, and only once it has reached the disk (rename cannot replace a file here).
  if (status.ok() && !::MoveFileExW(temporary.c_str(), name.c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    status = file_error("Fehler beim Ersetzen", path, ::GetLastError());
  }
  if (!status.ok()) ::DeleteFileW(temporary.c_str());
  return status;
}

Status check_replaceable(const char* path) {
  const std::wstring temporary = wide(path) + L".tmp";
  ::DeleteFileW(temporary.c_str());
  HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failure(system_reason(::GetLastError()));
  ::CloseHandle(handle);
  return {};
}

Status lock_directory_for_run(const char* held_message) {
  // A named mutex: the system hands it on, abandoned, when its owner dies.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, directory_mutex_name().c_str());
  if (mutex == nullptr) {
    return file_error("Fehler beim Sperren", "dem aktuellen Verzeichnis", ::GetLastError());
  }
  const DWORD taken = ::WaitForSingleObject(mutex, 0);
  if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) return {};  // kept until the end
  ::CloseHandle(mutex);
  return failure(held_message);
}

Status lock_file_for_run(const char* path, const char* held_message) {
  File file;
  bool missing = false;
  if (Status status = open_data_file(path, FileAccess::kRead, file, missing); !status.ok()) {
    return status;
  }
  if (missing) return file_error("Fehler beim Oeffnen", path, ERROR_FILE_NOT_FOUND);
  // One byte far past any data, so that the lock hinders no reading or writing.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFF;
  at.OffsetHigh = 0x7FFFFFFF;
  if (!::LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &at)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION) return failure(held_message);
    return file_error("Fehler beim Sperren", path, error);
  }
  file.handle = -1;  // kept open, and locked, until the process ends
  return {};
}

std::string current_directory() {
  // In UTF-16, so that no character of the name is lost to a code page.
  std::wstring directory(::GetCurrentDirectoryW(0, nullptr), L'\0');
  DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
  if (length == 0 || length >= directory.size()) return "?";
  directory.resize(length);
  return utf8_from_utf16(directory);
}

Status missing_file_error(std::string_view action, std::string_view name) {
  return file_error(action, name, ERROR_FILE_NOT_FOUND);
}

}  // namespace zorvek
