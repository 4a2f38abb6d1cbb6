#include "store/file_replacement.h"

#include <algorithm>

#include "platform/process.h"

namespace zorvek {
namespace {

// Makes a scratch file beside name in directory with a name no other
// process uses, and names it in scratch. A failure is told as making name.
Status make_scratch_file(const File& directory, const std::string& name, PrivateFile life,
                         std::string& scratch, File& file) {
  for (int attempt = 0;; ++attempt) {
    scratch = scratch_name(name, this_process(), attempt);
    const Status status = create_private_file(directory, scratch, life, file);
    if (status.ok()) {
      // What goes wrong with it from now on is told as of the file it stands for.
      file.reset(file.release(), joined_path(directory.path(), name));
      return {};
    }
    // Left by an earlier process that had the same number: not ours to touch.
    if (status.code() == Code::kExists && attempt < 100) continue;
    return Status::system(status.reason(), Operation::kCreate, joined_path(directory.path(), name),
                          status.system_number());
  }
}

// Closes file, the failure of its close kept unless status already failed.
Status closed(File& file, Status status) {
  Status closing = close_file(file);
  return status.ok() ? closing : status;
}

}  // namespace

Status replace_file(const File& directory, const std::string& name, std::string_view content) {
  FileLooks looks;
  bool replaces = false;
  if (Status status = looks_of(directory, name, looks, replaces); !status.ok()) return status;
  std::string scratch;
  File file;
  if (Status status = make_scratch_file(directory, name, PrivateFile::kKept, scratch, file);
      !status.ok()) {
    return status;
  }
  if (replaces) give_looks(file, looks);
  Status status = append(file, content, 0);
  // Only bytes that are on the disk may take the old file's place.
  if (status.ok()) status = flush_to_disk(file);
  status = closed(file, status);
  if (status.ok()) status = rename_over(directory, scratch, name);
  if (!status.ok()) {
    static_cast<void>(remove_name(directory, scratch));
    return status;
  }
  // The rename made lasting: until then a power cut may bring the old file back.
  return flush_directory(directory);
}

Status check_replaceable(const File& directory, const std::string& name, std::size_t content_size) {
  if (Status status = check_name_rules(directory, name); !status.ok()) return status;
  // The scratch file at its full size, on the disk: a full disk or quota shows now.
  std::string scratch;
  File file;
  if (Status status = make_scratch_file(directory, name, PrivateFile::kGoneOnClose, scratch, file);
      !status.ok()) {
    return status;
  }
  Status status = append(file, std::string(content_size, '0'), 0);
  if (status.ok()) status = flush_to_disk(file);
  if (Status removing = remove_open_file(directory, scratch, file); !removing.ok() && status.ok()) {
    status = Status::system(removing.reason(), Operation::kReplace,
                            joined_path(directory.path(), scratch), removing.system_number());
  }
  status = closed(file, status);
  // Its removal made lasting, so that no power cut brings it back.
  if (status.ok()) status = flush_directory(directory);
  return status;
}

void remove_stale_scratch_files(const File& directory, const std::string& name,
                                std::initializer_list<FileIdentity> keep,
                                bool (*is_left)(std::string_view content),
                                std::vector<std::string>& removed) {
  std::vector<std::string> names;
  if (!list_names(directory, names).ok()) return;
  for (const std::string& entry : names) {
    std::uint64_t process = 0;
    if (!is_scratch_name(name, entry, process) || process_is_running(process)) continue;
    File file;
    FileIdentity identity;
    std::uint64_t size = 0;
    if (!open_if_unused(directory, entry, file).ok() || !identity_of(file, identity).ok() ||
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
    // Still the file looked at under that name.
    bool same = false;
    if (!names_file(directory, entry, file, same).ok() || !same) continue;
    if (remove_name(directory, entry).ok()) removed.push_back(entry);
  }
}

std::string scratch_name(const std::string& name, std::uint64_t process, int attempt) {
  std::string scratch = name + ".zorvek-" + std::to_string(process);
  if (attempt > 0) {
    scratch += '-';
    scratch += std::to_string(attempt);
  }
  return scratch + ".tmp";
}

bool is_scratch_name(std::string_view base, std::string_view name, std::uint64_t& process) {
  constexpr std::string_view kMiddle = ".zorvek-";
  constexpr std::string_view kEnd = ".tmp";
  if (!name.starts_with(base) || !name.ends_with(kEnd)) return false;
  name.remove_prefix(base.size());
  name.remove_suffix(kEnd.size());
  if (!name.starts_with(kMiddle)) return false;
  name.remove_prefix(kMiddle.size());
  // <process>, or <process>-<attempt>: digits only, and something in each part.
  const std::size_t dash = name.find('-');
  const std::string_view number = name.substr(0, dash);
  const std::string_view attempt = dash == std::string_view::npos ? "0" : name.substr(dash + 1);
  const auto digits_only = [](std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits_only(number) || !digits_only(attempt)) return false;
  // Ten digits always fit 64 bits: no number from outside can overflow here.
  process = 0;
  for (char digit : number) process = process * 10 + static_cast<std::uint64_t>(digit - '0');
  return true;
}

}  // namespace zorvek
