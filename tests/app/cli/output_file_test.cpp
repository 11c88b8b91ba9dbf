// Outputs put in place among other programs at work in the same folder: the
// temporary file is reached through its descriptor alone, and a file at an
// output's name that another program holds locked is not replaced. The
// commands run through front_end_main in this process; another program's
// acts come through the outputs' stage hook, or from a child process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/cli/output_file.h"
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

// A file at an output's name that another program holds locked, with
// either kind of lock, is not replaced: what its holder writes next would
// be lost. The output is discarded, the command says it cannot create the
// file, a line on standard error says why, and the run fails.
TEST_F(OutputFileTest, AnOutputFileLockedByAnotherProgramIsNotReplaced) {
  const struct {
    const char* command;
    const char* output;
    const char* failure;
  } kCommands[] = {
      {"-i a.pdf -d 2 -o out/held.pdf", "out/held.pdf",
       "Delete specify pages failed, can't create target file."},
      {"-i a.pdf -i b.pdf -o out/held.pdf", "out/held.pdf",
       "Merge failed, can't create target file."},
      {"-i a.pdf -s -o out/", "out/a_0001.pdf", "Split failed, can't create target file."},
  };
  const LockKind kKinds[] = {kFlockExclusive, kFlockShared, kDescriptionWrite, kProcessWrite,
                             kProcessRead};
  for (const auto& c : kCommands) {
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

}  // namespace
