#include "platform/temporary_output.h"

#include "platform/named_files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The temporary files of this process that are neither committed nor
// discarded, for the handler of the signals that end the process. The
// table is made before any signal can come; a slot holds a heap copy of a
// path or null, and the handler only reads the slots and unlinks.
constexpr int kTrackedOutputs = 16;
std::atomic<char*> tracked_outputs[kTrackedOutputs];
// The handler may only read a slot that needs no lock.
static_assert(std::atomic<char*>::is_always_lock_free, "a slot is read in a signal handler");

// SIGABRT is among them: abort() ends the process when the reading core
// finds no memory, and when an exception is not caught. abort() raises it
// even where the program holds it back, and raises it again by default
// once the handler has returned.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGABRT};

extern "C" void remove_temporary_outputs(int signal_number) {
  const int saved_errno = errno;
  for (std::atomic<char*>& slot : tracked_outputs) {
    char* path = slot.load();
    if (path) unlink(path);
  }
  errno = saved_errno;
  // The handler was reset to the default on entry: the signal, raised again,
  // ends the process as it would have without us once the handler returns.
  raise(signal_number);
}

// Installs the handler for each ending signal that is not ignored (a
// process started with a signal ignored keeps it so).
void install_handler_now() {
  for (int signal_number : kEndingSignals) {
    struct sigaction current;
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = remove_temporary_outputs;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
  }
}

// Installs the handler once, whichever thread comes first.
void install_signal_handler() {
  static std::once_flag installed;
  std::call_once(installed, install_handler_now);
}

// Holds the ending signals back for its lifetime: a file made or renamed
// and its slot in the table change together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal_number : kEndingSignals) sigaddset(&ending, signal_number);
    sigprocmask(SIG_BLOCK, &ending, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Puts path, a heap block that the table takes over, in a free slot.
void track(char* path) {
  for (std::atomic<char*>& slot : tracked_outputs) {
    char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path)) return;
  }
  std::free(path);  // more at once than the table holds: this one is not tracked
}

// Called once the file at path is renamed or removed.
void untrack(const std::string& path) {
  for (std::atomic<char*>& slot : tracked_outputs) {
    char* held = slot.load();
    if (held && path == held && slot.compare_exchange_strong(held, nullptr)) {
      std::free(held);
      return;
    }
  }
}

}  // namespace

namespace {

void (*before_placing_seam)(const char* temporary_path, const char* final_path) = nullptr;

long long nanoseconds(const struct timespec& time) {
  return (long long)time.tv_sec * 1000000000 + time.tv_nsec;
}

// 1 when the entry at path (not a link's target) is the file made.
int names_file(const std::string& path, const TemporaryOutput& made) {
  struct stat named;
  return lstat(path.c_str(), &named) == 0 && named.st_dev == made.device &&
         named.st_ino == made.inode;
}

// What the entry at path (not a link's target) is: the file of device and
// inode with size bytes and the modification time modified_ns (size -1:
// any), that file otherwise, or another or none. One look gives all.
enum { kElsewhere = 0, kAsExpected = 1, kChanged = 2 };
int entry_state(const std::string& path, dev_t device, ino_t inode, long long size,
                long long modified_ns) {
  struct stat named;
  if (lstat(path.c_str(), &named) != 0 || named.st_dev != device || named.st_ino != inode)
    return kElsewhere;
  if (size < 0) return kAsExpected;
  return (long long)named.st_size == size && nanoseconds(named.st_mtim) == modified_ns ? kAsExpected
                                                                                       : kChanged;
}

// entry_state of path against the file made, as the run left it.
int made_state(const std::string& path, const TemporaryOutput& made) {
  return entry_state(path, made.device, made.inode, made.left_size, made.left_modified_ns);
}

// Closes the descriptor of made, if any.
void close_made(TemporaryOutput& made) {
  if (made.descriptor >= 0) close(made.descriptor);
  made.descriptor = -1;
}

// Exchanges the entries at a and b in one step: 1; 0 when the file system
// has no such exchange; -1 when it failed otherwise (errno set).
int exchange_names(const std::string& a, const std::string& b) {
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return 1;
  return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ? 0 : -1;
}

// After the exchange of the file made with the file held at final_path:
// kOutputPlaced when final_path leads to the file made, as the run left it,
// and the temporary name to the file held, as marked; the older file is
// then removed from the temporary name while it is the file held.
// Otherwise the names are exchanged back, the temporary file removed while
// its name leads to it, and the failure given.
int settle_exchange(TemporaryOutput& made, const std::string& final_path,
                    const ReplacedFile& replaced) {
  const int placed = made_state(final_path, made) == kAsExpected;
  const int kept = replaced.is_at(made.path);
  if (placed && kept) {
    unlink(made.path.c_str());
    untrack(made.path);
    close_made(made);
    return kOutputPlaced;
  }
  exchange_names(made.path, final_path);
  discard_temporary_output(made);
  return kept ? kOutputNotPlaced : kReplacedFileChanged;
}

}  // namespace

