// `cmake --install` of this build into a fresh prefix gives a program that
// runs there with its help document and resources, and a writer library
// that a C program builds on through pkg-config. The writer library built
// for a prefix and installed there finds the installed fonts by default,
// shared or static, and its shared form exports the public header's names
// alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <set>
#include <sstream>

#include "platform/opener.h"
#include "support/reader_samples.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/fonts/resource_config.h"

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
                           "lib/libpdw.so", "lib/libpdw.so.0", "share/sheaf/sheaf.res",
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
                        " pkg-config --cflags --libs pdw) -Wl,-rpath," +
                        shell_quoted(prefix + "/lib") + " 2>&1";
  std::string messages = run_output(compile);
  ASSERT_TRUE(path_exists(program)) << compile << "\n" << messages;
  std::string out = tmp / "sample.pdf";
  EXPECT_EQ(run_program({program, out}).exit_status, 0);
  EXPECT_EQ(reader_samples::run("qpdf --check " + shell_quoted(out) + " >/dev/null"), 0);
}

// The first C program of the README's section for library users.
std::string readme_program() {
  std::string readme = read_file(cache_value("CMAKE_HOME_DIRECTORY") + "/README.md");
  std::size_t section = readme.find("\n## Using the writer library");
  std::size_t begin = readme.find("```c\n", section);
  if (section == std::string::npos || begin == std::string::npos) return "";
  begin += 5;
  return readme.substr(begin, readme.find("```", begin) - begin);
}

// The words of a command's output.
std::set<std::string> words_of(const std::string& command) {
  std::istringstream in(run_output(command));
  std::set<std::string> words;
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

TEST(Install, LibraryBuiltForAPrefixFindsItsFontsThereAndExportsThePublicHeaderAlone) {
  // The library alone, configured for a prefix in this build's folder (kept
  // from run to run, so that only changes are built again), installed into
  // that prefix made afresh.
  std::string folder = std::string(SHEAF_BUILD_DIR) + "/install-test";
  std::string build = folder + "/build";
  std::string prefix = folder + "/prefix";
  ASSERT_EQ(reader_samples::run("rm -rf " + shell_quoted(prefix)), 0);
  std::string configure = "cmake -S " + shell_quoted(cache_value("CMAKE_HOME_DIRECTORY")) + " -B " +
                          shell_quoted(build) +
                          " -DSHEAF_PROGRAM=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_INSTALL_PREFIX=" +
                          shell_quoted(prefix);
  for (const char* launcher : {"CMAKE_C_COMPILER_LAUNCHER", "CMAKE_CXX_COMPILER_LAUNCHER"})
    if (!cache_value(launcher).empty())
      configure += std::string(" -D") + launcher + "=" + shell_quoted(cache_value(launcher));
  std::string messages = run_output("(" + configure + " && cmake --build " + shell_quoted(build) +
                                    " -j4 && cmake --install " + shell_quoted(build) +
                                    ") 2>&1 >/dev/null; echo status $?");
  ASSERT_NE(messages.find("status 0"), std::string::npos) << messages;

  // The README's program, built on the shared library and on the static
  // archives, run without the resource variable and with no resource file
  // beside it, finds a URW Type 1 font and a DejaVu TrueType font.
  std::string source = readme_program();
  ASSERT_NE(source.find("pdw_find_font"), std::string::npos);
  TempFolder tmp;
  write_file(tmp / "hello.c", source);
  ScopedEnvironment no_resources(PDW_RESOURCE_ENV, nullptr);
  std::string pkg_config =
      "PKG_CONFIG_PATH=" + shell_quoted(prefix + "/lib/pkgconfig") + " pkg-config ";
  struct Link {
    const char* program;
    std::string flags;
  };
  const Link links[] = {
      {"hello", "$(" + pkg_config + "--cflags --libs pdw) -Wl,-rpath,$(" + pkg_config +
                    "--variable=libdir pdw)"},
      {"hello-static", "-static $(" + pkg_config + "--static --cflags --libs pdw)"},
  };
  for (const Link& link : links) {
    SCOPED_TRACE(link.program);
    std::string program = tmp / link.program;
    std::string compile = "cd " + shell_quoted(tmp.path()) + " && cc -std=c99 -o " + link.program +
                          " hello.c " + link.flags + " 2>&1";
    std::string compiled = run_output(compile);
    ASSERT_TRUE(path_exists(program)) << compile << "\n" << compiled;
    std::remove((tmp / "hello.pdf").c_str());
    ProgramResult run = run_program({program}, {}, tmp.path());
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    std::set<std::string> fonts = words_of("pdffonts " + shell_quoted(tmp / "hello.pdf"));
    EXPECT_EQ(fonts.count("NimbusRoman-Regular") + fonts.count("DejaVuSans"), 2u)
        << run_output("pdffonts " + shell_quoted(tmp / "hello.pdf"));
  }
  // The static program holds the library: it needs no libpdw.so.
  EXPECT_EQ(run_output("ldd " + shell_quoted(tmp / "hello") + " | grep -c libpdw"), "1\n");
  EXPECT_EQ(
      reader_samples::run("ldd " + shell_quoted(tmp / "hello-static") + " 2>&1 | grep -q libpdw"),
      1);

  // The shared library's exports are the functions and variables that the
  // installed header declares, under the soname of the version's first number.
  std::string library = prefix + "/lib/libpdw.so";
  std::set<std::string> exported =
      words_of("nm -D --defined-only " + shell_quoted(library) + " | awk '{ print $3 }'");
  std::string header = prefix + "/include/sheaf/writer/pdw.h";
  std::string declared_text = run_output("cc -std=c99 -E -P " + shell_quoted(header));
  std::set<std::string> declared;
  std::regex name("\\bpdw_[A-Za-z0-9_]*");
  for (auto it = std::sregex_iterator(declared_text.begin(), declared_text.end(), name);
       it != std::sregex_iterator(); ++it)
    declared.insert(it->str());
  EXPECT_GT(declared.size(), 100u);
  EXPECT_EQ(exported, declared);
  EXPECT_NE(
      run_output("objdump -p " + shell_quoted(library) + " | grep SONAME").find("libpdw.so.0"),
      std::string::npos);
}

}  // namespace
