// The text of paragraph items: lines read with their line ends, tabs and
// form feeds, the encodings byte-order marks name converted to the system
// code page, damaged files read cleanly, lines wrapped in Courier (600
// units a character: 6 points at size 10) and pages broken where full.
#include "app/document/paragraph_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "writer/pdw.h"

using sheaf_test::ScopedEnvironment;
using sheaf_test::TempFolder;

namespace {

// Every line read_text_line gives for text.
std::vector<std::string> lines_of(const std::string& text, int tab_width, int form_feed_breaks) {
  std::vector<std::string> lines;
  const char* cursor = text.c_str();
  std::string line;
  int count = 0;
  while ((count = read_text_line(&cursor, &line, tab_width, form_feed_breaks)) > 0) {
    EXPECT_EQ(count, static_cast<int>(line.size()));
    lines.push_back(line);
    if (lines.size() > 1000) break;
  }
  return lines;
}

// The lines of a file holding bytes, read for item (its file name set here).
std::vector<std::string> file_lines(const TempFolder& folder, const std::string& bytes,
                                    ParagraphItem item = ParagraphItem(), int* result = nullptr) {
  const std::string path = folder / "text.txt";
  sheaf_test::write_file(path, bytes);
  item.file_name = const_cast<char*>(path.c_str());
  std::vector<std::string> lines = {"left over"};
  const int loaded = load_text_file_lines(item, &lines);
  if (result) *result = loaded;
  return lines;
}

// A writer with an open 594 x 792 page and Courier, for measuring.
class CourierPage : public ::testing::Test {
 protected:
  void SetUp() override {
    writer = pdw_new();
    ASSERT_EQ(pdw_open_output(writer, nullptr), 1);
    pdw_begin_page(writer, 594, 792, 0);
    font = pdw_find_font(writer, "Courier", "WinAnsi", 0);
    ASSERT_GE(font, 0);
    item.font_size = 10;
  }
  void TearDown() override {
    pdw_end_page(writer);
    pdw_end_document(writer);
    pdw_delete(writer);
  }
  // The pieces of line on a page of the given width.
  std::vector<std::string> pieces(const std::string& line, int page_width) {
    std::vector<std::string> out;
    const char* rest = line.c_str();
    size_t remaining = line.size();
    std::string piece;
    while (fit_text_line(writer, item, font, page_width, &rest, &remaining, &piece)) {
      out.push_back(piece);
      if (out.size() > 1000) break;
    }
    return out;
  }

  PdwContext* writer = nullptr;
  int font = -1;
  ParagraphItem item;
};

}  // namespace

TEST(ReadTextLine, LineEndsTabsAndFormFeeds) {
  const std::string sixteen(16, ' ');
  struct Case {
    const char* name;
    std::string text;
    int tab_width;
    int form_feed_breaks;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "one\r\ntwo\r\n", 4, 0, {"one", "two"}},
      {"lone CR", "one\rtwo\r", 4, 0, {"one", "two"}},
      {"LF, last line without end", "one\ntwo", 4, 0, {"one", "two"}},
      {"LF CR is two ends", "one\n\rtwo", 4, 0, {"one", " ", "two"}},
      {"empty line is one blank", "one\n\n\r\ntwo\n", 4, 0, {"one", " ", " ", "two"}},
      {"tab width 0 is 4", "\tx", 0, 0, {"    x"}},
      {"tab width 20 is 16", "a\tb", 20, 0, {"a" + sixteen + "b"}},
      {"tab width 2", "\t\t", 2, 0, {"    "}},
      {"form feed without breaks is dropped", "a\fb\n\f\n", 4, 0, {"ab", " "}},
      {"form feed breaks", "a\fb\n\fc", 4, 1, {"a", "\f", "b", "\f", "c"}},
      {"form feed line then its line end", "a\n\f\nb", 4, 1, {"a", "\f", " ", "b"}},
      {"two form feeds", "\f\f", 4, 1, {"\f", "\f"}},
      {"empty text", "", 4, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_of(c.text, c.tab_width, c.form_feed_breaks), c.lines);
  }
  // A line far longer than its text: 1000 tabs of 16 blanks.
  const std::vector<std::string> wide = lines_of(std::string(1000, '\t') + "x", 16, 0);
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0].size(), 16001u);
}

