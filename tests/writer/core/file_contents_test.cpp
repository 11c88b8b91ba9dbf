// Files read by name: only regular files are read. A folder or a FIFO given
// as an image, a font file, an encoding file or the resource configuration
// is reported as not a file; nothing waits for a FIFO's writer, and no
// allocation is asked for the size that a folder's stream seems to have. A
// regular file under a lease opens once the lease is broken, and a FIFO
// renamed onto its name meanwhile is not opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/reading/parsed_document.h"
#include "platform/named_files.h"
#include "support/file_lease.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"
#include "writer/fonts/resource_config.h"
#include "writer/pdw_bridge.h"

namespace {

// A caller's allocator that notes the largest request and refuses any above
// refused_above (by default a limit that no file of these tests needs), and
// any of refused_size bytes.
size_t largest_request = 0;
size_t refused_size = 0;
const size_t kRefusedAbove = (size_t)1 << 28;
size_t refused_above = kRefusedAbove;

bool refused(size_t size) {
  if (size > largest_request) largest_request = size;
  return size > refused_above || size == refused_size;
}

void* noting_alloc(PdwContext*, size_t size, const char*) {
  return refused(size) ? nullptr : std::calloc(1, size ? size : 1);
}

void* noting_realloc(PdwContext*, void* block, size_t size, const char*) {
  return refused(size) ? nullptr : std::realloc(block, size ? size : 1);
}

const char* const kUrwAfm = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";

// A role in which the writer reads a file by name.
struct FileRole {
  const char* role;
  // The resource configuration's text for the file (%F), when the role is
  // reached through it.
  std::string config;
  // The call that reads the file: result as expected.
  std::function<bool(PdwContext*, const std::string&)> read;
};

std::vector<FileRole> file_roles() {
  auto open_image = [](const char* type) {
    return [type](PdwContext* ctx, const std::string& file) {
      return pdw_open_image(ctx, type, file.c_str(), "", 0) == PDW_NO_INDEX;
    };
  };
  auto font_refused = [](PdwContext* ctx, const std::string&) {
    return pdw_find_font(ctx, "Face", "WinAnsi", 0) == -1;
  };
  return {
      {"png image", "", open_image("png")},
      {"jpeg image", "", open_image("jpeg")},
      {"gif image", "", open_image("gif")},
      {"tiff image", "", open_image("tiff")},
      {"TrueType font", ".\nFontOutline\nFace=%F\n.\n", font_refused},
      {"PFM metrics", ".\nFontPFM\nFace=%F\n.\n", font_refused},
      {"AFM metrics", ".\nFontAFM\nFace=%F\n.\n", font_refused},
      {"encoding file", ".\nEncoding\nMine=%F\n.\n",
       [](PdwContext* ctx, const std::string&) {
         return pdw_find_font(ctx, "Helvetica", "Mine", 0) == -1;
       }},
      // The metrics are found, the program is read when the document ends:
      // the font is written without a program that cannot be read, and one
      // that memory cannot be had for fails the document.
      {"Type 1 program",
       ".\nFontAFM\nFace=" + std::string(kUrwAfm) + "\n.\nFontOutline\nFace=%F\n.\n",
       [](PdwContext* ctx, const std::string&) {
         int32_t font = pdw_find_font(ctx, "Face", "WinAnsi", 1);
         if (font < 0) return false;
         pdw_begin_page(ctx, 100, 100, 0);
         pdw_set_font(ctx, font, 12);
         pdw_show_text_at(ctx, "Face", 10, 10);
         pdw_end_page(ctx);
         return pdw_end_document(ctx) == (refused_size ? 0 : 1);
       }},
      {"resource configuration", "",
       [](PdwContext* ctx, const std::string& file) {
         sheaf_test::ScopedEnvironment env(PDW_RESOURCE_ENV, file.c_str());
         return pdw_lookup_resource(ctx, PDW_RESOURCE_AFM, "Face", 1) == nullptr;
       }},
  };
}

struct RoleRead {
  bool as_expected;
  std::vector<std::pair<int, std::string>> reports;
};

// Reads file in role through a context of the allocators above, with the
// resource configuration written to res; blocks above limit are refused in
// the read. Result the read's result and the reports made meanwhile.
RoleRead read_in_role(const FileRole& role, const std::string& file, const std::string& res,
                      size_t limit = kRefusedAbove) {
  std::string config = role.config;
  size_t at = config.find("%F");
  if (at != std::string::npos) config.replace(at, 2, file);
  sheaf_test::write_file(res, config);
  sheaf_test::ScopedEnvironment env(PDW_RESOURCE_ENV, res.c_str());
  PdwContext* ctx = pdw_new_ex(nullptr, noting_alloc, noting_realloc, pdw_default_free, nullptr);
  EXPECT_NE(ctx, nullptr);
  if (!ctx) return {false, {}};
  EXPECT_EQ(pdw_open_output(ctx, nullptr), 1);
  sheaf_test::WriterErrors errors;
  refused_above = limit;
  RoleRead read = {role.read(ctx, file), errors.reports()};
  refused_above = kRefusedAbove;
  size_t n = 0;
  pdw_output_data(ctx, &n);
  pdw_output_consume(ctx, n);
  pdw_delete(ctx);
  return read;
}

// 1 when a new document opens file as a PNG image.
bool png_opens(const std::string& file) {
  PdwContext* ctx = pdw_new();
  bool opened = pdw_open_output(ctx, nullptr) == 1 &&
                pdw_open_image(ctx, "png", file.c_str(), "", 0) != PDW_NO_INDEX;
  pdw_delete(ctx);
  return opened;
}

// 1 when the program opens file as an input.
bool input_opens(const std::string& file) {
  ParsedDocument document;
  return document.open(file.c_str(), nullptr, nullptr) == 1;
}

}  // namespace

