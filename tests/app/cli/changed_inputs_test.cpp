// Inputs that another program changes while the commands read them, or
// before the output that replaces one takes its place: the command reports
// the input, puts nothing made from what it read after the change in place,
// writes nothing more of it and the run fails. The change is made at a
// known point through the commands' page-copied hook or the outputs' stage
// hook, in front_end_main run in this process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/output_file.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

namespace {

enum Change {
  kTruncate,     // cut to nothing
  kAppend,       // bytes added at the end
  kTouch,        // only the modification time moves: same size, same bytes
  kRewriteBack,  // bytes rewritten in place, and the modification time put back
  kSaveOver,     // another program saves its own file under the name (a rename onto it)
  // Changes that move the change time alone, no byte:
  kLink,        // a second name given to the file (as a backup that links files does)
  kAccessTime,  // the access time set (as tar --atime-preserve=replace does)
  kMode,        // the mode set
  kNothing      // no change at all
};

// Where the hook makes the change: after page `page` of the input at
// trigger was copied, once the trigger was found unchanged after its last
// page copied into an output (kChecked), or when its output reaches stage
// (kAtStage).
constexpr int kChecked = 0;
constexpr int kAtStage = -1;

// The change the hook makes once to the input at path.
struct PlannedChange {
  std::string path;
  std::string trigger;
  int page = 0;
  OutputFile::Stage stage = OutputFile::kStageMade;
  Change change = kTruncate;
  int made = 0;
};
PlannedChange planned;

const char kAppended[] = "\n%%\n";
const char kSaved[] = "another program's own version";

void change_file(const std::string& path, Change change) {
  if (change == kTruncate) {
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
  } else if (change == kAppend) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, kAppended, 4), 4);
    close(fd);
  } else if (change == kTouch) {
    // A time well before the file was made, as a restore of it would give.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  } else if (change == kSaveOver) {
    const std::string saved = path + ".saved";
    write_file(saved, kSaved);
    ASSERT_EQ(rename(saved.c_str(), path.c_str()), 0);
  } else if (change == kLink) {
    ASSERT_EQ(link(path.c_str(), (path + ".bak").c_str()), 0);
  } else if (change == kAccessTime) {
    const struct timespec times[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  } else if (change == kMode) {
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  } else if (change == kNothing) {
  } else {
    // As `rsync --inplace -t` or an edit followed by `touch -r` leave it:
    // the same size, other bytes, the old modification time.
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, "%", 1, 10), 1);  // inside the header's comment line
    close(fd);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
}

void change_planned_input(const std::string& input_path, int page) {
  if (planned.made || planned.page == kAtStage || input_path != planned.trigger ||
      page != planned.page)
    return;
  planned.made = 1;
  change_file(planned.path, planned.change);
}

void change_at_stage(OutputFile::Stage stage, const std::string&, const std::string&) {
  if (planned.made || planned.page != kAtStage || stage != planned.stage) return;
  planned.made = 1;
  change_file(planned.path, planned.change);
}

// Sets the hooks for one run and takes them away again.
class ScopedPageCopiedHook {
 public:
  ScopedPageCopiedHook() {
    set_page_copied_hook(change_planned_input);
    OutputFile::set_stage_hook(change_at_stage);
  }
  ~ScopedPageCopiedHook() {
    set_page_copied_hook(nullptr);
    OutputFile::set_stage_hook(nullptr);
  }
};

struct ChangedInput {
  const char* name;
  const char* command;  // in the test folder, which holds a.pdf, b.pdf and c.pdf of 4 pages each
  const char* changed;  // the input changed...
  int after_page;       // ...once this page of it (or of trigger) was copied, kChecked, kAtStage
  Change change;
  const char* console;
  const char* log;
  const char* written;            // what is left in the folder out/
  const char* trigger = nullptr;  // the input whose page copy makes the change; null: changed
  OutputFile::Stage stage = OutputFile::kStageMade;
};

// The messages of the changed input; "@" stands for the test folder.
const char kSplitConsole[] = "[@/a.pdf]\r\nSplit failed, input file changed while it was read.\r\n";
const char kDeleteConsole[] =
    "[@/a.pdf]\r\nDelete specify pages failed, input file changed while it was read.\r\n";
const char kMergeConsole[] =
    "[@/a.pdf]\r\nAdd succeed.\r\n[@/b.pdf]\r\nAdd failed, input file changed while it was "
    "read.\r\n";
const char kLog[] = "@/a.pdf\r\nInput file changed while it was read.\r\n";
const char kMergeLog[] =
    "@/a.pdf\r\nAdd succeed.\r\n@/b.pdf\r\nInput file changed while it was read.\r\n";

