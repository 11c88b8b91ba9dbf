// The stamp table and the layout of stamp texts: entries and their
// defaults, the table growing past its first 16 entries, and the lines a
// text is broken into (line feeds, box height, box width with and without
// wrapping, the page edge, alignment).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/run_program.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"
#include "writer/pdw.h"

namespace {

using sheaf_test::FolderTest;

class StampTableTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    file = path("in.pdf");
    sheaf_test::TextDocOptions options;
    options.pages = 2;
    ASSERT_TRUE(sheaf_test::write_text_document(file, options));
    handle = pdw_open_file_handle(file.c_str());
    ASSERT_GE(handle, 1);
    ctx = pdw_handle_lookup(handle);
  }
  void TearDown() override {
    if (handle > 0) pdw_close_file_handle(handle);
    FolderTest::TearDown();
  }
  // Adds a text stamp with the given font, colour, rotation and size.
  int add(int32_t font_code, const char* font_name, int32_t color = 0, int32_t rotation = 0,
          int32_t size = 0) {
    return pdw_add_text_stamp(handle, 1, 1, 0, 0, "text", color, 0, 0, 0, rotation, 0, 0, font_code,
                              font_name, size, 0, nullptr, 0);
  }
  const PdwStampEntry& entry(int i) const { return ctx->stamp_table.entries[i]; }

  std::string file;
  int32_t handle = 0;
  PdwContext* ctx = nullptr;
};

