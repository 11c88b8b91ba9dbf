// The macros of stamp texts under a fixed clock: dates and times, page
// numbers with offsets and widths, counters, document information, file
// names, unknown escapes, texts that end inside an escape, numbers that
// saturate, and expansions far larger than their texts.
#include <gtest/gtest.h>

#include <string>

#include "support/memory_doc.h"
#include "writer/core/context.h"
#include "writer/core/local_clock.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

using sheaf_test::MemoryDoc;

namespace {

// 7 March 2024, 09:05:02.
void fixed_clock(PdwLocalTime* now) {
  *now = PdwLocalTime{2024, 3, 7, 9, 5, 2, 3600};
}

class StampMacros : public ::testing::Test {
 protected:
  void SetUp() override { pdw_clock = fixed_clock; }
  void TearDown() override { pdw_clock = pdw_system_local_time; }

  // The expansion of text on the given page of a document of 12 pages.
  std::string expand(const std::string& text, int page = 9) {
    pdw_set_stamp_page(doc.ctx, page);
    size_t length = 0;
    char* out = pdw_expand_stamp_macros(doc.ctx, text.c_str(), &length);
    EXPECT_NE(out, nullptr);
    if (!out) return "<null>";
    std::string result(out, length);
    EXPECT_EQ(out[length], '\0');
    pdw_free(doc.ctx, out);
    return result;
  }

  MemoryDoc doc;
};

}  // namespace

TEST_F(StampMacros, Table) {
  pdw_set_existing_page_count(doc.ctx, 12);
  pdw_set_output_name(doc.ctx, "/data/reports/march.pdf");
  const struct {
    const char* text;
    int page;
    const char* expanded;
  } kCases[] = {
      {"plain text", 9, "plain text"},
      {"\\t", 9, "09:05:02"},
      {"\\d", 9, "03-07-2024"},
      {"\\D", 9, "07-03-2024"},
      {"page \\p of \\c", 9, "page 9 of 12"},
      {"\\P3+2", 9, "011"},
      {"\\P3-2", 9, "007"},
      {"\\P-12", 3, "-9"},
      {"\\P+4", 9, "13"},
      {"\\P", 9, "9"},
      {"\\P5", 9, "14"},
      {"\\P05", 9, "14"},
      {"\\P1-20", 3, "-17"},
      {"\\P+99999999999999999999x", 9, "2147483647x"},
      {"\\b[000100]", 1, "000100"},
      {"\\b[000100]", 2, "000101"},
      {"\\B[000100]", 2, "000111"},
      {"\\b[]", 7, "7"},
      {"\\b[-5]", 3, "03"},
      {"\\b[0]", 4, "4"},
      {"\\b[99999999999999999999]", 4, "00000000002147483647"},
      {"\\b[0001 x", 2, "[0001 x"},
      {"Bates \\b", 2, "Bates "},
      {"Bates \\B", 2, "Bates "},
      {"\\b[", 2, "["},
      {"end\\", 9, "end\\"},
      {"a\\\\b", 9, "a\\b"},
      {"\\q\\z", 9, "\\q\\z"},
      {"one\\ntwo", 9, "one\ntwo"},
      {"\\f in \\F", 9, "march.pdf in /data/reports"},
      {"\\h\\H", 9, "1XXX"},
      {"\\T \\A \\S", 9, "\\T \\A \\S"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(expand(c.text, c.page), c.expanded) << c.text << " on page " << c.page;
}

TEST_F(StampMacros, DocumentInformationAndFileNames) {
  pdw_set_info_text(doc.ctx, PDW_INFO_TITLE, "Annual (draft)");
  pdw_set_info_text(doc.ctx, PDW_INFO_AUTHOR, "Ann");
  pdw_set_info_text(doc.ctx, PDW_INFO_SUBJECT, "Sums");
  EXPECT_EQ(expand("\\T by \\A: \\S"), "Annual (draft) by Ann: Sums");
  // A UTF-16 title is converted to the code page, not copied as bytes.
  const char utf16[] = "\xFE\xFF\x00H\x00\xE9\x00l";
  ASSERT_EQ(pdw_set_info(doc.ctx, PDW_INFO_TITLE, utf16, 8, 1), 1);
  EXPECT_EQ(expand("[\\T]"), "[H\xE9l]");
  // No file name: \f and \F insert nothing; a name without a folder has
  // no folder part.
  EXPECT_EQ(expand("<\\f|\\F>"), "<|>");
  pdw_set_output_name(doc.ctx, "plain.pdf");
  EXPECT_EQ(expand("<\\f|\\F>"), "<plain.pdf|>");
}

TEST_F(StampMacros, ExpansionsGrowBeyondTheirText) {
  std::string dates;
  for (int i = 0; i < 5000; i++) dates += "\\d";
  std::string expanded = expand(dates);
  ASSERT_EQ(expanded.size(), 50000u);
  EXPECT_EQ(expanded.substr(0, 20), "03-07-202403-07-2024");
  EXPECT_EQ(expanded.substr(49990), "03-07-2024");

  std::string title(20000, 't');
  title[0] = 'T';
  title[19999] = 'z';
  pdw_set_info_text(doc.ctx, PDW_INFO_TITLE, title.c_str());
  EXPECT_EQ(expand("<\\T>"), "<" + title + ">");
  std::string many;
  for (int i = 0; i < 10; i++) many += "\\T";
  EXPECT_EQ(expand(many).size(), 200000u);
  // A counter field as long as the text pads to its own length.
  std::string field = "\\b[" + std::string(3000, '0') + "]";
  EXPECT_EQ(expand(field, 5), std::string(2999, '0') + "5");
}

TEST_F(StampMacros, ClockDefaultsToTheSystemsLocalTime) {
  pdw_clock = pdw_system_local_time;
  PdwLocalTime now;
  pdw_local_time(&now);
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  std::string date = expand("\\d");
  ASSERT_EQ(date.size(), 10u);
  EXPECT_EQ(date.substr(6), std::to_string(now.year));
}
