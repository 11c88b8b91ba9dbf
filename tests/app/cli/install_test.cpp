// `cmake --install` of this build into a fresh prefix gives a program that
// runs there with its help document and resources, and a writer library
// that a C program builds on through pkg-config.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/opener.h"
#include "support/reader_samples.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using namespace sheaf_test;
using reader_samples::run_output;
using reader_samples::shell_quoted;

namespace {

// A value of the build's CMakeCache.txt ("" when absent).
std::string cache_value(const std::string& key) {
  std::string cache = read_file(std::string(SHEAF_BUILD_DIR) + "/CMakeCache.txt");
  std::size_t at = cache.find("\n" + key + ":");
  if (at == std::string::npos) return "";
  std::size_t value = cache.find('=', at) + 1;
  return cache.substr(value, cache.find('\n', value) - value);
}

TEST(Install, PrefixHoldsAWorkingProgramAndTheWriterLibrary) {
  TempFolder tmp;
  std::string prefix = tmp / "prefix";
  ASSERT_EQ(reader_samples::run("cmake --install " + shell_quoted(SHEAF_BUILD_DIR) + " --prefix " +
                                shell_quoted(prefix) + " >/dev/null"),
            0);
  for (const char* name : {"bin/sheaf", "libexec/sheaf/sheaf", "libexec/sheaf/Command line.txt",
                           "libexec/sheaf/sheaf.res", "lib/libpdw.a", "lib/libsheaf_platform.a",
                           "include/sheaf/writer/pdw.h", "lib/pkgconfig/pdw.pc"})
    EXPECT_TRUE(path_exists(prefix + "/" + name)) << name;

  // The program finds its help document beside itself.
  std::string sheaf = prefix + "/bin/sheaf";
  ProgramResult run = run_program({sheaf}, {{kOpenerVariable, tmp / "no-such-opener"}});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.out == read_file(std::string(SHEAF_BUILD_DIR) + "/Command line.txt"));

  // It works on files.
  std::string in = tmp / "in.pdf";
  ASSERT_EQ(reader_samples::write_plain_pdf(in, 2, "in"), 1);
  run = run_program({sheaf, "-i", in, "-s"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "[" + in + "]\r\nSplit succeed.\r\n");
  EXPECT_TRUE(path_exists(tmp / "in_0002.pdf"));

  // A C program on the installed writer.
  std::string flags = cache_value("SHEAF_SANITIZE") == "ON" ? " -fsanitize=address,undefined" : "";
  std::string sample = cache_value("CMAKE_HOME_DIRECTORY") + "/examples/c_api_sample.c";
  std::string program = tmp / "c_api_sample";
  std::string compile = "cc -std=c99 -o " + shell_quoted(program) + " " + shell_quoted(sample) +
                        flags + " $(PKG_CONFIG_PATH=" + shell_quoted(prefix + "/lib/pkgconfig") +
                        " pkg-config --cflags --libs pdw) 2>&1";
  std::string messages = run_output(compile);
  ASSERT_TRUE(path_exists(program)) << compile << "\n" << messages;
  std::string out = tmp / "sample.pdf";
  EXPECT_EQ(run_program({program, out}).exit_status, 0);
  EXPECT_EQ(reader_samples::run("qpdf --check " + shell_quoted(out) + " >/dev/null"), 0);
}

}  // namespace
