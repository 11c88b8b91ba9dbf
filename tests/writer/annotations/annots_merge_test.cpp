// The links of an edited page merged into the page's existing /Annots: an
// inline array (with annotation dictionaries and strings in it), an
// indirect array brought inline, a page without /Annots, and values that
// are no array; then whole updates appended to existing files, whose old
// annotations stay beside the new ones.
#include <gtest/gtest.h>
#include <stdio.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

using sheaf_test::FolderTest;
using sheaf_test::read_file;
using sheaf_test::run_program;

namespace {

// Values of indirect objects by number, for the merge to read.
using Values = std::map<int32_t, std::string>;

int read_value(PdwContext* ctx, void* user, int32_t number, int32_t, PdwText* value) {
  const Values* values = (const Values*)user;
  auto it = values->find(number);
  return it != values->end() && pdw_text_append_str(ctx, value, it->second.c_str());
}

// The page text after merging one new link into it ("{N}" in the result
// stands for the link's object number), or "<failed>".
std::string merged(const std::string& page, const Values& values = {}) {
  PdwContext* ctx = pdw_new();
  EXPECT_EQ(pdw_open_output(ctx, nullptr), 1);
  pdw_begin_page(ctx, 100, 100, 0);
  EXPECT_EQ(pdw_add_web_link(ctx, 0, 0, 1, 1, "http://new"), 1);
  PdwText text;
  pdw_text_init(&text);
  pdw_text_append_str(ctx, &text, page.c_str());
  int ok = pdw_merge_annots(ctx, &text, read_value, (void*)&values);
  std::string result = ok ? std::string(text.data, text.length) : "<failed>";
  if (ok) {
    std::string number = std::to_string(ctx->annotations.head->number);
    result = std::regex_replace(result, std::regex("\\b" + number + " 0 R"), "{N} 0 R");
  }
  pdw_text_free(ctx, &text);
  pdw_end_page(ctx);
  pdw_delete(ctx);
  return result;
}

}  // namespace

TEST(AnnotsMerge, PageTexts) {
  const struct {
    const char* page;
    const char* merged;
  } kCases[] = {
      {"3 0 obj <</Type /Page /MediaBox [0 0 10 10]>> endobj",
       "3 0 obj <</Type /Page /MediaBox [0 0 10 10] /Annots [ {N} 0 R ] >> endobj"},
      {"<</Annots [40 0 R] /Type /Page>>", "<</Annots [40 0 R {N} 0 R ] /Type /Page>>"},
      // The array's own "]", not the first one inside it.
      {"<</Annots [<</Subtype /Link /Rect [0 0 1 1]>> 40 0 R]>>",
       "<</Annots [<</Subtype /Link /Rect [0 0 1 1]>> 40 0 R {N} 0 R ]>>"},
      {"<</Annots [<</Contents (a]b\\)]) /Rect [1 2 3 4]>>] /Rotate 90>>",
       "<</Annots [<</Contents (a]b\\)]) /Rect [1 2 3 4]>> {N} 0 R ] /Rotate 90>>"},
      // An indirect array becomes inline, not an array inside an array.
      {"<</Annots 49 0 R /Type /Page>>", "<</Annots [47 0 R 48 0 R {N} 0 R ] /Type /Page>>"},
      {"<</Annots 52 0 R>>", "<</Annots [52 0 R {N} 0 R ]>>"},
      {"<</Annots null /Type /Page>>", "<</Annots [ {N} 0 R ] /Type /Page>>"},
      // A key of a nested dictionary is not the page's.
      {"<</Resources <</Annots [41 0 R]>> >>",
       "<</Resources <</Annots [41 0 R]>>  /Annots [ {N} 0 R ] >>"},
      {"no dictionary", "<failed>"},
      {"<</Annots [40 0 R", "<failed>"},
  };
  const Values values = {{49, " [47 0 R 48 0 R] "}, {52, "<</Subtype /Link>>"}};
  for (const auto& c : kCases) EXPECT_EQ(merged(c.page, values), c.merged) << c.page;
}