using FileContents = sheaf_test::FolderTest;
using sheaf_test::lease_broken_while;
using sheaf_test::LeaseSignal;
using sheaf_test::take_lease;

TEST_F(FileContents, OnlyRegularFilesAreRead) {
  const std::string folder = path("folder");
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string res = path("fonts.res");
  for (const FileRole& role : file_roles()) {
    for (const std::string& file : {folder, fifo}) {
      SCOPED_TRACE(std::string(role.role) + " " + file);
      largest_request = 0;
      RoleRead read = read_in_role(role, file, res);
      EXPECT_TRUE(read.as_expected);
      EXPECT_NE(std::count(read.reports.begin(), read.reports.end(),
                           std::make_pair((int)PDW_ERR_IO, file + " is not a file")),
                0);
      EXPECT_LT(largest_request, (size_t)1 << 20);
    }
  }
}

// Memory that cannot be had for a file that the writer reads whole (an
// image, a font file) is reported as such (code 1), not as a file that
// cannot be read nor as a bad one: the context's allocator refuses a block
// of the file's size.
TEST_F(FileContents, MemoryThatCannotHoldAWholeFileIsReportedAsSuch) {
  const std::string png = path("noise.png"), jpeg = path("noise.jpg"), pfm = path("face.pfm");
  for (const std::string& image : {png, jpeg})
    ASSERT_EQ(
        sheaf_test::run_program({"convert", "-size", "300x200", "xc:", "+noise", "Random", image})
            .exit_status,
        0);
  sheaf_test::write_file(pfm, std::string(4099, 'p'));
  const std::map<std::string, std::string> kFiles = {
      {"png image", png},
      {"jpeg image", jpeg},
      {"TrueType font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"PFM metrics", pfm},
      {"Type 1 program", "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"},
  };
  const std::string res = path("fonts.res");
  size_t read_whole = 0;
  for (const FileRole& role : file_roles()) {
    auto found = kFiles.find(role.role);
    if (found == kFiles.end()) continue;
    const std::string& file = found->second;
    SCOPED_TRACE(file);
    read_whole++;
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    refused_size = (size_t)info.st_size;
    RoleRead read = read_in_role(role, file, res);
    refused_size = 0;
    EXPECT_TRUE(read.as_expected);
    int naming = 0;
    for (const auto& report : read.reports) {
      if (report.second.find(file) == std::string::npos) continue;
      naming++;
      EXPECT_EQ(report, std::make_pair((int)PDW_ERR_RESOURCE, "no memory to read " + file));
    }
    EXPECT_EQ(naming, 1) << testing::PrintToString(read.reports);
  }
  EXPECT_EQ(read_whole, kFiles.size());
}

// The same for the files the writer reads line by line (an encoding file,
// the resource configuration): memory that cannot be had for a long line is
// reported as such, where the line read took it for the end of the file and
// went on with what it had read.
TEST_F(FileContents, MemoryThatCannotHoldALineIsReportedAsSuch) {
  // A logical line of 40,000 bytes, joined from lines that end in "\".
  std::string long_name;
  for (int i = 0; i < 40; i++) long_name += std::string(1000, 'b') + "\\\n";
  const std::map<std::string, std::string> kTexts = {
      {"encoding file", "A 65\n" + long_name + " 66\n"},
      {"resource configuration", ".\nFontAFM\n" + long_name + "=x.afm\nFace=x.afm\n.\n"},
  };
  const std::string res = path("fonts.res");
  for (const FileRole& role : file_roles()) {
    auto found = kTexts.find(role.role);
    if (found == kTexts.end()) continue;
    const std::string file = path("lines.txt");
    sheaf_test::write_file(file, found->second);
    SCOPED_TRACE(role.role);
    RoleRead read = read_in_role(role, file, res, 16384);
    EXPECT_TRUE(read.as_expected);
    EXPECT_EQ(std::count(read.reports.begin(), read.reports.end(),
                         std::make_pair((int)PDW_ERR_RESOURCE, "no memory to read " + file)),
              1)
        << testing::PrintToString(read.reports);
  }
}

// A file under a lease (as a file server holds on the files it serves) is
// opened as a plain open would: the open breaks the lease and waits for its
// holder to give it up. The holder here is this test: it takes a write
// lease (which every other open breaks), is told of the break by its
// signal, and gives the lease up; the writer's open (or the program's open
// of an input) runs on a thread of its own meanwhile, and says when it is
// done.
TEST_F(FileContents, AFileUnderALeaseOpensOnceTheLeaseIsBroken) {
  const std::string image = path("leased.png");
  ASSERT_EQ(sheaf_test::run_program({"convert", "-size", "8x6", "xc:red", image}).exit_status, 0);
  const std::string pdf = path("leased.pdf");
  ASSERT_TRUE(sheaf_test::write_text_document(pdf, sheaf_test::TextDocOptions()));
  const struct {
    const char* role;
    std::string file;
    std::function<bool(const std::string&)> open;
  } kCases[] = {
      {"png image", image, png_opens},
      {"file opened for appending", pdf,
       [](const std::string& file) {
         int code = 0;
         PdwContext* ctx = pdw_open_existing_file(file.c_str(), &code);
         pdw_delete(ctx);
         return ctx != nullptr;
       }},
      {"input of the program", pdf, input_opens},
  };
  LeaseSignal signals;
  ASSERT_GE(signals.fd(), 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.role);
    int held = take_lease(c.file);
    ASSERT_GE(held, 0) << errno;
    bool opened = false;
    EXPECT_TRUE(lease_broken_while(signals, held, [&] { opened = c.open(c.file); }));
    EXPECT_TRUE(opened);
    close(held);
  }
}

