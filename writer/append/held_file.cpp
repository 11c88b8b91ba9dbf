// The file that an appended update is written to, from its open to its
// close: held in the process-wide list (every open for writing of a held
// file is refused), locked against other programs that honour advisory
// locks (fcntl's and flock's, as the file of a new document is), checked
// to be the file that was read before each write of the update (and to
// have grown by that write's bytes alone after it), synced, closed, and
// cut back to its size at the open whenever the update is not written
// whole. Bytes are only ever cut off while they are proven the update's
// and the file's last ones. Also the check that a new document's name
// still leads to the file locked, the check at the end of a document or
// update written whole that its name still leads to the file written, and
// the removal of a made file that is not written whole, only while its
// name leads to it.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The contexts that hold a file open for appending, newest first; read and
// changed only under the lock, since contexts on other threads hold files.
std::mutex g_file_holders_lock;
PdwContext* g_file_holders = NULL;

// The context that holds the file of device and inode, or null. The
// caller holds the lock.
PdwContext* file_holder(uint64_t device, uint64_t inode) {
  for (PdwContext* holder = g_file_holders; holder; holder = holder->raw.next_holder)
    if (holder->raw.held_device == device && holder->raw.held_inode == inode) return holder;
  return NULL;
}

// The modification time as one count of nanoseconds.
int64_t modified_ns(const struct stat* info) {
  return (int64_t)info->st_mtim.tv_sec * 1000000000 + info->st_mtim.tv_nsec;
}

// The held file's descriptor, or -1.
int held_descriptor(const PdwContext* ctx) {
  if (!ctx->raw.holds_file || !ctx->out.stream) return -1;
  return fileno(ctx->out.stream);
}

// The held file's name as the caller gave it.
const char* held_name(const PdwContext* ctx) {
  return ctx->out.file_name ? ctx->out.file_name : "the file";
}

