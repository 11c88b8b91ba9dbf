/*
 * Keeps a size and 64-bit checksum for each fixed-size block that the reading core read from a
 * file, so that a later look can tell whether the file still holds those bytes. note records a
 * block the first time it is read and marks the whole record diverged when a block comes short,
 * lies past the end, or comes again with another checksum. same_on gives 0 at once after
 * divergence; otherwise it reads every noted block again with pread and compares checksums.
 * Positions off a block boundary are ignored by note and noted.
 */
#include "app/reading/read_blocks.h"

#include <cerrno>
#include <memory>

#include <cstring>

#include <unistd.h>

namespace {

// A 64-bit checksum of a block, four lanes of 8 bytes at a time (the rounds
// of the xxHash family): fast enough to take every block the reading core
// reads at no cost next to the read, and wide enough that a change of the
// bytes that keeps it is not to be expected.
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;

std::uint64_t rotate_left(std::uint64_t value, int bits) {
  // bits must lie in 1..63, since a shift by 64 is undefined; every call here passes a constant in
  // that range.
  return (value << bits) | (value >> (64 - bits));
}

std::uint64_t read_64(const unsigned char* bytes) {
  std::uint64_t value;
  // Copies rather than casts, so any alignment works; the byte order is the host's, which suffices
  // because sums are only compared within one process.
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

std::uint64_t lane_round(std::uint64_t lane, std::uint64_t input) {
  lane += input * kPrime2;
  lane = rotate_left(lane, 31);
  return lane * kPrime1;
}

std::uint64_t merge_lane(std::uint64_t hash, std::uint64_t lane) {
  hash ^= lane_round(0, lane);
  return hash * kPrime1 + kPrime4;
}

std::uint64_t checksum(const char* block, long long size) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(block);
  const unsigned char* end = at + size;
  std::uint64_t hash;
  // Blocks under 32 bytes skip the four lanes and start from a constant.
  if (size >= 32) {
    std::uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    for (; end - at >= 32; at += 32)
      for (int k = 0; k < 4; ++k) lanes[k] = lane_round(lanes[k], read_64(at + 8 * k));
    hash = rotate_left(lanes[0], 1) + rotate_left(lanes[1], 7) + rotate_left(lanes[2], 12) +
           rotate_left(lanes[3], 18);
    for (std::uint64_t lane : lanes) hash = merge_lane(hash, lane);
  } else {
    hash = kPrime5;
  }
  // Mixing in the size keeps blocks that differ only in length apart.
  hash += (std::uint64_t)size;
  for (; end - at >= 8; at += 8) {
    hash ^= lane_round(0, read_64(at));
    hash = rotate_left(hash, 27) * kPrime1 + kPrime4;
  }
  for (; at < end; ++at) {
    hash ^= (*at) * kPrime5;
    hash = rotate_left(hash, 11) * kPrime1;
  }
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  hash *= kPrime3;
  hash ^= hash >> 32;
  return hash;
}

// Reads size bytes at position from descriptor into buffer: 1 when all came.
int read_whole(int descriptor, char* buffer, long long size, long long position) {
  long long got = 0;
  while (got < size) {
    ssize_t n = pread(descriptor, buffer + got, (size_t)(size - got), (off_t)(position + got));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 is end of file: the block is now shorter than when noted.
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
  // Only the last block may be short: 10000 - 8192 = 1808 bytes for the third block above.
  const long long expected =
      file_size_ - position < block_size_ ? file_size_ - position : block_size_;
  if (index >= blocks_.size() || size != expected) {
    diverged_ = 1;  // not the size of the file at the open
    return;
  }
  Block read;
  read.size = (std::uint32_t)size;
  read.sum = checksum(bytes, size);
  Block& kept = blocks_[index];
  // Size 0 marks a block not read yet, so its first read is kept as the reference.
  if (kept.size == 0) {
    kept = read;
  } else if (kept.size != read.size || kept.sum != read.sum) {
    diverged_ = 1;
  }
}

int ReadBlocks::noted(long long position) const {
  if (position < 0 || position % block_size_ != 0) return 0;
  const std::size_t index = (std::size_t)(position / block_size_);
  return index < blocks_.size() && blocks_[index].size != 0;
}

int ReadBlocks::same_on(int descriptor) const {
  if (!consistent()) return 0;
  std::unique_ptr<char[]> buffer;
  for (std::size_t index = 0; index < blocks_.size(); ++index) {
    const Block& kept = blocks_[index];
    if (kept.size == 0) continue;
    // Allocated once, and only when some block was noted.
    if (!buffer) buffer.reset(new char[(std::size_t)block_size_]);
    if (!read_whole(descriptor, buffer.get(), kept.size, (long long)index * block_size_)) return 0;
    if (checksum(buffer.get(), kept.size) != kept.sum) return 0;
  }
  return 1;
}
