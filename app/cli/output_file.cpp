#include "app/cli/output_file.h"

#include <sys/stat.h>

#include "app/cli/commands.h"
#include "app/cli/messages.h"
#include "app/document/document_handle.h"
#include "app/reading/parsed_document.h"

namespace {
// PDF version of every new file, times ten; copied pages raise it.
constexpr int kNewFileVersion = 14;

void (*stage_hook)(OutputFile::Stage, const std::string&, const std::string&) = nullptr;
}  // namespace

void OutputFile::set_stage_hook(void (*hook)(Stage stage, const std::string& temporary_path,
                                             const std::string& final_path)) {
  stage_hook = hook;
}

OutputFile::OutputFile(const std::string& final_path) : final_path_(final_path) {}

OutputFile::~OutputFile() {
  discard();
}

int OutputFile::create() {
  if (handle_ || final_path_.empty()) return 0;
  if (!create_temporary_output(final_path_, temporary_)) return 0;
  if (stage_hook) stage_hook(kStageMade, temporary_.path, final_path_);
  handle_.reset(new DocumentHandle());
  if (handle_->create(temporary_.path.c_str(), kNewFileVersion, temporary_.descriptor) != 1) {
    discard();
    return 0;
  }
  return 1;
}

void OutputFile::read_from(DocumentHandle& input) {
  const ParsedDocument* document = input.document();
  if (!document || !document->is_open()) return;
  // The entry itself: a link at the final name is replaced, not its target.
  struct stat named;
  if (lstat(final_path_.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
      !same_file(file_state_of(named), document->state_at_open()))
    return;
  replaced_inputs_.push_back({document->file_name(), document->state_at_open()});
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
  if (finished_ != 1 || temporary_.path.empty()) return kNotCommitted;
  if (stage_hook) stage_hook(kStageWritten, temporary_.path, final_path_);
  // The stamp goes onto the complete file before anyone can see it; its
  // text names the file as the user will find it. A stamp whose update
  // could not be written leaves no file; one that cannot be drawn leaves
  // the file as it was written.
  if (stamp_written_file(temporary_.path, temporary_.descriptor, final_path_) == kStampNotWritten) {
    discard();
    return kNotCommitted;
  }
  if (stage_hook) stage_hook(kStageStamped, temporary_.path, final_path_);
  // The file at the final name is held from here to the rename: what
  // another program that honours locks writes to it is not lost, and an
  // input it is must be as it was read, after everything else is done.
  ReplacedFile replaced;
  const int held = replaced.hold(final_path_);
  if (held == ReplacedFile::kLocked) {
    print_error_line(final_path_, "locked by another program; it is left as it is");
    discard();
    return kNotCommitted;
  }
  struct stat now = {};
  const bool known =
      !replaced_inputs_.empty() && held == ReplacedFile::kHeld && replaced.state(now);
  for (const ReplacedInput& input : replaced_inputs_) {
    if (!known || !same_file_state(file_state_of(now), input.state)) {
      changed_input_ = input.path;
      discard();
      return kInputChanged;
    }
  }
  const int committed = commit_temporary_output(temporary_, final_path_);
  // Renamed, or given up: the temporary name is no longer this output's.
  temporary_ = TemporaryOutput();
  return committed ? kCommitted : kNotCommitted;
}

int OutputFile::finish_and_commit() {
  return finish() == 1 ? commit() : kNotCommitted;
}

void OutputFile::discard() {
  if (handle_) {
    handle_->close();
    handle_.reset();
  }
  discard_temporary_output(temporary_);
  temporary_ = TemporaryOutput();
}
