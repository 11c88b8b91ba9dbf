#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/temporary_output.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

namespace {

mode_t mode_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

}  // namespace

TEST(TemporaryOutput, ReplacesTheFinalFileOnlyWhenCommitted) {
  TempFolder tmp;
  std::string final_path = tmp / "out.pdf";
  write_file(final_path, "old input");
  chmod(final_path.c_str(), 0640);

  TemporaryOutput first, second;
  ASSERT_EQ(create_temporary_output(final_path, first), 1);
  ASSERT_EQ(create_temporary_output(final_path, second), 1);
  EXPECT_NE(first.path, second.path);
  EXPECT_GE(first.descriptor, 0);
  EXPECT_EQ(split_path(first.path).folder, tmp.path() + "/");
  EXPECT_EQ(split_path(first.path).extension, ".tmp");
  EXPECT_EQ(read_file(first.path), "");
  EXPECT_EQ(mode_of(first.path), 0640u);  // takes the mode of the file it replaces

  ASSERT_EQ(write(first.descriptor, "new output", 10), 10);
  EXPECT_EQ(read_file(final_path), "old input");  // untouched until committed
  EXPECT_EQ(commit_temporary_output(first, final_path), 1);
  EXPECT_EQ(first.descriptor, -1);
  EXPECT_EQ(read_file(final_path), "new output");
  EXPECT_FALSE(path_exists(first.path));

  discard_temporary_output(second);
  EXPECT_FALSE(path_exists(second.path));
  EXPECT_EQ(second.descriptor, -1);
  EXPECT_EQ(read_file(final_path), "new output");
}

TEST(TemporaryOutput, NewFileGetsTheUsualMode) {
  TempFolder tmp;
  mode_t previous = umask(022);
  TemporaryOutput made;
  ASSERT_EQ(create_temporary_output(tmp / "new.pdf", made), 1);
  umask(previous);
  EXPECT_EQ(mode_of(made.path), 0644u);
  EXPECT_EQ(commit_temporary_output(made, tmp / "new.pdf"), 1);
  EXPECT_EQ(mode_of(tmp / "new.pdf"), 0644u);
}

TEST(TemporaryOutput, Failures) {
  TempFolder tmp;
  TemporaryOutput made;
  made.path = "unchanged";
  EXPECT_EQ(create_temporary_output(tmp / "missing/out.pdf", made), 0);
  EXPECT_EQ(made.path, "unchanged");
  EXPECT_EQ(made.descriptor, -1);

  // A folder in the way of the final name: the commit fails, nothing is left.
  ASSERT_EQ(mkdir((tmp / "taken.pdf").c_str(), 0755), 0);
  write_file(tmp / "taken.pdf/keep", "x");
  ASSERT_EQ(create_temporary_output(tmp / "taken.pdf", made), 1);
  EXPECT_EQ(commit_temporary_output(made, tmp / "taken.pdf"), 0);
  EXPECT_FALSE(path_exists(made.path));
  EXPECT_EQ(read_file(tmp / "taken.pdf/keep"), "x");

  std::vector<FolderEntry> entries;
  ASSERT_TRUE(list_folder(tmp.path(), entries));
  EXPECT_EQ(entries.size(), 1u);  // only taken.pdf
}

// Another program that may write in the folder gives the temporary name to
// a file of its own (a link to a file of the user's) before the commit or
// the discard: neither renames nor removes that name, and the output's name
// never becomes it.
TEST(TemporaryOutput, ANameGivenToAnotherFileIsNeitherRenamedNorRemoved) {
  TempFolder tmp;
  write_file(tmp / "victim", "the user's");
  for (const bool committing : {true, false}) {
    SCOPED_TRACE(committing ? "commit" : "discard");
    write_file(tmp / "out.pdf", "old output");
    TemporaryOutput made;
    ASSERT_EQ(create_temporary_output(tmp / "out.pdf", made), 1);
    ASSERT_EQ(write(made.descriptor, "new", 3), 3);
    ASSERT_EQ(unlink(made.path.c_str()), 0);
    ASSERT_EQ(symlink((tmp / "victim").c_str(), made.path.c_str()), 0);
    if (committing)
      EXPECT_EQ(commit_temporary_output(made, tmp / "out.pdf"), 0);
    else
      discard_temporary_output(made);
    EXPECT_EQ(made.descriptor, -1);
    struct stat link;
    EXPECT_EQ(lstat(made.path.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(read_file(tmp / "out.pdf"), "old output");
    EXPECT_EQ(read_file(tmp / "victim"), "the user's");
    ASSERT_EQ(unlink(made.path.c_str()), 0);
  }
}

// abort() (the reading core's end when it finds no memory, an exception
// that is not caught) removes the temporary files of the process, also when
// it comes while the ending signals are held back, and the process still
// ends by SIGABRT.
TEST(TemporaryOutput, AbortRemovesTheTemporaryFiles) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "SIGABRT held back" : "SIGABRT not held back");
    TempFolder tmp;
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      TemporaryOutput first, second;
      if (!create_temporary_output(tmp / "a.pdf", first) ||
          !create_temporary_output(tmp / "b.pdf", second))
        _exit(3);
      if (held) {
        sigset_t abort_signal;
        sigemptyset(&abort_signal);
        sigaddset(&abort_signal, SIGABRT);
        sigprocmask(SIG_BLOCK, &abort_signal, nullptr);
      }
      std::abort();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT)
        << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << " (3: no file was made)";
    EXPECT_EQ(folder_listing(tmp.path()), "");
  }
}
