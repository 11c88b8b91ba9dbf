// The handle interface: the table's slots, opening and closing a file by
// handle, the page selections of the close, and a full table that leaves
// the file alone; and the files that the writer holds (for an update or a
// new document) against other writers: their locks, their names, and what
// is left of them when they are not written whole.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/drawn_page.h"
#include "support/file_lock.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/test_hooks.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

namespace {

using sheaf_test::FolderTest;
using sheaf_test::kDescriptionWrite;
using sheaf_test::kFlockExclusive;
using sheaf_test::kFlockShared;
using sheaf_test::kProcessRead;
using sheaf_test::kProcessWrite;
using sheaf_test::LockHolder;
using sheaf_test::LockKind;
using sheaf_test::output_of;
using sheaf_test::read_file;
using sheaf_test::run_program;
using sheaf_test::take_lock;

// The pages (from 1) whose text holds "Stamped <page>".
std::vector<int> stamped_pages(const std::string& path, int pages) {
  std::vector<int> found;
  const std::vector<std::string> texts = sheaf_test::page_texts(path);
  for (int p = 1; p <= pages && p <= static_cast<int>(texts.size()); p++)
    if (texts[p - 1].find("Stamped " + std::to_string(p)) != std::string::npos) found.push_back(p);
  return found;
}

class HandleInterfaceTest : public FolderTest {
 protected:
  // A plain five-page file (page k shows "doc page k").
  std::string five_pages(const std::string& name) {
    std::string file = path(name);
    sheaf_test::TextDocOptions options;
    options.pages = 5;
    EXPECT_TRUE(sheaf_test::write_text_document(file, options));
    return file;
  }

  // Holds file open for appending: through a context (*ctx), or through a
  // handle (*handle) with "Stamped <page>" queued for every page.
  void hold(const std::string& file, bool through_context, PdwContext** ctx, int32_t* handle) {
    int code = 0;
    if (through_context) {
      *ctx = pdw_open_existing_file(file.c_str(), &code);
      ASSERT_EQ(code, 1);
      return;
    }
    *handle = pdw_open_file_handle(file.c_str());
    ASSERT_GE(*handle, 1);
    ASSERT_EQ(pdw_add_text_stamp(*handle, 72, 72, 0, 0, "Stamped \\p", 0, 0, 0, 0, 0, 0, 0, 300,
                                 NULL, 12, 0, NULL, 0),
              1);
  }

