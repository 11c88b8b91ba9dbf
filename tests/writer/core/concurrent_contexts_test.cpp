// Contexts and handles on several threads at once. Each thread makes new
// documents, appends an update to each and stamps it through a handle, all
// on files of its own, while one file stays held for appending by the main
// thread: every file comes out whole and right, and every open of the held
// file on the other threads is refused. Built with ThreadSanitizer
// (scripts/test_threads), the run also shows that the writer's shared
// tables (the held files, the handles) are reached under their locks.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/pdw.h"

namespace {

using sheaf_test::FolderTest;

constexpr int kThreads = 8;
constexpr int kRounds = 3;
constexpr int kPages = 3;

// The text that a step of thread t in round r puts on page k.
std::string page_line(const char* step, int t, int r, int k) {
  return std::string(step) + " t" + std::to_string(t) + " r" + std::to_string(r) + " p" +
         std::to_string(k);
}

// A new document of kPages pages at file: page k shows page_line("made"),
// page 1 in an installed font embedded whole, the others in Helvetica.
bool make_document(const std::string& file, int t, int r) {
  PdwContext* ctx = pdw_create_file(file.c_str(), 14);
  if (!ctx) return false;
  bool ok = true;
  for (int k = 1; k <= kPages; k++) {
    pdw_begin_page(ctx, 612, 792, 0);
    int font = k == 1 ? pdw_find_font(ctx, "DejaVu Sans", "WinAnsi", 1)
                      : pdw_find_font(ctx, "Helvetica", "WinAnsi", 0);
    ok = font >= 0 && pdw_set_font(ctx, font, 14) == 1 && ok;
    ok = pdw_show_text_at(ctx, page_line("made", t, r, k).c_str(), 72, 700) == 1 && ok;
    pdw_end_page(ctx);
  }
  return pdw_finish_file(ctx) == 1 && ok;
}

// Appends an update to file that shows page_line("appended") on page 2.
bool append_update(const std::string& file, int t, int r) {
  int code = 0;
  PdwContext* ctx = pdw_open_existing_file(file.c_str(), &code);
  if (!ctx) return false;
  bool ok = pdw_begin_existing_page(ctx, 1) == 1;
  ok = pdw_set_font(ctx, pdw_find_font(ctx, "Helvetica", "WinAnsi", 0), 14) == 1 && ok;
  ok = pdw_show_text_at(ctx, page_line("appended", t, r, 2).c_str(), 72, 600) == 1 && ok;
  ok = pdw_end_existing_page(ctx, 1) == 1 && ok;
  return pdw_finish_file(ctx) == 1 && ok && code == 1;
}

// Stamps page_line("stamped") on every page of file through a handle.
bool stamp_pages(const std::string& file, int t, int r) {
  int32_t handle = pdw_open_file_handle(file.c_str());
  if (handle < 1) return false;
  std::string text = "stamped t" + std::to_string(t) + " r" + std::to_string(r) + " p\\p";
  bool ok = pdw_add_text_stamp(handle, 72, 72, 0, 0, text.c_str(), 0, 0, 0, 0, 0, 0, 0, 300, NULL,
                               12, 0, NULL, 0) == 1;
  return pdw_close_file_handle(handle) == 1 && ok;
}

// Tries every kind of open for writing on the held file; true when each
// was refused.
bool held_file_refused(const std::string& held) {
  int code = 0;
  PdwContext* other = pdw_open_existing_file(held.c_str(), &code);
  bool refused = !other && code == PDW_OPEN_REFUSED;
  if (other) pdw_finish_file(other);
  int32_t handle = pdw_open_file_handle(held.c_str());
  refused = refused && handle == PDW_OPEN_REFUSED;
  if (handle >= 1) pdw_close_file_handle(handle);
  PdwContext* created = pdw_create_file(held.c_str(), 14);
  refused = refused && !created;
  if (created) pdw_delete(created);
  return refused;
}

// The file's name in round r of thread t.
std::string file_name(int t, int r) {
  return "t" + std::to_string(t) + "_r" + std::to_string(r) + ".pdf";
}

class ConcurrentContextsTest : public FolderTest {};

TEST_F(ConcurrentContextsTest, ThreadsWriteTheirOwnFilesWhileOneIsHeld) {
  std::string held = path("held.pdf");
  sheaf_test::TextDocOptions options;
  options.pages = 5;
  ASSERT_TRUE(sheaf_test::write_text_document(held, options));
  const std::string held_before = sheaf_test::read_file(held);
  // The observers are set before the threads start.
  sheaf_test::WriterErrors errors;
  int code = 0;
  PdwContext* holder = pdw_open_existing_file(held.c_str(), &code);
  ASSERT_EQ(code, 1);

  // Each thread's failed steps, read once the threads are joined.
  std::vector<std::vector<std::string>> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([this, t, &held, &failures] {
      for (int r = 0; r < kRounds; r++) {
        std::string file = path(file_name(t, r));
        if (!make_document(file, t, r)) failures[t].push_back("make " + file);
        if (!held_file_refused(held)) failures[t].push_back("held file opened in " + file);
        if (!append_update(file, t, r)) failures[t].push_back("append " + file);
        if (!stamp_pages(file, t, r)) failures[t].push_back("stamp " + file);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(failures[t], std::vector<std::string>{}) << t;

  // Every report is a refusal of the held file, three a round.
  EXPECT_EQ(errors.reports().size(), static_cast<size_t>(3 * kThreads * kRounds));
  for (const auto& report : errors.reports())
    EXPECT_EQ(report.second, held + " is open for appending already; it is left as it is");
  EXPECT_EQ(sheaf_test::read_file(held), held_before);

  // The holder's update is written whole.
  ASSERT_EQ(pdw_begin_existing_page(holder, 0), 1);
  pdw_set_font(holder, pdw_find_font(holder, "Helvetica", "WinAnsi", 0), 14);
  pdw_show_text_at(holder, "held update", 72, 100);
  pdw_end_existing_page(holder, 0);
  EXPECT_EQ(pdw_finish_file(holder), 1);
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(held, 5, &message)) << message;
  EXPECT_NE(sheaf_test::page_text(held, 1).find("held update"), std::string::npos);

  for (int t = 0; t < kThreads; t++) {
    for (int r = 0; r < kRounds; r++) {
      std::string file = path(file_name(t, r));
      SCOPED_TRACE(file);
      EXPECT_TRUE(sheaf_test::check_pdf(file, kPages, &message)) << message;
      const std::vector<std::string> texts = sheaf_test::page_texts(file);
      for (int k = 1; k <= kPages; k++) {
        const std::string page = k <= static_cast<int>(texts.size()) ? texts[k - 1] : "";
        std::vector<std::string> lines = {page_line("made", t, r, k),
                                          page_line("stamped", t, r, k)};
        if (k == 2) lines.push_back(page_line("appended", t, r, k));
        for (const std::string& line : lines)
          EXPECT_NE(page.find(line), std::string::npos) << "page " << k << ": " << line << "\n"
                                                        << page;
      }
    }
  }
  EXPECT_EQ(sheaf_test::font_names(path(file_name(0, 0)), 1, 1),
            (std::vector<std::string>{"DejaVuSans", "Helvetica"}));
}

}  // namespace
