// The reading core's file stream over our descriptor: the bytes every kind of
// read gives across block boundaries, limited sub-streams, positions from the
// end, reset and close, many streams read in turn (blocks replaced while
// others still read them), the descriptor's own position left alone, the
// blocks read noted and compared with the file, and the descriptor closed
// with the last stream.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/reading/descriptor_stream.h"
#include "support/temp_folder.h"

using sheaf_test::TempFolder;
using sheaf_test::write_file;

namespace {

// 300 000 bytes that differ from block to block: a byte's value tells where it is.
std::string pattern() {
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

class DescriptorStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = pattern();
    write_file(folder_ / "data", bytes_);
    fd_ = open((folder_ / "data").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(1234, lseek(fd_, 1234, SEEK_SET));
    reader_fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(reader_fd_, 0);
    root_.reset(DescriptorStream::over_descriptor(reader_fd_, static_cast<Goffset>(bytes_.size())));
  }
  void TearDown() override {
    root_.reset();
    if (fd_ >= 0) close(fd_);
  }

  std::string read_chars(Stream* s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
      int c = s->getChar();
      if (c == EOF) break;
      out.push_back(static_cast<char>(c));
    }
    return out;
  }

  TempFolder folder_;
  std::string bytes_;
  int fd_ = -1;
  int reader_fd_ = -1;
  std::unique_ptr<BaseStream> root_;
};

TEST_F(DescriptorStreamTest, ReadsTheWholeFileByCharsAndByBlocks) {
  root_->reset();
  EXPECT_EQ(bytes_, read_chars(root_.get(), bytes_.size() + 10));
  EXPECT_EQ(EOF, root_->getChar());
  EXPECT_EQ(EOF, root_->lookChar());
  root_->close();

  // Odd-sized pieces cross the block boundaries.
  root_->setPos(0);
  std::string pieces;
  std::vector<unsigned char> piece(7001);
  for (;;) {
    int n = root_->doGetChars(static_cast<int>(piece.size()), piece.data());
    if (n <= 0) break;
    pieces.append(reinterpret_cast<const char*>(piece.data()), static_cast<size_t>(n));
  }
  EXPECT_EQ(bytes_, pieces);
  // Reading never moved our descriptor.
  EXPECT_EQ(1234, lseek(fd_, 0, SEEK_CUR));
}

TEST_F(DescriptorStreamTest, PositionsFromStartAndEnd) {
  const Goffset places[] = {0, 1, 65535, 65536, 65537, 131071, 200000, 299999};
  for (Goffset at : places) {
    root_->setPos(at);
    EXPECT_EQ(at, root_->getPos());
    EXPECT_EQ(static_cast<unsigned char>(bytes_[static_cast<size_t>(at)]), root_->lookChar()) << at;
    EXPECT_EQ(static_cast<unsigned char>(bytes_[static_cast<size_t>(at)]), root_->getChar()) << at;
    EXPECT_EQ(at + 1, root_->getPos());
  }
  root_->setPos(1024, -1);
  EXPECT_EQ(static_cast<Goffset>(bytes_.size() - 1024), root_->getPos());
  EXPECT_EQ(bytes_.substr(bytes_.size() - 1024), read_chars(root_.get(), 2000));
  root_->setPos(1000000, -1);  // beyond the start: the start
  EXPECT_EQ(0, root_->getPos());
  root_->setPos(static_cast<Goffset>(bytes_.size()) + 5);
  EXPECT_EQ(EOF, root_->getChar());
  root_->setPos(-3);
  EXPECT_EQ(EOF, root_->getChar());
}

TEST_F(DescriptorStreamTest, LimitedSubStreamsResetAndClose) {
  // A limited stream across a block boundary, and one ending at the file's end.
  struct Case {
    Goffset start, length;
  } cases[] = {{65530, 20}, {100, 0}, {299990, 10}, {299990, 50}, {131000, 70000}};
  for (const Case& c : cases) {
    std::unique_ptr<Stream> sub(root_->makeSubStream(c.start, true, c.length, Object(objNull)));
    sub->reset();
    size_t expect =
        std::min(static_cast<size_t>(c.length), bytes_.size() - static_cast<size_t>(c.start));
    EXPECT_EQ(bytes_.substr(static_cast<size_t>(c.start), expect), read_chars(sub.get(), 100000))
        << c.start;
    EXPECT_EQ(EOF, sub->getChar());
    sub->close();
  }
  // An unlimited one runs to the end; reset starts it again; close goes
  // back to where the stream was before reset.
  std::unique_ptr<Stream> sub(root_->makeSubStream(70000, false, 0, Object(objNull)));
  sub->setPos(250000);
  sub->reset();
  EXPECT_EQ(70000, sub->getPos());
  EXPECT_EQ(bytes_.substr(70000), read_chars(sub.get(), bytes_.size()));
  sub->close();
  EXPECT_EQ(250000, sub->getPos());
  EXPECT_EQ(static_cast<unsigned char>(bytes_[250000]), sub->getChar());

  // moveStart shifts the start; copy() keeps start, limit and length.
  std::unique_ptr<BaseStream> copy(root_->copy());
  copy->moveStart(10);
  EXPECT_EQ(10, copy->getStart());
  copy->reset();
  EXPECT_EQ(bytes_.substr(10, 5), read_chars(copy.get(), 5));
}

