// Outputs put in place among other programs at work in the same folder: the
// temporary file is reached through its descriptor alone, and a file at an
// output's name that another program holds locked is not replaced. The
// commands run through front_end_main in this process; another program's
// acts come through the outputs' stage hook, or from a child process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/cli/output_file.h"
#include "platform/temporary_output.h"
#include "support/file_lock.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

namespace {

// The last part of a path.
std::string file_name_of(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// Removes every file of folder.
void empty_folder(const std::string& folder) {
  const std::string listing = folder_listing(folder);
  for (std::size_t start = 0, end = 0; start < listing.size(); start = end + 1) {
    end = listing.find('\n', start);
    unlink((folder + "/" + listing.substr(start, end - start)).c_str());
  }
}

// The folder of a run: a.pdf and b.pdf of 4 pages each, and an older
// output.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_labelled_documents(tmp_.path(), {{"a", 4}, {"b", 4}}));
    ASSERT_EQ(mkdir((tmp_ / "out").c_str(), 0755), 0);
  }

  TempFolder tmp_;
};

// What the stage hook does, and where.
struct LinkPlan {
  OutputFile::Stage stage = OutputFile::kStageMade;
  std::string target;  // the file the link leads to
  std::string linked;  // the temporary name given to the link
};
LinkPlan link_plan;

void put_link_at_temporary_name(OutputFile::Stage stage, const std::string& temporary,
                                const std::string&) {
  if (stage != link_plan.stage || !link_plan.linked.empty()) return;
  ASSERT_EQ(unlink(temporary.c_str()), 0);
  ASSERT_EQ(symlink(link_plan.target.c_str(), temporary.c_str()), 0);
  link_plan.linked = temporary;
}

// Another program that may write in the output's folder gives the temporary
// name to a link to a file of the user's once the temporary file is made,
// or once the document is written (before the stamp): the link is never
// followed, its target never written, the output not put in place (nor is
// the link), and the run fails.
TEST_F(OutputFileTest, ALinkPutAtTheTemporaryNameIsNeverFollowed) {
  const std::string victim = tmp_ / "victim.txt";
  const struct {
    const char* command;
    const char* output;  // as the console names it, in the folder
    const char* failure;
  } kCommands[] = {
      {"-i a.pdf -d 2 -o out/kept.pdf -tt X", "out/kept.pdf",
       "Delete specify pages failed, can't create target file."},
      {"-i a.pdf -i b.pdf -o out/kept.pdf -tt X", "out/kept.pdf",
       "Merge failed, can't create target file."},
      {"-i a.pdf -e 2 -o out/ -tt X", "out/a_0001.pdf", "Split failed, can't create target file."},
  };
  for (const OutputFile::Stage stage : {OutputFile::kStageMade, OutputFile::kStageWritten}) {
    for (const auto& c : kCommands) {
      SCOPED_TRACE(std::string(c.command) +
                   (stage == OutputFile::kStageMade ? " made" : " written"));
      write_file(victim, "the user's own file");
      const std::string output = tmp_ / c.output;
      write_file(output, "an older output");
      link_plan = LinkPlan();
      link_plan.stage = stage;
      link_plan.target = victim;
      OutputFile::set_stage_hook(put_link_at_temporary_name);
      const ProgramResult run = run_front_end(tmp_.path(), c.command, true);
      OutputFile::set_stage_hook(nullptr);
      ASSERT_FALSE(link_plan.linked.empty()) << "no link was put";

      EXPECT_EQ(run.exit_status, 1);
      EXPECT_NE(run.out.find(c.failure), std::string::npos) << run.out;
      EXPECT_EQ(read_file(victim), "the user's own file");
      EXPECT_EQ(read_file(output), "an older output");
      struct stat link;
      EXPECT_EQ(lstat(output.c_str(), &link), 0);
      EXPECT_TRUE(S_ISREG(link.st_mode));
      // The other program's link stays as it put it; nothing else is left.
      ASSERT_EQ(lstat(link_plan.linked.c_str(), &link), 0);
      EXPECT_TRUE(S_ISLNK(link.st_mode));
      ASSERT_EQ(unlink(link_plan.linked.c_str()), 0);
      EXPECT_EQ(folder_listing(tmp_.path()), "a.pdf\nb.pdf\nout\nvictim.txt\n");
      EXPECT_EQ(folder_listing(tmp_ / "out"), file_name_of(c.output) + "\n");
      empty_folder(tmp_ / "out");
    }
  }
}

