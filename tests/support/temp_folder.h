// A fresh temporary folder for one test, removed with everything in it, and
// the small file operations the tests share.
#ifndef SHEAF_TESTS_SUPPORT_TEMP_FOLDER_H
#define SHEAF_TESTS_SUPPORT_TEMP_FOLDER_H

#include <string>

namespace sheaf_test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's absolute path, without a trailing "/".
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Removes the file or folder with everything in it; no link is followed.
void remove_tree(const std::string& path);
// Writes a file with the given bytes; creates nothing else. Throws
// std::runtime_error when the file cannot be written.
void write_file(const std::string& path, const std::string& bytes);
// The whole file, or "" when it cannot be read.
std::string read_file(const std::string& path);
bool path_exists(const std::string& path);
// The names in the folder, "." and ".." left out, in byte order, each ended
// by a line end; "" for an empty or missing folder.
std::string folder_listing(const std::string& folder);

// Changes the current folder for the lifetime of the object.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder);
  ~ScopedCurrentFolder();

 private:
  std::string previous_;
};

// Sets (or, with a null value, unsets) an environment variable for the
// lifetime of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();

 private:
  std::string name_;
  std::string previous_;
  bool had_previous_;
};

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_TEMP_FOLDER_H
