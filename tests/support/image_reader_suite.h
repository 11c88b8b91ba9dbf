// The frame of the format readers' tests: a suite whose fixtures live in a
// temporary folder of its own, and images opened alone in a fresh in-memory
// document, giving the open's result, the entry's values and the bytes
// written.
#ifndef SHEAF_TESTS_SUPPORT_IMAGE_READER_SUITE_H
#define SHEAF_TESTS_SUPPORT_IMAGE_READER_SUITE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "writer/core/context.h"

namespace sheaf_test {

struct OpenedImage {
  int32_t index = -1;
  PdwImageEntry entry{};  // a copy, taken when the open succeeded
  std::string written;    // everything the open wrote
};

// The stream data of the first object written in text ("" when none).
std::string first_stream(const std::string& text);

// Opens the file with pdw_open_image (type keyword, options, page) in a new
// in-memory document of the PDF version, and ends the document.
OpenedImage open_image_alone(const char* type, const std::string& path, const char* options = "",
                             int32_t page = 0, int32_t version = 14);

class ImageReaderSuite : public ::testing::Test {
 protected:
  // The suite's folder and the type keyword and file extension of its
  // images: a derived suite's SetUpTestSuite calls make_folder first; the
  // folder is removed after the suite.
  static std::string dir;
  static std::string type;
  static std::string extension;
  static void make_folder(const std::string& type_keyword, const std::string& file_extension);
  static void TearDownTestSuite();
  static std::string fixture(const std::string& name) { return dir + "/" + name; }
  // A tool's arguments over the suite's files: the words of text (split_words), each "@name" in
  // a word replaced by fixture(name).
  static std::vector<std::string> fixture_command(const std::string& text);
  // Opens a file alone, or bytes written to the file "case" + extension.
  static OpenedImage open_file(const std::string& path, const char* options = "", int32_t page = 0,
                               int32_t version = 14);
  static OpenedImage open_bytes(const std::string& bytes, const char* options = "",
                                int32_t page = 0, int32_t version = 14);
  // Opens damaged copies of a good file's bytes, one after the other in one
  // in-memory document: the file cut to lengths in steps of 1 + its size /
  // cuts (a copy shorter than refused_below must fail; name tells which
  // file failed), then rounds copies with 3 bytes corrupted (seed moves
  // on), each also as mend makes it over, when mend is given and gives
  // bytes. A crash, hang or leak shows under the sanitizer build.
  static void open_damaged(const std::string& whole, const std::string& name, size_t refused_below,
                           int cuts, unsigned seed, int rounds,
                           const std::function<std::string(const std::string&)>& mend = nullptr);
};

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_IMAGE_READER_SUITE_H
