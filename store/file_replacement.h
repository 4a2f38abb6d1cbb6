#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// Replacing a file whole through a scratch file beside it, the check
// before a run that a replacement would succeed, and the removal of the
// scratch files an ended run left: written once, over the platform's
// primitives.
namespace zorvek {

// Replaces the regular file name in directory (or makes it, when nothing
// has the name) by one holding content, so that readers and a crash see
// either the old or the new bytes, never a part: content goes to a scratch
// file with a name unique to this process in the same directory, is flushed
// to disk, takes the place of name in one step, and the directory is
// flushed (flush_directory; its failure is the replacement's, though the new
// file may already have the name). The new file keeps the old one's looks
// (give_looks); a new file gets what any file gets. name must be where the
// file really lives (follow_links), not a link to it: the link itself would
// be replaced. On failure the old file is left as it was and the scratch
// file removed. Failures are told as of name.
Status replace_file(const File& directory, const std::string& name, std::string_view content);

// Whether replace_file(directory, name) with up to content_size bytes would
// succeed, found without changing the file: name is checked by the rules
// of this system (check_name_rules), then a scratch file with a name unique
// to this process is made beside it, written at that size, flushed to disk
// and removed again, for good (so a full disk or quota shows now, and no
// power cut brings the scratch file back). Fails with the reason
// replace_file would meet, or with the reason a scratch file could not be
// removed again.
Status check_replaceable(const File& directory, const std::string& name, std::size_t content_size);

// Removes the scratch files of replace_file and check_replaceable for name
// in directory that a run left when it was ended before it could remove
// them: only files that are provably such a file, by everything that can
// tell: named as scratch_name makes them, of a process that is not running
// here, a regular file itself, in use by no one (open_if_unused), none of
// the files in keep (a data file may be reached under such a name through a
// link), of at most kLargestScratchFile bytes, and holding what is_left
// accepts as what such a file holds. Adds the name of each removed file to
// removed; any other file is left alone, and so is one that cannot be
// removed, as it may not be this user's to remove.
void remove_stale_scratch_files(const File& directory, const std::string& name,
                                std::initializer_list<FileIdentity> keep,
                                bool (*is_left)(std::string_view content),
                                std::vector<std::string>& removed);

// The most bytes a scratch file of remove_stale_scratch_files may hold.
inline constexpr std::size_t kLargestScratchFile = 64;

// The name of a scratch file beside name for the process numbered process:
// "<name>.zorvek-<process>.tmp", and "-<attempt>" before ".tmp" after the
// first attempt (when an earlier process with that number left one).
std::string scratch_name(const std::string& name, std::uint64_t process, int attempt);

// Whether name (a file name without its directory) is one that scratch_name
// makes for a file named base, and for which process: any number of up to
// ten digits, read at a width that holds them all on every system.
bool is_scratch_name(std::string_view base, std::string_view name, std::uint64_t& process);

}  // namespace zorvek