namespace {

// An existing file of two pages with links: page 1 lists two inline, page
// 2 names an array object holding one.
std::string existing_file() {
  sheaf_test::Builder b;
  int catalog = b.add("<< /Type /Catalog /Pages 2 0 R >>");
  EXPECT_EQ(catalog, 1);
  b.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>");
  b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 7 0 R >>");
  b.add(
      "<< /Type /Annot /Subtype /Link /Rect [0 0 50 20] /A << /S /URI /URI (http://old/1) >> "
      ">>");
  b.add("<< /Type /Annot /Subtype /Link /Rect [0 30 50 50] /Dest [4 0 R /Fit] >>");
  b.add("[8 0 R]");
  b.add(
      "<< /Type /Annot /Subtype /Link /Rect [0 0 50 20] /A << /S /URI /URI (http://old/2) >> "
      ">>");
  return b.build(1);
}

// Appends an update to the file in which each page gets a new link,
// merged into its /Annots through the old-object table, and the page is
// written again.
void add_links_by_update(const std::string& path) {
  std::string bytes = read_file(path);
  FILE* file = fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  PdwContext* ctx = pdw_new();
  ASSERT_EQ(pdw_begin_update(ctx, file, PDW_WRITING_APPENDED_UPDATE), 1);
  int64_t startxref = std::stoll(bytes.substr(bytes.rfind("startxref") + 9));
  pdw_set_update_trailer(ctx, 8, startxref, 1, 0, 0);
  std::regex header("(\\d+) 0 obj");
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), header), end; it != end; ++it)
    ASSERT_EQ(
        pdw_set_old_object_entry(ctx, std::stoi((*it)[1]), it->position(), 0, PDW_OLD_ENTRY_RECORD),
        1);
  const struct {
    int number;
    const char* uri;
  } kPages[] = {{3, "http://new/1"}, {4, "http://new/2"}};
  for (const auto& p : kPages) {
    pdw_set_scope(ctx, PDW_SCOPE_PAGE);
    ASSERT_EQ(pdw_add_web_link(ctx, 60, 0, 110, 20, p.uri), 1);
    PdwText page;
    pdw_text_init(&page);
    ASSERT_EQ(pdw_read_existing_object(ctx, p.number, &page), 1);
    ASSERT_EQ(pdw_merge_annots_raw(ctx, &page), 1);
    ASSERT_EQ(
        pdw_set_old_object_entry(ctx, p.number, pdw_output_offset(ctx), 0, PDW_OLD_ENTRY_REWRITE),
        1);
    pdw_write_bytes(ctx, page.data, page.length);
    pdw_write_char(ctx, ' ');
    pdw_write_annotations(ctx);
    pdw_free_page_annots(ctx);
    pdw_text_free(ctx, &page);
    pdw_set_scope(ctx, PDW_SCOPE_DOCUMENT);
  }
  EXPECT_EQ(pdw_end_document(ctx), 1);
  pdw_delete(ctx);
  fclose(file);
}

}  // namespace

using AnnotsUpdate = FolderTest;

TEST_F(AnnotsUpdate, OldAnnotationsStayBesideTheNewOnes) {
  std::string file = path("annotated.pdf");
  ASSERT_NO_THROW(sheaf_test::write_file(file, existing_file()));
  std::string before = read_file(file);
  add_links_by_update(file);
  std::string after = read_file(file);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(file, 2, &message)) << message;
  sheaf_test::ProgramResult listing = run_program({SHEAF_LIST_ANNOTATIONS, file});
  ASSERT_EQ(listing.exit_status, 0);
  const std::string& listed = listing.out;
  EXPECT_EQ(listed,
            "uri http://old/1 | page 2 | uri http://new/1\n"
            "uri http://old/2 | uri http://new/2\n");
  // qpdf's own JSON lists all five annotations on their pages.
  sheaf_test::ProgramResult shown = run_program({"qpdf", "--json=2", "--json-key=qpdf", file});
  ASSERT_EQ(shown.exit_status, 0);
  const std::string& json = shown.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(json, m,
                                std::regex("\"obj:4 0 R\": \\{\\s*\"value\": \\{\\s*"
                                           "\"/Annots\": \\[\\s*\"8 0 R\",\\s*\"(\\d+) 0 "
                                           "R\"\\s*\\]")))
      << json;
}

TEST(AnnotsMerge, ParsedPathInlinesThroughTheCallersValues) {
  PdwContext* ctx = pdw_new();
  ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
  pdw_begin_page(ctx, 100, 100, 0);
  const char page[] = "20 0 obj <</Type /Page /Annots 21 0 R>> endobj ";
  size_t length = 0;
  // Without links the text comes back as it was.
  char* same = pdw_merge_annots_parsed(ctx, page, sizeof page - 1, nullptr, nullptr, &length);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(std::string(same, length), page);
  pdw_free(ctx, same);
  pdw_add_launch_link(ctx, 0, 0, 1, 1, "tool");
  auto value_of = [](PdwContext* c, void*, int32_t number, int32_t generation,
                     size_t* size) -> char* {
    if (number != 21 || generation != 0) return nullptr;
    char* text = (char*)pdw_alloc(c, 16);
    memcpy(text, "[30 0 R 31 0 R]", 16);
    *size = 15;
    return text;
  };
  char* text = pdw_merge_annots_parsed(ctx, page, sizeof page - 1, value_of, nullptr, &length);
  ASSERT_NE(text, nullptr);
  std::string number = std::to_string(ctx->annotations.head->number);
  EXPECT_EQ(std::string(text, length),
            "20 0 obj <</Type /Page /Annots [30 0 R 31 0 R " + number + " 0 R ]>> endobj ");
  pdw_free(ctx, text);
  pdw_end_page(ctx);
  pdw_delete(ctx);
}
