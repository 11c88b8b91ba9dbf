// Drawing on opened files whose last section is a cross-reference stream:
// through a full copy that keeps the file's encryption and takes the file's
// place when the handle is closed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/document/document_handle.h"
#include "app/document/page_spec.h"
#include "platform/temporary_output.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/pdw.h"

using namespace sheaf_test;

namespace {

class TemporaryCopyTest : public FolderTest {
 protected:
  // A 3-page document rewritten by qpdf with object streams (so with a
  // cross-reference stream) and the given further qpdf arguments.
  std::string stream_file(const std::string& name, const std::string& arguments) {
    TextDocOptions options;
    options.pages = 3;
    std::string plain = path(name + ".plain.pdf"), file = path(name);
    EXPECT_TRUE(write_text_document(plain, options));
    ProgramResult qpdf = run_program(command_line(
        {"qpdf", "--allow-weak-crypto", "--object-streams=generate"}, arguments, {plain, file}));
    EXPECT_EQ(qpdf.exit_status, 0) << qpdf.messages();
    return file;
  }
  // Opens file (with password), flags pages 1 and 3 and draws "FLAGGED" on
  // them in font. The result of add, and the close's.
  int stamp_flagged(const std::string& file, const char* password, int* closed,
                    const char* font = "Helvetica") {
    DocumentHandle handle;
    EXPECT_EQ(handle.open(file.c_str(), password, password), 1);
    EXPECT_EQ(handle.set_option(DocumentHandle::kOptionPageFlags, 0, 0, "\1\0\1", nullptr), 1);
    TextItem item;
    item.font_name = const_cast<char*>(font);
    item.text = const_cast<char*>("FLAGGED");
    PageSpec spec;
    spec.add_text_item(item);
    int added = handle.add(&spec, DocumentHandle::kDrawOnPages, 0);
    spec.free_items();
    *closed = handle.close();
    return added;
  }
  std::string text_of(const std::string& file, int page, const std::string& password = "") {
    std::string k = std::to_string(page);
    return output_of({"pdftotext", "-q", "-upw", password, "-f", k, "-l", k, file, "-"});
  }
};

}  // namespace

TEST_F(TemporaryCopyTest, FlaggedPagesAreDrawnThroughACopyThatReplacesTheFile) {
  const std::string file = stream_file("streams.pdf", "");
  int closed = 0;
  EXPECT_EQ(stamp_flagged(file, nullptr, &closed), 1);
  EXPECT_EQ(closed, 1);
  std::string message;
  EXPECT_TRUE(check_pdf(file, 3, &message)) << message;
  EXPECT_NE(text_of(file, 1).find("FLAGGED"), std::string::npos);
  EXPECT_EQ(text_of(file, 2).find("FLAGGED"), std::string::npos);
  EXPECT_NE(text_of(file, 3).find("FLAGGED"), std::string::npos);
  // No copy is left beside the file.
  EXPECT_EQ(folder_listing(dir), "streams.pdf\nstreams.pdf.plain.pdf\n");
}

TEST_F(TemporaryCopyTest, TheCopyKeepsTheEncryptionOrNothingChanges) {
  const std::string locked = stream_file("locked.pdf", "--encrypt user owner 128 --use-aes=y --");
  int closed = 0;
  EXPECT_EQ(stamp_flagged(locked, "user", &closed), 1);
  EXPECT_EQ(closed, 1);
  EXPECT_NE(run_program({"qpdf", "--check", locked}).exit_status, 0);  // needs its password
  ProgramResult check = run_program({"qpdf", "--password=user", "--check", locked});
  EXPECT_EQ(check.exit_status, 0) << check.messages();
  EXPECT_NE(text_of(locked, 3, "user").find("FLAGGED"), std::string::npos);

  // AES-256 cannot be written again: the file stays as it was.
  const std::string strong = stream_file("strong.pdf", "--encrypt user owner 256 --");
  const std::string before = read_file(strong);
  EXPECT_EQ(stamp_flagged(strong, "user", &closed), 0);
  EXPECT_EQ(read_file(strong), before);
}

