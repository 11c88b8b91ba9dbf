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
  // The size and modification time that the run left the file with
  // (note_output_left); left_size -1: not noted.
  long long left_size = -1;
  long long left_modified_ns = 0;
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

// Notes the size and modification time of the file made as they are now:
// the file as the run left it, which commit_temporary_output puts in place
// only in that state. 1, or 0 when the file cannot be looked at.
int note_output_left(TemporaryOutput& made);
// 1 when the file made has the size and modification time noted by
// note_output_left (or none was noted); 0 when another program cut it,
// grew it or wrote to it since, or it cannot be looked at.
int output_as_left(const TemporaryOutput& made);

class ReplacedFile;

// Results of commit_temporary_output.
enum {
  kOutputNotPlaced = 0,     // the temporary file was not put in place (removed while it was ours)
  kOutputPlaced = 1,        // the file made is at final_path, as the run left it
  kReplacedFileChanged = 2  // the file held at final_path changed or left the name: it is
                            // put back there, and the temporary file removed
};

// Puts the temporary file in place at final_path and closes its
// descriptor. The caller has checked every write, flush and close of the
// file: it is not synced to the disk, as other tools do not sync theirs.
// The file is put in place only as the run left it (output_as_left) and
// only while the temporary name leads to it.
//
// Over a file that replaced holds (ReplacedFile::kHeld), the two names are
// exchanged in one step (renameat2 with RENAME_EXCHANGE), and then checked:
// final_path must lead to the file made, as the run left it, and the
// temporary name to the file held, in the state marked (ReplacedFile::mark).
// When either is not so (another program put a file, a link or a FIFO under
// the temporary name, or wrote to the file held, just before the exchange),
// the names are exchanged back, so that nothing is lost, and the output
// fails; otherwise the older file is removed from the temporary name while
// it is the file held.
//
// With no file held, or on a file system that refuses the exchange, the
// temporary file is renamed over final_path. POSIX has no rename of a name
// only while it leads to a given file: a file another program puts under
// the temporary name between the last look and the rename is renamed, and
// is then found at final_path (the output fails, its file is not put back),
// and what another program writes to the file held in that moment is lost
// with it.
//
// Gives kOutputPlaced; kReplacedFileChanged; or kOutputNotPlaced on any
// other failure (final_path is a folder, or on another file system, either
// name leads elsewhere, the file made is not as left). The temporary file
// is removed on failure while its name leads to it.
int commit_temporary_output(TemporaryOutput& made, const std::string& final_path,
                            const ReplacedFile* replaced = nullptr);

// For tests only: runs seam (null: none) with the temporary and the final
// path just before the exchange or the rename of commit_temporary_output,
// after its last look at the names, where another program may act.
void set_before_placing_seam(void (*seam)(const char* temporary_path, const char* final_path));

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
// from the look at it until it is replaced: locked with an exclusive flock
// and a lock of fcntl (F_OFD_SETLK: a read lock, or a write lock where the
// file may be opened for writing only), so that no program that honours
// either kind starts to write to it meanwhile. Another program's lock of
// either kind (flock exclusive or shared; fcntl of an open file description
// or of a process, read or write) refuses the replacement: what its holder
// writes next would be lost.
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
  // and holds it: kNone, kHeld or kLocked. A file that may not be opened
  // for reading is opened for writing (never emptied) to look at its locks.
  int hold(const std::string& final_path);
  // 1 while a regular file is held.
  int held() const { return descriptor_ >= 0; }
  // The held file's descriptor (-1 when none), open for reading when
  // readable() gives 1.
  int descriptor() const { return descriptor_; }
  int readable() const { return readable_; }
  // Marks the held file's size and modification time as they are now: the
  // state that the commit must find it in once it is exchanged. 1, or 0
  // when nothing is held or it cannot be looked at.
  int mark();
  // 1 when the entry at path (not a link's target) is the held file, with
  // the size and modification time marked.
  int is_at(const std::string& path) const;

 private:
  int descriptor_ = -1;
  int readable_ = 0;
  dev_t marked_device_ = 0;
  ino_t marked_inode_ = 0;
  long long marked_size_ = -1;
  long long marked_modified_ns_ = 0;
};

#endif  // SHEAF_PLATFORM_TEMPORARY_OUTPUT_H
