// A file that a command writes: a new document handle over a temporary file
// made exclusively in the folder of the final path, renamed into place only
// when the document is complete. An output path that is also an input (or
// an old output inside a folder input) is so never destroyed before the
// input has been read, and an output that fails leaves no half-written file.
// The temporary file is written, stamped and checked through the descriptor
// of the file made, never reopened by its name, and put in place only as
// the run left it.
#ifndef SHEAF_APP_CLI_OUTPUT_FILE_H
#define SHEAF_APP_CLI_OUTPUT_FILE_H

#include <memory>
#include <string>
#include <vector>

#include "app/reading/file_state.h"
#include "app/reading/read_blocks.h"
#include "platform/temporary_output.h"

class DocumentHandle;

class OutputFile {
 public:
  // Results of commit.
  enum {
    kNotCommitted = 0,  // not put in place: the stamp's update or the exchange failed, the file
                        // written was changed by another program, the file at the final name
                        // is locked by another program or is an input that was not read whole
    kCommitted = 1,
    kInputChanged = 2  // an input that the output replaces changed since it was opened
  };

  // What the final name leads to (the entry itself), looked at just before
  // an input is opened (look_at_name).
  struct NameLook {
    int found = 0;  // 1 when the name leads to a file (of any kind); device and inode are
                    // then its own
    unsigned long long device = 0;
    unsigned long long inode = 0;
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

  // What the final name leads to now.
  NameLook look_at_name() const;
  // Notes an input of this output at its open (input: the handle that
  // opened it; null when it could not be opened, the file at path is then
  // looked at). When the final name leads to the input's very file (as
  // before the open, or as after it), the output would replace that input:
  // it is put in place only when the input was read whole (read_from), and
  // only while the final name still leads to that file in its state at the
  // open. before is the look taken just before the open; null for an input
  // opened before this output was made (a split's), looked at once, now.
  void note_input(const std::string& path, const DocumentHandle* input,
                  const NameLook* before = nullptr);
  // Notes that the opened input, noted at its open, was read whole: every
  // page of it that this output takes is in it.
  void read_from(DocumentHandle& input);
  // Finishes the document and closes its handle; the inputs it took pages
  // from may then be closed. The file's size and modification time are
  // noted: it is put in place only in that state (or as the stamp leaves
  // it). 1, or 0 when the file was not written whole.
  int finish();
  // Stamps the -tt text on the finished file and puts it in place, holding
  // the file at the final name meanwhile (ReplacedFile). kCommitted;
  // kInputChanged when an input it replaces is no longer as it was read
  // (changed_input() names it); kNotCommitted when the final name leads to
  // an input that was not read whole, the file written was changed by
  // another program since the run left it (cut, grown, written to) or
  // cannot be opened again for the stamp, the file at the final name is
  // locked by another program (a line on standard error says each), or the
  // stamp's update or the placing failed. The temporary file is removed on
  // failure.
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
  // An input whose file the final name led to at its open.
  struct NotedInput {
    std::string path;
    int opened = 0;      // 0: it could not be opened
    int read_whole = 0;  // 1 once read_from noted it
    FileState state;     // at its open
    std::shared_ptr<const ReadBlocks> read;
  };

  // Gives the output up with a line on standard error that says why:
  // kNotCommitted.
  int refuse(const std::string& reason);
  // kCommitted, or kInputChanged when a noted input is not the file held at
  // the final name as it was read.
  int check_replaced_inputs(const ReplacedFile& replaced, int held);

  std::string final_path_;
  TemporaryOutput temporary_;
  std::unique_ptr<DocumentHandle> handle_;
  int finished_ = 0;
  std::vector<NotedInput> noted_inputs_;
  std::string changed_input_;
};

#endif  // SHEAF_APP_CLI_OUTPUT_FILE_H
