// The sheaf program as a whole: command line, help document, console output
// and exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/opener.h"
#include "support/pdf_fixture.h"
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

// A log that cannot be written (a full disk, a file-size limit, a folder in
// its place) is named on standard error with the reason, and the run fails;
// the console is as for a log that was written.
TEST(Cli, LogThatCannotBeWrittenIsNamedWithTheReason) {
  struct Case {
    std::string log;  // "" for a log in the run's folder, at the file-size limit
    std::string reason;
  };
  const long long kLimit = 16384;
  const Case cases[] = {
      {"/dev/full", "No space left on device"},
      {"", "File too large"},
      {"folder.log", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    TempFolder tmp;
    ASSERT_EQ(write_plain_pdf(tmp / "a.pdf", 2, "A"), 1);
    ASSERT_EQ(mkdir((tmp / "folder.log").c_str(), 0755), 0);
    const std::string full_log(kLimit, 'x');
    write_file(tmp / "run.log", full_log);
    const std::string log = c.log.empty() ? tmp / "run.log" : c.log;
    ProgramResult run =
        run_program({SHEAF_BINARY, "-i", "a.pdf", "-d", "1", "-l", log}, {}, tmp.path(), kLimit);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "[" + tmp / "a.pdf" + "]\r\nDelete specify pages succeed.\r\n");
    EXPECT_EQ(run.err, "sheaf: " + log + ": log not written: " + c.reason + "\n");
    EXPECT_EQ(read_file(tmp / "run.log"), full_log);
    EXPECT_TRUE(path_exists(tmp / "a_delete.pdf"));
  }
}
