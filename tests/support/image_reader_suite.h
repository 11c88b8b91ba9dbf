// The frame of the format readers' tests: a suite whose fixtures live in a
// temporary folder of its own, and images opened alone in a fresh in-memory
// document, giving the open's result, the entry's values and the bytes
// written.
#ifndef SHEAF_TESTS_SUPPORT_IMAGE_READER_SUITE_H
#define SHEAF_TESTS_SUPPORT_IMAGE_READER_SUITE_H

#include <gtest/gtest.h>

#include <string>

#include "writer/core/context.h"

namespace sheaf_test {

struct OpenedImage {
  int32_t index = -1;
  PdwImageEntry entry{};  // a copy, taken when the open succeeded
  std::string written;    // everything the open wrote
};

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
  static std::string q(const std::string& name);
  // Opens a file alone, or bytes written to the file "case" + extension.
  static OpenedImage open_file(const std::string& path, const char* options = "", int32_t page = 0,
                               int32_t version = 14);
  static OpenedImage open_bytes(const std::string& bytes, const char* options = "",
                                int32_t page = 0, int32_t version = 14);
};

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_IMAGE_READER_SUITE_H