TEST(DetectTextEncoding, ByteOrderMarks) {
  EXPECT_EQ(detect_text_encoding("\xFF\xFE"
                                 "a"),
            kTextUtf16le);
  EXPECT_EQ(detect_text_encoding("\xFE\xFF"), kTextUtf16be);
  EXPECT_EQ(detect_text_encoding("\xEF\xBB\xBF"), kTextUtf8);
  EXPECT_EQ(detect_text_encoding("\xEF\xBB"), kTextCodePage);
  EXPECT_EQ(detect_text_encoding("\xFF"), kTextCodePage);
  EXPECT_EQ(detect_text_encoding("plain"), kTextCodePage);
  EXPECT_EQ(detect_text_encoding(""), kTextCodePage);
  EXPECT_EQ(detect_text_encoding(nullptr), kTextCodePage);
}

TEST(LoadTextFileLines, EncodingsBecomeTheSystemCodePage) {
  TempFolder folder;
  ScopedEnvironment code_page("SHEAF_CODEPAGE", nullptr);
  // "Grüße\t€" in each encoding; Windows-1252 has every character.
  const std::string utf16le(
      "\xFF\xFE"
      "G\0r\0\xFC\0\xDF\0e\0\t\0\xAC\x20\r\0\n\0x\0",
      22);
  const std::string utf16be("\xFE\xFF\0G\0r\0\xFC\0\xDF\0e\0\t\x20\xAC\0\r\0\n\0x", 22);
  const std::string utf8 =
      "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
      "e\t\xE2\x82\xAC\r\nx";
  const std::vector<std::string> expected = {
      "Gr\xFC\xDF"
      "e    \x80",
      "x"};
  EXPECT_EQ(file_lines(folder, utf16le), expected);
  EXPECT_EQ(file_lines(folder, utf16be), expected);
  EXPECT_EQ(file_lines(folder, utf8), expected);
  // Without a mark the bytes stay as they are.
  EXPECT_EQ(file_lines(folder,
                       "Gr\xFC\xDF"
                       "e\xE2\n"),
            std::vector<std::string>{"Gr\xFC\xDF"
                                     "e\xE2"});
  // Another code page through the environment; a character it lacks is "?".
  ScopedEnvironment latin9("SHEAF_CODEPAGE", "ISO-8859-15");
  EXPECT_EQ(file_lines(folder, utf8), (std::vector<std::string>{"Gr\xFC\xDF"
                                                                "e    \xA4",
                                                                "x"}));
  EXPECT_EQ(file_lines(folder, "\xEF\xBB\xBF\xE4\xB8\xAD!"), std::vector<std::string>{"?!"});
}

TEST(LoadTextFileLines, FormFeedsBreakOnlyWithSplitPagesOne) {
  TempFolder folder;
  ParagraphItem item;
  const std::string text = "a\fb";
  item.split_pages = 1;
  EXPECT_EQ(file_lines(folder, text, item), (std::vector<std::string>{"a", "\f", "b"}));
  item.split_pages = 2;
  EXPECT_EQ(file_lines(folder, text, item), std::vector<std::string>{"ab"});
  item.split_pages = 1;
  item.grow_page = 1;
  EXPECT_EQ(file_lines(folder, text, item), std::vector<std::string>{"ab"});
}