namespace {

// What the seam of the open by name does, once: rename fifo onto the name
// the open checked, and give the lease up, as a holder told of the break
// does.
struct FifoSwap {
  std::string fifo;
  int held = -1;
  bool done = false;
} fifo_swap;

void rename_fifo_onto_name(int folder, const char* name) {
  if (fifo_swap.done) return;
  fifo_swap.done = true;
  EXPECT_EQ(renameat(AT_FDCWD, fifo_swap.fifo.c_str(), folder, name), 0);
  EXPECT_EQ(fcntl(fifo_swap.held, F_SETLEASE, F_UNLCK), 0);
}

// A safety net, not a check: an open that waits for a writer of the FIFO
// at path is ended once a few seconds pass, by the writing end opened
// (without waiting) and closed, so that the test fails rather than hangs.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(const std::string& path)
      : done_(eventfd(0, EFD_CLOEXEC)), thread_([this, path] {
          struct pollfd wait = {done_, POLLIN, 0};
          if (poll(&wait, 1, 3000) != 0) return;
          int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (writer >= 0) close(writer);
        }) {}
  ~FifoWatchdog() {
    uint64_t one = 1;
    EXPECT_EQ(write(done_, &one, sizeof one), (ssize_t)sizeof one);
    thread_.join();
    close(done_);
  }

