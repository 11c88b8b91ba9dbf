/*
 * Tests the console and log wording of each command outcome, and the log file. report_outcome
 * prints "[path]" and the console message to standard output, and appends the path with a shorter
 * message to the shared log_text. write_log_file appends log_text to the file named by
 * command_line_options.log_path, making its folders first. Every line ends in "\r\n".
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/cli/front_end.h"
#include "app/cli/log.h"
#include "app/cli/messages.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

// The log form drops the command's prefix, so "Add failed, can't open input file." is logged as
// "Can't open input file."
TEST(Messages, ConsoleAndLogWordings) {
  struct Case {
    Outcome outcome;
    std::string console;
    std::string log;
  };
  const std::string p = "/in/a.pdf";
  const Case cases[] = {
      {kMergeAdded, "[/in/a.pdf]\r\nAdd succeed.\r\n", "/in/a.pdf\r\nAdd succeed.\r\n"},
      {kMergeCannotCreate, "[/in/a.pdf]\r\nMerge failed, can't create target file.\r\n",
       "/in/a.pdf\r\nCan't create target file.\r\n"},
      {kMergeCannotOpen, "[/in/a.pdf]\r\nAdd failed, can't open input file.\r\n",
       "/in/a.pdf\r\nCan't open input file.\r\n"},
      {kMergeWrongPassword, "[/in/a.pdf]\r\nAdd failed, password is not correct.\r\n",
       "/in/a.pdf\r\nPassword is not correct.\r\n"},
      {kSplitDone, "[/in/a.pdf]\r\nSplit succeed.\r\n", "/in/a.pdf\r\nSplit pdf succeed.\r\n"},
      {kSplitCannotOpen, "[/in/a.pdf]\r\nSplit failed, can't open input file.\r\n",
       "/in/a.pdf\r\nCan't open input file.\r\n"},
      {kSplitWrongPassword, "[/in/a.pdf]\r\nSplit failed, password is not correct.\r\n",
       "/in/a.pdf\r\nPassword is not correct.\r\n"},
      {kSplitCannotCreate, "[/in/a.pdf]\r\nSplit failed, can't create target file.\r\n",
       "/in/a.pdf\r\nCan't create target file.\r\n"},
      {kDeleteDone, "[/in/a.pdf]\r\nDelete specify pages succeed.\r\n",
       "/in/a.pdf\r\nDelete specify pages succeed.\r\n"},
      {kDeleteCannotOpen, "[/in/a.pdf]\r\nDelete specify pages failed, can't open input file.\r\n",
       "/in/a.pdf\r\nCan't open input file.\r\n"},
      {kDeleteWrongPassword,
       "[/in/a.pdf]\r\nDelete specify pages failed, password is not correct.\r\n",
       "/in/a.pdf\r\nPassword is not correct.\r\n"},
      {kDeleteCannotCreate,
       "[/in/a.pdf]\r\nDelete specify pages failed, can't create target file.\r\n",
       "/in/a.pdf\r\nCan't create target file.\r\n"},
      {kDeleteRangeNotValid,
       "[/in/a.pdf]\r\nDelete specify pages failed, page range is not valid.\r\n",
       "/in/a.pdf\r\nPage range is not valid.\r\n"},
  };
  for (const Case& c : cases) {
    // log_text is shared and keeps growing, so it is cleared to hold only this case's entry.
    log_text.clear();
    testing::internal::CaptureStdout();
    report_outcome(c.outcome, p);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
    EXPECT_EQ(log_text, c.log);
  }
  // Cleared so that later tests do not start with this test's entries.
  log_text.clear();
}

// A path holding % sequences is copied as it stands, so it is used as text and never as a format.
// A message with no place for a path drops the path.
TEST(Messages, PathIsNotReadAsAFormat) {
  EXPECT_EQ(format_message(kMergeAdded.console, "/in/%s %d %n.pdf"),
            "[/in/%s %d %n.pdf]\r\nAdd succeed.\r\n");
  EXPECT_EQ(format_message(kNoSupportedFileInput, "/x"), "No supported file input.\r\n");
}

TEST(LogFile, CreatedWithItsFoldersAndAppended) {
  TempFolder tmp;
  ScopedCurrentFolder in(tmp.path());
  init_front_end_settings();
  command_line_options.log_enabled = 1;
  command_line_options.log_path = "logs/deep/run.log";  // relative: from the current folder

  log_text.clear();
  EXPECT_EQ(write_log_file(), 1);  // an empty log still creates the file
  EXPECT_EQ(read_file(tmp / "logs/deep/run.log"), "");

  // Each line gets "\r\n" added.
  append_log_line("/in/a.pdf\r\nAdd succeed.");
  append_log_line("/in/b.pdf\r\nAdd succeed.");
  // write_log_file does not clear log_text, so two writes append the same two entries twice,
  // giving once + once.
  EXPECT_EQ(write_log_file(), 1);
  EXPECT_EQ(write_log_file(), 1);
  const std::string once = "/in/a.pdf\r\nAdd succeed.\r\n/in/b.pdf\r\nAdd succeed.\r\n";
  EXPECT_EQ(read_file(tmp / "logs/deep/run.log"), once + once);

  // A log path that names a folder cannot be written.
  ASSERT_EQ(mkdir((tmp / "folder.log").c_str(), 0755), 0);
  command_line_options.log_path = tmp / "folder.log";
  // A folder at the log path makes the write return 0.
  EXPECT_EQ(write_log_file(), 0);
  log_text.clear();
  // Restores the default settings so later tests do not write to this log.
  init_front_end_settings();
}
