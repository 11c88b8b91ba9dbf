// Links on new pages: the /Annots array and its order, a page link to a
// page not begun yet, file and launch links, URIs with the characters of
// PDF syntax, border styles, encrypted targets, and the calls that are
// refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/memory_doc.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/pdw.h"

using sheaf_test::FolderTest;
using sheaf_test::MemoryDoc;
using sheaf_test::read_file;
using sheaf_test::run_program;
using sheaf_test::WriterErrors;

namespace {

// What each page's links do, as qpdf reads the file (tests/tools/list_annotations),
// with rectangles: each followed by " @ llx lly urx ury" as written.
std::vector<std::string> page_links(const std::string& path, bool rectangles = false) {
  // Runs the listing tool on the file; with rectangles, "--rect" goes right after the program
  // path, before the file, so each link is followed by " @ llx lly urx ury".
  std::vector<std::string> argv = {SHEAF_LIST_ANNOTATIONS, path};
  if (rectangles) argv.insert(argv.begin() + 1, "--rect");
  sheaf_test::ProgramResult listed = run_program(argv);
  EXPECT_EQ(listed.exit_status, 0);
  const std::string& out = listed.out;
  std::vector<std::string> lines;
  // Each line ended by '\n' becomes one entry, one per page; a page without links gives an empty
  // entry, and any text after the last '\n' is dropped.
  size_t start = 0;
  for (size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The search resumes one byte after each hit, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The URI holds "(", an unbalanced ")" and a backslash, the delimiters and escape of PDF literal
// strings, so the writer must escape them for readers to get the URI back whole.
const char kUri[] = "http://example.com/q?a=(1)&b=)\\x";

}  // namespace

using Links = FolderTest;

// Page 2 links to page 5 before that page is begun; the link given page -4 is expected to list as
// page 1, the same as the link given 1.
TEST_F(Links, ArraysKeepTheirOrderAndReachPagesNotYetBegun) {
  std::string file = path("links.pdf");
  PdwContext* c = pdw_create_file(file.c_str(), 14);
  ASSERT_NE(c, nullptr);
  pdw_begin_page(c, 300, 300, 0);  // no links
  pdw_end_page(c);
  pdw_begin_page(c, 300, 300, 0);
  EXPECT_EQ(pdw_add_web_link(c, 10, 12.5f, 100, 30, kUri), 1);
  EXPECT_EQ(pdw_add_page_link(c, 10, 40, 100, 60, 5, nullptr), 1);
  EXPECT_EQ(pdw_add_page_link(c, 10, 70, 100, 90, 1, PDW_DEST_KEY_FIT_PAGE), 1);
  EXPECT_EQ(pdw_add_page_link(c, 10, 100, 100, 120, -4, nullptr), 1);
  pdw_end_page(c);
  pdw_begin_page(c, 300, 300, 0);
  EXPECT_EQ(pdw_add_file_link(c, 15, 10, 100, 30, "other (1).pdf", 2, nullptr), 1);
  EXPECT_EQ(pdw_add_launch_link(c, 20, 40, 110, 60, "run me.sh"), 1);
  pdw_end_page(c);
  // Two blank pages bring the count to five, so the page 5 target exists only once the file is
  // finished.
  for (int i = 0; i < 2; i++) {
    pdw_begin_page(c, 300, 300, 0);
    pdw_end_page(c);
  }
  ASSERT_EQ(pdw_finish_file(c), 1);

  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(file, 5, &message)) << message;
  EXPECT_EQ(page_links(file), (std::vector<std::string>{
                                  "", std::string("uri ") + kUri + " | page 5 | page 1 | page 1",
                                  "file other (1).pdf page 2 | launch run me.sh", "", ""}));
  // Each rectangle as given: llx lly urx ury.
  const std::vector<std::string> rectangles = page_links(file, true);
  ASSERT_EQ(rectangles.size(), 5u);
  EXPECT_EQ(rectangles[1],
            std::string("uri ") + kUri +
                " @ 10 12.5 100 30 | page 5 @ 10 40 100 60 | page 1 @ 10 70 100 90 | "
                "page 1 @ 10 100 100 120");
  EXPECT_EQ(rectangles[2],
            "file other (1).pdf page 2 @ 15 10 100 30 | launch run me.sh @ 20 40 110 60");
  // Pages without links have no /Annots at all.
  EXPECT_EQ(count_of(read_file(file), "/Annots"), 2u);
  // poppler reads the URI whole.
  sheaf_test::ProgramResult info = run_program({"pdfinfo", "-url", file});
  ASSERT_EQ(info.exit_status, 0);
  const std::string& urls = info.out;
  EXPECT_NE(urls.find(std::string("Annotation    ") + kUri + "\n"), std::string::npos) << urls;
}

TEST(LinkBorders, DefaultsWriteNothingAndLaterStylesApplyToLaterLinks) {
  MemoryDoc doc;
  pdw_begin_page(doc.ctx, 300, 300, 0);
  size_t mark = doc.mark();
  pdw_add_web_link(doc.ctx, 0, 0, 10, 10, "http://a");
  EXPECT_EQ(pdw_set_border_style(doc.ctx, PDW_BORDER_KEY_DASHED, 2), 1);
  pdw_add_web_link(doc.ctx, 0, 0, 10, 10, "http://b");
  EXPECT_EQ(pdw_set_border_style(doc.ctx, nullptr, 0), 1);
  pdw_add_web_link(doc.ctx, 0, 0, 10, 10, "http://c");
  pdw_end_page(doc.ctx);
  std::string written = doc.since(mark);
  // Each slice ends at a link's URI string, so it holds the keys written before that URI, among
  // them that link's border entries.
  size_t a = written.find("(http://a)"), b = written.find("(http://b)"),
         c = written.find("(http://c)");
  ASSERT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos);
  std::string first = written.substr(0, a), second = written.substr(a, b - a),
              third = written.substr(b, c - b);
  // The default border writes no border keys at all; a null style with width 0 writes /W 0 and no
  // /S.
  EXPECT_EQ(first.find("/Border"), std::string::npos);
  EXPECT_NE(second.find("/BS <</Type /Border /W 2 /S /D /D [3 3] >> /Border [0 0 2 [3 3]] "
                        "/C [0 0 0] "),
            std::string::npos)
      << second;
  EXPECT_NE(third.find("/BS <</Type /Border /W 0 >> /Border [0 0 0] /C [0 0 0] "),
            std::string::npos)
      << third;
}