TEST_F(DescriptorStreamTest, ManyStreamsReadInTurn) {
  // More streams than kept blocks, each somewhere else in the file, read a
  // few bytes at a time in turn: blocks are replaced while streams still
  // read from them.
  std::vector<std::unique_ptr<Stream>> streams;
  std::vector<std::string> got(12);
  for (int k = 0; k < 12; ++k) {
    streams.emplace_back(root_->makeSubStream(k * 24000 + 13, true, 20000, Object(objNull)));
    streams.back()->reset();
  }
  for (int round = 0; round < 20000 / 37 + 1; ++round)
    for (int k = 0; k < 12; ++k) got[k] += read_chars(streams[k].get(), 37);
  for (int k = 0; k < 12; ++k)
    EXPECT_EQ(bytes_.substr(static_cast<size_t>(k * 24000 + 13), 20000), got[k]) << k;
}

// What the streams read is noted block by block: the file counts as the
// one read while every block read holds the same bytes, whatever changes
// where nothing was read; a change in a block read, or a file cut short
// under a block read again, is seen.
TEST_F(DescriptorStreamTest, TheBlocksReadAreNotedAndComparedWithTheFile) {
  const std::shared_ptr<const ReadBlocks> read =
      static_cast<DescriptorStream*>(root_.get())->read_blocks();
  // The first block, and the last one (shorter than the others).
  std::unique_ptr<Stream> first(root_->makeSubStream(10, true, 100, Object(objNull)));
  first->reset();
  EXPECT_EQ(bytes_.substr(10, 100), read_chars(first.get(), 100));
  std::unique_ptr<Stream> last(root_->makeSubStream(299000, true, 1000, Object(objNull)));
  last->reset();
  EXPECT_EQ(bytes_.substr(299000, 1000), read_chars(last.get(), 1000));
  ASSERT_TRUE(read->consistent());
  EXPECT_EQ(1, read->same_on(fd_));

  const std::string path = folder_ / "data";
  const int writer = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // A byte between the two blocks read: nothing read changed.
  EXPECT_EQ(1, pwrite(writer, "!", 1, 150000));
  EXPECT_EQ(1, read->same_on(fd_));
  // A byte of the last block read.
  EXPECT_EQ(1, pwrite(writer, "!", 1, 299999));
  EXPECT_EQ(0, read->same_on(fd_));
  EXPECT_EQ(1, pwrite(writer, bytes_.data() + 299999, 1, 299999));
  EXPECT_EQ(1, read->same_on(fd_));
  close(writer);

  // The file cut inside the last block, which is then read again (more
  // streams than kept blocks push it out first): the short read is noted.
  ASSERT_EQ(0, truncate(path.c_str(), 299500));
  EXPECT_EQ(0, read->same_on(fd_));
  last.reset();
  first.reset();
  for (int k = 0; k < 4; ++k) {
    std::unique_ptr<Stream> other(root_->makeSubStream(70000 * k, true, 10, Object(objNull)));
    other->reset();
    read_chars(other.get(), 10);
  }
  EXPECT_TRUE(read->consistent());
  std::unique_ptr<Stream> again(root_->makeSubStream(299000, true, 100, Object(objNull)));
  again->reset();
  EXPECT_EQ(bytes_.substr(299000, 100), read_chars(again.get(), 100));
  EXPECT_FALSE(read->consistent());
}

TEST_F(DescriptorStreamTest, DescriptorClosedWithTheLastStream) {
  std::unique_ptr<Stream> sub(root_->makeSubStream(5, true, 5, Object(objNull)));
  root_.reset();
  EXPECT_NE(-1, fcntl(reader_fd_, F_GETFD));
  sub->reset();
  EXPECT_EQ(bytes_.substr(5, 5), read_chars(sub.get(), 10));
  sub.reset();
  EXPECT_EQ(-1, fcntl(reader_fd_, F_GETFD));
}

}  // namespace
