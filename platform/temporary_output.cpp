#include "platform/temporary_output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

int create_temporary_output(const std::string& final_path, std::string& temporary_path) {
  std::size_t slash = final_path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1);
  std::string pattern = folder + ".sheaf-XXXXXX.tmp";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // The memory that tracking and naming the file take is had before the
  // file is made, so that none is left behind for want of it.
  temporary_path.reserve(pattern.size());
  char* tracked = static_cast<char*>(std::malloc(name.size()));
  if (!tracked) return 0;

  install_signal_handler();
  int fd;
  {
    SignalsHeld held;
    // mkstemps opens with O_CREAT | O_EXCL and a random name.
    fd = mkstemps(name.data(), 4);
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
  if (close(fd) != 0) {
    discard_temporary_output(name.data());
    return 0;
  }
  temporary_path.assign(name.data());
  return 1;
}

void let_failed_writes_fail() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

int commit_temporary_output(const std::string& temporary_path, const std::string& final_path) {
  SignalsHeld held;
  if (std::rename(temporary_path.c_str(), final_path.c_str()) != 0) {
    discard_temporary_output(temporary_path);
    return 0;
  }
  untrack(temporary_path);
  return 1;
}

void discard_temporary_output(const std::string& temporary_path) {
  if (temporary_path.empty()) return;
  SignalsHeld held;
  std::remove(temporary_path.c_str());
  untrack(temporary_path);
}

int output_size(const std::string& path, long long& size) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  size = static_cast<long long>(info.st_size);
  return 1;
}

int cut_output_back(const std::string& path, long long size) {
  return truncate(path.c_str(), static_cast<off_t>(size)) == 0 ? 1 : 0;
}
