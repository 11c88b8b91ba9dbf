#include "app/cli/output_file.h"

#include "app/cli/commands.h"
#include "app/document/document_handle.h"
#include "platform/temporary_output.h"

namespace {
// PDF version of every new file, times ten; copied pages raise it.
constexpr int kNewFileVersion = 14;
}  // namespace

OutputFile::OutputFile(const std::string& final_path) : final_path_(final_path) {}

OutputFile::~OutputFile() {
  discard();
}

int OutputFile::create() {
  if (handle_ || final_path_.empty()) return 0;
  if (!create_temporary_output(final_path_, temporary_path_)) return 0;
  handle_.reset(new DocumentHandle());
  if (handle_->create(temporary_path_.c_str(), kNewFileVersion) != 1) {
    discard();
    return 0;
  }
  return 1;
}

int OutputFile::finish() {
  if (!handle_ || finished_) return 0;
  finished_ = handle_->close() == 1 ? 1 : -1;
  handle_.reset();
  if (finished_ != 1) {
    discard();
    return 0;
  }
  return 1;
}

int OutputFile::commit() {
  if (finished_ != 1 || temporary_path_.empty()) return 0;
  // The stamp goes onto the complete file before anyone can see it; its
  // text names the file as the user will find it. A stamp whose update
  // could not be written leaves no file; one that cannot be drawn leaves
  // the file as it was written.
  if (stamp_written_file(temporary_path_, final_path_) == kStampNotWritten) {
    discard();
    return 0;
  }
  int committed = commit_temporary_output(temporary_path_, final_path_);
  temporary_path_.clear();
  return committed;
}

int OutputFile::finish_and_commit() {
  return finish() == 1 ? commit() : 0;
}

void OutputFile::discard() {
  if (handle_) {
    handle_->close();
    handle_.reset();
  }
  discard_temporary_output(temporary_path_);
  temporary_path_.clear();
}