// The state of what the output's name leads to (through links when follow
// is 1, else the entry itself), looked up as at the open: its last part
// in the folder held for it. Result 0, or -1 (errno set).
int look_at_name(const PdwContext* ctx, struct stat* named, int follow) {
  if (!ctx->out.leaf) {
    errno = EBADF;
    return -1;
  }
  return fstatat(ctx->out.folder, ctx->out.leaf, named, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

// 1 when a and b are the same file: of the same type, device and inode.
int same_file(const struct stat* a, const struct stat* b) {
  return (a->st_mode & S_IFMT) == (b->st_mode & S_IFMT) && a->st_dev == b->st_dev &&
         a->st_ino == b->st_ino;
}

// Reports the open of path refused for another program's lock.
void report_locked(PdwContext* ctx, const char* path) {
  pdw_signal_error(ctx, PDW_ERR_STATE, "%s is locked by another program; it is left as it is",
                   path);
}

// Reports that another program changed the held file, saying how much of
// the update stays in it, and remembers it: nothing is written to the file
// or cut off it from then on.
void report_change(PdwContext* ctx) {
  ctx->raw.held_changed = 1;
  if (ctx->raw.held_update_bytes > 0) {
    // The count in decimal: the reports' format takes 32-bit numbers only.
    char count[24];
    snprintf(count, sizeof count, "%lld", (long long)ctx->raw.held_update_bytes);
    pdw_signal_error(ctx, PDW_ERR_STATE,
                     "%s was changed by another program since it was opened; the update is not "
                     "written whole: %s of its bytes stay in the file",
                     held_name(ctx), count);
    return;
  }
  pdw_signal_error(ctx, PDW_ERR_STATE,
                   "%s was changed by another program since it was opened; the update is not "
                   "written",
                   held_name(ctx));
}

}  // namespace

int pdw_refuse_held_file(PdwContext* ctx, const char* path, uint64_t device, uint64_t inode) {
  {
    std::lock_guard<std::mutex> guard(g_file_holders_lock);
    if (!file_holder(device, inode)) return 0;
  }
  pdw_signal_error(ctx, PDW_ERR_STATE, "%s is open for appending already; it is left as it is",
                   path);
  return 1;
}

namespace {

// An fcntl lock of type over the whole file.
struct flock whole_file_lock(short type) {
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

// Sets (F_WRLCK) or lets go (F_UNLCK) the write lock of fd's open file
// description over the whole file. Result 0, or -1 with errno set.
int set_description_lock(int fd, short type) {
  struct flock lock = whole_file_lock(type);
  return fcntl(fd, F_OFD_SETLK, &lock);
}

// flock, or the seam in its place.
int lock_whole_file(PdwContext* ctx, int fd, int operation) {
  return ctx->raw.lock_file ? ctx->raw.lock_file(fd, operation) : flock(fd, operation);
}

// 1 for the errno of a lock that another holds.
int lock_refused(int error) {
  return error == EAGAIN || error == EACCES || error == EWOULDBLOCK;
}

// 1 when the lock that refuses fd's write lock is one of this process's
// own process locks: where flock locks are fcntl locks, the flock just had.
int refused_by_own_process(int fd) {
  struct flock lock = whole_file_lock(F_WRLCK);
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK && lock.l_pid == getpid();
}

}  // namespace

int pdw_lock_held_file(PdwContext* ctx, const char* path, int fd) {
  // Locks of the open file description: closing another descriptor of the
  // file (as a refused open of it does) leaves them in place. Programs take
  // either kind, and on Linux the two do not see each other: both are had.
  int described = set_description_lock(fd, F_WRLCK) == 0;
  if (!described && lock_refused(errno)) {
    report_locked(ctx, path);
    return 0;
  }
  // Other errors: no locks of that kind here, the checks alone.
  if (lock_whole_file(ctx, fd, LOCK_EX | LOCK_NB) == 0 || !lock_refused(errno)) return 1;
  // Where flock locks are fcntl locks of the process (as on some network
  // file systems), the fcntl lock just taken refuses the flock: without it
  // the flock is had, and it refuses the fcntl lock in turn, being that
  // lock itself. It alone holds the file then.
  if (described) {
    set_description_lock(fd, F_UNLCK);
    if (lock_whole_file(ctx, fd, LOCK_EX | LOCK_NB) == 0) {
      if (set_description_lock(fd, F_WRLCK) == 0 || !lock_refused(errno) ||
          refused_by_own_process(fd))
        return 1;
      lock_whole_file(ctx, fd, LOCK_UN);
    }
  }
  report_locked(ctx, path);
  return 0;
}

namespace {

// Where a name leads, against a descriptor's file.
enum NameTarget { kNameUnknown, kNameNowhere, kNameOther, kNameSame };

// Where the output's name leads (through links when follow is 1, else the
// entry itself), against the file that own describes.
NameTarget name_target_of(const PdwContext* ctx, const struct stat* own, int follow) {
  struct stat named;
  if (look_at_name(ctx, &named, follow) != 0) return errno == ENOENT ? kNameNowhere : kNameUnknown;
  return same_file(own, &named) ? kNameSame : kNameOther;
}

// Where the output's name leads, against the file of fd.
NameTarget name_target(const PdwContext* ctx, int fd, int follow) {
  struct stat own;
  if (fd < 0 || fstat(fd, &own) != 0) return kNameUnknown;
  return name_target_of(ctx, &own, follow);
}

}  // namespace

void pdw_report_not_regular(PdwContext* ctx, const char* path) {
  pdw_signal_error(ctx, PDW_ERR_IO, "%s is not a regular file", path);
}

void pdw_report_replaced_at_open(PdwContext* ctx, const char* path) {
  pdw_signal_error(ctx, PDW_ERR_STATE,
                   "%s was replaced or removed by another program as it was opened; it is left "
                   "as it is",
                   path);
}

int pdw_locked_file_named(PdwContext* ctx, const char* path, const struct stat* opened) {
  if (name_target_of(ctx, opened, 1) == kNameSame) return 1;
  pdw_report_replaced_at_open(ctx, path);
  return 0;
}

int pdw_written_file_named(PdwContext* ctx, const char* path, const struct stat* written,
                           const char* what) {
  NameTarget target = written ? name_target_of(ctx, written, 1) : kNameUnknown;
  if (target == kNameSame) return 1;
  if (target == kNameUnknown)
    pdw_signal_error(ctx, PDW_ERR_IO, "%s cannot be checked to hold the %s written", path, what);
  else
    pdw_signal_error(ctx, PDW_ERR_STATE,
                     "%s was replaced or removed by another program as the %s was written; the "
                     "%s is not at that path",
                     path, what, what);
  return 0;
}

void pdw_remove_made_file(PdwContext* ctx, const char* path, int fd) {
  if (ctx->raw.before_remove) ctx->raw.before_remove(ctx);
  // The entry itself: the file was made under it, never as a link.
  NameTarget target = name_target(ctx, fd, 0);
  if (target == kNameSame) {
    unlinkat(ctx->out.folder, ctx->out.leaf, 0);
  } else if (target == kNameOther) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "%s leads to another file now; it is left as it is", path);
  } else if (target == kNameUnknown) {
    pdw_signal_error(ctx, PDW_ERR_IO,
                     "%s cannot be checked to be the unfinished document's file; it is left as "
                     "it is",
                     path);
  }
}

