// Writing an output file safely: the file is written under a temporary name
// in the folder of its final name and renamed into place only when complete.
// An output path that is also an input is so never destroyed before the
// input has been read, and a failed write leaves the old file as it was.
#ifndef SHEAF_PLATFORM_TEMPORARY_OUTPUT_H
#define SHEAF_PLATFORM_TEMPORARY_OUTPUT_H

#include <string>

// Creates a new empty file with an unpredictable name (".sheaf-XXXXXX.tmp")
// in the folder of final_path, exclusively (it cannot be a file that existed
// before). Its permissions are those of final_path when that is an existing
// regular file, else those of a new file (0666 less the umask). Gives 1 and
// the file's path, or 0 when it cannot be created (for instance when the
// folder does not exist).
// Until it is committed or discarded, the file is removed when SIGINT,
// SIGTERM, SIGHUP or SIGABRT (abort()) ends the process (signals the
// process ignores stay ignored).
int create_temporary_output(const std::string& final_path, std::string& temporary_path);

// For the program, once at its start: a write that meets the file-size limit
// or a pipe whose reader has gone fails (EFBIG, EPIPE) instead of ending the
// process by SIGXFSZ or SIGPIPE, so that a failed output is reported and its
// temporary file removed like any other failed write, and console messages
// that cannot be delivered are lost quietly. These are the process's
// dispositions: a library leaves them to the program.
void let_failed_writes_fail();

// Renames the temporary file over final_path in one step. The caller has
// checked every write, flush and close of the file: it is not synced to the
// disk, as other tools do not sync theirs. Gives 1; on failure (final_path
// is a folder, or on another file system) the temporary file is removed and
// 0 is given.
int commit_temporary_output(const std::string& temporary_path, const std::string& final_path);

// Removes the temporary file (an output that failed).
void discard_temporary_output(const std::string& temporary_path);

// The size in bytes of the regular file at path: 1, or 0 when it cannot be
// had.
int output_size(const std::string& path, long long& size);

// Cuts the file at path back to size bytes (what was appended after is
// taken back): 1, or 0 on failure.
int cut_output_back(const std::string& path, long long size);

#endif  // SHEAF_PLATFORM_TEMPORARY_OUTPUT_H
