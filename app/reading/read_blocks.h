// What the reading core read of a file: a checksum of each block it read.
// A file's change time also moves when only its links, access time or mode
// change; the bytes read, read again and compared, tell whether what was
// read is still what the file holds.
#ifndef SHEAF_APP_READING_READ_BLOCKS_H
#define SHEAF_APP_READING_READ_BLOCKS_H

#include <cstdint>
#include <vector>

class ReadBlocks {
 public:
  // For a file of file_size bytes read in blocks of block_size bytes, each
  // block starting at a multiple of block_size.
  ReadBlocks(long long file_size, long long block_size);

  // Notes the size bytes read at position, the start of a block. A block
  // read short (the file was cut) or read again with other bytes (the file
  // changed between the two reads) is noted as such: same_on then gives 0.
  void note(long long position, const char* bytes, long long size);
  // 1 when every block noted holds the same bytes in the file of descriptor
  // now (read with pread, which moves no position); 0 when one differs or
  // cannot be read whole, or a block was read with two different contents.
  // Memory for the reading throws std::bad_alloc.
  int same_on(int descriptor) const;
  // 1 when the block at position was noted.
  int noted(long long position) const;
  // 0 once a block was read short or with two different contents: the file
  // changed while it was read.
  int consistent() const { return !diverged_; }

 private:
  struct Block {
    std::uint64_t sum = 0;
    std::uint32_t size = 0;  // 0: not read
  };

  long long file_size_;
  long long block_size_;
  std::vector<Block> blocks_;
  int diverged_ = 0;
};

#endif  // SHEAF_APP_READING_READ_BLOCKS_H
