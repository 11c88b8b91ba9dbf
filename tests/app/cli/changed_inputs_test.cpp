// Inputs that another program changes while the commands read them: the
// command reports the input, puts nothing made from what it read after the
// change in place, writes nothing more of it and the run fails. The change
// is made at a known point through the commands' page-copied hook, in
// front_end_main run in this process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/cli/commands.h"
#include "app/cli/front_end.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

namespace {

enum Change {
  kTruncate,  // cut to nothing
  kAppend,    // bytes added at the end
  kTouch      // only the modification time moves: same size, same bytes
};

// The change the hook makes once, after page `page` of the input at path was copied.
struct PlannedChange {
  std::string path;
  int page = 0;
  Change change = kTruncate;
  int made = 0;
};
PlannedChange planned;

void change_file(const std::string& path, Change change) {
  if (change == kTruncate) {
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
  } else if (change == kAppend) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "\n%%\n", 4), 4);
    close(fd);
  } else {
    // A time well before the file was made, as a restore of it would give.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
}

void change_planned_input(const std::string& input_path, int page) {
  if (planned.made || input_path != planned.path || page != planned.page) return;
  planned.made = 1;
  change_file(input_path, planned.change);
}

// Sets the hook for one run and takes it away again.
class ScopedPageCopiedHook {
 public:
  ScopedPageCopiedHook() { set_page_copied_hook(change_planned_input); }
  ~ScopedPageCopiedHook() { set_page_copied_hook(nullptr); }
};

struct ChangedInput {
  const char* name;
  const char* command;  // in the test folder, which holds a.pdf, b.pdf and c.pdf of 4 pages each
  const char* changed;  // the input changed...
  int after_page;       // ...once this page of it was copied
  Change change;
  const char* console;
  const char* log;
  const char* written;  // what is left in the folder out/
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

class InputChangedWhileRead : public ::testing::TestWithParam<ChangedInput> {};

TEST_P(InputChangedWhileRead, IsReportedAndNothingReadAfterTheChangeIsWritten) {
  const ChangedInput& c = GetParam();
  TempFolder tmp;
  for (const char* label : {"a", "b", "c"}) {
    TextDocOptions options;
    options.pages = 4;
    options.label = label;
    ASSERT_TRUE(write_text_document(tmp / (std::string(label) + ".pdf"), options));
  }
  ASSERT_EQ(mkdir((tmp / "out").c_str(), 0755), 0);
  const std::string changed = tmp / c.changed;
  const std::string before = read_file(changed);
  planned = PlannedChange();
  planned.path = changed;
  planned.page = c.after_page;
  planned.change = c.change;

  int status = -1;
  {
    ScopedCurrentFolder in(tmp.path());
    ScopedPageCopiedHook hook;
    testing::internal::CaptureStdout();
    status = front_end_main(std::string(c.command) + " -l run.log");
  }
  std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(planned.made, 1) << "the input was not changed";

  EXPECT_EQ(status, 1);
  EXPECT_EQ(console, in_folder(c.console, tmp.path()));
  EXPECT_EQ(read_file(tmp / "run.log"), in_folder(c.log, tmp.path()));
  // Nothing left behind: no temporary file, no output of the changed input.
  EXPECT_EQ(folder_listing(tmp.path()), "a.pdf\nb.pdf\nc.pdf\nout\nrun.log\n");
  EXPECT_EQ(folder_listing(tmp / "out"), c.written);
  if (c.change == kTouch) {
    EXPECT_EQ(read_file(changed), before);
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

}  // namespace
