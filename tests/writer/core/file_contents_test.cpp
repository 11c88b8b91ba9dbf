// Files read by name: only regular files are read. A folder or a FIFO given
// as an image, a font file, an encoding file or the resource configuration
// is reported as not a file; nothing waits for a FIFO's writer, and no
// allocation is asked for the size that a folder's stream seems to have. A
// regular file under a lease opens once the lease is broken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "app/reading/parsed_document.h"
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
// a limit that no file of these tests needs.
size_t largest_request = 0;
const size_t kRefusedAbove = (size_t)1 << 28;

void* noting_alloc(PdwContext*, size_t size, const char*) {
  if (size > largest_request) largest_request = size;
  return size > kRefusedAbove ? nullptr : std::calloc(1, size ? size : 1);
}

void* noting_realloc(PdwContext*, void* block, size_t size, const char*) {
  if (size > largest_request) largest_request = size;
  return size > kRefusedAbove ? nullptr : std::realloc(block, size ? size : 1);
}

const char* const kUrwAfm = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";

}  // namespace

using FileContents = sheaf_test::FolderTest;

TEST_F(FileContents, OnlyRegularFilesAreRead) {
  const std::string folder = path("folder");
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string res = path("fonts.res");
  struct Case {
    const char* role;
    // The resource configuration's text for the file (%F), when the role
    // is reached through it.
    std::string config;
    // The call that reads the file: result as expected.
    std::function<bool(PdwContext*, const std::string&)> read;
  };
  auto open_image = [](const char* type) {
    return [type](PdwContext* ctx, const std::string& file) {
      return pdw_open_image(ctx, type, file.c_str(), "", 0) == PDW_NO_INDEX;
    };
  };
  auto font_refused = [](PdwContext* ctx, const std::string&) {
    return pdw_find_font(ctx, "Face", "WinAnsi", 0) == -1;
  };
  const Case kCases[] = {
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
      // the font is written without it.
      {"Type 1 program",
       ".\nFontAFM\nFace=" + std::string(kUrwAfm) + "\n.\nFontOutline\nFace=%F\n.\n",
       [](PdwContext* ctx, const std::string&) {
         int32_t font = pdw_find_font(ctx, "Face", "WinAnsi", 1);
         if (font < 0) return false;
         pdw_begin_page(ctx, 100, 100, 0);
         pdw_set_font(ctx, font, 12);
         pdw_show_text_at(ctx, "Face", 10, 10);
         pdw_end_page(ctx);
         return pdw_end_document(ctx) == 1;
       }},
      {"resource configuration", "",
       [](PdwContext* ctx, const std::string& file) {
         sheaf_test::ScopedEnvironment env(PDW_RESOURCE_ENV, file.c_str());
         return pdw_lookup_resource(ctx, PDW_RESOURCE_AFM, "Face", 1) == nullptr;
       }},
  };
  for (const Case& c : kCases) {
    for (const std::string& file : {folder, fifo}) {
      SCOPED_TRACE(std::string(c.role) + " " + file);
      std::string config = c.config;
      size_t at = config.find("%F");
      if (at != std::string::npos) config.replace(at, 2, file);
      sheaf_test::write_file(res, config);
      sheaf_test::ScopedEnvironment env(PDW_RESOURCE_ENV, res.c_str());
      largest_request = 0;
      PdwContext* ctx =
          pdw_new_ex(nullptr, noting_alloc, noting_realloc, pdw_default_free, nullptr);
      ASSERT_NE(ctx, nullptr);
      ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
      sheaf_test::WriterErrors errors;
      EXPECT_TRUE(c.read(ctx, file));
      EXPECT_TRUE(errors.has(PDW_ERR_IO, file + " is not a file"));
      EXPECT_LT(largest_request, (size_t)1 << 20);
      size_t n = 0;
      pdw_output_data(ctx, &n);
      pdw_output_consume(ctx, n);
      pdw_delete(ctx);
    }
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
      {"png image", image,
       [](const std::string& file) {
         PdwContext* ctx = pdw_new();
         bool opened = pdw_open_output(ctx, nullptr) == 1 &&
                       pdw_open_image(ctx, "png", file.c_str(), "", 0) != PDW_NO_INDEX;
         pdw_delete(ctx);
         return opened;
       }},
      {"file opened for appending", pdf,
       [](const std::string& file) {
         int code = 0;
         PdwContext* ctx = pdw_open_existing_file(file.c_str(), &code);
         pdw_delete(ctx);
         return ctx != nullptr;
       }},
      {"input of the program", pdf,
       [](const std::string& file) {
         ParsedDocument document;
         return document.open(file.c_str(), nullptr, nullptr) == 1;
       }},
  };
  // The lease's signal is taken through a descriptor: blocked on every
  // thread (the writer's inherits the mask), it waits there.
  sigset_t lease_signal, before;
  sigemptyset(&lease_signal);
  sigaddset(&lease_signal, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &lease_signal, &before), 0);
  int signals = signalfd(-1, &lease_signal, SFD_CLOEXEC | SFD_NONBLOCK);
  ASSERT_GE(signals, 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.role);
    int held = open(c.file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(fcntl(held, F_SETSIG, SIGUSR1), 0);
    ASSERT_EQ(fcntl(held, F_SETLEASE, F_WRLCK), 0) << errno;
    int done = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(done, 0);
    bool opened = false;
    std::thread opener([&] {
      opened = c.open(c.file);
      uint64_t one = 1;
      EXPECT_EQ(write(done, &one, sizeof one), (ssize_t)sizeof one);
    });
    // The break, or the open's end without one.
    struct pollfd waits[2] = {{signals, POLLIN, 0}, {done, POLLIN, 0}};
    ASSERT_GT(poll(waits, 2, -1), 0);
    bool broken = (waits[0].revents & POLLIN) != 0;
    EXPECT_EQ(fcntl(held, F_SETLEASE, F_UNLCK), 0);
    opener.join();
    // A signal of this break left over would end the next case's wait.
    struct signalfd_siginfo left;
    while (read(signals, &left, sizeof left) > 0) {
    }
    EXPECT_TRUE(broken);
    EXPECT_TRUE(opened);
    close(done);
    close(held);
  }
  close(signals);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