TEST(LoadTextFileLines, DamagedAndOddFilesReadCleanly) {
  TempFolder folder;
  ScopedEnvironment code_page("SHEAF_CODEPAGE", nullptr);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty file", "", {}},
      {"UTF-16 mark alone", "\xFF\xFE", {}},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", {}},
      {"odd length UTF-16LE",
       std::string("\xFF\xFE"
                   "A\0B",
                   5),
       {"A?"}},
      {"odd length UTF-16BE", std::string("\xFE\xFF\0A\0", 5), {"A?"}},
      {"lone high surrogate",
       std::string("\xFF\xFE\x00\xD8"
                   "A\0",
                   6),
       {"?A"}},
      {"lone low surrogate at the end",
       std::string("\xFF\xFE"
                   "A\0\x00\xDC",
                   6),
       {"A?"}},
      {"high surrogate cut short",
       std::string("\xFF\xFE"
                   "A\0\x3D\xD8",
                   6),
       {"A?"}},
      {"invalid UTF-8",
       "\xEF\xBB\xBF"
       "a\xFF"
       "b\xC3",
       {"a?b?"}},
      {"NUL ends the text", std::string("ab\0cd\nef", 8), {"ab"}},
      {"UTF-16 NUL ends the text",
       std::string("\xFF\xFE"
                   "a\0\0\0b\0",
                   8),
       {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int result = 0;
    EXPECT_EQ(file_lines(folder, c.bytes, ParagraphItem(), &result), c.lines);
    EXPECT_EQ(result, 1);
  }
  // Every cut and many corruptions of a file in each encoding: clean lines.
  const std::string samples[] = {
      std::string("\xFF\xFE"
                  "a\0\t\0\f\0\r\0\n\0\x3D\xD8\x00\xDE"
                  "b\0",
                  18),
      std::string("\xFE\xFF\0a\0\t\0\f\0\r\0\n\xD8\x3D\xDE\x00\0b", 18),
      "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
      "e\t\xE2\x82\xAC\r\n\f\xF0\x9F\x98\x80x",
  };
  ParagraphItem item;
  item.split_pages = 1;
  unsigned seed = 7;
  for (const std::string& sample : samples) {
    for (size_t cut = 0; cut <= sample.size(); ++cut) {
      std::string bytes = sample.substr(0, cut);
      for (int round = 0; round < 4; ++round) {
        int result = 0;
        for (const std::string& line : file_lines(folder, bytes, item, &result))
          EXPECT_FALSE(line.empty());
        EXPECT_EQ(result, 1);
        if (bytes.empty()) break;
        seed = seed * 1103515245u + 12345u;
        bytes[(seed >> 8) % bytes.size()] = static_cast<char>(seed >> 16);
      }
    }
  }
}

TEST(LoadTextFileLines, MissingFileGivesNoLines) {
  TempFolder folder;
  ParagraphItem item;
  const std::string missing = folder / "missing.txt";
  item.file_name = const_cast<char*>(missing.c_str());
  std::vector<std::string> lines = {"left over"};
  EXPECT_EQ(load_text_file_lines(item, &lines), 0);
  EXPECT_TRUE(lines.empty());
  item.file_name = const_cast<char*>(folder.path().c_str());  // a folder
  EXPECT_EQ(load_text_file_lines(item, &lines), 0);
  item.file_name = nullptr;
  EXPECT_EQ(load_text_file_lines(item, &lines), 0);
}

TEST(WordBoundaryOffset, MovesToTheNearerEndOfTheWord) {
  struct Case {
    const char* text;
    int start;
    int position;
    int offset;
  } cases[] = {
      {"hello world", 0, 8, -3},  // "wor|ld": more behind, back before the word
      {"hello world", 0, 9, 2},   // "worl|d": less ahead, to the word's end
      {"hello world", 0, 6, -1},  // the word's first letter
      {"hello world", 0, 5, 0},   // a blank
      {"hello world", 0, 11, 0},  // the text's end
      {"ab12", 0, 1, 1},          // digits end a word
      {"caf\xE9s", 0, 3, 0},      // only ASCII letters count
      {"abcdef", 0, 0, -1},       // a word at the start never moves back past it
      {"abcdef", 3, 4, -2},       // letters behind count from the piece's start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.position));
    EXPECT_EQ(word_boundary_offset(c.text + c.start, c.text + c.position), c.offset);
  }
}

TEST_F(CourierPage, FitTextLineByCharacterAndByWord) {
  // 10 characters fit in a page 60 points wide.
  item.wrap_mode = 2;
  EXPECT_EQ(pieces("hello wonderful", 60), (std::vector<std::string>{"hello wond", "erful"}));
  item.wrap_mode = 1;
  // "wond|erful": more of the word ahead, so the word moves on, with its blank.
  EXPECT_EQ(pieces("hello wonderful", 60), (std::vector<std::string>{"hello", " wonderful"}));
  // "worl|d": most of the word fits, so it stays whole past the margin.
  EXPECT_EQ(pieces("hello world", 60), std::vector<std::string>{"hello world"});
  // A word longer than the line is cut where the line ends.
  EXPECT_EQ(pieces("abcdefghijklmnopqrstuvwxyz", 60),
            (std::vector<std::string>{"abcdefghij", "klmnopqrstuvwxyz"}));
  // Margins narrow the line.
  item.margin_left = 12;
  item.margin_right = 18;
  EXPECT_EQ(pieces("one two three", 90), (std::vector<std::string>{"one two", " three"}));
  // A page narrower than one character still gives one character a piece.
  item.wrap_mode = 1;
  EXPECT_EQ(pieces("ab c", 10), (std::vector<std::string>{"a", "b", " ", "c"}));
  EXPECT_TRUE(pieces("", 60).empty());
  // A piece passes the line by no fraction of a point: at 11 points nine
  // characters are 59.4 points wide, wider than a page of 59.
  item.wrap_mode = 2;
  item.margin_left = item.margin_right = 0;
  item.font_size = 11;
  EXPECT_EQ(pieces("abcdefghijkl", 59), (std::vector<std::string>{"abcdefgh", "ijkl"}));
  EXPECT_EQ(pieces("abcdefghijkl", 60), (std::vector<std::string>{"abcdefghi", "jkl"}));
}

TEST_F(CourierPage, ZeroWidthTextStillEnds) {
  // Character spacing that cancels every glyph's width.
  pdw_set_parameter(writer, PDW_PARAM_CHAR_SPACING, -6);
  item.wrap_mode = 1;
  EXPECT_EQ(pieces("zero width text", 1), std::vector<std::string>{"zero width text"});
  pdw_set_parameter(writer, PDW_PARAM_CHAR_SPACING, 0);
  item.font_size = 0;
  EXPECT_EQ(pieces("no size", 1), std::vector<std::string>{"no size"});
}

TEST_F(CourierPage, WrapLinesOnlyWhenAsked) {
  PageSpec spec(0, 60, 100, 0);
  const std::vector<std::string> text = {"hello wonderful", "\f", "short"};
  std::vector<std::string> lines = text;
  item.wrap_mode = 0;
  wrap_paragraph_lines(writer, item, &spec, font, &lines);
  EXPECT_EQ(lines, text);
  item.wrap_mode = 1;
  item.widen_page = 1;
  wrap_paragraph_lines(writer, item, &spec, font, &lines);
  EXPECT_EQ(lines, text);
  item.widen_page = 0;
  wrap_paragraph_lines(writer, item, &spec, font, &lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"hello", " wonderful", "\f", "short"}));
}

TEST_F(CourierPage, SplitPagesWhereFull) {
  // 100 points with margins of 20: six lines of 10 points a page.
  PageSpec spec(0, 200, 100, 0);
  item.margin_top = item.margin_bottom = 20;
  item.split_pages = 2;
  std::vector<std::string> lines;
  for (int i = 1; i <= 9; ++i) lines.push_back(std::to_string(i));
  lines.insert(lines.begin() + 2, "\f");
  split_paragraph_pages(writer, item, &spec, &lines);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"1", "2", "\f", "3", "4", "5", "6", "7", "8", "\f", "9"}));
  // A page too small for one line: each page holds one line all the same.
  PageSpec tiny(0, 200, 30, 0);
  lines = {"a", "b", "c"};
  split_paragraph_pages(writer, item, &tiny, &lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "\f", "b", "\f", "c"}));
  // Without split_pages nothing changes.
  item.split_pages = 0;
  split_paragraph_pages(writer, item, &tiny, &lines);
  EXPECT_EQ(lines.size(), 5u);
}
