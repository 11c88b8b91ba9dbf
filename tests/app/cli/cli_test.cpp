// The sheaf program as a whole: command line, help document, console output
// and exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

#include "platform/opener.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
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

// The program ignores SIGPIPE and SIGXFSZ for its own writes; the opener
// (and every viewer it starts) gets both at their defaults: a pipeline in
// it ends when its reader goes.
TEST(Cli, HelpOpenerStartsWithSignalsAtTheirDefaults) {
  TempFolder tmp;
  const std::string opener = tmp / "opener.sh";
  write_file(opener, "#!/bin/sh\ngrep '^SigIgn:' /proc/self/status > \"$0.ignored\"\n");
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  ProgramResult run = run_program({SHEAF_BINARY, "-h"}, {{kOpenerVariable, opener}});
  EXPECT_EQ(run.exit_status, 1);
  const std::string line = read_file(opener + ".ignored");
  ASSERT_EQ(line.compare(0, 7, "SigIgn:"), 0) << line;
  const unsigned long long ignored = std::strtoull(line.c_str() + 7, nullptr, 16);
  EXPECT_EQ(ignored >> (SIGPIPE - 1) & 1, 0u) << line;
  EXPECT_EQ(ignored >> (SIGXFSZ - 1) & 1, 0u) << line;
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

// No PDF input: a file that is no PDF file, a folder without PDF files, or
// one input that cannot be read and no command.
TEST(Cli, NothingSupportedPrintsOneLineAndWritesNoLog) {
  const std::vector<std::string> inputs[] = {{"-i", "c.txt", "-i", "empty", "-s"},
                                             {"-i", "c.txt", "-i", "no such.pdf"}};
  for (const std::vector<std::string>& arguments : inputs) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    TempFolder tmp;
    write_file(tmp / "c.txt", "text");
    ASSERT_EQ(mkdir((tmp / "empty").c_str(), 0755), 0);
    std::vector<std::string> with_log = arguments;
    with_log.insert(with_log.end(), {"-l", "logs/run.log"});
    SheafRun run = run_sheaf(with_log, tmp.path());
    EXPECT_EQ(run.opened, "");
    EXPECT_EQ(run.result.out, "No supported file input.\r\n");
    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_FALSE(path_exists(tmp / "logs"));
  }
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
// the console is as for a log that was written. A write that the limit cuts
// short is followed by the next, which fails.
TEST(Cli, LogThatCannotBeWrittenIsNamedWithTheReason) {
  struct Case {
    std::string log;  // "" for a log in the run's folder, at the file-size limit
    long long room;   // bytes the log in the run's folder takes before the limit
    std::string reason;
  };
  const long long kLimit = 16384;
  const Case cases[] = {
      {"/dev/full", 0, "No space left on device"},
      {"", 0, "File too large"},
      {"", 10, "File too large"},
      {"folder.log", 0, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log + " room " + std::to_string(c.room));
    TempFolder tmp;
    ASSERT_EQ(write_plain_pdf(tmp / "a.pdf", 2, "A"), 1);
    ASSERT_EQ(mkdir((tmp / "folder.log").c_str(), 0755), 0);
    const std::string full_log(kLimit - c.room, 'x');
    write_file(tmp / "run.log", full_log);
    const std::string log = c.log.empty() ? tmp / "run.log" : c.log;
    ProgramResult run =
        run_program({SHEAF_BINARY, "-i", "a.pdf", "-d", "1", "-l", log}, {}, tmp.path(), kLimit);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "[" + tmp / "a.pdf" + "]\r\nDelete specify pages succeed.\r\n");
    EXPECT_EQ(run.err, "sheaf: " + log + ": log not written: " + c.reason + "\n");
    const std::string entry = tmp / "a.pdf" + "\r\nDelete specify pages succeed.\r\n";
    EXPECT_EQ(read_file(tmp / "run.log"), full_log + entry.substr(0, c.room));
    EXPECT_TRUE(path_exists(tmp / "a_delete.pdf"));
  }
}

// A program started with its standard descriptors closed (`>&-`) opens no
// file under their numbers: the output and the log hold no console message,
// and the messages are lost.
TEST(Cli, ClosedStandardDescriptorsTakeNoFile) {
  const std::vector<int> closed[] = {{1}, {1, 2}, {0, 1, 2}};
  for (const std::vector<int>& descriptors : closed) {
    SCOPED_TRACE(testing::PrintToString(descriptors));
    TempFolder tmp;
    ASSERT_EQ(write_plain_pdf(tmp / "a.pdf", 2, "A"), 1);
    ProgramResult run =
        run_program({SHEAF_BINARY, "-i", "a.pdf", "-i", "a.pdf", "-o", "m.pdf", "-l", "run.log"},
                    {}, tmp.path(), -1, -1, descriptors);
    EXPECT_EQ(run.exit_status, 0) << run.messages();
    std::string message;
    EXPECT_TRUE(check_pdf(tmp / "m.pdf", 4, &message)) << message;
    EXPECT_EQ(read_file(tmp / "m.pdf").find("succeed"), std::string::npos);
    const std::string entry = tmp / "a.pdf" + "\r\nAdd succeed.\r\n";
    EXPECT_EQ(read_file(tmp / "run.log"), entry + entry);
  }
}