const ChangedInput kChangedInputs[] = {
    {"SplitCutAfterAPartWasWritten", "-i a.pdf -s -o out/", "a.pdf", 2, kTruncate, kSplitConsole,
     kLog, "a_0001.pdf\n"},
    {"SplitEveryCutInsideThePart", "-i a.pdf -e 2 -o out/", "a.pdf", 3, kTruncate, kSplitConsole,
     kLog, "a_0001.pdf\n"},
    // After the last page of the first part, before its catalog is read.
    {"SplitEveryAppendedToBeforeThePartEnds", "-i a.pdf -e 2 -o out/", "a.pdf", 2, kAppend,
     kSplitConsole, kLog, ""},
    {"SplitOfATouchedInput", "-i a.pdf -s -o out/", "a.pdf", 1, kTouch, kSplitConsole, kLog, ""},
    {"DeleteCut", "-i a.pdf -d 2 -o out/", "a.pdf", 1, kTruncate, kDeleteConsole, kLog, ""},
    // The output would have taken the input's place.
    {"DeleteOverATouchedInput", "-i a.pdf -d 2 -o a.pdf", "a.pdf", 4, kTouch, kDeleteConsole, kLog,
     ""},
    // The merge stops at the changed input: c.pdf is not read.
    {"MergeOfACutInput", "-i a.pdf -i b.pdf -i c.pdf -o out/", "b.pdf", 1, kTruncate, kMergeConsole,
     kMergeLog, ""},
    {"MergeOfATouchedInput", "-i a.pdf -i b.pdf 2,4 -o out/", "b.pdf", 4, kTouch, kMergeConsole,
     kMergeLog, ""},
    // Rewritten with its modification time put back: the change time tells.
    {"SplitOfAnInputRewrittenWithItsTimePutBack", "-i a.pdf -s -o out/", "a.pdf", 1, kRewriteBack,
     kSplitConsole, kLog, ""},
    {"MergeOfAnInputRewrittenWithItsTimePutBack", "-i a.pdf -i b.pdf -o out/", "b.pdf", 2,
     kRewriteBack, kMergeConsole, kMergeLog, ""},
    // Named twice, and changed between its two opens (as b.pdf is read).
    {"MergeOfAnInputNamedTwiceChangedBetweenItsOpens", "-i a.pdf -i b.pdf -i a.pdf 1 -o out/",
     "a.pdf", 1, kAppend,
     "[@/a.pdf]\r\nAdd succeed.\r\n[@/b.pdf]\r\nAdd succeed.\r\n[@/a.pdf]\r\nAdd failed, input "
     "file changed while it was read.\r\n",
     "@/a.pdf\r\nAdd succeed.\r\n@/b.pdf\r\nAdd succeed.\r\n@/a.pdf\r\nInput file changed while "
     "it was read.\r\n",
     "", "b.pdf"},
    // The output would take the place of the input, which another program
    // writes to once the output is stamped: the last check sees it, and
    // what that program wrote stays.
    {"DeleteOverAnInputWrittenToAfterTheStamp", "-i a.pdf -d 2 -o a.pdf -tt stamped", "a.pdf",
     kAtStage, kAppend, kDeleteConsole, kLog, "", nullptr, OutputFile::kStageStamped},
    {"MergeOverAnInputWrittenToAfterTheStamp", "-i a.pdf -i b.pdf -o b.pdf -tt stamped", "b.pdf",
     kAtStage, kAppend,
     "[@/a.pdf]\r\nAdd succeed.\r\n[@/b.pdf]\r\nAdd succeed.\r\n[@/b.pdf]\r\nAdd failed, input "
     "file changed while it was read.\r\n",
     "@/a.pdf\r\nAdd succeed.\r\n@/b.pdf\r\nAdd succeed.\r\n@/b.pdf\r\nInput file changed while "
     "it was read.\r\n",
     "", nullptr, OutputFile::kStageStamped},
    {"DeleteOverAnInputTouchedAfterTheStamp", "-i a.pdf -d 2 -o a.pdf -tt stamped", "a.pdf",
     kAtStage, kTouch, kDeleteConsole, kLog, "", nullptr, OutputFile::kStageStamped},
    // Another program saves its own version of the input under its name
    // once the input was read: the output that would take the input's
    // place takes that version's, which stays.
    {"DeleteOverAnInputSavedByAnotherProgramOnceRead", "-i a.pdf -d 2 -o a.pdf", "a.pdf", kChecked,
     kSaveOver, kDeleteConsole, kLog, ""},
    {"MergeOverItsFirstInputSavedByAnotherProgramOnceRead", "-i a.pdf -i b.pdf -o a.pdf", "a.pdf",
     kChecked, kSaveOver,
     "[@/a.pdf]\r\nAdd succeed.\r\n[@/b.pdf]\r\nAdd succeed.\r\n[@/a.pdf]\r\nAdd failed, input "
     "file changed while it was read.\r\n",
     "@/a.pdf\r\nAdd succeed.\r\n@/b.pdf\r\nAdd succeed.\r\n@/a.pdf\r\nInput file changed while "
     "it was read.\r\n",
     ""},
};

