// Memory refused at every allocation in turn: a small new document (text in
// a standard font, in an embedded TrueType font and in a subset of it, an
// image, links, a bookmark, a title), an update appended to an existing
// file (text and a link on a page) and pages of images of each format are
// written with an allocator that refuses its Nth block, for every N up to
// what the whole run takes. Each run either ends with 0 (a new document's
// file gone, an existing file as it was), or with 1 and a whole file that
// the readers take, with every text and image drawn; and whatever its end,
// the refused block was reported with code 1, and nothing was reported as
// another fault.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "support/folder_test.h"
#include "support/image_samples.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/pdw.h"

namespace {

using sheaf_test::FolderTest;

const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The allocator of the runs: it counts every allocation and reallocation
// and refuses the one whose count is refuse_at (0: none), and every one
// from refuse_from on (0: none).
struct Allocations {
  long count = 0;
  long refuse_at = 0;
  long refuse_from = 0;
};
Allocations allocations;

bool take_block() {
  ++allocations.count;
  if (allocations.refuse_from && allocations.count >= allocations.refuse_from) return false;
  return allocations.count != allocations.refuse_at;
}

void* counting_alloc(PdwContext*, size_t size, const char*) {
  return take_block() ? malloc(size ? size : 1) : nullptr;
}

void* counting_realloc(PdwContext*, void* block, size_t size, const char*) {
  return take_block() ? realloc(block, size ? size : 1) : nullptr;
}

void counting_free(PdwContext*, void* block) {
  free(block);
}

// The codes and formats of the reports of a run (the formats, unformatted,
// so that recording them takes no memory of the run's allocator).
std::vector<std::pair<int, std::string>> reports;

void record_report(PdwContext*, int code, const char* format) {
  reports.emplace_back(code, format ? format : "");
}

class RecordedReports {
 public:
  RecordedReports() {
    reports.clear();
    pdw_error_observer = record_report;
  }
  ~RecordedReports() { pdw_error_observer = nullptr; }
};

bool reported_no_memory() {
  for (const auto& report : reports)
    if (report.first == PDW_ERR_RESOURCE) return true;
  return false;
}

// 1 when a report other than memory (code 1) or a note (code 0) was made:
// the runs' files are sound, so such a report takes memory for another
// fault.
bool reported_other_fault() {
  for (const auto& report : reports)
    if (report.first != PDW_ERR_RESOURCE && report.first != 0) return true;
  return false;
}

std::string listed_reports() {
  std::string text;
  for (const auto& report : reports)
    text += std::to_string(report.first) + " " + report.second + "\n";
  return text;
}

// A context with the counting allocator; null when its own allocation was
// refused (reported to the handler, which records it).
PdwContext* new_context() {
  return pdw_new_ex(record_report, counting_alloc, counting_realloc, counting_free, nullptr);
}

// A run of a new document that ended with 0 leaves no file (the open made
// it, and the end or the abandon removes it). Result true for such a run,
// which is judged then; false for a run that ended with 1.
bool given_up_document(int result, const std::string& file) {
  if (result == 1) return false;
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(sheaf_test::path_exists(file));
  return true;
}

// What poppler says while it reads every page's text of the file ("" when
// it reads them all without a complaint, such as a font that a page's
// content names and its resources lack).
std::string reader_complaints(const std::string& file) {
  sheaf_test::ProgramResult run = sheaf_test::run_program({"pdftotext", file, "-"});
  return run.exit_status == 0 ? run.err : "<failed> " + run.err;
}

class RefusedMemory : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    resources_ = path("fonts.res");
    sheaf_test::write_file(resources_,
                           std::string(".\nFontOutline\nDejaVuSans==") + kDejaVuSans + "\n.\n");
    image_ = path("rose.png");
    ASSERT_EQ(sheaf_test::run_program({"convert", "rose:", image_}).exit_status, 0);
  }

  // The whole run first (nothing refused), then every N from 1 until a run
  // takes fewer than N allocations, so refuses none: that last run is the
  // whole run again, judged as the others. A run that takes more than the
  // whole run (after a refusal) carries the sweep on. run() gives the end's
  // result (0 when the run gave up), check(result) judges the run. Result
  // the allocations of the whole run.
  template <typename Run, typename Check>
  long refuse_each(Run run, Check check) {
    long whole = 0;
    for (long n = 0;; n++) {
      SCOPED_TRACE(n ? "allocation " + std::to_string(n) + " refused" : "nothing refused");
      RecordedReports recorded;
      allocations = Allocations{0, n};
      int result = run();
      const long taken = allocations.count;
      if (n == 0) {
        whole = taken;
        EXPECT_EQ(result, 1) << listed_reports();
      }
      // A block refused is reported, whatever the run made of it.
      if (n > 0 && n <= taken) {
        EXPECT_TRUE(reported_no_memory()) << listed_reports();
      }
      EXPECT_FALSE(reported_other_fault()) << listed_reports();
      allocations = Allocations{};
      check(result);
      if (testing::Test::HasFailure() || n > taken) break;
    }
    return whole;
  }

  std::string resources_;
  std::string image_;
};

