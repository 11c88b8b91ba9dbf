// A file that a command writes: a new document handle over a temporary file
// made exclusively in the folder of the final path, renamed into place only
// when the document is complete. An output path that is also an input (or
// an old output inside a folder input) is so never destroyed before the
// input has been read, and an output that fails leaves no half-written file.
// The temporary file is written, stamped and checked through the descriptor
// of the file made, never reopened by its name.
#ifndef SHEAF_APP_CLI_OUTPUT_FILE_H
#define SHEAF_APP_CLI_OUTPUT_FILE_H

#include <memory>
#include <string>
#include <vector>

#include "app/reading/file_state.h"
#include "platform/temporary_output.h"

class DocumentHandle;

class OutputFile {
 public:
  // Results of commit.
  enum {
    kNotCommitted = 0,  // the stamp's update or the rename failed, or the file at the
                        // final name is locked by another program
    kCommitted = 1,
    kInputChanged = 2  // an input that the output replaces changed since it was read
  };

  explicit OutputFile(const std::string& final_path);
  // Closes the handle and removes the temporary file when the output was
  // not committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the temporary file and creates the handle over it (PDF 1.4).
  // 1, or 0 when either cannot be made (nothing is left behind).
  int create();
  // The handle that receives the pages; valid after create gave 1.
  DocumentHandle& document() { return *handle_; }
  // Notes an opened input that pages of this output came from, once they
  // are read. When the final path names that input's file itself, the
  // output replaces it: commit then checks, just before the rename, that the
  // file is still as the input was when it was opened.
  void read_from(DocumentHandle& input);
  // Finishes the document and closes its handle; the inputs it took pages
  // from may then be closed. 1, or 0 when the file was not written whole.
  int finish();
  // Stamps the -tt text on the finished file and renames it into place,
  // holding the file at the final name meanwhile (ReplacedFile). kCommitted;
  // kInputChanged when an input it replaces is no longer as it was read
  // (changed_input() names it); kNotCommitted when the file at the final
  // name is locked by another program (a line on standard error says so),
  // or the stamp's update or the rename failed. The temporary file is
  // removed on failure.
  int commit();
  // finish, then commit (kNotCommitted when finish fails).
  int finish_and_commit();

  // Gives the output up: the handle is closed and the temporary file
  // removed; nothing is put at the final path.
  void discard();

  const std::string& path() const { return final_path_; }
  // The input that commit found changed.
  const std::string& changed_input() const { return changed_input_; }

  // For tests only: hook runs at each stage of an output with the
  // temporary and the final path, so that a test can act on the files at a
  // known point. Null, the program's setting, runs nothing.
  enum Stage {
    kStageMade,     // the temporary file is made, the document not begun
    kStageWritten,  // the document is written, not yet stamped
    kStageStamped   // stamped; the file at the final name not yet looked at
  };
  static void set_stage_hook(void (*hook)(Stage stage, const std::string& temporary_path,
                                          const std::string& final_path));

 private:
  // An input whose file is at the final path, and its state at its open.
  struct ReplacedInput {
    std::string path;
    FileState state;
  };

  std::string final_path_;
  TemporaryOutput temporary_;
  std::unique_ptr<DocumentHandle> handle_;
  int finished_ = 0;
  std::vector<ReplacedInput> replaced_inputs_;
  std::string changed_input_;
};

#endif  // SHEAF_APP_CLI_OUTPUT_FILE_H
