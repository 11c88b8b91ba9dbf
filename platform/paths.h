// Paths and folders. The separator is "/"; a path that ends in "/" names a
// folder. There are no drives: the drive part of a split path is always empty.
#ifndef SHEAF_PLATFORM_PATHS_H
#define SHEAF_PLATFORM_PATHS_H

#include <string>
#include <vector>

// Longest path the program accepts, in bytes (the system's own limit less the
// terminating NUL). Longer paths are rejected, never cut.
constexpr std::size_t kMaxPathLength = 4095;

// Makes a path absolute against the current folder and resolves ".", ".."
// and repeated separators by their text alone (symbolic links are not
// followed). A trailing "/" is kept. Gives false, leaving out untouched, for
// an empty path, when the current folder cannot be read or when the result
// would be longer than kMaxPathLength.
bool make_absolute_path(const std::string& path, std::string& out);

struct PathParts {
  std::string folder;     // up to and including the last "/" ("" when none)
  std::string name;       // file name without its extension
  std::string extension;  // from the last "." of the file name on, "." included
};

// Splits a path into folder, name and extension.
PathParts split_path(const std::string& path);

// Full path of the running program's file (from /proc/self/exe); empty when
// it cannot be read.
std::string program_file_path();

// The folder part of the program's path (ending in "/"), with name appended.
std::string path_in_program_folder(const std::string& name);

// True for a regular file (symbolic links followed) that this process may read.
bool is_readable_regular_file(const std::string& path);

// True for a folder (symbolic links followed) that this process may enter.
bool is_enterable_folder(const std::string& path);

// Creates one folder; false when it could not be made (also when it exists).
bool create_folder(const std::string& path);

// Unreachable: an entry whose file cannot be looked at through its name (a
// symbolic link into a folder that may not be entered, or to nothing).
enum class FolderEntryKind { RegularFile, Folder, Unreachable, Other };

struct FolderEntry {
  std::string name;
  FolderEntryKind kind;
};

// Lists a folder without "." and "..", sorted by name ignoring ASCII case and
// then by bytes, so that runs are reproducible. The kind follows symbolic
// links; an entry that cannot be followed is Unreachable. Gives false (and an empty list) when the
// folder cannot be listed.
bool list_folder(const std::string& folder, std::vector<FolderEntry>& entries);

#endif  // SHEAF_PLATFORM_PATHS_H
