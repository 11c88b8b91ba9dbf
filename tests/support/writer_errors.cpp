/*
 * Collects writer error reports while a WriterErrors object lives: the constructor installs record
 * as pdw_error_text_observer, and record appends each code and text to one file-level list under a
 * mutex. The accessors read that list without the lock, so they belong after the reporting threads
 * are done. Because every object shares the list, constructing, clearing or destroying one empties
 * the reports seen by any other.
 */
#include "support/writer_errors.h"

#include <mutex>

#include "writer/pdw.h"

namespace sheaf_test {

namespace {

std::vector<std::pair<int, std::string>> captured;
// Contexts on several threads report at once.
std::mutex captured_lock;

void record(PdwContext*, int code, const char* text) {
  std::lock_guard<std::mutex> guard(captured_lock);
  // The text is copied into a std::string, so the writer's buffer need not outlive the call.
  captured.emplace_back(code, text);
}

}  // namespace

WriterErrors::WriterErrors() {
  captured.clear();
  pdw_error_text_observer = record;
}

WriterErrors::~WriterErrors() {
  // The observer is removed before the list is cleared, so that no new report is added after the
  // clear.
  pdw_error_text_observer = nullptr;
  captured.clear();
}

const std::vector<std::pair<int, std::string>>& WriterErrors::reports() const {
  return captured;
}

int WriterErrors::count(int code) const {
  int n = 0;
  for (const auto& report : captured)
    if (report.first == code) n++;
  return n;
}

bool WriterErrors::has(int code, const std::string& text) const {
  for (const auto& report : captured)
    if (report.first == code && report.second == text) return true;
  return false;
}

void WriterErrors::clear() {
  captured.clear();
}

}  // namespace sheaf_test
