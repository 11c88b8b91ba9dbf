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

OutputFile::NameLook OutputFile::look_at_name() const {
  NameLook look;
  struct stat named;
  if (lstat(final_path_.c_str(), &named) == 0) {
    look.found = 1;
    look.device = (unsigned long long)named.st_dev;
    look.inode = (unsigned long long)named.st_ino;
  }
  return look;
}

namespace {

// 1 when look found the file of state at the final name.
int look_found(const OutputFile::NameLook& look, const FileState& state) {
  return look.found && look.device == state.device && look.inode == state.inode;
}

}  // namespace

void OutputFile::note_input(const std::string& path, const DocumentHandle* input,
                            const NameLook* before) {
  const ParsedDocument* document = input ? input->document() : nullptr;
  NotedInput noted;
  noted.path = path;
  if (document && document->is_open()) {
    noted.opened = 1;
    noted.state = document->state_at_open();
    noted.read = document->read_blocks();
  } else {
    // Not opened (missing, not a PDF, encrypted, a FIFO, ...): the file
    // that the name leads to.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return;
    noted.state = file_state_of(info);
  }
  // A look before the open and one after it: another program that renames
  // its file onto the name in between is seen by one of them.
  if ((!before || !look_found(*before, noted.state)) && !look_found(look_at_name(), noted.state))
    return;
  noted_inputs_.push_back(std::move(noted));
}

void OutputFile::read_from(DocumentHandle& input) {
  const ParsedDocument* document = input.document();
  if (!document || !document->is_open()) return;
  for (NotedInput& noted : noted_inputs_) {
    if (noted.opened && !noted.read_whole && noted.path == document->file_name() &&
        same_file_state(noted.state, document->state_at_open())) {
      noted.read_whole = 1;
      return;
    }
  }
}

int OutputFile::finish() {
  if (!handle_ || finished_) return 0;
  finished_ = handle_->close() == 1 ? 1 : -1;
  handle_.reset();
  // The file as the document's end left it: it is put in place only so.
  if (finished_ == 1 && !note_output_left(temporary_)) finished_ = -1;
  if (finished_ != 1) {
    discard();
    return 0;
  }
  return 1;
}

int OutputFile::refuse(const std::string& reason) {
  print_error_line(final_path_, reason);
  discard();
  return kNotCommitted;
}

int OutputFile::check_replaced_inputs(const ReplacedFile& replaced, int held) {
  for (const NotedInput& noted : noted_inputs_) {
    // The file at the final name must still be the input's, as it was
    // read: what another program wrote to it, or saved under its name,
    // stays.
    if (held != ReplacedFile::kHeld || !replaced.readable() ||
        !still_as_read(replaced.descriptor(), noted.state, noted.read.get())) {
      changed_input_ = noted.path;
      discard();
      return kInputChanged;
    }
  }
  return kCommitted;
}

int OutputFile::commit() {
  if (finished_ != 1 || temporary_.path.empty()) return kNotCommitted;
  // An input at the final name that was not read whole would lose its
  // pages to an output made without them.
  for (const NotedInput& noted : noted_inputs_)
    if (!noted.read_whole) return refuse("an input that was not read whole; it is left as it is");
  if (stage_hook) stage_hook(kStageWritten, temporary_.path, final_path_);
  // The stamp goes onto the complete file before anyone can see it; its
  // text names the file as the user will find it. A stamp whose update
  // could not be written leaves no file, nor does a file written whole
  // that cannot be opened again as it was written; one that cannot be
  // drawn leaves the file as it was written.
  const StampOutcome stamped = stamp_written_file(temporary_, final_path_);
  if (stamped == kStampNotWritten || stamped == kStampNotOpened) {
    discard();
    return kNotCommitted;
  }
  if (stamped == kStampFileChanged)
    return refuse("the file written was changed by another program; it is not put in place");
  if (stamped != kStampNotAsked && !note_output_left(temporary_)) {
    discard();
    return kNotCommitted;
  }
  if (stage_hook) stage_hook(kStageStamped, temporary_.path, final_path_);
  // The file at the final name is held from here until it is replaced:
  // what another program that honours locks writes to it is not lost, and
  // an input it is must be as it was read, after everything else is done.
  ReplacedFile replaced;
  const int held = replaced.hold(final_path_);
  if (held == ReplacedFile::kLocked)
    return refuse("locked by another program; it is left as it is");
  // The state checked, marked before the check: the exchange puts the file
  // back unless it is still so, and a write after the mark that the check
  // does not see is seen by the exchange.
  if (held == ReplacedFile::kHeld && !replaced.mark()) {
    discard();
    return kNotCommitted;
  }
  if (check_replaced_inputs(replaced, held) != kCommitted) return kInputChanged;
  const int placed = commit_temporary_output(temporary_, final_path_,
                                             held == ReplacedFile::kHeld ? &replaced : nullptr);
  // Placed, or given up: the temporary name is no longer this output's.
  temporary_ = TemporaryOutput();
  if (placed == kReplacedFileChanged && !noted_inputs_.empty()) {
    changed_input_ = noted_inputs_.front().path;
    return kInputChanged;
  }
  if (placed == kReplacedFileChanged)
    print_error_line(final_path_,
                     "changed by another program as it was replaced; it is left as it is");
  return placed == kOutputPlaced ? kCommitted : kNotCommitted;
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
