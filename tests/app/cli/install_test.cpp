// `cmake --install` of this build into a fresh prefix gives a program that
// runs there with its help document and resources, and a writer library
// that a C program builds on through pkg-config. The writer library built
// for a prefix and installed there finds the installed fonts by default,
// shared or static, and its shared form exports the public header's names
// alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "platform/opener.h"
#include "support/pdf_fixture.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/fonts/resource_config.h"

using namespace sheaf_test;

namespace {

// A value of the build's CMakeCache.txt ("" when absent).
std::string cache_value(const std::string& key) {
  std::string cache = read_file(std::string(SHEAF_BUILD_DIR) + "/CMakeCache.txt");
  std::size_t at = cache.find("\n" + key + ":");
  if (at == std::string::npos) return "";
  std::size_t value = cache.find('=', at) + 1;
  return cache.substr(value, cache.find('\n', value) - value);
}

// The blank-separated words of a text.
std::vector<std::string> words_in(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// What pkg-config says of the writer library installed in prefix: the words of its output for
// the options given.
std::vector<std::string> pkg_config(const std::string& prefix,
                                    const std::vector<std::string>& options) {
  std::vector<std::string> argv = {"pkg-config"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("pdw");
  return words_in(run_program(argv, {{"PKG_CONFIG_PATH", prefix + "/lib/pkgconfig"}}).out);
}

// The lines of text that hold word, each with its line end.
std::string lines_with(const std::string& text, const std::string& word) {
  std::istringstream in(text);
  std::string found;
  for (std::string line; std::getline(in, line);)
    if (line.find(word) != std::string::npos) found += line + "\n";
  return found;
}

TEST(Install, PrefixHoldsAWorkingProgramAndTheWriterLibrary) {
  TempFolder tmp;
  std::string prefix = tmp / "prefix";
  ASSERT_EQ(run_program({"cmake", "--install", SHEAF_BUILD_DIR, "--prefix", prefix}).exit_status,
            0);
  for (const char* name :
       {"bin/sheaf", "libexec/sheaf/sheaf", "libexec/sheaf/Command line.txt",
        "libexec/sheaf/sheaf.res", "lib/libpdw.a", "lib/libsheaf_platform.a", "lib/libpdw.so",
        "lib/libpdw.so.0", "share/sheaf/sheaf.res", "include/sheaf/writer/pdw.h",
        "include/sheaf/writer/pdw_keywords.h", "lib/pkgconfig/pdw.pc"})
    EXPECT_TRUE(path_exists(prefix + "/" + name)) << name;

  // The program finds its help document beside itself.
  std::string sheaf = prefix + "/bin/sheaf";
  ProgramResult run = run_program({sheaf}, {{kOpenerVariable, tmp / "no-such-opener"}});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.out == read_file(std::string(SHEAF_BUILD_DIR) + "/Command line.txt"));

  // It works on files.
  std::string in = tmp / "in.pdf";
  ASSERT_EQ(sheaf_test::write_plain_pdf(in, 2, "in"), 1);
  run = run_program({sheaf, "-i", in, "-s"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "[" + in + "]\r\nSplit succeed.\r\n");
  EXPECT_TRUE(path_exists(tmp / "in_0002.pdf"));

  // A C program on the installed writer.
  std::string sample = cache_value("CMAKE_HOME_DIRECTORY") + "/examples/c_api_sample.c";
  std::string program = tmp / "c_api_sample";
  std::vector<std::string> compile = {"cc", "-std=c99", "-o", program, sample};
  std::string sanitize = cache_value("SHEAF_SANITIZE");
  if (sanitize == "ON" || sanitize == "address") compile.push_back("-fsanitize=address,undefined");
  if (sanitize == "thread") compile.push_back("-fsanitize=thread");
  for (const std::string& flag : pkg_config(prefix, {"--cflags", "--libs"}))
    compile.push_back(flag);
  compile.push_back("-Wl,-rpath," + prefix + "/lib");
  std::string messages = run_program(compile).messages();
  ASSERT_TRUE(path_exists(program)) << messages;
  std::string out = tmp / "sample.pdf";
  EXPECT_EQ(run_program({program, out}).exit_status, 0);
  EXPECT_EQ(run_program({"qpdf", "--check", out}).exit_status, 0);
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

// The words of a program's output.
std::set<std::string> words_of(const std::vector<std::string>& argv) {
  std::vector<std::string> words = words_in(output_of(argv));
  return std::set<std::string>(words.begin(), words.end());
}

TEST(Install, LibraryBuiltForAPrefixFindsItsFontsThereAndExportsThePublicHeaderAlone) {
  // The library alone, configured for a prefix in this build's folder (kept
  // from run to run, so that only changes are built again), installed into
  // that prefix made afresh.
  std::string folder = std::string(SHEAF_BUILD_DIR) + "/install-test";
  std::string build = folder + "/build";
  std::string prefix = folder + "/prefix";
  remove_tree(prefix);
  ASSERT_FALSE(path_exists(prefix));
  std::vector<std::string> configure = {"cmake",
                                        "-S",
                                        cache_value("CMAKE_HOME_DIRECTORY"),
                                        "-B",
                                        build,
                                        "-DSHEAF_PROGRAM=OFF",
                                        "-DCMAKE_BUILD_TYPE=Debug",
                                        "-DCMAKE_INSTALL_PREFIX=" + prefix};
  for (const char* launcher : {"CMAKE_C_COMPILER_LAUNCHER", "CMAKE_CXX_COMPILER_LAUNCHER"})
    if (!cache_value(launcher).empty())
      configure.push_back(std::string("-D") + launcher + "=" + cache_value(launcher));
  // Configured, built and installed, each step only after the one before it succeeded.
  std::string messages;
  int status = 0;
  for (const std::vector<std::string>& step :
       {configure, {"cmake", "--build", build, "-j4"}, {"cmake", "--install", build}}) {
    ProgramResult run = run_program(step);
    messages += run.err;
    status = run.exit_status;
    if (status != 0) break;
  }
  ASSERT_EQ(status, 0) << messages;

  // The README's program, built on the shared library and on the static
  // archives, run without the resource variable and with no resource file
  // beside it, finds a URW Type 1 font and a DejaVu TrueType font.
  std::string source = readme_program();
  ASSERT_NE(source.find("pdw_find_font"), std::string::npos);
  TempFolder tmp;
  write_file(tmp / "hello.c", source);
  ScopedEnvironment no_resources(PDW_RESOURCE_ENV, nullptr);
  std::vector<std::string> shared_flags = pkg_config(prefix, {"--cflags", "--libs"});
  for (const std::string& libdir : pkg_config(prefix, {"--variable=libdir"}))
    shared_flags.push_back("-Wl,-rpath," + libdir);
  std::vector<std::string> static_flags = {"-static"};
  for (const std::string& flag : pkg_config(prefix, {"--static", "--cflags", "--libs"}))
    static_flags.push_back(flag);
  struct Link {
    const char* program;
    std::vector<std::string> flags;
  };
  const Link links[] = {{"hello", shared_flags}, {"hello-static", static_flags}};
  for (const Link& link : links) {
    SCOPED_TRACE(link.program);
    std::string program = tmp / link.program;
    std::vector<std::string> compile = {"cc", "-std=c99", "-o", link.program, "hello.c"};
    compile.insert(compile.end(), link.flags.begin(), link.flags.end());
    std::string compiled = run_program(compile, {}, tmp.path()).messages();
    ASSERT_TRUE(path_exists(program)) << compiled;
    std::remove((tmp / "hello.pdf").c_str());
    ProgramResult run = run_program({program}, {}, tmp.path());
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    std::set<std::string> fonts = words_of({"pdffonts", tmp / "hello.pdf"});
    EXPECT_EQ(fonts.count("NimbusRoman-Regular") + fonts.count("DejaVuSans"), 2u)
        << output_of({"pdffonts", tmp / "hello.pdf"});
  }
  // The static program holds the library: it needs no libpdw.so.
  std::string shared_needs = lines_with(output_of({"ldd", tmp / "hello"}), "libpdw");
  EXPECT_EQ(std::count(shared_needs.begin(), shared_needs.end(), '\n'), 1) << shared_needs;
  EXPECT_EQ(lines_with(run_program({"ldd", tmp / "hello-static"}).messages(), "libpdw"), "");

  // The shared library's exports are the functions and variables that the
  // installed header declares, under the soname of the version's first number.
  std::string library = prefix + "/lib/libpdw.so";
  // nm's lines: value, kind, name.
  std::set<std::string> exported;
  std::istringstream symbols(output_of({"nm", "-D", "--defined-only", library}));
  for (std::string line; std::getline(symbols, line);) {
    std::vector<std::string> fields = words_in(line);
    if (fields.size() >= 3) exported.insert(fields[2]);
  }
  std::string header = prefix + "/include/sheaf/writer/pdw.h";
  std::string declared_text = output_of({"cc", "-std=c99", "-E", "-P", header});
  std::set<std::string> declared;
  std::regex name("\\bpdw_[A-Za-z0-9_]*");
  for (auto it = std::sregex_iterator(declared_text.begin(), declared_text.end(), name);
       it != std::sregex_iterator(); ++it)
    declared.insert(it->str());
  EXPECT_GT(declared.size(), 100u);
  EXPECT_EQ(exported, declared);

  // Every PDW_ name that the installed headers' text names (a family written
  // PDW_ERR_* aside) is defined by them, the options of pdw_open_image too.
  std::set<std::string> defined;
  std::regex definition("#define (PDW_[A-Za-z0-9_]*)");
  std::string definitions = output_of({"cc", "-std=c99", "-E", "-dM", header});
  for (auto it = std::sregex_iterator(definitions.begin(), definitions.end(), definition);
       it != std::sregex_iterator(); ++it)
    defined.insert((*it)[1].str());
  std::string headers_text =
      read_file(header) + read_file(prefix + "/include/sheaf/writer/pdw_keywords.h");
  std::regex named("\\bPDW_[A-Z0-9_]*[A-Z0-9]\\b");
  for (auto it = std::sregex_iterator(headers_text.begin(), headers_text.end(), named);
       it != std::sregex_iterator(); ++it)
    EXPECT_EQ(defined.count(it->str()), 1u) << it->str();
  for (const char* option :
       {"PDW_IMAGE_OPTION_PAGE", "PDW_IMAGE_OPTION_STENCIL", "PDW_IMAGE_OPTION_MASK",
        "PDW_IMAGE_OPTION_SEPARATION", "PDW_IMAGE_OPTION_INVERT", "PDW_IMAGE_OPTION_COLOR_KEY"})
    EXPECT_EQ(defined.count(option), 1u) << option;
  EXPECT_NE(lines_with(output_of({"objdump", "-p", library}), "SONAME").find("libpdw.so.0"),
            std::string::npos);
}

}  // namespace
