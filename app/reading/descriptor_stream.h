// The reading core's view of an open file: positioned reads (pread, which
// never moves the descriptor's position) through a few large blocks that the
// file stream and every stream made from it share. The core makes a new
// stream for each object it fetches; reading through shared blocks keeps it
// from reading the same bytes again in small pieces.
#ifndef SHEAF_APP_READING_DESCRIPTOR_STREAM_H
#define SHEAF_APP_READING_DESCRIPTOR_STREAM_H

#include <memory>

#include <Object.h>
#include <Stream.h>

#include "app/reading/read_blocks.h"

class DescriptorStream : public BaseStream {
 public:
  // The whole file on descriptor fd, of file_size bytes. The stream takes
  // the descriptor over: it is closed when the last stream made from this
  // one is gone (or at once when memory for the stream cannot be had:
  // std::bad_alloc). Every block read from the file is noted in
  // read_blocks().
  static DescriptorStream* over_descriptor(int fd, Goffset file_size);

  // What was read of the file so far, by this stream and every stream made
  // from it.
  std::shared_ptr<const ReadBlocks> read_blocks() const;

  struct Source;
  struct Block;

  DescriptorStream(std::shared_ptr<Source> source, Goffset start, bool limited, Goffset length,
                   Object&& dict);
  ~DescriptorStream() override;

  BaseStream* copy() override;
  Stream* makeSubStream(Goffset start, bool limited, Goffset length, Object&& dict) override;
  StreamKind getKind() const override { return strWeird; }
  void reset() override;
  void close() override;
  int getChar() override { return (next_ >= end_ && !fill()) ? EOF : (*next_++ & 0xff); }
  int lookChar() override { return (next_ >= end_ && !fill()) ? EOF : (*next_ & 0xff); }
  Goffset getPos() override { return base_position_ + (next_ - base_); }
  void setPos(Goffset pos, int dir = 0) override;
  Goffset getStart() override { return start_; }
  void moveStart(Goffset delta) override;

  int getUnfilteredChar() override { return getChar(); }
  void unfilteredReset() override { reset(); }

 private:
  bool hasGetChars() override { return true; }
  int getChars(int count, unsigned char* buffer) override;

  // Makes the block that holds the current position current; false at the
  // end of the file or of a limited stream.
  bool fill();
  // Moves to pos, keeping the current block when it holds pos.
  void move_to(Goffset pos);

  std::shared_ptr<Source> source_;
  std::shared_ptr<const Block> block_;
  Goffset start_;
  bool limited_;
  // The current block's bytes: base_ is at file offset base_position_,
  // next_ is the next byte read, end_ the end of what may be read.
  const char* base_;
  const char* next_;
  const char* end_;
  Goffset base_position_;
  Goffset saved_position_ = 0;
  bool saved_ = false;
};

#endif  // SHEAF_APP_READING_DESCRIPTOR_STREAM_H
