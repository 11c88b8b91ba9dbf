#include "app/reading/read_blocks.h"

#include <cerrno>
#include <memory>

#include <unistd.h>
#include <zlib.h>

namespace {

// Two checksums of a block: a change that one of them misses the other
// catches.
void checksums(const char* bytes, long long size, std::uint32_t* crc, std::uint32_t* adler) {
  const Bytef* data = reinterpret_cast<const Bytef*>(bytes);
  *crc = (std::uint32_t)crc32_z(crc32(0L, Z_NULL, 0), data, (z_size_t)size);
  *adler = (std::uint32_t)adler32_z(adler32(0L, Z_NULL, 0), data, (z_size_t)size);
}

// Reads size bytes at position from descriptor into buffer: 1 when all came.
int read_whole(int descriptor, char* buffer, long long size, long long position) {
  long long got = 0;
  while (got < size) {
    ssize_t n = pread(descriptor, buffer + got, (size_t)(size - got), (off_t)(position + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    got += n;
  }
  return 1;
}

}  // namespace

ReadBlocks::ReadBlocks(long long file_size, long long block_size)
    : file_size_(file_size),
      block_size_(block_size),
      blocks_(file_size > 0 ? (std::size_t)((file_size + block_size - 1) / block_size) : 0) {}

void ReadBlocks::note(long long position, const char* bytes, long long size) {
  if (position < 0 || position % block_size_ != 0) return;
  const std::size_t index = (std::size_t)(position / block_size_);
  const long long expected =
      file_size_ - position < block_size_ ? file_size_ - position : block_size_;
  if (index >= blocks_.size() || size != expected) {
    diverged_ = 1;  // not the size of the file at the open
    return;
  }
  Block read;
  read.size = (std::uint32_t)size;
  checksums(bytes, size, &read.crc, &read.adler);
  Block& kept = blocks_[index];
  if (kept.size == 0) {
    kept = read;
  } else if (kept.size != read.size || kept.crc != read.crc || kept.adler != read.adler) {
    diverged_ = 1;
  }
}

int ReadBlocks::same_on(int descriptor) const {
  if (!consistent()) return 0;
  std::unique_ptr<char[]> buffer;
  for (std::size_t index = 0; index < blocks_.size(); ++index) {
    const Block& kept = blocks_[index];
    if (kept.size == 0) continue;
    if (!buffer) buffer.reset(new char[(std::size_t)block_size_]);
    if (!read_whole(descriptor, buffer.get(), kept.size, (long long)index * block_size_)) return 0;
    Block now;
    checksums(buffer.get(), kept.size, &now.crc, &now.adler);
    if (now.crc != kept.crc || now.adler != kept.adler) return 0;
  }
  return 1;
}