int pdw_hold_file(PdwContext* ctx, const char* path) {
  PdwRawAppend* raw = &ctx->raw;
  int fd = ctx->out.stream ? fileno(ctx->out.stream) : -1;
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    pdw_signal_error(ctx, PDW_ERR_IO, "cannot open %s for appending", path);
    return 0;
  }
  raw->held_device = (uint64_t)info.st_dev;
  raw->held_inode = (uint64_t)info.st_ino;
  // The size that the update's offsets continue from: a file that grew
  // since is seen as changed at the first write.
  raw->held_size = ctx->append.existing_size;
  raw->held_modified = modified_ns(&info);
  raw->held_changed = 0;
  raw->held_update_bytes = 0;
  raw->held_followed = 0;
  raw->holds_file = 1;
  std::lock_guard<std::mutex> guard(g_file_holders_lock);
  raw->next_holder = g_file_holders;
  g_file_holders = ctx;
  return 1;
}

void pdw_release_held_file(PdwContext* ctx) {
  if (!ctx->raw.holds_file) return;
  {
    std::lock_guard<std::mutex> guard(g_file_holders_lock);
    for (PdwContext** link = &g_file_holders; *link; link = &(*link)->raw.next_holder) {
      if (*link == ctx) {
        *link = ctx->raw.next_holder;
        break;
      }
    }
    ctx->raw.next_holder = NULL;
  }
  ctx->raw.holds_file = 0;
}

namespace {

// 1 when the file of fd is still the one held, as the open or this
// context's last write left it; else the change is reported (once) and
// remembered.
int file_unchanged(PdwContext* ctx, int fd) {
  PdwRawAppend* raw = &ctx->raw;
  if (raw->held_changed) return 0;
  struct stat now, named;
  if (fstat(fd, &now) == 0 && look_at_name(ctx, &named, 1) == 0 && S_ISREG(named.st_mode) &&
      (uint64_t)named.st_dev == raw->held_device && (uint64_t)named.st_ino == raw->held_inode &&
      (int64_t)now.st_size == raw->held_size && modified_ns(&now) == raw->held_modified)
    return 1;
  report_change(ctx);
  return 0;
}

}  // namespace

int pdw_held_file_unchanged(PdwContext* ctx) {
  int fd = held_descriptor(ctx);
  return fd < 0 || file_unchanged(ctx, fd);
}

namespace {

// Takes the file's size and modification time as this context left them.
void note_state(PdwContext* ctx, int fd) {
  struct stat now;
  if (fstat(fd, &now) != 0) return;
  ctx->raw.held_size = (int64_t)now.st_size;
  ctx->raw.held_modified = modified_ns(&now);
}

// 1 when the size bytes of fd from at are the given bytes.
int file_holds(int fd, int64_t at, const unsigned char* bytes, size_t size) {
  unsigned char chunk[4096];
  for (size_t done = 0; done < size;) {
    size_t want = size - done < sizeof chunk ? size - done : sizeof chunk;
    ssize_t got = pread(fd, chunk, want, (off_t)(at + (int64_t)done));
    if (got <= 0 || memcmp(chunk, bytes + done, (size_t)got) != 0) return 0;
    done += (size_t)got;
  }
  return 1;
}

// Takes the written bytes off the end of fd, where they were proven to
// be: only while nothing came after them since the size end was read.
// Result 1 when they were taken off.
int cut_last_bytes(PdwContext* ctx, int fd, int64_t end, size_t written) {
  if (ctx->raw.before_cut) ctx->raw.before_cut(ctx);
  struct stat now;
  if (fstat(fd, &now) != 0 || (int64_t)now.st_size != end) return 0;
  if (ftruncate(fd, (off_t)(end - (int64_t)written)) == 0) return 1;
  pdw_signal_error(ctx, PDW_ERR_IO, "the unfinished update could not be taken back");
  return 0;
}

}  // namespace

