#include "app/reading/descriptor_stream.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Blocks are aligned to their size in the file. A handful of them covers the
// places the core reads from at once (an object, the stream it is in, the
// cross-reference data) and keeps memory small.
constexpr Goffset kBlockSize = 64 * 1024;
constexpr int kBlockCount = 4;

const char kNoBytes[1] = {0};

}  // namespace

struct DescriptorStream::Block {
  Goffset position = 0;
  Goffset size = 0;
  std::unique_ptr<char[]> bytes;
};

struct DescriptorStream::Source {
  int fd = -1;
  Goffset size = 0;
  std::shared_ptr<ReadBlocks> read;
  // The file's change time at the open, in nanoseconds (-1: unknown).
  long long opened_change_ns = -1;
  std::shared_ptr<const Block> blocks[kBlockCount];
  unsigned long long last_use[kBlockCount] = {};
  unsigned long long uses = 0;

  ~Source() {
    if (fd >= 0) ::close(fd);
  }

  // 1 when the file's change time is no longer that of the open (or cannot
  // be had): something may have changed its bytes.
  int changed_since_open() const {
    struct stat info;
    return opened_change_ns < 0 || fstat(fd, &info) != 0 ||
           (long long)info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec != opened_change_ns;
  }

  // The block that holds the byte at pos, read when it is not kept;
  // null outside the file or when nothing can be read there.
  std::shared_ptr<const Block> block_at(Goffset pos) {
    if (pos < 0 || pos >= size) return nullptr;
    const Goffset at = pos - pos % kBlockSize;
    int slot = 0;
    for (int k = 0; k < kBlockCount; ++k) {
      if (blocks[k] && blocks[k]->position == at) {
        last_use[k] = ++uses;
        return blocks[k];
      }
      if (!blocks[k] || (blocks[slot] && last_use[k] < last_use[slot])) slot = k;
    }
    const Goffset wanted = size - at < kBlockSize ? size - at : kBlockSize;
    auto block = std::make_shared<Block>();
    block->position = at;
    block->bytes.reset(new char[(size_t)wanted]);
    Goffset got = 0;
    while (got < wanted) {
      ssize_t n = pread(fd, block->bytes.get() + got, (size_t)(wanted - got), (off_t)(at + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    // A block read again is compared with its first read only when the
    // file's change time moved: one look at the file costs less than the
    // checksum of a block.
    if (!read->noted(at) || changed_since_open()) read->note(at, block->bytes.get(), got);
    if (pos - at >= got) return nullptr;
    block->size = got;
    blocks[slot] = block;
    last_use[slot] = ++uses;
    return block;
  }
};

DescriptorStream* DescriptorStream::over_descriptor(int fd, Goffset file_size) {
  std::shared_ptr<Source> source;
  try {
    source = std::make_shared<Source>();
    source->read = std::make_shared<ReadBlocks>((long long)file_size, (long long)kBlockSize);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    throw;
  }
  source->fd = fd;
  source->size = file_size;
  struct stat info;
  if (fstat(fd, &info) == 0)
    source->opened_change_ns = (long long)info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
  return new DescriptorStream(std::move(source), 0, false, file_size, Object(objNull));
}

std::shared_ptr<const ReadBlocks> DescriptorStream::read_blocks() const {
  return source_->read;
}

DescriptorStream::DescriptorStream(std::shared_ptr<Source> source, Goffset start, bool limited,
                                   Goffset length, Object&& dict)
    : BaseStream(std::move(dict), length),
      source_(std::move(source)),
      start_(start),
      limited_(limited),
      base_(kNoBytes),
      next_(kNoBytes),
      end_(kNoBytes),
      base_position_(start) {}

DescriptorStream::~DescriptorStream() {
  close();
}

BaseStream* DescriptorStream::copy() {
  return new DescriptorStream(source_, start_, limited_, length, dict.copy());
}

Stream* DescriptorStream::makeSubStream(Goffset start, bool limited, Goffset length,
                                        Object&& dict) {
  return new DescriptorStream(source_, start, limited, length, std::move(dict));
}

void DescriptorStream::move_to(Goffset pos) {
  if (block_ && pos >= base_position_ && pos <= base_position_ + block_->size) {
    Goffset stop = base_position_ + block_->size;
    if (limited_ && start_ + length < stop) stop = start_ + length;
    if (stop < pos) stop = pos;
    next_ = base_ + (pos - base_position_);
    end_ = base_ + (stop - base_position_);
    return;
  }
  block_.reset();
  base_ = next_ = end_ = kNoBytes;
  base_position_ = pos;
}

bool DescriptorStream::fill() {
  const Goffset pos = getPos();
  if (limited_ && pos >= start_ + length) return false;
  std::shared_ptr<const Block> block = source_->block_at(pos);
  if (!block) return false;
  block_ = std::move(block);
  base_position_ = block_->position;
  base_ = block_->bytes.get();
  move_to(pos);
  return next_ < end_;
}

void DescriptorStream::setPos(Goffset pos, int dir) {
  if (dir < 0) {
    if (pos > source_->size) pos = source_->size;
    pos = source_->size - pos;
  }
  move_to(pos);
}

void DescriptorStream::reset() {
  saved_position_ = getPos();
  saved_ = true;
  move_to(start_);
}

void DescriptorStream::close() {
  Goffset pos = getPos();
  if (saved_) {
    pos = saved_position_;
    saved_ = false;
  }
  // A closed stream keeps no block alive.
  block_.reset();
  base_ = next_ = end_ = kNoBytes;
  base_position_ = pos;
}

void DescriptorStream::moveStart(Goffset delta) {
  start_ += delta;
  block_.reset();
  base_ = next_ = end_ = kNoBytes;
  base_position_ = start_;
}

int DescriptorStream::getChars(int count, unsigned char* buffer) {
  int n = 0;
  while (n < count) {
    if (next_ >= end_ && !fill()) break;
    Goffset available = end_ - next_;
    int m = available < count - n ? (int)available : count - n;
    memcpy(buffer + n, next_, (size_t)m);
    next_ += m;
    n += m;
  }
  return n;
}
