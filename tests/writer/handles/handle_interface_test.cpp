// The handle interface: the table's slots, opening and closing a file by
// handle, the page selections of the close, and a full table that leaves
// the file alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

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
using sheaf_test::output_of;
using sheaf_test::read_file;
using sheaf_test::run_program;

// The pages (from 1) whose text holds "Stamped <page>" (one pdftotext run:
// pages end with a form feed).
std::vector<int> stamped_pages(const std::string& path, int pages) {
  std::vector<int> found;
  std::string out = output_of({"pdftotext", "-q", path, "-"});
  size_t from = 0;
  for (int p = 1; p <= pages; p++) {
    size_t end = out.find('\f', from);
    std::string page = out.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (page.find("Stamped " + std::to_string(p)) != std::string::npos) found.push_back(p);
    if (end == std::string::npos) break;
    from = end + 1;
  }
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

}  // namespace