// A command in the test folder that writes a file over one that is there,
// and the failure it reports when it may not.
struct OverOlderFile {
  const char* command;
  const char* output;  // the file at the output's name
  const char* failure;
};

// The commands of the tests of locked files: each writes out/held.pdf or a
// part in out/.
const OverOlderFile kOverHeldFiles[] = {
    {"-i a.pdf -d 2 -o out/held.pdf", "out/held.pdf",
     "Delete specify pages failed, can't create target file."},
    {"-i a.pdf -i b.pdf -o out/held.pdf", "out/held.pdf",
     "Merge failed, can't create target file."},
    {"-i a.pdf -s -o out/", "out/a_0001.pdf", "Split failed, can't create target file."},
};

// A file at an output's name that another program holds locked, with
// either kind of lock, is not replaced: what its holder writes next would
// be lost. The output is discarded, the command says it cannot create the
// file, a line on standard error says why, and the run fails.
TEST_F(OutputFileTest, AnOutputFileLockedByAnotherProgramIsNotReplaced) {
  const LockKind kKinds[] = {kFlockExclusive, kFlockShared, kDescriptionWrite, kProcessWrite,
                             kProcessRead};
  for (const OverOlderFile& c : kOverHeldFiles) {
    for (const LockKind kind : kKinds) {
      SCOPED_TRACE(std::string(c.command) + ", lock kind " + std::to_string(kind));
      const std::string output = tmp_ / c.output;
      write_file(output, "the holder's file");
      ProgramResult run;
      {
        LockHolder holder(output, kind);
        ASSERT_TRUE(holder.taken());
        run = run_front_end(tmp_.path(), c.command, true);
      }
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_NE(run.out.find(c.failure), std::string::npos) << run.out;
      EXPECT_NE(run.err.find(std::string(c.output) +
                             ": locked by another program; it is left as it is\n"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(read_file(output), "the holder's file");
      EXPECT_EQ(folder_listing(tmp_.path()), "a.pdf\nb.pdf\nout\n");
      EXPECT_EQ(folder_listing(tmp_ / "out"), file_name_of(c.output) + "\n");
      empty_folder(tmp_ / "out");
    }
    // Once the lock is gone, the file is replaced.
    const std::string output = tmp_ / c.output;
    write_file(output, "the holder's file");
    const ProgramResult run = run_front_end(tmp_.path(), c.command, true);
    EXPECT_EQ(run.exit_status, 0) << run.messages();
    std::string message;
    EXPECT_TRUE(check_pdf(output, -1, &message)) << message;
    empty_folder(tmp_ / "out");
  }
}

// A merge over one of its own inputs that it could not read whole (not
// opened, or its selection not valid) never replaces that input, whatever
// name the output reaches it by: the input's own pages would be lost.
TEST_F(OutputFileTest, AMergeOverAnInputItCouldNotReadLeavesThatInput) {
  const std::string report = tmp_ / "report.pdf";
  ASSERT_TRUE(write_labelled_documents(tmp_.path(), {{"plain", 4}}));
  const ProgramResult encrypted =
      run_program({"qpdf", "--encrypt", "user", "owner", "256", "--", tmp_ / "plain.pdf", report});
  ASSERT_EQ(encrypted.exit_status, 0) << encrypted.messages();
  const std::string encrypted_bytes = read_file(report);
  const std::string plain_bytes = read_file(tmp_ / "plain.pdf");
  const struct {
    const char* name;
    std::string bytes;          // report.pdf before the run
    const char* command;        // report.pdf's -i, then b.pdf; the output
    const char* report_failed;  // report.pdf's message
  } kCases[] = {
      {"encrypted", encrypted_bytes, "-i report.pdf -i b.pdf -o report.pdf",
       "Add failed, password is not correct."},
      {"damaged", "%PDF-1.4\nnothing of a PDF file\n", "-i report.pdf -i b.pdf -o report.pdf",
       "Add failed, can't open input file."},
      {"selection not valid", plain_bytes, "-i report.pdf x -i b.pdf -o report.pdf",
       "Add failed, page range is not valid."},
      // The output's name is a second name of the input.
      {"second name", plain_bytes, "-i report.pdf x -i b.pdf -o second.pdf",
       "Add failed, page range is not valid."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    write_file(report, c.bytes);
    const std::string output =
        std::string(c.command).find("second") != std::string::npos ? tmp_ / "second.pdf" : report;
    if (output != report) {
      ASSERT_EQ(link(report.c_str(), output.c_str()), 0);
    }
    const ProgramResult run = run_front_end(tmp_.path(), c.command, true);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "[" + report + "]\r\n" + c.report_failed + "\r\n[" + (tmp_ / "b.pdf") +
                           "]\r\nAdd succeed.\r\n[" + output +
                           "]\r\nMerge failed, can't create target file.\r\n");
    EXPECT_NE(run.err.find(output + ": an input that was not read whole; it is left as it is\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_file(report), c.bytes);
    if (output != report) {
      struct stat a, b;
      ASSERT_EQ(stat(report.c_str(), &a), 0);
      ASSERT_EQ(stat(output.c_str(), &b), 0);
      EXPECT_EQ(a.st_ino, b.st_ino) << "the second name was replaced";
      unlink(output.c_str());
    }
    EXPECT_EQ(folder_listing(tmp_.path()), "a.pdf\nb.pdf\nout\nplain.pdf\nreport.pdf\n");
  }
  // An input that is never opened (a FIFO) keeps its name too.
  const std::string fifo = tmp_ / "pipe.pdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const ProgramResult run = run_front_end(tmp_.path(), "-i pipe.pdf -i b.pdf -o pipe.pdf", true);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "[" + fifo + "]\r\nAdd failed, can't open input file.\r\n[" +
                         (tmp_ / "b.pdf") + "]\r\nAdd succeed.\r\n[" + fifo +
                         "]\r\nMerge failed, can't create target file.\r\n");
  struct stat kept;
  ASSERT_EQ(lstat(fifo.c_str(), &kept), 0);
  EXPECT_TRUE(S_ISFIFO(kept.st_mode));
}

// What another program does to the file written, and when.
enum WrittenChange { kCut, kGrow };

struct WrittenPlan {
  int placing = 0;  // 1: just before the file takes the output's name, else at stage
  OutputFile::Stage stage = OutputFile::kStageWritten;
  WrittenChange change = kCut;
  int made = 0;
};
WrittenPlan written_plan;

void change_written_file(const std::string& temporary) {
  if (written_plan.change == kCut) {
    struct stat info;
    ASSERT_EQ(stat(temporary.c_str(), &info), 0);
    ASSERT_EQ(truncate(temporary.c_str(), info.st_size / 2), 0);
  } else {
    const int fd = open(temporary.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "\n\n\n", 3), 3);
    close(fd);
  }
  written_plan.made = 1;
}

void change_written_at_stage(OutputFile::Stage stage, const std::string& temporary,
                             const std::string&) {
  if (!written_plan.placing && !written_plan.made && stage == written_plan.stage)
    change_written_file(temporary);
}

void change_written_when_placed(const char* temporary, const char*) {
  if (written_plan.placing && !written_plan.made) change_written_file(temporary);
}

// The commands of the tests below, each writing a file in the folder over
// one that is there: the input itself, an older output, an older part.
const OverOlderFile kOverOlderFiles[] = {
    {"-i a.pdf -d 2 -o a.pdf", "a.pdf", "Delete specify pages failed, can't create target file."},
    {"-i a.pdf -i b.pdf -o out/kept.pdf", "out/kept.pdf",
     "Merge failed, can't create target file."},
    {"-i a.pdf -e 2 -o out/", "out/a_0001.pdf", "Split failed, can't create target file."},
};

// Sets the stage hook and the placing seam for one test.
class ScopedOutputSeams {
 public:
  ScopedOutputSeams(void (*stage)(OutputFile::Stage, const std::string&, const std::string&),
                    void (*placing)(const char*, const char*)) {
    OutputFile::set_stage_hook(stage);
    set_before_placing_seam(placing);
  }
  ~ScopedOutputSeams() {
    OutputFile::set_stage_hook(nullptr);
    set_before_placing_seam(nullptr);
  }
};

// A file written whole that another program cuts or grows through the
// temporary name, before the stamp, after it or at the last moment before
// it takes the output's name, is not put in place: the file at the name
// stays, the stamp never goes onto a file whose cross-reference had to be
// rebuilt, and the run fails.
TEST_F(OutputFileTest, AFileWrittenThatAnotherProgramChangesIsNotPutInPlace) {
  const struct {
    const char* name;
    int placing;
    OutputFile::Stage stage;
    WrittenChange change;
    const char* stamp;
  } kPlans[] = {
      {"cut before the stamp", 0, OutputFile::kStageWritten, kCut, " -tt X"},
      {"grown before the stamp", 0, OutputFile::kStageWritten, kGrow, " -tt X"},
      {"cut after the stamp", 0, OutputFile::kStageStamped, kCut, " -tt X"},
      {"cut unstamped", 0, OutputFile::kStageStamped, kCut, ""},
      {"grown unstamped", 0, OutputFile::kStageStamped, kGrow, ""},
      {"cut as it is placed", 1, OutputFile::kStageMade, kCut, ""},
      {"grown as it is placed", 1, OutputFile::kStageMade, kGrow, " -tt X"},
  };
  ScopedOutputSeams seams(change_written_at_stage, change_written_when_placed);
  for (const auto& plan : kPlans) {
    for (const OverOlderFile& c : kOverOlderFiles) {
      SCOPED_TRACE(std::string(plan.name) + ": " + c.command);
      const std::string output = tmp_ / c.output;
      if (std::string(c.output) != "a.pdf") write_file(output, "an older output");
      const std::string before = read_file(output);
      written_plan = WrittenPlan();
      written_plan.placing = plan.placing;
      written_plan.stage = plan.stage;
      written_plan.change = plan.change;
      const ProgramResult run =
          run_front_end(tmp_.path(), std::string(c.command) + plan.stamp, true);
      ASSERT_EQ(written_plan.made, 1) << "the file written was not changed";
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_NE(run.out.find(c.failure), std::string::npos) << run.out;
      EXPECT_EQ(read_file(output), before);
      EXPECT_EQ(folder_listing(tmp_.path()), "a.pdf\nb.pdf\nout\n");
      EXPECT_EQ(folder_listing(tmp_ / "out"),
                std::string(c.output) == "a.pdf" ? "" : file_name_of(c.output) + "\n");
      empty_folder(tmp_ / "out");
    }
  }
}

// What another program puts at the temporary name at the last moment, and
// the file the test makes for it to lead to.
enum PutThing { kPutFile, kPutLink, kPutFifo, kAppendToOlder };
struct PutPlan {
  PutThing thing = kPutFile;
  std::string victim;  // a file of the user's that a link leads to
  std::string put;     // the temporary name, once something was put there
  std::string older;   // the file at the output's name, appended to
};
PutPlan put_plan;

void put_at_temporary_name(const char* temporary, const char* final_path) {
  if (!put_plan.put.empty()) return;
  put_plan.put = temporary;
  if (put_plan.thing == kAppendToOlder) {
    const int fd = open(final_path, O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "\n%%\n", 4), 4);
    close(fd);
    return;
  }
  ASSERT_EQ(unlink(temporary), 0);
  if (put_plan.thing == kPutFile) {
    write_file(temporary, "another program's file");
  } else if (put_plan.thing == kPutLink) {
    ASSERT_EQ(symlink(put_plan.victim.c_str(), temporary), 0);
  } else {
    ASSERT_EQ(mkfifo(temporary, 0600), 0);
  }
}

// Between the last look at the temporary name and the exchange with the
// file at the output's name, another program puts a file, a link or a FIFO
// at the temporary name, or writes to the file about to be replaced: the
// exchange is checked and undone, the file at the output's name (the input
// itself, or an older output) keeps every byte, and the run fails.
TEST_F(OutputFileTest, WhatAnotherProgramDoesAtTheLastMomentIsNotLost) {
  const std::string victim = tmp_ / "victim.txt";
  const char kAppendedTail[] = "\n%%\n";
  ScopedOutputSeams seams(nullptr, put_at_temporary_name);
  for (const PutThing thing : {kPutFile, kPutLink, kPutFifo, kAppendToOlder}) {
    for (const OverOlderFile& c : kOverOlderFiles) {
      SCOPED_TRACE(std::string(c.command) + ", thing " + std::to_string(thing));
      write_file(victim, "the user's own file");
      const std::string output = tmp_ / c.output;
      if (std::string(c.output) != "a.pdf") write_file(output, "an older output");
      const std::string before = read_file(output);
      put_plan = PutPlan();
      put_plan.thing = thing;
      put_plan.victim = victim;
      const ProgramResult run = run_front_end(tmp_.path(), c.command, true);
      ASSERT_FALSE(put_plan.put.empty()) << "nothing was put";

      EXPECT_EQ(run.exit_status, 1);
      std::string failure = c.failure;
      if (thing == kAppendToOlder && std::string(c.output) == "a.pdf")
        failure = "Delete specify pages failed, input file changed while it was read.";
      EXPECT_NE(run.out.find(failure), std::string::npos) << run.out;
      EXPECT_EQ(read_file(output), thing == kAppendToOlder ? before + kAppendedTail : before);
      EXPECT_EQ(read_file(victim), "the user's own file");
      struct stat put;
      if (thing == kAppendToOlder) {
        EXPECT_NE(lstat(put_plan.put.c_str(), &put), 0) << "the temporary file was left";
      } else {
        // What the other program put stays as it put it.
        ASSERT_EQ(lstat(put_plan.put.c_str(), &put), 0);
        if (thing == kPutFile) {
          EXPECT_EQ(read_file(put_plan.put), "another program's file");
        } else {
          EXPECT_TRUE(thing == kPutLink ? S_ISLNK(put.st_mode) : S_ISFIFO(put.st_mode));
        }
        ASSERT_EQ(unlink(put_plan.put.c_str()), 0);
      }
      if (std::string(c.output) == "a.pdf") write_file(output, before);
      EXPECT_EQ(folder_listing(tmp_.path()), "a.pdf\nb.pdf\nout\nvictim.txt\n");
      EXPECT_EQ(folder_listing(tmp_ / "out"),
                std::string(c.output) == "a.pdf" ? "" : file_name_of(c.output) + "\n");
      empty_folder(tmp_ / "out");
    }
  }
}

// A file at an output's name that the user may write but not read (mode
// 0200, as a log that only its writer reads), held locked by a program
// that appends to it, is not replaced either. When the tests run as root,
// the program runs as another user, for whom the mode counts.
TEST_F(OutputFileTest, ALockedFileThatMayOnlyBeWrittenIsNotReplaced) {
  const bool superuser = geteuid() == 0;
  const uid_t user = superuser ? 65534 : geteuid();
  const gid_t group = superuser ? 65534 : getegid();
  ASSERT_EQ(chown(tmp_.path().c_str(), user, group), 0);
  ASSERT_EQ(chown((tmp_ / "out").c_str(), user, group), 0);
  for (const OverOlderFile& c : kOverHeldFiles) {
    for (const LockKind kind : {kFlockExclusive, kDescriptionWrite, kProcessWrite}) {
      SCOPED_TRACE(std::string(c.command) + ", lock kind " + std::to_string(kind));
      const std::string output = tmp_ / c.output;
      write_file(output, "the holder's log");
      ASSERT_EQ(chown(output.c_str(), user, group), 0);
      ASSERT_EQ(chmod(output.c_str(), 0200), 0);
      const std::vector<std::string> argv = command_line({SHEAF_BINARY}, c.command);
      const std::string messages = tmp_ / "messages.txt";
      int status;
      {
        LockHolder holder(output, kind);
        ASSERT_TRUE(holder.taken());
        status = exit_status_in_child([&]() {
          if (superuser && (setgid(group) != 0 || setuid(user) != 0)) return 20;
          const ProgramResult run = run_program(argv, {}, tmp_.path());
          write_file(messages, run.out + run.err);
          return run.exit_status;
        });
      }
      EXPECT_EQ(status, 1);
      const std::string said = read_file(messages);
      EXPECT_NE(said.find(c.failure), std::string::npos) << said;
      EXPECT_NE(said.find("locked by another program; it is left as it is"), std::string::npos)
          << said;
      ASSERT_EQ(chmod(output.c_str(), 0600), 0);
      EXPECT_EQ(read_file(output), "the holder's log");
      unlink(messages.c_str());
      EXPECT_EQ(folder_listing(tmp_.path()), "a.pdf\nb.pdf\nout\n");
      EXPECT_EQ(folder_listing(tmp_ / "out"), file_name_of(c.output) + "\n");
      empty_folder(tmp_ / "out");
    }
  }
}

}  // namespace
