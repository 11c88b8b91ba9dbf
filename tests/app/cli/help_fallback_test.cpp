// The help document reaches the user when it cannot be opened: its text is
// written to standard output, and the run goes on as usual.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/opener.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

namespace {

const std::string kHelpPath = std::string(SHEAF_BUILD_DIR) + "/Command line.txt";

ProgramResult run_sheaf(const std::vector<std::string>& arguments, const std::string& opener) {
  std::vector<std::string> argv = {SHEAF_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv, {{kOpenerVariable, opener}});
}

TEST(HelpFallback, TextIsPrintedWhenTheOpenerFailsOrCannotBeStarted) {
  TempFolder tmp;
  std::string help = read_file(kHelpPath);
  ASSERT_FALSE(help.empty());
  std::string failing = tmp / "failing-opener";
  ASSERT_EQ(symlink("/bin/false", failing.c_str()), 0);  // a program that fails
  for (const std::string& opener : {failing, tmp / "no-such-opener"}) {
    SCOPED_TRACE(opener);
    ProgramResult run = run_sheaf({}, opener);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.out == help) << run.out.substr(0, 200);

    // -h: the text, then the run goes on.
    run = run_sheaf({"-h"}, opener);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.out == help + "No supported file input.\r\n") << run.out.substr(0, 200);
  }
}

TEST(HelpFallback, NothingIsPrintedWhenTheOpenerSucceeds) {
  TempFolder tmp;
  std::string opener = make_recording_opener(tmp.path(), tmp / "opened");
  ProgramResult run = run_sheaf({}, opener);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(tmp / "opened"), kHelpPath + "\n");
}

}  // namespace