  // Writes the holder's update (a context shows "Stamped 1" on page 1) and
  // closes it; the result of the finish or the close.
  int close_holder(PdwContext* ctx, int32_t handle) {
    if (!ctx) return pdw_close_file_handle(handle);
    if (pdw_begin_existing_page(ctx, 0)) {
      pdw_set_font(ctx, pdw_find_font(ctx, "Helvetica", "WinAnsi", 0), 14);
      pdw_show_text_at(ctx, "Stamped 1", 72, 100);
      pdw_end_existing_page(ctx, 0);
    }
    return pdw_finish_file(ctx);
  }
};

TEST_F(HandleInterfaceTest, SlotsRunFromOneTo1023) {
  EXPECT_EQ(pdw_handle_lookup(0), nullptr);
  EXPECT_EQ(pdw_handle_lookup(1024), nullptr);
  EXPECT_EQ(pdw_handle_lookup(-5), nullptr);
  EXPECT_EQ(pdw_handle_release(1024), 0);
  EXPECT_EQ(pdw_handle_release(0), 0);
  EXPECT_EQ(pdw_handle_register(nullptr), 0);

  // Any pointer may be registered: the table does not look at it.
  PdwContext* dummy = reinterpret_cast<PdwContext*>(this);
  std::vector<int32_t> handles;
  for (int i = 0; i < 1023; i++) handles.push_back(pdw_handle_register(dummy));
  EXPECT_EQ(handles.front(), 1);
  EXPECT_EQ(handles.back(), 1023);
  EXPECT_EQ(pdw_handle_lookup(512), dummy);

  // A full table refuses the open and leaves the file as it was.
  std::string path = five_pages("full.pdf");
  std::string before = read_file(path);
  EXPECT_EQ(pdw_open_file_handle(path.c_str()), -1);
  EXPECT_EQ(read_file(path), before);

  // A freed slot is the next one handed out.
  EXPECT_EQ(pdw_handle_release(700), 1);
  EXPECT_EQ(pdw_handle_lookup(700), nullptr);
  EXPECT_EQ(pdw_handle_register(dummy), 700);
  for (int32_t h : handles) pdw_handle_release(h);
  EXPECT_EQ(pdw_handle_lookup(1), nullptr);
}

TEST_F(HandleInterfaceTest, OpenResultsAndUnknownHandles) {
  EXPECT_EQ(pdw_open_file_handle(nullptr), 0);
  EXPECT_EQ(pdw_open_file_handle(""), 0);
  EXPECT_EQ(pdw_open_file_handle(path("missing.pdf").c_str()), -1);
  std::string junk = path("junk.pdf");
  sheaf_test::write_file(junk, "not a PDF file at all\n");
  EXPECT_EQ(pdw_open_file_handle(junk.c_str()), -3);
  EXPECT_EQ(pdw_close_file_handle(0), 0);
  EXPECT_EQ(pdw_close_file_handle(77), 0);
  EXPECT_EQ(pdw_add_text_stamp(77, 10, 10, 0, 0, "x", 0, 0, 0, 0, 0, 0, 0, 0, NULL, 0, 0, NULL, 0),
            0);
  EXPECT_EQ(pdw_set_page_selection(77, 1, 1), 0);
}

TEST_F(HandleInterfaceTest, CloseStampsTheSelectedPages) {
  const struct {
    int32_t first, count;
    std::vector<int> pages;
  } cases[] = {
      {0, 0, {1, 2, 3, 4, 5}},
      {PDW_SELECT_EVEN, PDW_SELECT_EVEN, {2, 4}},
      {PDW_SELECT_ODD, PDW_SELECT_ODD, {1, 3, 5}},
      {PDW_SELECT_LAST, PDW_SELECT_LAST, {5}},
      {4, 10, {4, 5}},
      {9, 0, {5}},         // first clamped to the last page
      {-1, 3, {1, 2, 3}},  // mixed codes are a range from page 1
      {2, 2, {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.count));
    std::string path = five_pages("select.pdf");
    std::string before = read_file(path);
    int32_t handle = pdw_open_file_handle(path.c_str());
    ASSERT_GE(handle, 1);
    EXPECT_NE(pdw_handle_lookup(handle), nullptr);
    ASSERT_EQ(pdw_add_text_stamp(handle, 72, 72, 0, 0, "Stamped \\p", 0, 0, 0, 0, 0, 0, 0, 300,
                                 NULL, 12, 0, NULL, 0),
              1);
    ASSERT_EQ(pdw_set_page_selection(handle, c.first, c.count), 1);
    EXPECT_EQ(pdw_close_file_handle(handle), 1);
    EXPECT_EQ(pdw_handle_lookup(handle), nullptr);
    EXPECT_TRUE(sheaf_test::check_pdf(path, 5));
    EXPECT_EQ(stamped_pages(path, 5), c.pages);
    std::string after = read_file(path);
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
  }
}

TEST_F(HandleInterfaceTest, EmptyTableStillWritesTheSelectedPages) {
  std::string path = five_pages("empty.pdf");
  std::string before = read_file(path);
  int32_t handle = pdw_open_file_handle(path.c_str());
  ASSERT_GE(handle, 1);
  ASSERT_EQ(pdw_set_page_selection(handle, 2, 2), 1);
  EXPECT_EQ(pdw_close_file_handle(handle), 1);
  EXPECT_TRUE(sheaf_test::check_pdf(path, 5));
  std::string update = read_file(path).substr(before.size());
  // Pages 2 and 3 of the fixture are objects written again under their own
  // numbers; they share one save and one restore stream, and the stream
  // opened for drawing, left empty, is not written.
  size_t streams = 0;
  for (size_t at = 0; (at = update.find("/Length", at)) != std::string::npos; at++) streams++;
  EXPECT_EQ(streams, 2u) << update;
  std::regex contents("/Contents *\\[ *(\\d+) 0 R +\\d+ 0 R +(\\d+) 0 R *\\]");
  std::vector<std::string> wrappers;
  for (auto it = std::sregex_iterator(update.begin(), update.end(), contents);
       it != std::sregex_iterator(); ++it)
    wrappers.push_back((*it)[1].str() + " " + (*it)[2].str());
  ASSERT_EQ(wrappers.size(), 2u) << update;
  EXPECT_EQ(wrappers[0], wrappers[1]);
}

TEST_F(HandleInterfaceTest, MissingFontOrImageMakesTheCloseFail) {
  std::string file = five_pages("fails.pdf");
  int32_t handle = pdw_open_file_handle(file.c_str());
  ASSERT_GE(handle, 1);
  ASSERT_EQ(pdw_add_text_stamp(handle, 72, 72, 0, 0, "No such font", 0, 0, 0, 0, 0, 0, 0, 0,
                               "NoSuchFont-Bold", 12, 0, NULL, 0),
            1);
  ASSERT_EQ(pdw_add_text_stamp(handle, 72, 144, 0, 0, "Stamped \\p", 0, 0, 0, 0, 0, 0, 0, 0, NULL,
                               12, 0, NULL, 0),
            1);
  EXPECT_EQ(pdw_close_file_handle(handle), 0);
  EXPECT_TRUE(sheaf_test::check_pdf(file, 5));
  std::string text = output_of({"pdftotext", "-q", file, "-"});
  EXPECT_EQ(text.find("No such font"), std::string::npos);
  EXPECT_EQ(stamped_pages(file, 5), (std::vector<int>{1, 2, 3, 4, 5}));

  std::string image = path("not_an_image.png");
  sheaf_test::write_file(image, "0123456789 is no image");
  handle = pdw_open_file_handle(file.c_str());
  ASSERT_GE(handle, 1);
  ASSERT_EQ(pdw_add_image_stamp(handle, 10, 10, 0, 0, image.c_str(), 0, 0, 0, 0, 0, 0, 0, NULL, 0),
            1);
  EXPECT_EQ(pdw_close_file_handle(handle), 0);
  EXPECT_TRUE(sheaf_test::check_pdf(file, 5));
}

// Free entries of the stamp table carry no image: a close that draws one
// text stamp reports nothing, though the caller opened image 0 on the
// handle's context.
TEST_F(HandleInterfaceTest, FreeStampEntriesCloseNoImage) {
  std::string file = five_pages("image.pdf");
  std::string png = path("red.png");
  ASSERT_EQ(run_program({"convert", "-size", "8x8", "xc:red", png}).exit_status, 0);
  int32_t handle = pdw_open_file_handle(file.c_str());
  ASSERT_GE(handle, 1);
  ASSERT_EQ(pdw_open_image_file(pdw_handle_lookup(handle), PDW_IMAGE_TYPE_PNG, png.c_str()), 0);
  ASSERT_EQ(pdw_add_text_stamp(handle, 72, 72, 0, 0, "Stamped \\p", 0, 0, 0, 0, 0, 0, 0, 300, NULL,
                               12, 0, NULL, 0),
            1);
  sheaf_test::WriterErrors errors;
  EXPECT_EQ(pdw_close_file_handle(handle), 1);
  EXPECT_EQ(errors.reports().size(), 0u)
      << errors.reports().size() << " reports, the first: " << errors.reports()[0].second;
  EXPECT_TRUE(sheaf_test::check_pdf(file, 5));
  EXPECT_EQ(stamped_pages(file, 5), (std::vector<int>{1, 2, 3, 4, 5}));
}

// While a context or a handle holds a file for appending, a second open of
// it for writing (to append, or to make a new document over it), under its
// name or through another link, is refused and writes nothing; the
// holder's update is written whole, and once it is closed the file opens
// again.
TEST_F(HandleInterfaceTest, ASecondOpenOfAHeldFileIsRefused) {
  enum Opener { kContext, kHandle, kCreate, kOutput };
  const struct {
    const char* name;
    Opener holder, second;
    bool link;
  } cases[] = {
      {"context, then context", kContext, kContext, false},
      {"context, then handle", kContext, kHandle, false},
      {"handle, then context", kHandle, kContext, false},
      {"handle, then handle through a hard link", kHandle, kHandle, true},
      {"handle, then a new file over it", kHandle, kCreate, false},
      {"context, then a new file over it through a hard link", kContext, kCreate, true},
      {"context, then a new output over it", kContext, kOutput, false},
      {"handle, then a new output over it through a hard link", kHandle, kOutput, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path("held.pdf").c_str());
    std::remove(path("link.pdf").c_str());
    std::string file = five_pages("held.pdf");
    std::string second_name = file;
    if (c.link) {
      second_name = path("link.pdf");
      ASSERT_EQ(link(file.c_str(), second_name.c_str()), 0);
    }
    PdwContext* ctx = nullptr;
    int32_t handle = 0;
    ASSERT_NO_FATAL_FAILURE(hold(file, c.holder == kContext, &ctx, &handle));
    const std::string before = read_file(file);
    {
      sheaf_test::WriterErrors errors;
      int second = 0;
      if (c.second == kContext) {
        PdwContext* other = pdw_open_existing_file(second_name.c_str(), &second);
        if (other) pdw_finish_file(other);
      } else if (c.second == kHandle) {
        second = pdw_open_file_handle(second_name.c_str());
        if (second >= 1) pdw_close_file_handle(second);
      } else {
        PdwContext* other =
            c.second == kCreate ? pdw_create_file(second_name.c_str(), 14) : pdw_new();
        if (c.second == kCreate)
          second = other ? 1 : -1;
        else
          second = pdw_open_output(other, second_name.c_str());
        if (second == 1) {
          pdw_begin_page(other, 612, 792, 0);
          pdw_end_page(other);
          pdw_finish_file(other);
        } else {
          pdw_delete(other);
        }
      }
      EXPECT_EQ(second, -1);
      EXPECT_EQ(errors.reports().size(), 1u);
      for (const auto& report : errors.reports())
        EXPECT_NE(report.second.find("open for appending already"), std::string::npos)
            << report.second;
    }
    EXPECT_EQ(read_file(file), before);

    EXPECT_EQ(close_holder(ctx, handle), 1);
    std::string message;
    EXPECT_TRUE(sheaf_test::check_pdf(file, 5, &message)) << message;
    EXPECT_EQ(stamped_pages(file, 5),
              (c.holder == kContext ? std::vector<int>{1} : std::vector<int>{1, 2, 3, 4, 5}));

    // Closed, the file opens again (under either name).
    int32_t again = pdw_open_file_handle(second_name.c_str());
    ASSERT_GE(again, 1);
    EXPECT_EQ(pdw_close_file_handle(again), 1);
    EXPECT_TRUE(sheaf_test::check_pdf(file, 5, &message)) << message;
  }
}

// A program of its own that appends an update through the writer
// (tests/tools/append_update.cpp): argv for file, holder kind and text.
std::vector<std::string> append_update(const std::string& file, const std::string& kind,
                                       const std::string& text) {
  return {SHEAF_APPEND_UPDATE, file, kind, text};
}

// The bytes that append_tail (a seam of the held file) appends to
// g_tail_file, once: between the check before a write of the update and the
// write, as another program might.
std::string g_tail_file, g_tail;

void append_tail(PdwContext*) {
  if (g_tail.empty()) return;
  std::ofstream tail(g_tail_file, std::ios::binary | std::ios::app);
  tail << g_tail;
  g_tail.clear();
}

// The writer's reports: code and text.
using Reports = std::vector<std::pair<int, std::string>>;

// Another program that takes no lock changes a file while a context or a
// handle holds it: it appends an update of its own (before the holder
// writes, or between the check before a write and the write), puts a new
// file in its place, or rewrites it in place with the same size. The
// holder's update is not written: the close gives 0 with the change
// reported once and nothing else, and the file stays as the other program
// left it, byte for byte.
TEST_F(HandleInterfaceTest, AFileChangedByAnotherProgramGetsNoUpdate) {
  enum Change { kAppend, kAppendWhileWriting, kReplace, kRewrite };
  const struct {
    const char* name;
    bool through_context;
    Change change;
  } cases[] = {
      {"context; an update appended", true, kAppend},
      {"handle; an update appended", false, kAppend},
      {"context; an update appended as the update is written", true, kAppendWhileWriting},
      {"handle; an update appended as the update is written", false, kAppendWhileWriting},
      {"context; a new file in its place", true, kReplace},
      {"handle; a new file in its place", false, kReplace},
      {"context; rewritten in place, of the same size", true, kRewrite},
      {"handle; rewritten in place, of the same size", false, kRewrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = five_pages("held.pdf");
    const std::string original = read_file(file);
    PdwContext* ctx = nullptr;
    int32_t handle = 0;
    ASSERT_NO_FATAL_FAILURE(hold(file, c.through_context, &ctx, &handle));
    // The other program's update, made on a copy.
    std::string other = path("other.pdf");
    sheaf_test::write_file(other, original);
    ASSERT_EQ(run_program(append_update(other, "context", "Other program")).exit_status, 0);
    std::string changed = read_file(other);
    if (c.change == kAppend) {
      std::ofstream tail(file, std::ios::binary | std::ios::app);
      tail << changed.substr(original.size());
    } else if (c.change == kAppendWhileWriting) {
      g_tail_file = file;
      g_tail = changed.substr(original.size());
      pdw_set_held_file_seams(ctx ? ctx : pdw_handle_lookup(handle), append_tail, nullptr, nullptr);
    } else if (c.change == kReplace) {
      ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
    } else {
      // The header's version, and a time of its own: a rewrite within the
      // clock's resolution may keep the time to the nanosecond.
      struct stat held;
      ASSERT_EQ(stat(file.c_str(), &held), 0);
      changed = original;
      changed.replace(0, 8, "%PDF-1.6");
      std::fstream rewrite(file, std::ios::binary | std::ios::in | std::ios::out);
      rewrite << changed.substr(0, 8);
      rewrite.close();
      struct timespec times[2] = {held.st_atim, held.st_mtim};
      times[1].tv_sec -= 5;
      ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    if (c.change != kAppendWhileWriting) {
      ASSERT_EQ(read_file(file), changed);
    }

    sheaf_test::WriterErrors errors;
    EXPECT_EQ(close_holder(ctx, handle), 0);
    EXPECT_EQ(
        errors.reports(),
        (Reports{{PDW_ERR_STATE, file + " was changed by another program since it was opened; "
                                        "the update is not written"}}));
    EXPECT_TRUE(g_tail.empty());
    EXPECT_EQ(read_file(file), changed);
    std::string message;
    EXPECT_TRUE(sheaf_test::check_pdf(file, 5, &message)) << message;
    EXPECT_EQ(stamped_pages(file, 5), std::vector<int>{});
    std::remove(file.c_str());
    std::remove(other.c_str());
  }
}

// A held file is locked: another program whose writer honours the lock
// (this writer, in a program of its own) can neither append to it nor make
// a new document over it (under its name, a hard link or a symbolic link)
// while it is held, and the file stays as it was until the holder writes
// its update; once the holder is closed the other program appends its own.
TEST_F(HandleInterfaceTest, AnotherProgramCannotOpenAHeldFile) {
  const struct {
    const char* kind;
    const char* name;  // "held.pdf", or a link to it
  } opens[] = {
      {"context", "held.pdf"}, {"handle", "held.pdf"},     {"create", "held.pdf"},
      {"create", "hard.pdf"},  {"create", "symbolic.pdf"}, {"output", "held.pdf"},
      {"output", "hard.pdf"},  {"output", "symbolic.pdf"},
  };
  for (bool through_context : {true, false}) {
    SCOPED_TRACE(through_context ? "context" : "handle");
    std::string file = five_pages("held.pdf");
    ASSERT_EQ(link(file.c_str(), path("hard.pdf").c_str()), 0);
    ASSERT_EQ(symlink(file.c_str(), path("symbolic.pdf").c_str()), 0);
    PdwContext* ctx = nullptr;
    int32_t handle = 0;
    ASSERT_NO_FATAL_FAILURE(hold(file, through_context, &ctx, &handle));
    const std::string before = read_file(file);
    for (const auto& open : opens) {
      SCOPED_TRACE(std::string(open.kind) + " " + open.name);
      std::string name = path(open.name);
      sheaf_test::ProgramResult refused = run_program(append_update(name, open.kind, "Other"));
      EXPECT_EQ(refused.exit_status, 1);
      EXPECT_EQ(refused.err, "3 " + name + " is locked by another program; it is left as it is\n");
      EXPECT_EQ(read_file(file), before);
    }
    EXPECT_EQ(close_holder(ctx, handle), 1);
    std::string message;
    EXPECT_TRUE(sheaf_test::check_pdf(file, 5, &message)) << message;
    EXPECT_EQ(stamped_pages(file, 5),
              (through_context ? std::vector<int>{1} : std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(run_program(append_update(file, "handle", "Other")).exit_status, 0);
    EXPECT_TRUE(sheaf_test::check_pdf(file, 5, &message)) << message;
    for (const char* name : {"held.pdf", "hard.pdf", "symbolic.pdf"})
      std::remove(path(name).c_str());
  }
}

// A new document made over a file takes the file's lock before it empties
// it, and keeps it to the close: while the document is written, another
// program whose writer honours the lock can neither append to the file nor
// make a new document over it, nor can a context or handle of this
// process; the file holds what the document wrote. Once it is closed,
// another program appends its update.
TEST_F(HandleInterfaceTest, ANewDocumentHoldsItsFileLocked) {
  for (bool through_create : {true, false}) {
    SCOPED_TRACE(through_create ? "pdw_create_file" : "pdw_open_output");
    std::string file = five_pages("new.pdf");
    PdwContext* ctx = through_create ? pdw_create_file(file.c_str(), 14) : pdw_new();
    ASSERT_NE(ctx, nullptr);
    if (!through_create) {
      ASSERT_EQ(pdw_open_output(ctx, file.c_str()), 1);
    }
    pdw_begin_page(ctx, 612, 792, 0);
    pdw_set_font(ctx, pdw_find_font(ctx, "Helvetica", "WinAnsi", 0), 14);
    pdw_show_text_at(ctx, "New document", 72, 100);
    pdw_end_page(ctx);
    ASSERT_EQ(pdw_flush_output_stream(ctx), 1);  // the page reaches the file
    const std::string written = read_file(file);
    ASSERT_EQ(written.compare(0, 8, "%PDF-1.4"), 0);
    for (const char* kind : {"context", "handle", "create", "output"}) {
      SCOPED_TRACE(kind);
      sheaf_test::ProgramResult refused = run_program(append_update(file, kind, "Other"));
      EXPECT_EQ(refused.exit_status, 1);
      EXPECT_EQ(refused.err, "3 " + file + " is locked by another program; it is left as it is\n");
      EXPECT_EQ(read_file(file), written);
    }
    {
      sheaf_test::WriterErrors errors;
      int code = 0;
      EXPECT_EQ(pdw_open_existing_file(file.c_str(), &code), nullptr);
      EXPECT_EQ(code, PDW_OPEN_REFUSED);
      EXPECT_EQ(pdw_open_file_handle(file.c_str()), PDW_OPEN_REFUSED);
      EXPECT_EQ(errors.reports(),
                Reports(2, std::make_pair(PDW_ERR_STATE, file + " is locked by another program; "
                                                                "it is left as it is")));
    }
    EXPECT_EQ(read_file(file), written);
    EXPECT_EQ(pdw_finish_file(ctx), 1);
    std::string message;
    EXPECT_TRUE(sheaf_test::check_pdf(file, 1, &message)) << message;
    EXPECT_EQ(run_program(append_update(file, "handle", "Stamped 1")).exit_status, 0);
    EXPECT_EQ(stamped_pages(file, 1), std::vector<int>{1});
    std::remove(file.c_str());
  }
}

// What another program writes to g_tail_file at a seam of the held file,
// once: the file's whole new text (a shorter one), or bytes appended
// later than append_tail's.
std::string g_rewrite, g_later_tail;

void rewrite_file(PdwContext*) {
  if (g_rewrite.empty()) return;
  sheaf_test::write_file(g_tail_file, g_rewrite);
  g_rewrite.clear();
}

void append_later_tail(PdwContext*) {
  if (g_later_tail.empty()) return;
  std::ofstream tail(g_tail_file, std::ios::binary | std::ios::app);
  tail << g_later_tail;
  g_later_tail.clear();
}

// Counts the writes of an update, and appends g_later_tail after the write
// of number g_append_after (from 1; 0: none).
int g_writes = 0, g_append_after = 0;

void count_writes(PdwContext* ctx) {
  if (++g_writes == g_append_after) append_later_tail(ctx);
}

// Another program that takes no lock writes to a held file while the
// update is written. The update's bytes are taken off only when they are
// the file's last ones, never with another program's bytes, and the
// result and the report say what is in the file: a file that the other
// program made shorter between the check and the write loses the update's
// bytes after its own; bytes that it appends while the update's are proven
// theirs keep them both (the update's are not the last ones); bytes that it
// appends right after the update's write leave the update whole in the
// file, before them: the end gives 1 and reports them.
TEST_F(HandleInterfaceTest, AnUpdateTakesOffOnlyItsOwnBytes) {
  enum Change { kShortenedBeforeTheWrite, kAppendedAsTheCutIsProven, kAppendedAfterTheWrite };
  const std::string shorter = "% another program's file, of 39 bytes.\n";
  const std::string before = "% another program's bytes, before\n";
  const std::string after = "% another program's bytes, after\n";
  for (Change change :
       {kShortenedBeforeTheWrite, kAppendedAsTheCutIsProven, kAppendedAfterTheWrite}) {
    for (bool through_context : {true, false}) {
      SCOPED_TRACE(std::to_string(change) + (through_context ? ", context" : ", handle"));
      std::string file = five_pages("held.pdf");
      const std::string original = read_file(file);
      PdwContext* ctx = nullptr;
      int32_t handle = 0;
      ASSERT_NO_FATAL_FAILURE(hold(file, through_context, &ctx, &handle));
      PdwContext* holder = ctx ? ctx : pdw_handle_lookup(handle);
      g_tail_file = file;
      if (change == kShortenedBeforeTheWrite) {
        g_rewrite = shorter;
        pdw_set_held_file_seams(holder, rewrite_file, nullptr, nullptr);
      } else if (change == kAppendedAsTheCutIsProven) {
        g_tail = before;
        g_later_tail = after;
        pdw_set_held_file_seams(holder, append_tail, nullptr, nullptr);
        pdw_set_held_file_race_seams(holder, nullptr, append_later_tail);
      } else {
        // After the update's last write: their number, from the same
        // update of a copy first.
        std::string copy = path("copy.pdf");
        sheaf_test::write_file(copy, original);
        PdwContext* counted = nullptr;
        int32_t counted_handle = 0;
        ASSERT_NO_FATAL_FAILURE(hold(copy, through_context, &counted, &counted_handle));
        g_writes = g_append_after = 0;
        pdw_set_held_file_race_seams(counted ? counted : pdw_handle_lookup(counted_handle),
                                     count_writes, nullptr);
        ASSERT_EQ(close_holder(counted, counted_handle), 1);
        g_append_after = g_writes;
        g_writes = 0;
        g_later_tail = after;
        pdw_set_held_file_race_seams(holder, count_writes, nullptr);
      }
      sheaf_test::WriterErrors errors;
      int closed = close_holder(ctx, handle);
      EXPECT_TRUE(g_rewrite.empty() && g_tail.empty() && g_later_tail.empty());
      const std::string now = read_file(file);
      const std::string changed = file + " was changed by another program";
      if (change == kShortenedBeforeTheWrite) {
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(now, shorter);
        EXPECT_EQ(errors.reports(),
                  (Reports{{PDW_ERR_STATE, changed + " since it was opened; the update is not "
                                                     "written"}}));
      } else if (change == kAppendedAsTheCutIsProven) {
        EXPECT_EQ(closed, 0);
        const size_t kept = original.size() + before.size();
        ASSERT_GT(now.size(), kept + after.size());
        EXPECT_EQ(now.substr(0, kept), original + before);
        EXPECT_EQ(now.substr(now.size() - after.size()), after);
        const size_t update = now.size() - kept - after.size();
        EXPECT_EQ(errors.reports(),
                  (Reports{{PDW_ERR_STATE, changed +
                                               " since it was opened; the update is not "
                                               "written whole: " +
                                               std::to_string(update) +
                                               " of its bytes stay in the file"}}));
      } else {
        EXPECT_EQ(closed, 1);
        ASSERT_GT(now.size(), original.size() + after.size());
        EXPECT_EQ(now.substr(0, original.size()), original);
        EXPECT_EQ(now.substr(now.size() - after.size()), after);
        EXPECT_EQ(errors.reports(),
                  (Reports{{PDW_ERR_STATE, changed + " as the update was written; the update is "
                                                     "in the file, followed by that program's "
                                                     "bytes"}}));
        // Without the other program's bytes the file is the updated one.
        std::string updated = path("updated.pdf");
        sheaf_test::write_file(updated, now.substr(0, now.size() - after.size()));
        std::string message;
        EXPECT_TRUE(sheaf_test::check_pdf(updated, 5, &message)) << message;
        EXPECT_EQ(stamped_pages(updated, 5),
                  (through_context ? std::vector<int>{1} : std::vector<int>{1, 2, 3, 4, 5}));
      }
      std::remove(file.c_str());
    }
  }
}

// The seams of the held file's sync and close: each fails with the errno
// of its name (the close after closing the stream).
int sync_fails_eio(int) {
  errno = EIO;
  return -1;
}
int sync_fails_einval(int) {
  errno = EINVAL;
  return -1;
}
int close_fails_eio(FILE* stream) {
  fclose(stream);
  errno = EIO;
  return EOF;
}

// The end of an update on the file system: a sync or a close that fails
// gives 0 with its report and takes the update back, to the file's bytes
// at the open; a file system that cannot sync (EINVAL) keeps the update as
// written; an update given up before it wrote anything leaves the file's
// size and time as they were.
TEST_F(HandleInterfaceTest, TheEndOfAnUpdateOnTheFileSystem) {
  enum End { kSyncFails, kCloseFails, kSyncUnsupported, kGivenUp };
  const struct {
    const char* name;
    End end;
  } cases[] = {
      {"the sync fails", kSyncFails},
      {"the close fails", kCloseFails},
      {"the file system cannot sync", kSyncUnsupported},
      {"given up before it wrote", kGivenUp},
  };
  for (const auto& c : cases) {
    for (bool through_context : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (through_context ? ", context" : ", handle"));
      std::string file = five_pages("held.pdf");
      // A time long past: a cut, even to the same size, would renew it.
      struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
      const std::string original = read_file(file);
      PdwContext* ctx = nullptr;
      int32_t handle = 0;
      ASSERT_NO_FATAL_FAILURE(hold(file, through_context, &ctx, &handle));
      PdwContext* holder = ctx ? ctx : pdw_handle_lookup(handle);
      sheaf_test::WriterErrors errors;
      std::string message;
      if (c.end == kGivenUp) {
        pdw_delete(holder);
        if (!ctx) pdw_handle_release(handle);
        struct stat after;
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, (off_t)original.size());
        EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
        EXPECT_EQ(after.st_mtim.tv_nsec, 0);
      } else if (c.end == kSyncUnsupported) {
        pdw_set_held_file_seams(holder, nullptr, sync_fails_einval, nullptr);
        EXPECT_EQ(close_holder(ctx, handle), 1);
        EXPECT_EQ(errors.reports(), Reports{});
        EXPECT_TRUE(sheaf_test::check_pdf(file, 5, &message)) << message;
        EXPECT_EQ(stamped_pages(file, 5),
                  (through_context ? std::vector<int>{1} : std::vector<int>{1, 2, 3, 4, 5}));
      } else {
        if (c.end == kSyncFails)
          pdw_set_held_file_seams(holder, nullptr, sync_fails_eio, nullptr);
        else
          pdw_set_held_file_seams(holder, nullptr, nullptr, close_fails_eio);
        EXPECT_EQ(close_holder(ctx, handle), 0);
        EXPECT_EQ(
            errors.reports(),
            (Reports{
                c.end == kSyncFails
                    ? std::make_pair(PDW_ERR_IO, file + " could not be written to the disk")
                    : std::make_pair(PDW_ERR_IO, std::string("closing the output file failed"))}));
        EXPECT_EQ(read_file(file), original);
      }
      std::remove(file.c_str());
    }
  }
}

// An update that meets the file-size limit (SIGXFSZ ignored) gives 0 and
// is taken back whole, wherever it stops: in the first write, half-way, or
// at its last byte; the file keeps its bytes.
TEST_F(HandleInterfaceTest, AnUpdateStoppedByTheFileSizeLimitIsTakenBack) {
  for (const char* kind : {"context", "handle"}) {
    SCOPED_TRACE(kind);
    std::string file = five_pages("in.pdf");
    const std::string before = read_file(file);
    std::string whole = path("whole.pdf");
    sheaf_test::write_file(whole, before);
    ASSERT_EQ(run_program(append_update(whole, kind, "Stamped")).exit_status, 0);
    const long long size = (long long)before.size(), updated = (long long)read_file(whole).size();
    ASSERT_GT(updated, size + 2);
    for (long long limit : {size + 1, (size + updated) / 2, updated - 1}) {
      SCOPED_TRACE(limit);
      std::string cut = path("cut.pdf");
      sheaf_test::write_file(cut, before);
      sheaf_test::ProgramResult run =
          run_program(append_update(cut, kind, "Stamped"), {}, "", limit);
      EXPECT_EQ(run.exit_status, 1) << run.err;
      EXPECT_EQ(read_file(cut), before);
    }
  }
}

// A new document of one page in ctx, showing text, finished: the result of
// pdw_finish_file.
int finish_one_page(PdwContext* ctx, const char* text) {
  pdw_begin_page(ctx, 612, 792, 0);
  pdw_set_font(ctx, pdw_find_font(ctx, "Helvetica", "WinAnsi", 0), 14);
  pdw_show_text_at(ctx, text, 72, 100);
  pdw_end_page(ctx);
  return pdw_finish_file(ctx);
}

// What the seams of a new document's file do to the name g_taken_name, as
// another writer might: another context opens a new document on it
// (g_other_document, the open's result in g_other_open), or another program
// renames its finished file, of the bytes g_other_bytes, onto it.
std::string g_taken_name, g_other_bytes;
PdwContext* g_other_document = nullptr;
int g_other_open = 0;

void open_other_document(PdwContext*) {
  g_other_document = pdw_new();
  g_other_open = pdw_open_output(g_other_document, g_taken_name.c_str());
}

// Another context writes its whole document into the file and gives it up.
void write_other_document(PdwContext* ctx) {
  open_other_document(ctx);
  g_other_open = finish_one_page(g_other_document, "Other document");
  g_other_document = nullptr;
}

void rename_other_file(PdwContext*) {
  std::string saved = g_taken_name + ".saved";
  sheaf_test::write_file(saved, g_other_bytes);
  std::rename(saved.c_str(), g_taken_name.c_str());
}

// Another writer takes a new document's file between its open and its
// lock: another context's new document opens the file that the open made
// and locks it first, or another program renames its finished file onto
// the name (as careful programs save), over a file made or found. The open
// is refused with the reason and leaves the name to the other one: its
// document, finished, is in the file; its file keeps its bytes.
TEST_F(HandleInterfaceTest, AFileTakenBeforeItIsLockedIsLeftToTheOtherWriter) {
  const struct {
    const char* name;
    bool made;
    void (*take)(PdwContext*);
  } cases[] = {
      {"made; another context's document locks it first", true, open_other_document},
      {"made; another context's document written whole in it first", true, write_other_document},
      {"made; another program's file renamed onto it", true, rename_other_file},
      {"found; another program's file renamed onto it", false, rename_other_file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = path("new.pdf");
    std::remove(file.c_str());
    if (!c.made) five_pages("new.pdf");
    g_taken_name = file;
    g_other_bytes = "%PDF-1.4\n% another program's file\n";
    g_other_document = nullptr;
    g_other_open = 0;
    PdwContext* ctx = pdw_new();
    pdw_set_made_file_seams(ctx, c.take, nullptr);
    sheaf_test::WriterErrors errors;
    EXPECT_EQ(pdw_open_output(ctx, file.c_str()), -1);
    pdw_delete(ctx);
    if (c.take == open_other_document) {
      EXPECT_EQ(errors.reports(),
                (Reports{{PDW_ERR_STATE, file + " is locked by another program; it is left as "
                                                "it is"}}));
      ASSERT_EQ(g_other_open, 1);
      EXPECT_EQ(finish_one_page(g_other_document, "Other document"), 1);
      std::string message;
      EXPECT_TRUE(sheaf_test::check_pdf(file, 1, &message)) << message;
      EXPECT_NE(output_of({"pdftotext", "-q", file, "-"}).find("Other document"),
                std::string::npos);
    } else if (c.take == write_other_document) {
      // Its lock is given up by then: the bytes found under ours are its.
      EXPECT_EQ(errors.reports(),
                (Reports{{PDW_ERR_STATE, file + " was written by another program as it was "
                                                "opened; it is left as it is"}}));
      EXPECT_EQ(g_other_open, 1);
      std::string message;
      EXPECT_TRUE(sheaf_test::check_pdf(file, 1, &message)) << message;
      EXPECT_NE(output_of({"pdftotext", "-q", file, "-"}).find("Other document"),
                std::string::npos);
    } else {
      EXPECT_EQ(errors.reports(),
                (Reports{{PDW_ERR_STATE, file + " was replaced or removed by another program as "
                                                "it was opened; it is left as it is"}}));
      EXPECT_EQ(read_file(file), g_other_bytes);
    }
  }
}

// A file that a new document's open made and that is not written whole
// (the context deleted with the document open, an end refused for want of
// pages, a close that fails) is removed while the document still holds it
// locked, and only while its name leads to it: another context's new
// document on the name is refused meanwhile (the name is then removed),
// and a file that another program renamed onto the name is left alone,
// with the report.
TEST_F(HandleInterfaceTest, AnUnfinishedMadeFileIsRemovedOnlyWhileItIsItsOwn) {
  enum End { kDeleted, kWithoutPages, kCloseFails };
  const struct {
    const char* name;
    End end;
    std::pair<int, std::string> report;
  } ends[] = {
      {"deleted while open", kDeleted, {0, "pdw_delete: document still open"}},
      {"finished without pages", kWithoutPages, {PDW_ERR_STATE, "document without pages"}},
      {"the close fails", kCloseFails, {PDW_ERR_IO, "closing the output file failed"}},
  };
  const struct {
    const char* name;
    void (*take)(PdwContext*);
  } takers[] = {
      {"nobody takes the name", nullptr},
      {"another context's document", open_other_document},
      {"another program's file renamed onto it", rename_other_file},
  };
  for (const auto& end : ends) {
    for (const auto& taker : takers) {
      SCOPED_TRACE(std::string(end.name) + "; " + taker.name);
      std::string file = path("new.pdf");
      std::remove(file.c_str());
      g_taken_name = file;
      g_other_bytes = "%PDF-1.4\n% another program's file\n";
      g_other_document = nullptr;
      g_other_open = 0;
      PdwContext* ctx = pdw_new();
      pdw_set_made_file_seams(ctx, nullptr, taker.take);
      ASSERT_EQ(pdw_open_output(ctx, file.c_str()), 1);
      sheaf_test::WriterErrors errors;
      if (end.end == kDeleted) {
        pdw_delete(ctx);
      } else if (end.end == kWithoutPages) {
        EXPECT_EQ(pdw_finish_file(ctx), 0);
      } else {
        pdw_set_held_file_seams(ctx, nullptr, nullptr, close_fails_eio);
        EXPECT_EQ(finish_one_page(ctx, "New document"), 0);
      }
      Reports expected{end.report};
      if (taker.take == open_other_document) {
        expected.emplace_back(PDW_ERR_STATE,
                              file + " is locked by another program; it is left as it is");
        EXPECT_EQ(g_other_open, -1);
        if (g_other_open == 1)
          finish_one_page(g_other_document, "Other document");
        else
          pdw_delete(g_other_document);
      }
      if (taker.take == rename_other_file) {
        expected.emplace_back(PDW_ERR_STATE,
                              file + " leads to another file now; it is left as it is");
        EXPECT_EQ(read_file(file), g_other_bytes);
      } else {
        EXPECT_EQ(access(file.c_str(), F_OK), -1);
      }
      EXPECT_EQ(errors.reports(), expected);
    }
  }
}

// A file that another program holds locked, with flock (exclusive or
// shared, as flock(1) and many programs take it) as with fcntl (the lock
// of an open file description or of a process, write or read), is refused
// to a new document made over it and to an update appended to it: the
// refusal is reported, and the file keeps its bytes.
TEST_F(HandleInterfaceTest, AFileLockedByAnotherProgramWithEitherKindIsRefused) {
  const struct {
    const char* name;
    LockKind kind;
  } locks[] = {
      {"flock, exclusive", kFlockExclusive},
      {"flock, shared", kFlockShared},
      {"fcntl, an open file description's write lock", kDescriptionWrite},
      {"fcntl, a process's write lock", kProcessWrite},
      {"fcntl, a process's read lock", kProcessRead},
  };
  for (const auto& lock : locks) {
    for (bool append : {false, true}) {
      SCOPED_TRACE(std::string(lock.name) + (append ? "; appended to" : "; a new document"));
      std::string file = five_pages("locked.pdf");
      const std::string before = read_file(file);
      LockHolder holder(file, lock.kind);
      ASSERT_TRUE(holder.taken());
      sheaf_test::WriterErrors errors;
      if (append) {
        int code = 0;
        PdwContext* ctx = pdw_open_existing_file(file.c_str(), &code);
        EXPECT_EQ(code, PDW_OPEN_REFUSED);
        if (ctx) close_holder(ctx, 0);
      } else {
        PdwContext* ctx = pdw_create_file(file.c_str(), 14);
        EXPECT_EQ(ctx, nullptr);
        if (ctx) finish_one_page(ctx, "New document");
      }
      EXPECT_EQ(errors.reports(),
                (Reports{{PDW_ERR_STATE, file + " is locked by another program; it is left as "
                                                "it is"}}));
      EXPECT_EQ(read_file(file), before);
    }
  }
}

// A fake flock of a file system that makes flock locks as fcntl locks of
// the process over the whole file (as some network file systems do): they
// conflict with the open file description locks of the same process. It
// counts the locks it refuses.
int g_emulated_refusals = 0;

int flock_as_process_lock(int fd, int operation) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = (operation & LOCK_UN) ? F_UNLCK : (operation & LOCK_EX) ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, (operation & LOCK_NB) ? F_SETLK : F_SETLKW, &lock) == 0) return 0;
  if (errno == EACCES || errno == EAGAIN) {
    g_emulated_refusals++;
    errno = EWOULDBLOCK;
  }
  return -1;
}

// 1 when another open of file takes an exclusive lock at once: with flock,
// or (emulated: where flock locks are fcntl locks) as an open file
// description's fcntl lock. The lock goes with the open again.
bool others_lock(const std::string& file, bool emulated) {
  int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool had = take_lock(fd, emulated ? kDescriptionWrite : kFlockExclusive) == 0;
  close(fd);
  return had;
}

// A new document's file and a file opened for appending are held with an
// exclusive flock too, from the open to the close: another open of the
// file cannot take one meanwhile, and takes it once they are closed. Where
// flock locks are fcntl locks of the process, the open does not refuse
// itself for its own fcntl lock: the document and the update are written,
// and the file is held all the same.
TEST_F(HandleInterfaceTest, OurFilesAreHeldWithFlockToo) {
  enum Opener { kCreate, kOutput, kContext, kHandle };
  const struct {
    const char* name;
    Opener opener;
    bool emulated;
  } cases[] = {
      {"pdw_create_file", kCreate, false},
      {"pdw_open_output", kOutput, false},
      {"pdw_open_existing_file", kContext, false},
      {"pdw_open_file_handle", kHandle, false},
      {"pdw_open_output, flock as fcntl locks", kOutput, true},
      {"pdw_open_for_append, flock as fcntl locks", kContext, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = five_pages("held.pdf");
    g_emulated_refusals = 0;
    sheaf_test::WriterErrors errors;
    PdwContext* ctx = nullptr;
    int32_t handle = 0;
    if (c.opener == kCreate) {
      ctx = pdw_create_file(file.c_str(), 14);
    } else if (c.opener == kHandle) {
      ASSERT_NO_FATAL_FAILURE(hold(file, false, &ctx, &handle));
    } else if (!c.emulated && c.opener == kContext) {
      ASSERT_NO_FATAL_FAILURE(hold(file, true, &ctx, &handle));
    } else {
      ctx = pdw_new();
      if (c.emulated) pdw_set_file_lock_seam(ctx, flock_as_process_lock);
      int opened = c.opener == kOutput ? pdw_open_output(ctx, file.c_str())
                                       : pdw_open_for_append(ctx, file.c_str());
      if (opened != 1) {
        pdw_delete(ctx);
        ctx = nullptr;
      }
    }
    EXPECT_TRUE(ctx || handle >= 1);
    if (!ctx && handle < 1) continue;
    if (c.emulated) {
      EXPECT_GE(g_emulated_refusals, 1);
    }
    EXPECT_FALSE(others_lock(file, c.emulated));
    int closed = c.opener == kCreate || c.opener == kOutput ? finish_one_page(ctx, "New document")
                                                            : close_holder(ctx, handle);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(errors.reports(), Reports{});
    EXPECT_TRUE(others_lock(file, c.emulated));
    std::string message;
    EXPECT_TRUE(
        sheaf_test::check_pdf(file, c.opener == kCreate || c.opener == kOutput ? 1 : 5, &message))
        << message;
    std::remove(file.c_str());
  }
}

// A new document at name, started by pdw_create_file or by pdw_open_output
// on a context of its own, at version; null when the open was refused.
PdwContext* new_document_at(const std::string& name, bool create, int32_t version) {
  if (create) return pdw_create_file(name.c_str(), version);
  PdwContext* ctx = pdw_new();
  pdw_set_version(ctx, version);
  if (pdw_open_output(ctx, name.c_str()) == 1) return ctx;
  pdw_delete(ctx);
  return nullptr;
}

// A new document over a name that takes none: a FIFO that nothing reads,
// a symbolic link to one, a socket, a folder, a block device (only the
// superuser may make one). A FIFO without a reader is refused at once
// ("<path> is a FIFO that nothing reads"), never waited for; the others
// are refused without being opened ("<path> is not a regular file"). None
// of them is opened, so that no byte is written and a FIFO's reader that
// comes later never sees a writer come and go. Each open runs in a child
// process that an alarm ends, so that an open that waits fails instead of
// hanging.
TEST_F(HandleInterfaceTest, ANewDocumentIsNeverWrittenToWhatTakesNone) {
  const std::string fifo = path("fifo.pdf"), link = path("link.pdf"), socket_name = path("socket"),
                    folder = path("folder.pdf"), block = path("block.pdf"),
                    no_driver = path("no-driver.pdf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listening, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_name.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_name.c_str(), socket_name.size() + 1);
  ASSERT_EQ(bind(listening, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
  std::vector<std::pair<std::string, std::string>> names = {
      {fifo, fifo + " is a FIFO that nothing reads"},
      {link, link + " is a FIFO that nothing reads"},
      {socket_name, socket_name + " is not a regular file"},
      {folder, folder + " is not a regular file"},
  };
  if (mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0)
    names.emplace_back(block, block + " is not a regular file");
  // A character device whose driver the system lacks (a major number kept
  // for local use) refuses its open as a FIFO without a reader does; it is
  // no FIFO, and a device that cannot be opened.
  if (mknod(no_driver.c_str(), S_IFCHR | 0600, makedev(240, 0)) == 0)
    names.emplace_back(no_driver, "cannot create " + no_driver);
  // Any open of them from here on (the link leads to a FIFO watched) shows
  // as an event.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const auto& name : names)
    ASSERT_GE(inotify_add_watch(watch, name.first.c_str(), IN_OPEN), 0);
  for (const auto& name : names) {
    for (bool create : {true, false}) {
      SCOPED_TRACE(name.first + (create ? ", pdw_create_file" : ", pdw_open_output"));
      // 0: refused with the report; 2: opened (a page written and finished);
      // 3: refused with other reports.
      int status = sheaf_test::exit_status_in_child([&]() {
        alarm(10);
        sheaf_test::WriterErrors errors;
        PdwContext* ctx = new_document_at(name.first, create, 14);
        if (ctx) {
          finish_one_page(ctx, "New document");
          return 2;
        }
        return errors.reports() == Reports{{PDW_ERR_IO, name.second}} ? 0 : 3;
      });
      EXPECT_EQ(status, 0);
    }
  }
  char events[4096];
  EXPECT_EQ(read(watch, events, sizeof events), -1) << "a FIFO, a folder or a device was opened";
  close(watch);
  close(listening);
}

// A new document over a stream that a reader takes: a FIFO that a program
// reads, a link to one, /dev/stdout where the standard output is a pipe,
// and a character device (/dev/null). The document is written straight
// through as "-" writes it to the standard output: the end gives 1, and
// the reader gets one whole PDF file. As on a pipe, the header cannot be
// written again once it has left the output: a feature that needs more
// (a web link on page 2, PDF 1.1) is reported as above the header taken
// (code 3), and the file says the version it was opened with. A device
// that can seek takes the header again, as a file does: no report.
TEST_F(HandleInterfaceTest, AStreamAtTheNameTakesTheDocumentAsTheStandardOutputDoes) {
  enum Stream { kReadFifo, kLinkToReadFifo, kStandardOutputPipe, kNullDevice };
  const struct {
    const char* name;
    Stream stream;
  } streams[] = {
      {"a FIFO that a program reads", kReadFifo},
      {"a link to a FIFO that a program reads", kLinkToReadFifo},
      {"/dev/stdout, a pipe", kStandardOutputPipe},
      {"/dev/null", kNullDevice},
  };
  for (const auto& s : streams) {
    for (bool create : {true, false}) {
      SCOPED_TRACE(std::string(s.name) + (create ? ", pdw_create_file" : ", pdw_open_output"));
      std::string name = s.stream == kNullDevice ? "/dev/null" : "/dev/stdout";
      int reader = -1, pipe_ends[2] = {-1, -1};
      if (s.stream == kReadFifo || s.stream == kLinkToReadFifo) {
        const std::string fifo = path("read.pdf"), link = path("link.pdf");
        std::remove(fifo.c_str());
        std::remove(link.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
        name = s.stream == kReadFifo ? fifo : link;
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      } else if (s.stream == kStandardOutputPipe) {
        ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
        reader = pipe_ends[0];
      }
      ASSERT_TRUE(s.stream == kNullDevice || reader >= 0);
      const bool piped = s.stream != kNullDevice;
      // 0: finished with the reports expected; 2: refused; 3: finished
      // otherwise.
      int status = sheaf_test::exit_status_in_child([&]() {
        alarm(10);
        if (pipe_ends[1] >= 0 && dup2(pipe_ends[1], 1) != 1) return 4;
        sheaf_test::WriterErrors errors;
        PdwContext* ctx = new_document_at(name, create, 10);
        if (!ctx) return 2;
        if (sheaf_test::finish_with_link_past_the_header(ctx) != 1) return 3;
        std::vector<int> codes;
        for (const auto& report : errors.reports()) codes.push_back(report.first);
        return codes == (piped ? std::vector<int>{PDW_ERR_STATE} : std::vector<int>{}) ? 0 : 3;
      });
      if (pipe_ends[1] >= 0) close(pipe_ends[1]);
      EXPECT_EQ(status, 0);
      if (!piped) continue;
      std::string got;
      char chunk[4096];
      ssize_t n;
      while ((n = read(reader, chunk, sizeof chunk)) > 0) got.append(chunk, (size_t)n);
      close(reader);
      EXPECT_EQ(got.substr(0, 8), "%PDF-1.0");
      EXPECT_EQ(got.find("%PDF-", 1), std::string::npos);
      const std::string received = path("received.pdf");
      sheaf_test::write_file(received, got);
      std::string message;
      EXPECT_TRUE(sheaf_test::check_pdf(received, 2, &message)) << message;
    }
  }
}

// What is done to g_taken_name: nothing, another program's file (of
// g_other_bytes) renamed onto it, the name removed, or the name removed
// and another file made there: a file of g_other_bytes, or a FIFO. A file
// system may give a file made there the inode number of a file that is
// closed (ext4 often does).
enum NameTaking { kNameKept, kNameRenamedOnto, kNameRemoved, kNameMadeAgain, kFifoMadeThere };
NameTaking g_name_taking = kNameKept;

void take_name(NameTaking taking) {
  if (taking == kNameRenamedOnto) rename_other_file(nullptr);
  if (taking == kNameRemoved || taking == kNameMadeAgain || taking == kFifoMadeThere)
    std::remove(g_taken_name.c_str());
  if (taking == kNameMadeAgain) sheaf_test::write_file(g_taken_name, g_other_bytes);
  if (taking == kFifoMadeThere) {
    EXPECT_EQ(mkfifo(g_taken_name.c_str(), 0600), 0);
  }
}

// true when a descriptor of this process is open on the file of info.
bool open_in_this_process(const struct stat& info) {
  DIR* descriptors = opendir("/proc/self/fd");
  if (!descriptors) return false;
  bool open = false;
  while (const struct dirent* entry = readdir(descriptors)) {
    struct stat file;
    if (entry->d_name[0] != '.' && fstatat(dirfd(descriptors), entry->d_name, &file, 0) == 0 &&
        file.st_dev == info.st_dev && file.st_ino == info.st_ino)
      open = true;
  }
  closedir(descriptors);
  return open;
}

// The seams of the end: the close of the file counts its runs; the look at
// the name notes whether the file that the name leads to then is still
// open (no close has run, a descriptor of this process is open on it),
// and takes the name as g_name_taking says.
int g_closes = 0;
bool g_open_at_look = false;

int count_close(FILE* stream) {
  g_closes++;
  return fclose(stream);
}

void take_name_at_look(PdwContext*) {
  struct stat ours;
  g_open_at_look =
      stat(g_taken_name.c_str(), &ours) == 0 && g_closes == 0 && open_in_this_process(ours);
  take_name(g_name_taking);
}

// A program that ignores the locks renames its own file onto the name of
// a file being written (as careful programs save), or removes the name
// (and may make a file or a FIFO there): between the pages of a new
// document, or at the last moment, as the end of a new document or of an
// update looks for its file at its name. That look is made while the file
// is still open, so that no file made at the name meanwhile can have been
// given its inode number. The end gives 0 and reports that the document or
// update is not at that path, and leaves what is at the name as it is: the
// other program's file, its FIFO, or nothing. A name kept to the end gives
// 1 without a report.
TEST_F(HandleInterfaceTest, ADocumentWhoseNameIsTakenAsItIsWrittenIsNotAtThatPath) {
  enum Writer { kMadeDocument, kFoundDocument, kContextUpdate, kHandleUpdate };
  const struct {
    const char* name;
    Writer writer;
  } writers[] = {
      {"a new document, its file made", kMadeDocument},
      {"a new document, its file found", kFoundDocument},
      {"an update, through a context", kContextUpdate},
      {"an update, through a handle", kHandleUpdate},
  };
  const struct {
    const char* name;
    NameTaking taking;
    bool between_pages;
  } takings[] = {
      {"the name kept", kNameKept, false},
      {"another program's file renamed onto it at the end's look", kNameRenamedOnto, false},
      {"the name removed at the end's look", kNameRemoved, false},
      {"another file made at the name at the end's look", kNameMadeAgain, false},
      {"a FIFO made at the name at the end's look", kFifoMadeThere, false},
      {"another program's file renamed onto it between pages", kNameRenamedOnto, true},
      {"the name removed between pages", kNameRemoved, true},
  };
  for (const auto& w : writers) {
    const bool update = w.writer == kContextUpdate || w.writer == kHandleUpdate;
    for (const auto& t : takings) {
      // An update is refused at its first write once its name is taken.
      if (update && t.between_pages) continue;
      SCOPED_TRACE(std::string(w.name) + "; " + t.name);
      std::string file = path("taken.pdf");
      std::remove(file.c_str());
      if (w.writer != kMadeDocument) five_pages("taken.pdf");
      g_taken_name = file;
      g_other_bytes = "%PDF-1.4\n% another program's file\n";
      g_name_taking = t.between_pages ? kNameKept : t.taking;
      g_closes = 0;
      g_open_at_look = false;
      sheaf_test::WriterErrors errors;
      int ended = 0;
      if (update) {
        PdwContext* ctx = nullptr;
        int32_t handle = 0;
        ASSERT_NO_FATAL_FAILURE(hold(file, w.writer == kContextUpdate, &ctx, &handle));
        PdwContext* held = ctx ? ctx : pdw_handle_lookup(handle);
        pdw_set_held_file_seams(held, nullptr, nullptr, count_close);
        pdw_set_name_look_seam(held, take_name_at_look);
        ended = close_holder(ctx, handle);
      } else {
        PdwContext* ctx = pdw_new();
        ASSERT_EQ(pdw_open_output(ctx, file.c_str()), 1);
        pdw_set_held_file_seams(ctx, nullptr, nullptr, count_close);
        pdw_set_name_look_seam(ctx, take_name_at_look);
        pdw_begin_page(ctx, 612, 792, 0);
        pdw_end_page(ctx);
        if (t.between_pages) take_name(t.taking);
        ended = finish_one_page(ctx, "New document");
      }
      g_name_taking = kNameKept;
      if (!t.between_pages) {
        EXPECT_TRUE(g_open_at_look) << "the end looked at the name once the file was closed";
      }
      EXPECT_EQ(g_closes, 1);
      if (t.taking == kNameKept) {
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(errors.reports(), Reports{});
        std::string message;
        EXPECT_TRUE(sheaf_test::check_pdf(file, update ? 5 : 2, &message)) << message;
        continue;
      }
      const std::string what = update ? "update" : "document";
      EXPECT_EQ(ended, 0);
      EXPECT_EQ(errors.reports(),
                (Reports{{PDW_ERR_STATE, file +
                                             " was replaced or removed by another program as "
                                             "the " +
                                             what + " was written; the " + what +
                                             " is not at that path"}}));
      struct stat now;
      const bool there = lstat(file.c_str(), &now) == 0;
      if (t.taking == kNameRenamedOnto || t.taking == kNameMadeAgain) {
        EXPECT_EQ(read_file(file), g_other_bytes);
      } else if (t.taking == kFifoMadeThere) {
        EXPECT_TRUE(there && S_ISFIFO(now.st_mode));
      } else {
        EXPECT_FALSE(there);
      }
    }
  }
}

// The folder that the seam before the lock of a new document's file makes
// the working folder.
std::string g_next_folder;

void change_folder(PdwContext*) {
  EXPECT_EQ(chdir(g_next_folder.c_str()), 0);
}

// A relative name is looked up where the open looked it up: a caller that
// makes doc.pdf in one folder and changes its working folder to another
// (which holds a doc.pdf of its own) before the end, or between the open
// of a new document's file and its lock, gets its document or update
// whole at the name in the first folder, the end giving 1 without a
// report. A made file that is not written whole (deleted with its document
// open, or a close that fails) is removed from the first folder. The
// second folder's doc.pdf is never touched.
TEST_F(HandleInterfaceTest, ARelativeNameIsLookedUpFromTheFolderOfItsOpen) {
  enum Writer { kMadeDocument, kFoundDocument, kContextUpdate, kHandleUpdate };
  enum End { kWhole, kDeleted, kCloseFails };
  const struct {
    const char* name;
    Writer writer;
    bool at_lock;  // the folder changed between the open and the lock
    End end;
  } cases[] = {
      {"a new document, its file made", kMadeDocument, false, kWhole},
      {"a new document, its file found", kFoundDocument, false, kWhole},
      {"a new document, the folder changed before the lock", kMadeDocument, true, kWhole},
      {"an update, through a context", kContextUpdate, false, kWhole},
      {"an update, through a handle", kHandleUpdate, false, kWhole},
      {"a new document deleted while open", kMadeDocument, false, kDeleted},
      {"a new document whose close fails", kMadeDocument, false, kCloseFails},
  };
  const std::string first = path("first"), second = path("second");
  ASSERT_EQ(mkdir(first.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(second.c_str(), 0700), 0);
  const std::string file = first + "/doc.pdf", others = second + "/doc.pdf";
  const std::string other_bytes = "%PDF-1.4\n% the second folder's own file\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(file.c_str());
    sheaf_test::write_file(others, other_bytes);
    const bool update = c.writer == kContextUpdate || c.writer == kHandleUpdate;
    if (c.writer != kMadeDocument) five_pages("first/doc.pdf");
    g_next_folder = second;
    sheaf_test::WriterErrors errors;
    int ended = -1;
    {
      sheaf_test::ScopedCurrentFolder in(first);
      PdwContext* ctx = nullptr;
      int32_t handle = 0;
      if (update) {
        ASSERT_NO_FATAL_FAILURE(hold("doc.pdf", c.writer == kContextUpdate, &ctx, &handle));
      } else {
        ctx = pdw_new();
        if (c.at_lock) pdw_set_made_file_seams(ctx, change_folder, nullptr);
        if (pdw_open_output(ctx, "doc.pdf") != 1) {
          ADD_FAILURE() << "the open was refused: " << testing::PrintToString(errors.reports());
          pdw_delete(ctx);
          continue;
        }
        pdw_begin_page(ctx, 612, 792, 0);
        pdw_end_page(ctx);
      }
      if (c.end == kCloseFails) pdw_set_held_file_seams(ctx, nullptr, nullptr, close_fails_eio);
      ASSERT_EQ(chdir(second.c_str()), 0);
      if (c.end == kDeleted)
        pdw_delete(ctx);
      else if (update)
        ended = close_holder(ctx, handle);
      else
        ended = finish_one_page(ctx, "New document");
    }
    EXPECT_EQ(read_file(others), other_bytes);
    if (c.end == kWhole) {
      EXPECT_EQ(ended, 1);
      EXPECT_EQ(errors.reports(), Reports{});
      std::string message;
      EXPECT_TRUE(sheaf_test::check_pdf(file, update ? 5 : 2, &message)) << message;
      if (update) {
        EXPECT_EQ(stamped_pages(file, 5), c.writer == kHandleUpdate
                                              ? (std::vector<int>{1, 2, 3, 4, 5})
                                              : std::vector<int>{1});
      }
      continue;
    }
    EXPECT_EQ(errors.reports(),
              (Reports{c.end == kDeleted
                           ? std::make_pair(0, std::string("pdw_delete: document still open"))
                           : std::make_pair((int)PDW_ERR_IO,
                                            std::string("closing the output file failed"))}));
    if (c.end == kCloseFails) {
      EXPECT_EQ(ended, 0);
    }
    EXPECT_EQ(access(file.c_str(), F_OK), -1);
  }
}

// 1 when another process that honours the locks where flock locks are
// fcntl locks of the process (taking a write lock of its process) would be
// refused file now.
bool held_against_another_process(const std::string& file) {
  return sheaf_test::exit_status_in_child([&]() {
           int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
           return fd >= 0 && take_lock(fd, kProcessWrite) == 0 ? 1 : 0;
         }) == 0;
}

// The seam before the removal of a made file or the cut of an update:
// counts its runs, and those at which another writer could lock the file.
int g_end_seams = 0, g_unheld_at_end = 0;

void note_whether_held(PdwContext*) {
  g_end_seams++;
  if (!held_against_another_process(g_taken_name)) g_unheld_at_end++;
}

// What another writer does to g_taken_name once the close let the lock go
// (the seam of the close, which fails): nothing, its whole document
// written (another context's), or the file locked by another process of
// its own (g_lock_holder, kept until the test ends it).
enum OtherWriter { kNoOther, kOtherWritesItsDocument, kOtherLocks };
OtherWriter g_other_writer = kNoOther;
LockHolder* g_lock_holder = nullptr;

int close_fails_as_another_takes(FILE* stream) {
  fclose(stream);
  if (g_other_writer == kOtherWritesItsDocument) write_other_document(nullptr);
  if (g_other_writer == kOtherLocks) g_lock_holder = new LockHolder(g_taken_name, kProcessWrite);
  errno = EIO;
  return EOF;
}

// Where flock locks are fcntl locks of the process, the flock alone holds
// the file, and any close of the file by this process lets it go. A made
// file that is not written whole is removed, and an update that is not
// written whole cut back, while that lock still holds: before the stream's
// close when the end fails before it (a context deleted with its document
// open, a document without pages, a sync that fails); after a close that
// fails, once the lock is had again, and only while the file is as it was
// left. Another writer that takes the file as it is closed keeps it: its
// whole document stays, and a file it holds locked is left with the
// report.
TEST_F(HandleInterfaceTest, WhereFlockLocksAreProcessLocksTheFileIsHeldToItsRemovalOrCut) {
  enum End { kDeleted, kWithoutPages, kSyncFails, kCloseFails };
  const struct {
    const char* name;
    bool update;
    End end;
    OtherWriter other;
  } cases[] = {
      {"a new document deleted while open", false, kDeleted, kNoOther},
      {"a new document finished without pages", false, kWithoutPages, kNoOther},
      {"a new document whose close fails", false, kCloseFails, kNoOther},
      {"a new document whose close fails; another context writes its document", false, kCloseFails,
       kOtherWritesItsDocument},
      {"a new document whose close fails; another program locks it", false, kCloseFails,
       kOtherLocks},
      {"an update whose sync fails", true, kSyncFails, kNoOther},
      {"an update whose close fails", true, kCloseFails, kNoOther},
      {"an update whose close fails; another program locks it", true, kCloseFails, kOtherLocks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = path("held.pdf");
    std::remove(file.c_str());
    if (c.update) five_pages("held.pdf");
    const std::string original = c.update ? read_file(file) : "";
    g_taken_name = file;
    g_other_document = nullptr;
    g_other_open = 0;
    g_other_writer = c.other;
    g_end_seams = g_unheld_at_end = 0;
    g_emulated_refusals = 0;
    PdwContext* ctx = pdw_new();
    pdw_set_file_lock_seam(ctx, flock_as_process_lock);
    if (c.update) {
      ASSERT_EQ(pdw_open_for_append(ctx, file.c_str()), 1);
      pdw_set_held_file_race_seams(ctx, nullptr, note_whether_held);
    } else {
      pdw_set_made_file_seams(ctx, nullptr, note_whether_held);
      ASSERT_EQ(pdw_open_output(ctx, file.c_str()), 1);
    }
    EXPECT_GE(g_emulated_refusals, 1);
    if (c.end == kSyncFails) pdw_set_held_file_seams(ctx, nullptr, sync_fails_eio, nullptr);
    if (c.end == kCloseFails)
      pdw_set_held_file_seams(ctx, nullptr, nullptr, close_fails_as_another_takes);
    sheaf_test::WriterErrors errors;
    if (c.end == kDeleted)
      pdw_delete(ctx);
    else if (c.end == kWithoutPages)
      EXPECT_EQ(pdw_finish_file(ctx), 0);
    else if (c.update)
      EXPECT_EQ(close_holder(ctx, 0), 0);
    else
      EXPECT_EQ(finish_one_page(ctx, "New document"), 0);
    Reports expected;
    if (c.end == kDeleted) expected.emplace_back(0, "pdw_delete: document still open");
    if (c.end == kWithoutPages) expected.emplace_back(PDW_ERR_STATE, "document without pages");
    if (c.end == kSyncFails)
      expected.emplace_back(PDW_ERR_IO, file + " could not be written to the disk");
    if (c.end == kCloseFails) expected.emplace_back(PDW_ERR_IO, "closing the output file failed");
    if (c.other == kOtherWritesItsDocument)
      expected.emplace_back(PDW_ERR_STATE, file +
                                               " was written by another program as it was "
                                               "closed; it is left as it is");
    // An update's cut is given up within the close, before the close's
    // failure is reported.
    if (c.other == kOtherLocks)
      expected.emplace(c.update ? expected.begin() : expected.end(), PDW_ERR_STATE,
                       file + " is locked by another program; it is left as it is");
    EXPECT_EQ(errors.reports(), expected);
    // The removal or the cut ran once, while the file was held; none runs
    // on a file that another writer took.
    EXPECT_EQ(g_end_seams, c.other == kNoOther ? 1 : 0);
    EXPECT_EQ(g_unheld_at_end, 0);
    const std::string now = access(file.c_str(), F_OK) == 0 ? read_file(file) : "";
    if (c.other == kOtherWritesItsDocument) {
      EXPECT_EQ(g_other_open, 1);
      std::string message;
      EXPECT_TRUE(sheaf_test::check_pdf(file, 1, &message)) << message;
      EXPECT_NE(output_of({"pdftotext", "-q", file, "-"}).find("Other document"),
                std::string::npos);
    } else if (c.other == kOtherLocks) {
      // The file stays as written: the whole document, the update after
      // the file's bytes.
      EXPECT_EQ(now.compare(0, 8, "%PDF-1.4"), 0);
      if (c.update) {
        EXPECT_GT(now.size(), original.size());
        EXPECT_EQ(now.compare(0, original.size(), original), 0);
      }
    } else if (c.update) {
      EXPECT_EQ(now, original);
    } else {
      EXPECT_EQ(access(file.c_str(), F_OK), -1);
    }
    delete g_lock_holder;
    g_lock_holder = nullptr;
    g_other_writer = kNoOther;
  }
}

}  // namespace