TEST_F(StampTableTest, DefaultsOfTextStamps) {
  ASSERT_EQ(add(9999, nullptr), 1);
  ASSERT_EQ(add(-1, "Courier"), 1);
  ASSERT_EQ(add(0, ""), 1);
  ASSERT_EQ(add(0, "Courier-Bold"), 1);
  ASSERT_EQ(add(301, "Courier"), 1);
  EXPECT_STREQ(entry(0).font_name, "Times-Roman");
  EXPECT_STREQ(entry(1).font_name, "Times-Roman");
  EXPECT_STREQ(entry(2).font_name, "Times-Roman");
  EXPECT_STREQ(entry(3).font_name, "Courier-Bold");
  EXPECT_STREQ(entry(4).font_name, "Helvetica-Bold");
  EXPECT_EQ(entry(0).color, 0x010101);
  EXPECT_EQ(entry(0).size, 16);
  EXPECT_EQ(entry(0).kind, PDW_STAMP_TEXT);

  ASSERT_EQ(add(0, nullptr, 0x0000FF, -90, 30), 1);
  EXPECT_EQ(entry(5).color, 0x0000FF);
  EXPECT_EQ(entry(5).rotation, 270);
  EXPECT_EQ(entry(5).size, 30);

  // Refused: no text, negative box sizes, a name too long for the table.
  EXPECT_EQ(pdw_add_text_stamp(handle, 1, 1, 0, 0, "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(pdw_add_text_stamp(handle, 1, 1, -1, 0, "t", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(pdw_add_text_stamp(handle, 1, 1, 0, -1, "t", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(add(0, std::string(64, 'F').c_str()), 0);
  EXPECT_EQ(pdw_add_image_stamp(handle, 1, 1, 0, 0, "", 0, 0, 0, 0, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(pdw_add_line_stamp(handle, 1, 1, -2, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(entry(6).kind, PDW_STAMP_FREE);
}

TEST_F(StampTableTest, SeventeenthEntryDoublesTheTable) {
  EXPECT_EQ(ctx->stamp_table.capacity, 16);
  for (int i = 0; i < 16; i++) ASSERT_EQ(add(0, nullptr), 1);
  EXPECT_EQ(ctx->stamp_table.capacity, 16);
  ASSERT_EQ(pdw_add_line_stamp(handle, 5, 5, 2, 0xff, 0, 0, 0, 1, 50, 0), 1);
  ASSERT_EQ(ctx->stamp_table.capacity, 32);
  EXPECT_EQ(entry(16).kind, PDW_STAMP_LINE);
  EXPECT_EQ(entry(16).width, 2);
  EXPECT_EQ(entry(16).width_percent, 50);
  for (int i = 17; i < 32; i++) {
    EXPECT_EQ(entry(i).kind, PDW_STAMP_FREE);
    EXPECT_EQ(entry(i).text, nullptr);
    EXPECT_EQ(entry(i).font_name[0], 0);
  }
  EXPECT_EQ(entry(15).kind, PDW_STAMP_TEXT);
  EXPECT_STREQ(entry(15).text, "text");
}

// Free entries, those of the first table and those its doubling adds,
// carry no image: closing the images of every entry leaves the caller's
// image 0 open and reports nothing.
TEST_F(StampTableTest, FreeEntriesCarryNoImage) {
  const std::string png = path("red.png");
  ASSERT_EQ(sheaf_test::run_program({"convert", "-size", "8x8", "xc:red", png}).exit_status, 0);
  ASSERT_EQ(pdw_open_image_file(ctx, PDW_IMAGE_TYPE_PNG, png.c_str()), 0);
  sheaf_test::WriterErrors errors;
  int added = 0;
  for (int stamps : {1, 17}) {
    SCOPED_TRACE(stamps);
    for (; added < stamps; added++) ASSERT_EQ(add(0, nullptr), 1);
    for (int i = 0; i < ctx->stamp_table.capacity; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(entry(i).image, -1);
      pdw_close_stamp_image(ctx, &ctx->stamp_table.entries[i]);
      EXPECT_NE(pdw_image_in_use(ctx, 0), nullptr);
    }
  }
  EXPECT_EQ(ctx->stamp_table.capacity, 32);
  EXPECT_TRUE(errors.reports().empty());
}

// Lines of a layout as strings.
std::vector<std::string> lines_of(const PdwTextLines& lines) {
  std::vector<std::string> out;
  for (int i = 0; i < lines.count; i++) out.push_back(lines.lines[i]);
  return out;
}

class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = pdw_create_file(nullptr, 14);
    ASSERT_NE(ctx, nullptr);
    pdw_begin_page(ctx, 612, 792, 0);
    font = pdw_find_font(ctx, "Helvetica", "WinAnsi", 0);
    ASSERT_GE(font, 0);
  }
  void TearDown() override {
    pdw_free_text_lines(ctx, &lines);
    pdw_end_page(ctx);
    pdw_delete(ctx);
  }
  // Lays text out at size 16 in a box.
  // The text turned by angle on the page.
  std::vector<std::string> layout(const std::string& text, int32_t width, int32_t height, int wrap,
                                  int32_t size = 16, int32_t angle = 0) {
    pdw_free_text_lines(ctx, &lines);
    EXPECT_EQ(pdw_layout_text_lines(ctx, font, size, width, height, wrap, angle, text.data(),
                                    text.size(), &lines),
              1);
    return lines_of(lines);
  }
  // The width in whole points, rounded up, as the layout gives it.
  int32_t width(const std::string& text, int32_t size = 16) {
    return (int32_t)std::ceil(pdw_string_width(ctx, text.c_str(), font, (float)size));
  }

  PdwContext* ctx = nullptr;
  int32_t font = -1;
  PdwTextLines lines = {};
};

TEST_F(TextLayoutTest, LineFeedsAndBoxHeight) {
  using Lines = std::vector<std::string>;
  // Three line feeds, no height: four lines (the last one empty is not made,
  // so the text ends with a word).
  EXPECT_EQ(layout("one\ntwo\nthree\nfour", 0, 0, 0), (Lines{"one", "two", "three", "four"}));
  EXPECT_EQ(lines.max_width, width("three"));
  EXPECT_EQ(lines.widths[0], width("one"));
  // Height 40 at size 16: two lines.
  EXPECT_EQ(layout("a\nb\nc\nd\ne", 0, 40, 0), (Lines{"a", "b"}));
  // A height below the size: one line.
  EXPECT_EQ(layout("a\nb", 0, 10, 0), (Lines{"a"}));
  // Empty lines between line feeds are kept.
  EXPECT_EQ(layout("a\n\nb", 0, 0, 0), (Lines{"a", "", "b"}));
  EXPECT_EQ(layout("", 0, 0, 0), Lines{});
  // Every line the text makes, however many: the arrays grow with them.
  std::string many;
  Lines want;
  for (int k = 1; k <= 3000; ++k) {
    want.push_back(std::to_string(k));
    many += (k > 1 ? "\n" : "") + want.back();
  }
  EXPECT_EQ(layout(many, 0, 0, 0, 4), want);
  ASSERT_EQ(lines.count, 3000);
  EXPECT_EQ(lines.widths[lines.count - 1], width("3000", 4));
}

TEST_F(TextLayoutTest, BoxWidthBreaksAndWraps) {
  using Lines = std::vector<std::string>;
  int32_t box = width("alpha beta") + 1;
  // Without wrapping the line breaks at the character that overflows.
  std::vector<std::string> cut = layout("alpha beta gamma", box, 0, 0);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0] + cut[1], "alpha beta gamma");
  EXPECT_LE(lines.widths[0], box);
  // With wrapping it breaks before the last blank; the next line begins
  // with that blank.
  EXPECT_EQ(layout("alpha beta gamma", box, 0, 1), (Lines{"alpha beta", " gamma"}));
  // A word longer than the box is cut where it stops fitting and goes on
  // in the next lines: nothing of it is lost.
  int32_t narrow = width("abcd") + 1;
  EXPECT_EQ(layout("abcdefghij xy", narrow, 0, 1), (Lines{"abcd", "efghi", "j xy"}));
  EXPECT_EQ(layout("abcdefghij\nxy", narrow, 0, 1), (Lines{"abcd", "efghi", "j", "xy"}));
  // A character wider than the box still makes a line of its own.
  EXPECT_EQ(layout("WWW", 2, 0, 0), (Lines{"W", "W", "W"}));
  // A line passes the box by no fraction of a point: "alpha beta" at 16 is
  // 74.72 points wide, wider than a box of 74.
  ASSERT_FLOAT_EQ(pdw_string_width(ctx, "alpha beta", font, 16), 74.72f);
  EXPECT_EQ(layout("alpha beta", 74, 0, 1), (Lines{"alpha", " beta"}));
  EXPECT_EQ(layout("alpha beta", 75, 0, 1), (Lines{"alpha beta"}));
  EXPECT_EQ(lines.widths[0], 75);
  // The box height also limits wrapped lines.
  EXPECT_EQ(layout("aa bb cc dd", width("aa") + 1, 16, 1), (Lines{"aa"}));
}

TEST_F(TextLayoutTest, PageEdgeBreaksWithoutABox) {
  std::string words;
  for (int i = 0; i < 40; i++) words += (i ? " word" : "word") + std::to_string(i);
  std::vector<std::string> got = layout(words, 0, 0, 1, 12);
  ASSERT_GE(got.size(), 2u);
  for (int i = 0; i < lines.count; i++) {
    EXPECT_LE(lines.widths[i], 610);      // the page width less 2
    EXPECT_NE(got[i][0], ' ') << got[i];  // blanks after a break are skipped
  }
  std::string joined;
  for (const std::string& line : got) joined += (joined.empty() ? "" : " ") + line;
  EXPECT_EQ(joined, words);

  // Turned text breaks at the length the page holds along its direction:
  // the page's height less 2 across a turn by 90 or 270. Turned by an angle
  // that is no right angle, the lines are as long as the whole block,
  // turned, lets them be within the page less 2 points each way: longer
  // than the page's width.
  const struct {
    int32_t angle;
    int32_t limit;  // 0: no right angle
  } turns[] = {{0, 610}, {90, 790}, {180, 610}, {270, 790}, {450, 790}, {45, 0}, {315, 0}, {60, 0}};
  for (const auto& turn : turns) {
    got = layout(words, 0, 0, 1, 12, turn.angle);
    ASSERT_GE(got.size(), 2u) << turn.angle;
    joined.clear();
    for (const std::string& line : got) joined += (joined.empty() ? "" : " ") + line;
    EXPECT_EQ(joined, words) << turn.angle;
    if (turn.limit) {
      EXPECT_LE(lines.max_width, turn.limit) << turn.angle;
      EXPECT_GT(lines.max_width, turn.limit - width(" word00", 12)) << turn.angle;
      continue;
    }
    const double radians = turn.angle * 3.14159265358979 / 180;
    const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    const double height = 14.0 * lines.count;
    EXPECT_LE(lines.max_width * c + height * s, 610) << turn.angle;
    EXPECT_LE(lines.max_width * s + height * c, 790) << turn.angle;
    EXPECT_GT(lines.max_width, 610) << turn.angle;
  }

  // A word wider than the page, alone or after others, goes on in the next
  // lines whole.
  std::string url = "https://example.org/";
  while (url.size() < 200) url += "abcdefghij";
  url.resize(200);
  auto without_blanks = [](const std::string& text) {
    std::string out;
    for (char c : text)
      if (c != ' ') out += c;
    return out;
  };
  for (const std::string& text : {url, "see " + url + " now"}) {
    got = layout(text, 0, 0, 1, 16);
    ASSERT_GE(got.size(), 3u) << text;
    joined.clear();
    for (int i = 0; i < lines.count; i++) {
      EXPECT_LE(lines.widths[i], 610) << got[i];
      joined += got[i];
    }
    EXPECT_EQ(without_blanks(joined), without_blanks(text));
  }
}

TEST_F(TextLayoutTest, AlignmentPadsWithBlanks) {
  layout("wide line here\nab", 0, 0, 0);
  int32_t box = lines.max_width;
  ASSERT_EQ(pdw_align_text_lines(ctx, font, 16, box, 1, 0, &lines), 1);
  std::string first = lines.lines[0], second = lines.lines[1];
  EXPECT_EQ(first, "wide line here");  // the widest line gets none
  size_t blanks = second.find_first_not_of(' ');
  ASSERT_GT(blanks, 0u);
  float half = (float)(int32_t)((box - width("ab")) * 0.5f);
  EXPECT_LT(width(std::string(blanks, ' ')), half);
  EXPECT_GE(pdw_string_width(ctx, std::string(blanks + 1, ' ').c_str(), font, 16), half);
  // Right alignment: blanks worth less than the whole free width.
  layout("wide line here\nab", 0, 0, 0);
  ASSERT_EQ(pdw_align_text_lines(ctx, font, 16, box, 0, 1, &lines), 1);
  std::string right = lines.lines[1];
  EXPECT_GT(right.find_first_not_of(' '), blanks);
}

}  // namespace
