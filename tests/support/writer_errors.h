// Captures the writer's error reports (code and formatted text) for the
// lifetime of the object, from any threads (read them once those are done).
#ifndef SHEAF_TESTS_SUPPORT_WRITER_ERRORS_H
#define SHEAF_TESTS_SUPPORT_WRITER_ERRORS_H

#include <string>
#include <utility>
#include <vector>

namespace sheaf_test {

class WriterErrors {
 public:
  WriterErrors();
  ~WriterErrors();
  WriterErrors(const WriterErrors&) = delete;
  WriterErrors& operator=(const WriterErrors&) = delete;

  // Every report so far: code and text.
  const std::vector<std::pair<int, std::string>>& reports() const;
  // How many reports carried the code.
  int count(int code) const;
  // 1 when a report carried the code and exactly that text.
  bool has(int code, const std::string& text) const;
  void clear();
};

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_WRITER_ERRORS_H
