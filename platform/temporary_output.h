// Writing an output file safely: the file is written under a temporary name
// in the folder of its final name and renamed into place only when complete.
// An output path that is also an input is so never destroyed before the
// input has been read, and a failed write leaves the old file as it was.
#ifndef SHEAF_PLATFORM_TEMPORARY_OUTPUT_H
#define SHEAF_PLATFORM_TEMPORARY_OUTPUT_H

#include <sys/stat.h>

#include <string>

// A file made for an output under a temporary name: its path, and the
// descriptor of the file made (open for reading and writing), through
// which alone it is written and read again, never through its name, which
// another program that may write in the folder can give to another file
// (a link) at any time. -1 for a file named by path alone. The device and
// inode are those of the file made, which its name must still lead to.
struct TemporaryOutput {
  std::string path;
  int descriptor = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

// Creates a new empty file with an unpredictable name (".sheaf-XXXXXX.tmp")
// in the folder of final_path, exclusively (it cannot be a file that existed
// before), and keeps its descriptor open. Its permissions are those of
// final_path when that is an existing regular file, else those of a new file
// (0666 less the umask). Gives 1 and the file, or 0 when it cannot be
// created (for instance when the folder does not exist).
// Until it is committed or discarded, the file is removed when SIGINT,
// SIGTERM, SIGHUP or SIGABRT (abort()) ends the process (signals the
// process ignores stay ignored).
int create_temporary_output(const std::string& final_path, TemporaryOutput& made);

// For the program, once at its start: a write that meets the file-size limit
// or a pipe whose reader has gone fails (EFBIG, EPIPE) instead of ending the
// process by SIGXFSZ or SIGPIPE, so that a failed output is reported and its
// temporary file removed like any other failed write, and console messages
// that cannot be delivered are lost quietly. These are the process's
// dispositions: a library leaves them to the program.
void let_failed_writes_fail();

// Renames the temporary file over final_path in one step, and closes its
// descriptor. The caller has checked every write, flush and close of the
// file: it is not synced to the disk, as other tools do not sync theirs.
// The temporary name must lead to the file made when it is looked at (it is
// not renamed otherwise, nor is what another program put under it touched),
// and after the rename final_path must lead to it. POSIX has no rename of a
// name only while it leads to a given file: a file another program puts
// under the temporary name between the look and the rename is renamed, and
// is then found at final_path; the output has failed then. Gives 1; on
// failure (final_path is a folder, or on another file system, or either name
// leads elsewhere) the temporary file is removed while its name leads to it,
// and 0 is given.
int commit_temporary_output(TemporaryOutput& made, const std::string& final_path);

// Removes the temporary file (an output that failed) when its name leads to
// the file made as it is looked at, and closes its descriptor.
void discard_temporary_output(TemporaryOutput& made);

// The size in bytes of the regular file of descriptor: 1, or 0 when it
// cannot be had.
int output_size(int descriptor, long long& size);

// Cuts the file of descriptor back to size bytes (what was appended after
// is taken back): 1, or 0 on failure.
int cut_output_back(int descriptor, long long size);

// The file at an output's name that the output is about to replace, held
// from the look at it until the rename is done: locked with an exclusive
// flock and a read lock of fcntl (F_OFD_SETLK), so that no program that
// honours either kind starts to write to it meanwhile. Another program's
// lock of either kind (flock exclusive or shared; fcntl of an open file
// description or of a process, read or write) refuses the replacement: what
// its holder writes next would be lost.
class ReplacedFile {
 public:
  enum {
    kNone = 0,   // nothing to hold: no file, a link (the rename replaces the link
                 // alone), no regular file, or one that may not be opened to look
    kHeld = 1,   // a regular file, held; state() is its state
    kLocked = 2  // a regular file that another program holds locked
  };
  ReplacedFile() = default;
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Looks at what final_path names (the entry itself, not a link's target)
  // and holds it: kNone, kHeld or kLocked.
  int hold(const std::string& final_path);
  // The held file's device, inode, size and times (fstat of the held
  // descriptor, taken when asked).
  int state(struct stat& info) const;

 private:
  int descriptor_ = -1;
};

#endif  // SHEAF_PLATFORM_TEMPORARY_OUTPUT_H