int create_temporary_output(const std::string& final_path, TemporaryOutput& made) {
  std::size_t slash = final_path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1);
  std::string pattern = folder + ".sheaf-XXXXXX.tmp";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // The memory that tracking and naming the file take is had before the
  // file is made, so that none is left behind for want of it.
  made.path.reserve(pattern.size());
  char* tracked = static_cast<char*>(std::malloc(name.size()));
  if (!tracked) return 0;

  install_signal_handler();
  int fd;
  {
    SignalsHeld held;
    // mkstemps opens with O_CREAT | O_EXCL and a random name.
    fd = mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0) {
      std::free(tracked);
      return 0;
    }
    std::memcpy(tracked, name.data(), name.size());
    track(tracked);
  }

  mode_t mode;
  struct stat existing;
  if (stat(final_path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  struct stat own;
  if (fstat(fd, &own) != 0) {
    made.path.assign(name.data());
    made.descriptor = fd;
    discard_temporary_output(made);
    return 0;
  }
  made.path.assign(name.data());
  made.descriptor = fd;
  made.device = own.st_dev;
  made.inode = own.st_ino;
  return 1;
}

void let_failed_writes_fail() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

int note_output_left(TemporaryOutput& made) {
  struct stat info;
  if (made.descriptor < 0 || fstat(made.descriptor, &info) != 0) return 0;
  made.left_size = (long long)info.st_size;
  made.left_modified_ns = nanoseconds(info.st_mtim);
  return 1;
}

int output_as_left(const TemporaryOutput& made) {
  if (made.left_size < 0) return 1;
  struct stat info;
  return made.descriptor >= 0 && fstat(made.descriptor, &info) == 0 &&
         (long long)info.st_size == made.left_size &&
         nanoseconds(info.st_mtim) == made.left_modified_ns;
}

void set_before_placing_seam(void (*seam)(const char* temporary_path, const char* final_path)) {
  before_placing_seam = seam;
}

int commit_temporary_output(TemporaryOutput& made, const std::string& final_path,
                            const ReplacedFile* replaced) {
  // No ending signal removes the temporary name while it may lead to the
  // older file, between the exchange and its end.
  SignalsHeld held;
  // A name given to another file since (a link another program put there)
  // is not put in place: the output's name would lead where that program
  // chose. Nor is a file that was cut, grown or written to since the run
  // left it.
  if (made.descriptor >= 0 && made_state(made.path, made) != kAsExpected) {
    discard_temporary_output(made);
    return kOutputNotPlaced;
  }
  if (before_placing_seam) before_placing_seam(made.path.c_str(), final_path.c_str());
  if (replaced && replaced->held() && made.descriptor >= 0) {
    const int exchanged = exchange_names(made.path, final_path);
    if (exchanged > 0) return settle_exchange(made, final_path, *replaced);
    // Not exchanged: the file held must still be at its name as marked,
    // for the rename to replace it.
    const int kept = replaced->is_at(final_path);
    if (exchanged < 0 || !kept) {
      discard_temporary_output(made);
      return kept ? kOutputNotPlaced : kReplacedFileChanged;
    }
  }
  if (std::rename(made.path.c_str(), final_path.c_str()) != 0) {
    discard_temporary_output(made);
    return kOutputNotPlaced;
  }
  untrack(made.path);
  // POSIX renames whatever is under the name: one put there between the
  // look and the rename took the output's name, and the output failed. A
  // file made that is not as the run left it goes again.
  int placed = 1;
  if (made.descriptor >= 0) {
    const int state = made_state(final_path, made);
    if (state == kChanged) unlink(final_path.c_str());
    placed = state == kAsExpected;
  }
  close_made(made);
  return placed ? kOutputPlaced : kOutputNotPlaced;
}

void discard_temporary_output(TemporaryOutput& made) {
  if (made.path.empty()) return;
  {
    SignalsHeld held;
    if (made.descriptor < 0 || names_file(made.path, made)) std::remove(made.path.c_str());
    untrack(made.path);
  }
  close_made(made);
}

int output_size(int descriptor, long long& size) {
  struct stat info;
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  size = static_cast<long long>(info.st_size);
  return 1;
}

int cut_output_back(int descriptor, long long size) {
  return ftruncate(descriptor, static_cast<off_t>(size)) == 0 ? 1 : 0;
}

ReplacedFile::~ReplacedFile() {
  if (descriptor_ >= 0) close(descriptor_);
}

int ReplacedFile::hold(const std::string& final_path) {
  if (descriptor_ >= 0) close(descriptor_);
  readable_ = 0;
  marked_size_ = -1;
  const int flags = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  descriptor_ = open_regular_file_by_name(final_path.c_str(), O_RDONLY | flags);
  if (descriptor_ >= 0) {
    readable_ = 1;
  } else if (errno == EACCES || errno == EPERM) {
    // A file that the user may write but not read (as a log that only its
    // writer reads) is looked at through a write-only open, which never
    // empties it: its writer's locks count all the same.
    descriptor_ = open_regular_file_by_name(final_path.c_str(), O_WRONLY | flags);
  }
  if (descriptor_ < 0) return kNone;
  // Held against new write locks until it is replaced; taken first, so
  // that no lock another program takes after the test below goes unseen.
  // A descriptor that may only write takes a write lock.
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = readable_ ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(descriptor_, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
    return kLocked;
  // Another's lock of any kind conflicts with a write lock (this
  // description's own does not): the test asks for that kind although this
  // descriptor only reads.
  lock.l_type = F_WRLCK;
  if (fcntl(descriptor_, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) return kLocked;
  if (flock(descriptor_, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EAGAIN))
    return kLocked;
  return kHeld;
}

int ReplacedFile::mark() {
  struct stat info;
  if (descriptor_ < 0 || fstat(descriptor_, &info) != 0) return 0;
  marked_device_ = info.st_dev;
  marked_inode_ = info.st_ino;
  marked_size_ = (long long)info.st_size;
  marked_modified_ns_ = nanoseconds(info.st_mtim);
  return 1;
}

int ReplacedFile::is_at(const std::string& path) const {
  return descriptor_ >= 0 && marked_size_ >= 0 &&
         entry_state(path, marked_device_, marked_inode_, marked_size_, marked_modified_ns_) ==
             kAsExpected;
}
