/*
 * Turns paths into absolute forms by their text alone, splits them into folder, name and
 * extension, finds the program's own file, tests and creates folders, and lists a folder's entries
 * sorted. make_absolute_path builds on current_folder, and path_in_program_folder on
 * program_file_path. The buffers for getcwd and readlink grow by doubling until they pass about a
 * megabyte.
 */
#include "platform/paths.h"

#include "platform/text_case.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starts at 256 bytes and doubles the buffer on ERANGE; it gives up once the buffer passes 1 MiB
// or on any other error.
bool current_folder(std::string& out) {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(&buffer[0], buffer.size()) != nullptr) {
      out.assign(buffer.c_str());
      return true;
    }
    if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

bool make_absolute_path(const std::string& path, std::string& out) {
  if (path.empty()) return false;
  std::string full;
  if (path[0] == '/') {
    full = path;
  } else {
    if (!current_folder(full)) return false;
    full += '/';
    full += path;
  }

  std::vector<std::string> parts;
  std::size_t pos = 0;
  // The loop also runs with pos equal to the size, so a final empty part is seen and skipped. A
  // ".." at the root is dropped, so "/a/../.." becomes "/".
  while (pos <= full.size()) {
    std::size_t end = full.find('/', pos);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }

  std::string result;
  for (const std::string& part : parts) {
    result += '/';
    result += part;
  }
  // An empty result is the root. A path given with a trailing slash, such as "b/" in /home, gives
  // "/home/b/".
  if (result.empty() || path.back() == '/') result += '/';
  if (result.size() > kMaxPathLength) return false;
  out = result;
  return true;
}

PathParts split_path(const std::string& path) {
  PathParts parts;
  std::size_t slash = path.rfind('/');
  std::string file_name;
  if (slash == std::string::npos) {
    file_name = path;
  } else {
    parts.folder = path.substr(0, slash + 1);
    file_name = path.substr(slash + 1);
  }
  // The last dot splits the name: "a.tar.gz" gives name "a.tar" and extension ".gz", and
  // ".profile" gives an empty name.
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string::npos) {
    parts.name = file_name;
  } else {
    parts.name = file_name.substr(0, dot);
    parts.extension = file_name.substr(dot);
  }
  return parts;
}

std::string program_file_path() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", &buffer[0], buffer.size());
    if (n < 0) return std::string();
    // readlink adds no NUL and cuts a long target short without an error, so only a result shorter
    // than the buffer is known to be whole.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    if (buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string path_in_program_folder(const std::string& name) {
  std::string program = program_file_path();
  std::size_t slash = program.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
  return folder + name;
}

bool is_readable_regular_file(const std::string& path) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool is_enterable_folder(const std::string& path) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool create_folder(const std::string& path) {
  return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

bool list_folder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  while (struct dirent* entry = readdir(dir)) {
    std::string name(entry->d_name);
    if (name == "." || name == "..") continue;
    FolderEntry item{name, FolderEntryKind::Other};
    struct stat info;
    // The kind comes from stat on the folder joined with the name, which follows links; a failed
    // stat marks the entry Unreachable.
    if (stat((prefix + name).c_str(), &info) == 0) {
      if (S_ISREG(info.st_mode))
        item.kind = FolderEntryKind::RegularFile;
      else if (S_ISDIR(info.st_mode))
        item.kind = FolderEntryKind::Folder;
    } else {
      item.kind = FolderEntryKind::Unreachable;
    }
    entries.push_back(std::move(item));
  }
  closedir(dir);
  // Names equal apart from case are ordered by their bytes, so the order is total.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    int order = compare_ignoring_case(a.name.c_str(), b.name.c_str());
    if (order != 0) return order < 0;
    return a.name < b.name;
  });
  return true;
}
