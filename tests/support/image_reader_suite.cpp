// The format readers' test suite frame.
#include "support/image_reader_suite.h"

#include <memory>

#include "support/damage.h"
#include "support/memory_doc.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace sheaf_test {

namespace {

// Owns the suite's folder; make_folder replaces it and TearDownTestSuite removes it.
std::unique_ptr<TempFolder> suite_folder;

}  // namespace

// The data starts after the 8 characters of the stream marker and stops before the carriage return
// of endstream. With no marker the result is "".
std::string first_stream(const std::string& text) {
  size_t start = text.find("stream\r\n");
  size_t end = text.find("\rendstream", start);
  if (start == std::string::npos || end == std::string::npos) return "";
  return text.substr(start + 8, end - start - 8);
}

OpenedImage open_image_alone(const char* type, const std::string& path, const char* options,
                             int32_t page, int32_t version) {
  MemoryDoc doc;
  pdw_set_version(doc.ctx, version);
  // The mark keeps only the open's own bytes in written.
  size_t mark = doc.mark();
  OpenedImage o;
  o.index = pdw_open_image(doc.ctx, type, path.c_str(), options, page);
  // Copied only on success, when index names an entry.
  if (o.index >= 0) o.entry = doc.ctx->images.entries[o.index];
  o.written = doc.since(mark);
  // The document ends whole, with the page that every document needs.
  pdw_begin_page(doc.ctx, 100, 100, 0);
  pdw_end_page(doc.ctx);
  EXPECT_EQ(pdw_end_document(doc.ctx), 1);
  return o;
}

// Shared by every test of the suite and set by make_folder.
std::string ImageReaderSuite::dir;
std::string ImageReaderSuite::type;
std::string ImageReaderSuite::extension;

void ImageReaderSuite::make_folder(const std::string& type_keyword,
                                   const std::string& file_extension) {
  suite_folder = std::make_unique<TempFolder>();
  dir = suite_folder->path();
  type = type_keyword;
  extension = file_extension;
}

void ImageReaderSuite::TearDownTestSuite() {
  suite_folder.reset();
}

std::vector<std::string> ImageReaderSuite::fixture_command(const std::string& text) {
  std::vector<std::string> argv = split_words(text);
  for (std::string& word : argv) {
    size_t at = word.find('@');
    if (at != std::string::npos) word = word.substr(0, at) + fixture(word.substr(at + 1));
  }
  return argv;
}

OpenedImage ImageReaderSuite::open_file(const std::string& path, const char* options, int32_t page,
                                        int32_t version) {
  return open_image_alone(type.c_str(), path, options, page, version);
}

OpenedImage ImageReaderSuite::open_bytes(const std::string& bytes, const char* options,
                                         int32_t page, int32_t version) {
  // Each call writes over the same file.
  std::string path = fixture("case" + extension);
  sheaf_test::write_file(path, bytes);
  return open_file(path, options, page, version);
}

void ImageReaderSuite::open_damaged(const std::string& whole, const std::string& name,
                                    size_t refused_below, int cuts, unsigned seed, int rounds,
                                    const std::function<std::string(const std::string&)>& mend) {
  MemoryDoc doc;
  std::string path = fixture("damaged" + extension);
  auto open = [&](const std::string& bytes) {
    sheaf_test::write_file(path, bytes);
    // Closed at once, before the next copy is written over the same file.
    int32_t index = pdw_open_image(doc.ctx, type.c_str(), path.c_str(), "", 0);
    pdw_close_image(doc.ctx, index);
    return index;
  };
  // For example, 1000 bytes and cuts 10 give steps of 101 and lengths 0, 101, ... 909. The whole
  // file is never opened here.
  for (size_t length = 0; length < whole.size(); length += 1 + whole.size() / cuts) {
    int32_t index = open(whole.substr(0, length));
    // Lengths at or above refused_below are opened but not checked.
    if (length < refused_below) {
      EXPECT_EQ(index, -1) << name << " " << length;
    }
  }
  for (int round = 0; round < rounds; round++) {
    std::string damaged = whole;
    // seed moves on in corrupt_bytes, so each round draws new positions.
    corrupt_bytes(damaged, seed, 3);
    open(damaged);
    std::string mended = mend ? mend(damaged) : "";
    // An empty mend result is not opened.
    if (!mended.empty()) open(mended);
  }
}

}  // namespace sheaf_test