TEST_F(TemporaryCopyTest, OutlinesStayAndAFailedDrawingLeavesTheFileAsItWas) {
  // Three pages with a bookmark each, rewritten with object streams.
  const std::string plain = path("marked.plain.pdf"), file = path("marked.pdf");
  PdwContext* ctx = pdw_create_file(plain.c_str(), 14);
  const char* titles[] = {"First mark", "Second mark", "Third mark"};
  for (const char* title : titles) {
    pdw_begin_page(ctx, 300, 300, 0);
    pdw_add_bookmark(ctx, title, 0, 1);
    pdw_end_page(ctx);
  }
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  ASSERT_EQ(run_program({"qpdf", "--object-streams=generate", plain, file}).exit_status, 0);
  const std::string listing_before = folder_listing(dir);

  // A font that cannot be found: nothing is drawn and nothing changes.
  const std::string before = read_file(file);
  int closed = 0;
  EXPECT_EQ(stamp_flagged(file, nullptr, &closed, "No Such Font Anywhere"), 0);
  EXPECT_EQ(read_file(file), before);
  EXPECT_EQ(folder_listing(dir), listing_before);

  // Drawn through the copy: every page and every bookmark stay.
  EXPECT_EQ(stamp_flagged(file, nullptr, &closed), 1);
  EXPECT_EQ(closed, 1);
  std::string message;
  EXPECT_TRUE(check_pdf(file, 3, &message)) << message;
  EXPECT_NE(text_of(file, 3).find("FLAGGED"), std::string::npos);
  std::string outlines = run_program({"qpdf", "--json", "--json-key=outlines", file}).messages();
  for (const char* title : titles) EXPECT_NE(outlines.find(title), std::string::npos) << title;
  EXPECT_EQ(folder_listing(dir), listing_before);
}

namespace {

// The size of the copy standing beside the files in folder (a name that
// begins with ".sheaf-"), or -1 when there is none.
off_t copy_size(const std::string& folder) {
  DIR* listing = opendir(folder.c_str());
  if (!listing) return -1;
  off_t size = -1;
  while (dirent* entry = readdir(listing)) {
    struct stat info;
    if (strncmp(entry->d_name, ".sheaf-", 7) == 0 &&
        stat((folder + "/" + entry->d_name).c_str(), &info) == 0)
      size = info.st_size;
  }
  closedir(listing);
  return size;
}

}  // namespace

// A page inserted into a file with a cross-reference stream is drawn on a
// copy whose update is written at close. When that write fails (here the
// file-size limit, reached in a child process that ignores SIGXFSZ), close
// gives 0, the copy is removed and the file stays as it was.
TEST_F(TemporaryCopyTest, ACopyWhoseUpdateCannotBeWrittenLeavesTheFile) {
  const std::string file = stream_file("limited.pdf", "");
  const std::string before = read_file(file);
  const std::string listing_before = folder_listing(dir);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DocumentHandle handle;
    int status = handle.open(file.c_str(), nullptr, nullptr) == 1 ? 0 : 3;
    TextItem item;
    item.font_name = const_cast<char*>("Helvetica");
    item.text = const_cast<char*>("INSERTED");
    PageSpec spec(0, 300, 300, 0);
    spec.add_text_item(item);
    if (status == 0 && handle.add(&spec, 0, 1) != 1) status = 4;
    spec.free_items();
    // No file may grow past the copy as it stands now.
    const off_t size = copy_size(dir);
    if (status == 0 && size <= 0) status = 5;
    struct rlimit limit = {static_cast<rlim_t>(size), static_cast<rlim_t>(size)};
    signal(SIGXFSZ, SIG_IGN);
    if (status == 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) status = 6;
    if (handle.close() != 0 && status == 0) status = 1;
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: close gave success; 3-6: a step before it failed";
  EXPECT_EQ(read_file(file), before);
  EXPECT_EQ(folder_listing(dir), listing_before);
}

// A copy that took the file's place is no longer the process's temporary
// file: after more such stamps than the process tracks at once, an output
// begun next is still removed when SIGTERM ends the process.
TEST_F(TemporaryCopyTest, ACopyThatReplacedTheFileIsNoLongerTracked) {
  const std::string streams = read_file(stream_file("streams.pdf", ""));
  const int kStamps = 17;
  for (int k = 0; k < kStamps; ++k)
    ASSERT_NO_THROW(write_file(path("s" + std::to_string(k) + ".pdf"), streams));
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int k = 0; k < kStamps; ++k) {
      const std::string file = path("s" + std::to_string(k) + ".pdf");
      DocumentHandle handle;
      if (handle.open(file.c_str(), nullptr, nullptr) != 1) _exit(3);
      TextItem item;
      item.font_name = const_cast<char*>("Helvetica");
      item.text = const_cast<char*>("INSERTED");
      PageSpec spec(0, 300, 300, 0);
      spec.add_text_item(item);
      const int added = handle.add(&spec, 0, 1);
      spec.free_items();
      if (added != 1 || handle.close() != 1) _exit(4);
    }
    TemporaryOutput temporary;
    if (!create_temporary_output(path("out.pdf"), temporary)) _exit(5);
    raise(SIGTERM);
    _exit(6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
      << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << " (3-5: a step failed)";
  const std::string listing = folder_listing(dir);
  EXPECT_EQ(listing.find(".sheaf-"), std::string::npos) << listing;
}