int pdw_note_held_file_written(PdwContext* ctx, const void* bytes, size_t written) {
  int fd = held_descriptor(ctx);
  if (fd < 0) return 1;
  PdwRawAppend* raw = &ctx->raw;
  const unsigned char* own = (const unsigned char*)bytes;
  int64_t start = raw->held_size;
  struct stat now;
  int stated = fstat(fd, &now) == 0;
  if (stated && (int64_t)now.st_size == start + (int64_t)written) {
    raw->held_size = (int64_t)now.st_size;
    raw->held_modified = modified_ns(&now);
    raw->held_update_bytes += (int64_t)written;
    return 1;
  }
  // Another program wrote to the file too. When its bytes came after the
  // write, the update's are in their place: the update so far is whole,
  // but nothing more of it can follow at its offsets (the next write is
  // refused as changed).
  if (written > 0 && file_holds(fd, start, own, written)) {
    raw->held_size = start + (int64_t)written;
    raw->held_update_bytes += (int64_t)written;
    raw->held_followed = 1;
    return 1;
  }
  // They came before it: the update's offsets no longer fit. Its bytes went
  // to the end of the file (it is open for appending); while they are still
  // the last ones they are taken off, whatever the other program left
  // before them.
  int64_t end = stated ? (int64_t)now.st_size : -1;
  int cut = written > 0 && end >= (int64_t)written &&
            file_holds(fd, end - (int64_t)written, own, written) &&
            cut_last_bytes(ctx, fd, end, written);
  if (!cut) raw->held_update_bytes += (int64_t)written;
  report_change(ctx);
  return 0;
}

int pdw_sync_held_file(PdwContext* ctx) {
  int fd = held_descriptor(ctx);
  if (fd < 0) return 1;
  if (fflush(ctx->out.stream) != 0) return 0;
  int (*sync_file)(int) = ctx->raw.sync_file ? ctx->raw.sync_file : fsync;
  // A file system that cannot sync (EINVAL) keeps the bytes as written.
  if (sync_file(fd) != 0 && errno != EINVAL) {
    pdw_signal_error(ctx, PDW_ERR_IO, "%s could not be written to the disk", held_name(ctx));
    return 0;
  }
  if (ctx->raw.held_followed && !ctx->raw.held_changed)
    pdw_signal_error(ctx, PDW_ERR_STATE,
                     "%s was changed by another program as the update was written; the update "
                     "is in the file, followed by that program's bytes",
                     held_name(ctx));
  return 1;
}

namespace {

// Cuts the file of fd back to its size at the open, unless another program
// changed it since this context's last write (it is then left as that
// program wrote it).
void cut_back(PdwContext* ctx, int fd) {
  if (!file_unchanged(ctx, fd) || ctx->raw.held_size == ctx->append.existing_size) return;
  if (ctx->raw.before_cut) ctx->raw.before_cut(ctx);
  if (ftruncate(fd, (off_t)ctx->append.existing_size) != 0)
    pdw_signal_error(ctx, PDW_ERR_IO, "the unfinished update could not be taken back");
  else
    ctx->raw.held_update_bytes = 0;
  note_state(ctx, fd);
}

}  // namespace

void pdw_roll_back_update(PdwContext* ctx) {
  if (!pdw_context_valid(ctx) || ctx->writing_mode != PDW_WRITING_APPENDED_UPDATE ||
      !ctx->out.owns_stream)
    return;
  int fd = held_descriptor(ctx);
  if (fd < 0) return;
  pdw_refuse_output(ctx);
  // The stream keeps no bytes of its own (it is unbuffered): what reached
  // the file is all there is to cut off.
  cut_back(ctx, fd);
}

int pdw_close_held_file(PdwContext* ctx) {
  FILE* stream = ctx->out.stream;
  // A copy of the descriptor outlives the stream, so that a close that
  // fails can still cut the update off: once the file's locks are had
  // again, since where flock locks are fcntl locks of the process the
  // close let them go (and another writer may hold them now).
  int copy = dup(fileno(stream));
  int (*close_stream)(FILE*) = ctx->raw.close_stream ? ctx->raw.close_stream : fclose;
  int ok = close_stream(stream) == 0;
  if (!ok && copy >= 0 && pdw_lock_held_file(ctx, held_name(ctx), copy)) cut_back(ctx, copy);
  if (copy >= 0) close(copy);
  return ok;
}
