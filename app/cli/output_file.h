// A file that a command writes: a new document handle over a temporary file
// made exclusively in the folder of the final path, renamed into place only
// when the document is complete. An output path that is also an input (or
// an old output inside a folder input) is so never destroyed before the
// input has been read, and an output that fails leaves no half-written file.
#ifndef SHEAF_APP_CLI_OUTPUT_FILE_H
#define SHEAF_APP_CLI_OUTPUT_FILE_H

#include <memory>
#include <string>

class DocumentHandle;

class OutputFile {
 public:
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
  // Finishes the document and closes its handle; the inputs it took pages
  // from may then be closed. 1, or 0 when the file was not written whole.
  int finish();
  // Stamps the -tt text on the finished file and renames it into place.
  // 1, or 0 (the temporary file is removed) when the stamp's update cannot
  // be written or the file cannot be renamed.
  int commit();
  // finish, then commit.
  int finish_and_commit();

  // Gives the output up: the handle is closed and the temporary file
  // removed; nothing is put at the final path.
  void discard();

  const std::string& path() const { return final_path_; }

 private:
  std::string final_path_;
  std::string temporary_path_;
  std::unique_ptr<DocumentHandle> handle_;
  int finished_ = 0;
};

#endif  // SHEAF_APP_CLI_OUTPUT_FILE_H