TEST(LinkRefusals, BadCallsAreReported) {
  WriterErrors errors;
  MemoryDoc doc;
  // Outside a page nothing is added.
  EXPECT_EQ(pdw_add_web_link(doc.ctx, 0, 0, 1, 1, "http://a"), 0);
  EXPECT_EQ(pdw_add_page_link(nullptr, 0, 0, 1, 1, 1, nullptr), 0);
  pdw_begin_page(doc.ctx, 300, 300, 0);
  // The two calls above come before this clear, so the count of 4 below covers only the four calls
  // with a null or empty target.
  errors.clear();
  EXPECT_EQ(pdw_add_file_link(doc.ctx, 0, 0, 1, 1, nullptr, 1, nullptr), 0);
  EXPECT_EQ(pdw_add_launch_link(doc.ctx, 0, 0, 1, 1, nullptr), 0);
  EXPECT_EQ(pdw_add_web_link(doc.ctx, 0, 0, 1, 1, ""), 0);
  EXPECT_EQ(pdw_add_web_link(doc.ctx, 0, 0, 1, 1, nullptr), 0);
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 4);
  // An unknown destination is reported and keeps the page's default one;
  // an unknown border style keeps the style, a negative width the width.
  errors.clear();
  // The unknown destination key is reported but the link is still added, so the call returns 1 and
  // writes the default /XYZ destination.
  EXPECT_EQ(pdw_add_page_link(doc.ctx, 0, 0, 1, 1, 1, "Fitpage"), 1);
  // Worked case: "dotted" is refused but width 3 is taken; the dashed call with -1 takes the style
  // and keeps width 3, giving /W 3 /S /D below.
  EXPECT_EQ(pdw_set_border_style(doc.ctx, "dotted", 3), 0);
  EXPECT_EQ(pdw_set_border_style(doc.ctx, PDW_BORDER_KEY_DASHED, -1), 0);
  // One report each for the destination key, the style name and the negative width.
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 3);
  size_t mark = doc.mark();
  pdw_add_web_link(doc.ctx, 0, 0, 1, 1, "http://b");
  pdw_end_page(doc.ctx);
  std::string written = doc.since(mark);
  EXPECT_NE(written.find(" 0 R /XYZ null null 0]"), std::string::npos) << written;
  EXPECT_NE(written.find("/BS <</Type /Border /W 3 /S /D"), std::string::npos) << written;
}

TEST_F(Links, EncryptedTargetsAreHexStringsThatReadBack) {
  std::string file = path("encrypted.pdf");
  PdwContext* c = pdw_create_file(file.c_str(), 14);
  ASSERT_NE(c, nullptr);
  // AES encryption with a 16-byte key, owner password "owner" and an empty user password, so
  // readers open the file without a password.
  ASSERT_EQ(pdw_setup_encryption(c, PDW_ENCRYPTION_AES, 0, 16, "owner", 5, "", 0), 1);
  pdw_begin_page(c, 300, 300, 0);
  pdw_add_web_link(c, 10, 10, 100, 30, kUri);
  pdw_add_launch_link(c, 10, 40, 100, 60, "secret-tool.sh");
  pdw_end_page(c);
  ASSERT_EQ(pdw_finish_file(c), 1);
  std::string bytes = read_file(file);
  // Encrypted strings leave no plain target text in the file's bytes, while the listing, reading
  // through qpdf, still gets both targets back.
  EXPECT_EQ(bytes.find("example.com"), std::string::npos);
  EXPECT_EQ(bytes.find("secret-tool"), std::string::npos);
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(file, 1, &message)) << message;
  EXPECT_EQ(page_links(file),
            std::vector<std::string>{std::string("uri ") + kUri + " | launch secret-tool.sh"});
}