// A new document written to a file, as a careful caller writes it: a call
// that says it failed gives the document up. Page 1 shows text in a
// standard font and in an embedded TrueType font, the image and a web
// link; page 2 text in a subset of the TrueType font, the image again and
// a link to page 1. The document has a title and a bookmark. Result the
// end's.
int write_new_document(const std::string& file, const std::string& image) {
  PdwContext* ctx = new_context();
  if (!ctx) return 0;
  int ok = pdw_open_output(ctx, file.c_str()) == PDW_OK &&
           pdw_set_info_text(ctx, PDW_INFO_TITLE, "Refused memory");
  int standard = ok ? pdw_find_font(ctx, "Helvetica", "WinAnsi", 0) : PDW_NO_INDEX;
  int embedded = standard >= 0 ? pdw_find_font(ctx, "DejaVuSans", "WinAnsi", 1) : PDW_NO_INDEX;
  int subset = embedded >= 0 ? pdw_find_font(ctx, "DejaVuSans", "Identity-H", 1) : PDW_NO_INDEX;
  int32_t picture =
      subset >= 0 ? pdw_open_image(ctx, "png", image.c_str(), nullptr, 0) : PDW_NO_INDEX;
  ok = picture >= 0;
  if (ok) {
    pdw_begin_page(ctx, 400, 300, 0);
    ok = pdw_set_font(ctx, standard, 14) && pdw_show_text_at(ctx, "Standard lettering", 20, 260) &&
         pdw_set_font(ctx, embedded, 14) && pdw_show_text_at(ctx, "Embedded lettering", 20, 230);
    if (ok) {
      pdw_place_image(ctx, picture, 20, 100, 1);
      ok = pdw_add_web_link(ctx, 20, 20, 200, 60, "https://example.org/refused");
    }
    pdw_end_page(ctx);
  }
  if (ok) {
    pdw_begin_page(ctx, 400, 300, 0);
    ok = pdw_set_font(ctx, subset, 14) && pdw_show_text_at(ctx, "Subset lettering", 20, 260) &&
         pdw_add_bookmark(ctx, "Second page", 0, 0) > 0;
    if (ok) {
      pdw_place_image(ctx, picture, 20, 100, 1);
      ok = pdw_add_page_link(ctx, 20, 20, 200, 60, 1, nullptr);
    }
    pdw_end_page(ctx);
  }
  if (!ok) {
    pdw_delete(ctx);
    return 0;
  }
  return pdw_finish_file(ctx);
}

// Draws a line of text and a web link on the first page of the file opened
// for appending, as a careful caller does. Result the end's.
int append_text(const std::string& file) {
  PdwContext* ctx = new_context();
  if (!ctx) return 0;
  int ok = pdw_open_for_append(ctx, file.c_str()) == PDW_OK && pdw_begin_existing_page(ctx, 0);
  if (ok) {
    int font = pdw_find_font(ctx, "Helvetica", "WinAnsi", 0);
    ok = font >= 0 && pdw_set_font(ctx, font, 14) &&
         pdw_show_text_at(ctx, "Appended lettering", 72, 100) &&
         pdw_add_web_link(ctx, 72, 60, 200, 90, "https://example.org/appended");
    ok = pdw_end_existing_page(ctx, 0) && ok;
  }
  if (!ok) {
    pdw_delete(ctx);
    return 0;
  }
  return pdw_finish_file(ctx);
}

// A new document of one page that shows the image file of that type.
// Result the end's (0 when the run gave up).
int write_image_page(const std::string& file, const char* type, const std::string& image) {
  PdwContext* ctx = new_context();
  if (!ctx) return 0;
  int32_t picture = pdw_open_output(ctx, file.c_str()) == PDW_OK
                        ? pdw_open_image(ctx, type, image.c_str(), nullptr, 0)
                        : PDW_NO_INDEX;
  if (picture < 0) {
    pdw_delete(ctx);
    return 0;
  }
  pdw_begin_page(ctx, 200, 200, 0);
  pdw_place_image(ctx, picture, 10, 10, 1);
  pdw_end_page(ctx);
  return pdw_finish_file(ctx);
}

}  // namespace