 private:
  int done_;
  std::thread thread_;
};

}  // namespace

// The file whose lease an open by name waits for is the regular file that
// the name led to: a FIFO renamed onto the name after the check (as the
// lease's holder, told of the break, may do) is never opened. The seam of
// the open renames it in that window and gives the lease up. An open by
// name gives the leased file itself, an image or an input of the program
// is read from it; the open for appending, which opens the name again for
// writing, finds the name no longer leads to the file checked and refuses.
TEST_F(FileContents, AFifoRenamedOntoALeasedFilesNameIsNotOpened) {
  const std::string image = path("made.png");
  ASSERT_EQ(sheaf_test::run_program({"convert", "-size", "8x6", "xc:red", image}).exit_status, 0);
  const std::string pdf = path("made.pdf");
  ASSERT_TRUE(sheaf_test::write_text_document(pdf, sheaf_test::TextDocOptions()));
  const std::string file = path("leased"), fifo = path("fifo");
  ino_t leased = 0;
  const struct {
    const char* role;
    std::string made;
    // The open of file: result as expected.
    std::function<bool()> open;
  } kCases[] = {
      {"open by name", pdf,
       [&] {
         int fd = open_file_by_name(file.c_str(), O_RDONLY | O_CLOEXEC);
         struct stat info;
         bool same =
             fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_ino == leased;
         if (fd >= 0) close(fd);
         return same;
       }},
      {"png image", image, [&] { return png_opens(file); }},
      {"file opened for appending", pdf,
       [&] {
         sheaf_test::WriterErrors errors;
         PdwContext* ctx = pdw_open_existing_file(file.c_str(), nullptr);
         pdw_delete(ctx);
         return !ctx && errors.has(PDW_ERR_IO, "cannot open " + file + " for appending");
       }},
      {"input of the program", pdf, [&] { return input_opens(file); }},
  };
  LeaseSignal signals;
  ASSERT_GE(signals.fd(), 0);
  set_open_by_name_seam(rename_fifo_onto_name);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.role);
    sheaf_test::write_file(file, sheaf_test::read_file(c.made));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int held = take_lease(file);
    ASSERT_GE(held, 0) << errno;
    struct stat info;
    ASSERT_EQ(fstat(held, &info), 0);
    leased = info.st_ino;
    fifo_swap = {fifo, held, false};
    bool as_expected;
    {
      FifoWatchdog watchdog(file);
      as_expected = c.open();
    }
    EXPECT_TRUE(fifo_swap.done);  // the open met the lease
    EXPECT_TRUE(as_expected);
    close(held);
    ASSERT_EQ(unlink(file.c_str()), 0);
    signals.drain();
  }
  set_open_by_name_seam(nullptr);
}
