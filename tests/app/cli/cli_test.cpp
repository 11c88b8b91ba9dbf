// The sheaf program as a whole: command line, help document, console output
// and exit status.
#include <gtest/gtest.h>

#include "platform/opener.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

namespace {

const std::string kHelpPath = std::string(SHEAF_BUILD_DIR) + "/Command line.txt";

struct SheafRun {
  ProgramResult result;
  std::string opened;  // what the opener recorded, one path a line
};

SheafRun run_sheaf(const std::vector<std::string>& arguments, const std::string& folder = "") {
  TempFolder tmp;
  std::string record = tmp / "opened";
  std::string opener = make_recording_opener(tmp.path(), record);
  std::vector<std::string> argv = {SHEAF_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  SheafRun run;
  run.result = run_program(argv, {{kOpenerVariable, opener}}, folder);
  run.opened = read_file(record);
  return run;
}

}  // namespace

TEST(Cli, HelpDocumentIsBesideTheProgram) {
  std::string help = read_file(kHelpPath);
  EXPECT_NE(help.find("-i INPUT"), std::string::npos);
  EXPECT_NE(help.find("Page ranges"), std::string::npos);
}

TEST(Cli, HelpSwitchOpensTheDocumentAndGoesOn) {
  SheafRun run = run_sheaf({"-h"});
  EXPECT_EQ(run.opened, kHelpPath + "\n");
  EXPECT_EQ(run.result.out, "No supported file input.\r\n");
  EXPECT_EQ(run.result.exit_status, 1);
}

TEST(Cli, EmptyCommandLineOpensHelpOnly) {
  SheafRun run = run_sheaf({});
  EXPECT_EQ(run.opened, kHelpPath + "\n");
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.exit_status, 0);

  // Empty arguments are quoted in the command-line text, which is then not empty.
  run = run_sheaf({"", ""});
  EXPECT_EQ(run.opened, "");
  EXPECT_EQ(run.result.out, "No supported file input.\r\n");
}

TEST(Cli, NothingSupportedPrintsOneLineAndWritesNoLog) {
  TempFolder tmp;
  write_file(tmp / "c.txt", "text");
  SheafRun run =
      run_sheaf({"-i", "c.txt", "-i", "no such.pdf", "-l", "logs/run.log", "-s"}, tmp.path());
  EXPECT_EQ(run.opened, "");
  EXPECT_EQ(run.result.out, "No supported file input.\r\n");
  EXPECT_EQ(run.result.exit_status, 1);
  EXPECT_FALSE(path_exists(tmp / "logs"));
}

TEST(Cli, OneInputWithoutCommandWritesNothingButTheEmptyLog) {
  TempFolder tmp;
  write_file(tmp / "a.pdf", "%PDF-1.4\n");
  SheafRun run = run_sheaf({"-i", "a.pdf", "-l", "logs/run.log"}, tmp.path());
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_TRUE(path_exists(tmp / "logs/run.log"));
  EXPECT_EQ(read_file(tmp / "logs/run.log"), "");
  EXPECT_EQ(read_file(tmp / "a.pdf"), "%PDF-1.4\n");
}