TEST_F(RefusedMemory, ANewDocumentEndsWholeOrFailsReported) {
  sheaf_test::ScopedEnvironment environment("SHEAF_RESOURCES", resources_.c_str());
  const std::string file = path("new.pdf");
  const std::string rose = sheaf_test::file_samples({image_}, "rgb", path("rose.rgb"));
  ASSERT_FALSE(rose.empty());
  long whole = refuse_each(
      [&] { return write_new_document(file, image_); },
      [&](int result) {
        if (given_up_document(result, file)) return;
        EXPECT_EQ(sheaf_test::whole_file_fault(
                      file, {{"Standard lettering", "Embedded lettering"}, {"Subset lettering"}}),
                  "")
            << listed_reports();
        EXPECT_EQ(reader_complaints(file), "") << listed_reports();
        EXPECT_TRUE(sheaf_test::pdf_image_samples(file, 1, 2, dir, "rgb") == rose + rose)
            << listed_reports();
        const std::string bytes = sheaf_test::read_file(file);
        EXPECT_NE(bytes.find("(https://example.org/refused)"), std::string::npos);
        EXPECT_NE(bytes.find("(Second page)"), std::string::npos);
        EXPECT_EQ(sheaf_test::info_value(file, "Title"), "Refused memory");
        sheaf_test::remove_tree(file);
      });
  EXPECT_GT(whole, 50);
}

TEST_F(RefusedMemory, AnAppendedUpdateEndsWholeOrFailsReported) {
  const std::string file = path("existing.pdf");
  sheaf_test::TextDocOptions options;
  options.pages = 2;
  ASSERT_TRUE(sheaf_test::write_text_document(file, options));
  const std::string before = sheaf_test::read_file(file);
  long whole = refuse_each(
      [&] { return append_text(file); },
      [&](int result) {
        const std::string after = sheaf_test::read_file(file);
        if (result != 1) {
          EXPECT_EQ(result, 0);
          // The update is taken back.
          EXPECT_TRUE(after == before);
          return;
        }
        EXPECT_EQ(after.compare(0, before.size(), before), 0);
        EXPECT_EQ(sheaf_test::whole_file_fault(file, {{"doc page 1", "Appended lettering"}, {}}),
                  "")
            << listed_reports();
        EXPECT_EQ(reader_complaints(file), "") << listed_reports();
        EXPECT_NE(after.find("(https://example.org/appended)", before.size()), std::string::npos);
        sheaf_test::write_file(file, before);
      });
  EXPECT_GT(whole, 10);
}

// The readers of the other image formats: an image that memory cannot be
// had for is reported as such, never as a damaged file, and a document
// that ends with 1 shows the image whole.
TEST_F(RefusedMemory, ImagesOfEachFormatOpenWholeOrFailReported) {
  const std::string file = path("image.pdf");
  for (const char* type : {"gif", "tiff", "jpeg"}) {
    SCOPED_TRACE(type);
    const std::string image = path(std::string("rose.") + type);
    ASSERT_EQ(sheaf_test::run_program({"convert", "rose:", image}).exit_status, 0);
    const std::string samples = sheaf_test::file_samples({image}, "rgb", path("image.rgb"));
    ASSERT_FALSE(samples.empty());
    refuse_each([&] { return write_image_page(file, type, image); },
                [&](int result) {
                  if (given_up_document(result, file)) return;
                  std::string message;
                  EXPECT_TRUE(sheaf_test::check_pdf(file, 1, &message)) << message;
                  EXPECT_TRUE(sheaf_test::pdf_image_samples(file, 1, 1, dir, "rgb") == samples)
                      << listed_reports();
                  sheaf_test::remove_tree(file);
                });
  }
}

// A font looked up when no block at all can be had: the first report of
// code 1 covers every refusal that follows it in the same lookup (of the
// encoding, of the font, of the report's own formatting), and the text
// observer gets its text.
TEST_F(RefusedMemory, ALookupWithoutAnyMemoryIsReportedOnceWithItsText) {
  sheaf_test::ScopedEnvironment environment("SHEAF_RESOURCES", resources_.c_str());
  PdwContext* ctx = new_context();
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(pdw_open_output(ctx, nullptr), PDW_OK);
  std::vector<std::pair<int, std::string>> texts;
  {
    sheaf_test::WriterErrors observed;
    RecordedReports recorded;
    allocations = Allocations{0, 0, 1};
    EXPECT_EQ(pdw_find_font(ctx, "Helvetica", "Latin2", 0), PDW_NO_INDEX);
    allocations = Allocations{};
    texts = observed.reports();
  }
  int memory_reports = 0;
  for (const auto& report : reports)
    if (report.first == PDW_ERR_RESOURCE) memory_reports++;
  EXPECT_EQ(memory_reports, 1) << listed_reports();
  EXPECT_FALSE(reported_other_fault()) << listed_reports();
  const std::vector<std::pair<int, std::string>> expected = {
      {PDW_ERR_RESOURCE, "no memory to read the resource configuration"}};
  EXPECT_EQ(texts, expected) << listed_reports();
  pdw_delete(ctx);
}
