// A test with a fresh temporary folder of its own, removed after the test.
#ifndef SHEAF_TESTS_SUPPORT_FOLDER_TEST_H
#define SHEAF_TESTS_SUPPORT_FOLDER_TEST_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_folder.h"

namespace sheaf_test {

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<TempFolder>();
    dir = folder_->path();
  }
  void TearDown() override { folder_.reset(); }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  std::string dir;

 private:
  std::unique_ptr<TempFolder> folder_;
};

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_FOLDER_TEST_H
