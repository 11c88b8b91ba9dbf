#include "platform/temporary_output.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int create_temporary_output(const std::string& final_path, std::string& temporary_path) {
  std::size_t slash = final_path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1);
  std::string pattern = folder + ".sheaf-XXXXXX.tmp";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');

  // mkstemps opens with O_CREAT | O_EXCL and a random name.
  int fd = mkstemps(name.data(), 4);
  if (fd < 0) return 0;

  mode_t mode;
  struct stat existing;
  if (stat(final_path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  if (close(fd) != 0) {
    std::remove(name.data());
    return 0;
  }
  temporary_path.assign(name.data());
  return 1;
}

int commit_temporary_output(const std::string& temporary_path, const std::string& final_path) {
  if (std::rename(temporary_path.c_str(), final_path.c_str()) == 0) return 1;
  std::remove(temporary_path.c_str());
  return 0;
}

void discard_temporary_output(const std::string& temporary_path) {
  if (!temporary_path.empty()) std::remove(temporary_path.c_str());
}