void PrintTo(const ChangedInput& c, std::ostream* out) {
  *out << c.name;
}

std::string in_folder(const std::string& text, const std::string& folder) {
  std::string result;
  for (char c : text) {
    if (c == '@')
      result += folder;
    else
      result += c;
  }
  return result;
}

// Makes a.pdf, b.pdf and c.pdf of 4 pages each and the folder out/ in
// folder, and plans the change of the input changed: once page `page` of
// trigger (null: changed) was copied, or at stage.
void prepare_run(const std::string& folder, const char* changed, const char* trigger, int page,
                 OutputFile::Stage stage, Change change) {
  ASSERT_TRUE(write_labelled_documents(folder, {{"a", 4}, {"b", 4}, {"c", 4}}));
  ASSERT_EQ(mkdir((folder + "/out").c_str(), 0755), 0);
  planned = PlannedChange();
  planned.path = folder + "/" + changed;
  planned.trigger = folder + "/" + (trigger ? trigger : changed);
  planned.page = page;
  planned.stage = stage;
  planned.change = change;
}

class InputChangedWhileRead : public ::testing::TestWithParam<ChangedInput> {};

TEST_P(InputChangedWhileRead, IsReportedAndNothingReadAfterTheChangeIsWritten) {
  const ChangedInput& c = GetParam();
  TempFolder tmp;
  prepare_run(tmp.path(), c.changed, c.trigger, c.after_page, c.stage, c.change);
  const std::string changed = tmp / c.changed;
  const std::string before = read_file(changed);

  ProgramResult run;
  {
    ScopedPageCopiedHook hook;
    run = run_front_end(tmp.path(), std::string(c.command) + " -l run.log");
  }
  ASSERT_EQ(planned.made, 1) << "the input was not changed";

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, in_folder(c.console, tmp.path()));
  EXPECT_EQ(read_file(tmp / "run.log"), in_folder(c.log, tmp.path()));
  // Nothing left behind: no temporary file, no output of the changed input.
  EXPECT_EQ(folder_listing(tmp.path()), "a.pdf\nb.pdf\nc.pdf\nout\nrun.log\n");
  EXPECT_EQ(folder_listing(tmp / "out"), c.written);
  // The input keeps what the other program made of it.
  if (c.change == kTouch) {
    EXPECT_EQ(read_file(changed), before);
  } else if (c.change == kAppend) {
    EXPECT_EQ(read_file(changed), before + kAppended);
  } else if (c.change == kSaveOver) {
    EXPECT_EQ(read_file(changed), kSaved);
  }
  // What was put in place before the change is whole: pages with their text.
  std::string written = c.written;
  for (std::size_t start = 0, end = 0; start < written.size(); start = end + 1) {
    end = written.find('\n', start);
    std::string part = tmp / ("out/" + written.substr(start, end - start));
    std::string message;
    EXPECT_TRUE(check_pdf(part, -1, &message)) << part << ": " << message;
    EXPECT_NE(page_text(part, 1).find("a page 1"), std::string::npos) << part;
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, InputChangedWhileRead, ::testing::ValuesIn(kChangedInputs),
                         [](const ::testing::TestParamInfo<ChangedInput>& info) {
                           return std::string(info.param.name);
                         });

// A file written whole: its page count and the first text of each page.
struct WrittenFile {
  const char* path;  // in the test folder
  int pages;
  const char* texts[9];
};

struct UnchangedBytes {
  const char* name;
  const char* command;  // in the test folder, which holds a.pdf, b.pdf and c.pdf of 4 pages each
  const char* linked;   // a second name of a.pdf made before the run, or null
  const char* changed;  // the input whose change time moves...
  int after_page;       // ...once this page of it (or of trigger) was copied
  Change change;
  std::vector<WrittenFile> written;
  const char* trigger = nullptr;  // the input whose page copy makes the change; null: changed
  OutputFile::Stage stage = OutputFile::kStageMade;
};

const std::vector<WrittenFile> kFourParts = {{"a_0001.pdf", 1, {"a page 1"}},
                                             {"a_0002.pdf", 1, {"a page 2"}},
                                             {"a_0003.pdf", 1, {"a page 3"}},
                                             {"a_0004.pdf", 1, {"a page 4"}}};
