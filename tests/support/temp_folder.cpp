/*
 * Creates a uniquely named folder under TMPDIR, or /tmp when TMPDIR is unset or empty, and removes
 * it with everything in it on destruction by walking it depth-first. It also offers file read,
 * write and listing helpers, and two scoped classes that save the current folder or an environment
 * variable and restore it in their destructors.
 */
#include "support/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <ftw.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sheaf_test {

namespace {

// Returning 0 keeps nftw walking; failed removals are ignored.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

}  // namespace

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/sheaf-test-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // realpath resolves links in the base, such as a linked /tmp, and the unresolved name is kept if
  // it fails.
  char* real = realpath(buffer.data(), nullptr);
  path_ = real ? real : buffer.data();
  std::free(real);
}

TempFolder::~TempFolder() {
  remove_tree(path_);
}

void remove_tree(const std::string& path) {
  // Empty and root paths are refused before any walk starts.
  if (path.empty() || path == "/") return;
  // FTW_DEPTH removes contents before their folder, so each folder is empty when std::remove
  // reaches it; FTW_PHYS removes links instead of following them.
  nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is checked too, since buffered write errors can show up only when the file is closed.
  if (std::fclose(f) != 0 || !written) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  std::fclose(f);
  return bytes;
}

bool path_exists(const std::string& path) {
  struct stat info;
  // lstat makes a dangling link count as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::string folder_listing(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // readdir gives no set order, so the names are sorted for a stable listing.
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) listing += name + "\n";
  return listing;
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder) {
  char* current = getcwd(nullptr, 0);
  previous_ = current ? current : "/";
  std::free(current);
  if (chdir(folder.c_str()) != 0) throw std::runtime_error("cannot enter " + folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  // A destructor cannot throw, so a failed return is only reported.
  if (chdir(previous_.c_str()) != 0) std::perror("chdir");
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  const char* previous = std::getenv(name);
  had_previous_ = previous != nullptr;
  // The value is copied because setenv may invalidate the pointer from getenv.
  if (had_previous_) previous_ = previous;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (had_previous_)
    setenv(name_.c_str(), previous_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace sheaf_test
