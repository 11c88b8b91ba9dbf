// Console messages and their log entries. Each console message puts the path
// concerned in square brackets with the message on the next line; its log
// entry carries the bare path and a wording of its own (append_log_line adds
// the final line end). Every line ends in CR LF, on the console and in the log.
#ifndef SHEAF_APP_CLI_MESSAGES_H
#define SHEAF_APP_CLI_MESSAGES_H

#include <string>

struct Outcome {
  const char* console;  // one "%s": the path
  const char* log;      // one "%s": the path
};

// Console only; no log entry.
constexpr const char* kNoSupportedFileInput = "No supported file input.\r\n";
// Memory could not be had outside a command (reading the command line,
// listing the inputs, writing the log). Console only.
constexpr const char* kNotEnoughMemory = "Not enough memory.\r\n";

constexpr Outcome kMergeCannotCreate = {"[%s]\r\nMerge failed, can't create target file.\r\n",
                                        "%s\r\nCan't create target file."};
constexpr Outcome kMergeCannotOpen = {"[%s]\r\nAdd failed, can't open input file.\r\n",
                                      "%s\r\nCan't open input file."};
constexpr Outcome kMergeWrongPassword = {"[%s]\r\nAdd failed, password is not correct.\r\n",
                                         "%s\r\nPassword is not correct."};
// The input's page selection names no page: nothing of it is added.
constexpr Outcome kMergeRangeNotValid = {"[%s]\r\nAdd failed, page range is not valid.\r\n",
                                         "%s\r\nPage range is not valid."};
// The input changed while its pages were read: the merge stops and writes nothing.
constexpr Outcome kMergeInputChanged = {
    "[%s]\r\nAdd failed, input file changed while it was read.\r\n",
    "%s\r\nInput file changed while it was read."};
constexpr Outcome kMergeAdded = {"[%s]\r\nAdd succeed.\r\n", "%s\r\nAdd succeed."};
// Memory could not be had during the merge: the output is not written. The
// path is that of the output.
constexpr Outcome kMergeNoMemory = {"[%s]\r\nMerge failed, not enough memory.\r\n",
                                    "%s\r\nNot enough memory."};

constexpr Outcome kSplitCannotOpen = {"[%s]\r\nSplit failed, can't open input file.\r\n",
                                      "%s\r\nCan't open input file."};
constexpr Outcome kSplitWrongPassword = {"[%s]\r\nSplit failed, password is not correct.\r\n",
                                         "%s\r\nPassword is not correct."};
// The path is that of the part that could not be created.
constexpr Outcome kSplitCannotCreate = {"[%s]\r\nSplit failed, can't create target file.\r\n",
                                        "%s\r\nCan't create target file."};
// The input changed while a part was read: that part and the rest are not written.
constexpr Outcome kSplitInputChanged = {
    "[%s]\r\nSplit failed, input file changed while it was read.\r\n",
    "%s\r\nInput file changed while it was read."};
// Memory could not be had during the split: the part being written and the
// rest are not written.
constexpr Outcome kSplitNoMemory = {"[%s]\r\nSplit failed, not enough memory.\r\n",
                                    "%s\r\nNot enough memory."};
constexpr Outcome kSplitDone = {"[%s]\r\nSplit succeed.\r\n", "%s\r\nSplit pdf succeed."};

constexpr Outcome kDeleteCannotOpen = {
    "[%s]\r\nDelete specify pages failed, can't open input file.\r\n",
    "%s\r\nCan't open input file."};
constexpr Outcome kDeleteWrongPassword = {
    "[%s]\r\nDelete specify pages failed, password is not correct.\r\n",
    "%s\r\nPassword is not correct."};
// The path is that of the output that could not be created.
constexpr Outcome kDeleteCannotCreate = {
    "[%s]\r\nDelete specify pages failed, can't create target file.\r\n",
    "%s\r\nCan't create target file."};
// The deletion range selects no page, or every page: nothing is written.
constexpr Outcome kDeleteRangeNotValid = {
    "[%s]\r\nDelete specify pages failed, page range is not valid.\r\n",
    "%s\r\nPage range is not valid."};
// The input changed while it was read: nothing is written.
constexpr Outcome kDeleteInputChanged = {
    "[%s]\r\nDelete specify pages failed, input file changed while it was read.\r\n",
    "%s\r\nInput file changed while it was read."};
// Memory could not be had during the deletion: nothing is written.
constexpr Outcome kDeleteNoMemory = {"[%s]\r\nDelete specify pages failed, not enough memory.\r\n",
                                     "%s\r\nNot enough memory."};
constexpr Outcome kDeleteDone = {"[%s]\r\nDelete specify pages succeed.\r\n",
                                 "%s\r\nDelete specify pages succeed."};

// The format with its "%s" replaced by the path (the path is not read as a format).
std::string format_message(const char* format, const std::string& path);

// Writes the text to the console (standard output) as it is, and flushes it.
void print_console(const std::string& text);

// Writes "sheaf: <path>: <reason>" and a line feed to standard error: what
// the specified messages of standard output have no words for.
void print_error_line(const std::string& path, const std::string& reason);

// Appends the log entry to log_text, then prints the console message.
void report_outcome(const Outcome& outcome, const std::string& path);

// Prints kNotEnoughMemory, taking no memory for it.
void report_no_memory();

// An outcome made ready before an output is put in place, so that saying it
// afterwards takes no memory: memory that cannot be had then would fail a
// command whose output is there already. Other outcomes reported between
// the two take the room made for this one's log entry.
class PreparedOutcome {
 public:
  PreparedOutcome(const Outcome& outcome, const std::string& path);
  // Appends the log entry to log_text, then prints the console message.
  void report() const;

 private:
  std::string log_;
  std::string console_;
};

#endif  // SHEAF_APP_CLI_MESSAGES_H