const std::vector<WrittenFile> kFourPartsInOut = {{"out/a_0001.pdf", 1, {"a page 1"}},
                                                  {"out/a_0002.pdf", 1, {"a page 2"}},
                                                  {"out/a_0003.pdf", 1, {"a page 3"}},
                                                  {"out/a_0004.pdf", 1, {"a page 4"}}};

const UnchangedBytes kUnchangedBytes[] = {
    // The run itself: a part takes the place of a second name of its input,
    // which loses a link.
    {"SplitOverASecondNameOfItsInput", "-i a.pdf -s", "a_0001.pdf", "a.pdf", 1, kNothing,
     kFourParts},
    {"SplitEveryOneOverASecondNameOfItsInput", "-i a.pdf -e 1 -o out/", "out/a_0002.pdf", "a.pdf",
     1, kNothing, kFourPartsInOut},
    // Other programs: a backup that links the input, an access time put
    // back, a mode set.
    {"SplitOfAnInputLinkedByABackup", "-i a.pdf -s -o out/", nullptr, "a.pdf", 2, kLink,
     kFourPartsInOut},
    {"SplitOfAnInputWhoseAccessTimeIsSet", "-i a.pdf -s -o out/", nullptr, "a.pdf", 1, kAccessTime,
     kFourPartsInOut},
    {"DeleteOverAnInputWhoseModeIsSet",
     "-i a.pdf -d 2 -o a.pdf",
     nullptr,
     "a.pdf",
     4,
     kMode,
     {{"a.pdf", 3, {"a page 1", "a page 3", "a page 4"}}}},
    {"DeleteOverAnInputLinkedAfterTheStamp",
     "-i a.pdf -d 2 -o a.pdf -tt X",
     nullptr,
     "a.pdf",
     kAtStage,
     kLink,
     {{"a.pdf", 3, {"a page 1", "a page 3", "a page 4"}}},
     nullptr,
     OutputFile::kStageStamped},
    {"MergeOfAnInputNamedTwiceLinkedBetweenItsOpens",
     "-i a.pdf -i b.pdf -i a.pdf 1 -o out/",
     nullptr,
     "a.pdf",
     1,
     kLink,
     {{"out/bindall.pdf",
       9,
       {"a page 1", "a page 2", "a page 3", "a page 4", "b page 1", "b page 2", "b page 3",
        "b page 4", "a page 1"}}},
     "b.pdf"},
    // Another program saves its own file under the name of an input as it
    // is read: the file read keeps its bytes, it only lost its name.
    {"MergeOfAnInputSavedByAnotherProgramAsItIsRead",
     "-i a.pdf -i b.pdf -o out/",
     nullptr,
     "b.pdf",
     2,
     kSaveOver,
     {{"out/bindall.pdf",
       8,
       {"a page 1", "a page 2", "a page 3", "a page 4", "b page 1", "b page 2", "b page 3",
        "b page 4"}}}},
};

void PrintTo(const UnchangedBytes& c, std::ostream* out) {
  *out << c.name;
}

class InputWhoseBytesStay : public ::testing::TestWithParam<UnchangedBytes> {};

// A change time that moves while no byte that was read changes (a link
// made or removed, an access time or a mode set) leaves the input as read:
// every output is written.
TEST_P(InputWhoseBytesStay, IsTakenAsRead) {
  const UnchangedBytes& c = GetParam();
  TempFolder tmp;
  prepare_run(tmp.path(), c.changed, c.trigger, c.after_page, c.stage, c.change);
  const std::string a_before = read_file(tmp / "a.pdf");
  if (c.linked) {
    ASSERT_EQ(link((tmp / "a.pdf").c_str(), (tmp / c.linked).c_str()), 0);
  }

  ProgramResult run;
  {
    ScopedPageCopiedHook hook;
    run = run_front_end(tmp.path(), c.command, true);
  }
  ASSERT_EQ(planned.made, 1) << "the input was not changed";

  EXPECT_EQ(run.exit_status, 0) << run.messages();
  EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
  for (const WrittenFile& file : c.written) {
    const std::string path = tmp / file.path;
    std::string message;
    EXPECT_TRUE(check_pdf(path, file.pages, &message)) << path << ": " << message;
    const std::vector<std::string> texts = page_texts(path);
    for (int page = 0; page < file.pages && page < (int)texts.size(); ++page)
      EXPECT_NE(texts[page].find(file.texts[page]), std::string::npos) << path << " " << page + 1;
  }
  // An input that no output replaced keeps its bytes.
  if (std::string(c.command).find("-o a.pdf") == std::string::npos) {
    EXPECT_EQ(read_file(tmp / "a.pdf"), a_before);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, InputWhoseBytesStay, ::testing::ValuesIn(kUnchangedBytes),
                         [](const ::testing::TestParamInfo<UnchangedBytes>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
