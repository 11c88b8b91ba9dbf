// The -tt stamp end to end: every file that a merge, split or split every N
// writes gets the text on every page as an appended update, placed by
// position code on pages of any rotation, coloured, rotated and beneath or
// above the page's own content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/front_end.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

namespace {

// A document whose page k has /Rotate rotations[k-1] and shows "old-k";
// with cover, a white rectangle covers the whole of every page. Its pages
// are 612 by 792 points, or 792 by 612 when landscape.
void write_pages(const std::string& file, const std::vector<int>& rotations, bool cover = false,
                 bool landscape = false) {
  const std::string size = landscape ? "792 612" : "612 792";
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  int pages = b.reserve();
  int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (size_t k = 0; k < rotations.size(); ++k) {
    std::string content = "BT /F1 12 Tf 250 400 Td (old-" + std::to_string(k + 1) + ") Tj ET";
    if (cover) content += " 1 1 1 rg 0 0 " + size + " re f";
    int stream = b.add_stream("", content);
    int page =
        b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size + "] /Rotate " +
              std::to_string(rotations[k]) + " /Resources << /Font << /F1 " + std::to_string(font) +
              " 0 R >> >> /Contents " + std::to_string(stream) + " 0 R >>");
    kids += std::to_string(page) + " 0 R ";
  }
  b.set(pages,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(rotations.size()) + " >>");
  ASSERT_TRUE(b.write(file, 1));
}

// A document of one page whose /MediaBox is [0 0 <size>] ("612 792"), with
// a line as its content.
void write_page_of_size(const std::string& file, const std::string& size) {
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size + "] /Contents 4 0 R >>");
  b.add_stream("", "0 0 m 10 10 l S");
  ASSERT_TRUE(b.write(file, 1));
}

sheaf_test::ProgramResult run_sheaf(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), SHEAF_BINARY);
  return sheaf_test::run_program(arguments);
}

std::string stamped_text(const std::string& file, int page) {
  std::string k = std::to_string(page);
  return output_of({"pdftotext", "-q", "-f", k, "-l", k, file, "-"});
}

// The text's whole stripped of blanks and line ends, to compare text that
// the stamp may have wrapped.
std::string without_blanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\f' && c != '\r') out += c;
  return out;
}

// The box of the word on page (xMin, yMin, xMax, yMax, in the page as
// displayed, y downward) and the displayed page's size.
struct WordBox {
  double x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};
WordBox word_box(const std::string& file, int page, const std::string& word) {
  std::string k = std::to_string(page);
  std::string out = output_of({"pdftotext", "-q", "-bbox", "-f", k, "-l", k, file, "-"});
  WordBox box;
  // Turned text comes out a few letters a word: the union of every word
  // of the stamp's text that is not the page's own "old-k".
  for (size_t at = out.find("<word"); at != std::string::npos; at = out.find("<word", at + 1)) {
    size_t close = out.find('>', at), end = out.find("</word>", at);
    if (close == std::string::npos || end == std::string::npos) break;
    std::string text = out.substr(close + 1, end - close - 1);
    if (text.compare(0, 3, "old") == 0 || word.find(text) == std::string::npos) continue;
    std::string tag = out.substr(at, close - at);
    auto value = [&](const char* name) {
      size_t p = tag.find(std::string(name) + "=\"");
      return p == std::string::npos ? -1.0 : std::atof(tag.c_str() + p + std::strlen(name) + 2);
    };
    double x0 = value("xMin"), y0 = value("yMin"), x1 = value("xMax"), y1 = value("yMax");
    if (box.x0 < 0) {
      box = {x0, y0, x1, y1};
    } else {
      box.x0 = std::min(box.x0, x0), box.y0 = std::min(box.y0, y0);
      box.x1 = std::max(box.x1, x1), box.y1 = std::max(box.y1, y1);
    }
  }
  return box;
}

// The colour of the pixels of page 1 at 36 dpi: counts of pixels that are
// mostly red, mostly blue and dark.
struct Pixels {
  int red = 0, blue = 0, dark = 0;
};
Pixels count_pixels(const std::string& file, const std::string& folder) {
  Pixels p;
  std::string ppm = folder + "/page";
  run_program({"pdftoppm", "-r", "36", "-f", "1", "-l", "1", "-singlefile", file, ppm});
  std::string data = read_file(ppm + ".ppm");
  // P6 header: magic, width, height, maxval, each followed by one blank.
  size_t at = 0;
  for (int field = 0; field < 4 && at != std::string::npos; ++field)
    at = data.find_first_of(" \n", data.find_first_not_of(" \n", at));
  if (at == std::string::npos) return p;
  for (size_t i = at + 1; i + 2 < data.size(); i += 3) {
    unsigned char r = data[i], g = data[i + 1], b = data[i + 2];
    if (r > 150 && g < 100 && b < 100) ++p.red;
    if (b > 150 && r < 100 && g < 100) ++p.blue;
    if (r < 100 && g < 100 && b < 100) ++p.dark;
  }
  return p;
}

}  // namespace

using StampTest = FolderTest;

TEST_F(StampTest, MergedAndSplitFilesCountTheirOwnPages) {
  const std::string a = path("a.pdf"), b = path("b.pdf"), out = path("out.pdf");
  write_pages(a, {0, 0, 0});
  write_pages(b, {0, 0});
  sheaf_test::ProgramResult result =
      run_sheaf({"-i", a, "-i", b, "-o", out, "-tt", "Page \\p of \\c"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  std::string message;
  EXPECT_TRUE(check_pdf(out, 5, &message)) << message;
  for (int k = 1; k <= 5; ++k)
    EXPECT_NE(stamped_text(out, k).find("Page " + std::to_string(k) + " of 5"), std::string::npos)
        << k;

  // Split every 2 pages: parts of 2, 2 and 1 pages, each counting its own.
  const std::string five = path("five.pdf");
  write_pages(five, {0, 0, 0, 0, 0});
  result = run_sheaf({"-i", five, "-e", "2", "-o", path("parts"), "-tt", "[\\p/\\c]"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  const int sizes[] = {2, 2, 1};
  for (int part = 1; part <= 3; ++part) {
    char name[32];
    snprintf(name, sizeof name, "parts/five_%04d.pdf", part);
    for (int k = 1; k <= sizes[part - 1]; ++k)
      EXPECT_NE(stamped_text(path(name), k)
                    .find("[" + std::to_string(k) + "/" + std::to_string(sizes[part - 1]) + "]"),
                std::string::npos)
          << name << " page " << k;
  }
  // Single pages: every part stamped.
  result = run_sheaf({"-i", five, "-s", "-o", path("single"), "-tt", "single \\p"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  for (int part = 1; part <= 5; ++part) {
    char name[32];
    snprintf(name, sizeof name, "single/five_%04d.pdf", part);
    EXPECT_NE(stamped_text(path(name), 1).find("single 1"), std::string::npos) << name;
  }
}

TEST_F(StampTest, PositionCodesAreAnchorsOfThePageAsDisplayed) {
  const std::string in = path("rotated.pdf");
  write_pages(in, {0, 90, 180, 270});
  for (int code = 1; code <= 9; ++code) {
    const std::string out = path("code" + std::to_string(code) + ".pdf");
    sheaf_test::ProgramResult result = run_sheaf(
        {"-i", in, "-i", in, "-o", out, "-tt", "MARK", "-tp", std::to_string(code), "-ts", "10"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // Columns and rows of the anchors: 0 left/top, 1 middle, 2 right/bottom.
    static const int kColumn[] = {0, 1, 2, 2, 2, 1, 0, 0, 1};
    static const int kRow[] = {0, 0, 0, 1, 2, 2, 2, 1, 1};
    for (int page = 1; page <= 4; ++page) {
      const bool turned = page == 2 || page == 4;
      const double width = turned ? 792 : 612, height = turned ? 612 : 792;
      WordBox box = word_box(out, page, "MARK");
      ASSERT_GE(box.x0, 0) << "code " << code << " page " << page;
      const double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
      EXPECT_EQ(static_cast<int>(cx * 3 / width), kColumn[code - 1])
          << "code " << code << " page " << page << " x " << cx;
      EXPECT_EQ(static_cast<int>(cy * 3 / height), kRow[code - 1])
          << "code " << code << " page " << page << " y " << cy;
      // The text reads upright on the displayed page: wider than tall.
      EXPECT_GT(box.x1 - box.x0, box.y1 - box.y0) << "code " << code << " page " << page;
    }
  }
}

// -tx moves the stamp right and -ty down the page as displayed, each by its
// own value.
TEST_F(StampTest, OffsetsMoveTheStampRightAndDown) {
  const std::string in = path("pages.pdf"), still = path("still.pdf"), moved = path("moved.pdf");
  write_pages(in, {0, 90});
  ASSERT_EQ(run_sheaf({"-i", in, "-i", in, "-o", still, "-tt", "MARK", "-tp", "9"}).exit_status, 0);
  ASSERT_EQ(run_sheaf({"-i", in, "-i", in, "-o", moved, "-tt", "MARK", "-tp", "9", "-tx", "40",
                       "-ty", "90"})
                .exit_status,
            0);
  for (int page = 1; page <= 2; ++page) {
    const WordBox from = word_box(still, page, "MARK"), to = word_box(moved, page, "MARK");
    ASSERT_GE(from.x0, 0) << page;
    ASSERT_GE(to.x0, 0) << page;
    EXPECT_NEAR(to.x0 - from.x0, 40, 0.5) << page;
    EXPECT_NEAR(to.y0 - from.y0, 90, 0.5) << page;
  }
}

TEST_F(StampTest, ColourRotationAndTheLayerBeneathTheContent) {
  const std::string covered = path("covered.pdf");
  write_pages(covered, {0}, true);
  // -tc 255 is red; on top of the white cover the stamp shows.
  const std::string above = path("above.pdf"), beneath = path("beneath.pdf");
  ASSERT_EQ(run_sheaf({"-i", covered, "-i", covered, "-o", above, "-tt", "WWWWWWWW", "-ts", "40",
                       "-tc", "255", "-tp", "9"})
                .exit_status,
            0);
  ASSERT_EQ(run_sheaf({"-i", covered, "-i", covered, "-o", beneath, "-tt", "WWWWWWWW", "-ts", "40",
                       "-tc", "255", "-tp", "9", "-tg"})
                .exit_status,
            0);
  EXPECT_GT(count_pixels(above, dir).red, 20);
  EXPECT_EQ(count_pixels(beneath, dir).red, 0);

  const std::string plain = path("plain.pdf"), blue = path("blue.pdf"), turned = path("turned.pdf");
  write_pages(plain, {0});
  ASSERT_EQ(run_sheaf({"-i", plain, "-i", plain, "-o", blue, "-tt", "WWWWWWWW", "-ts", "40", "-tc",
                       "16711680"})
                .exit_status,
            0);
  Pixels pixels = count_pixels(blue, dir);
  EXPECT_GT(pixels.blue, 20);
  EXPECT_EQ(pixels.red, 0);

  ASSERT_EQ(run_sheaf({"-i", plain, "-i", plain, "-o", turned, "-tt", "DIAGONAL", "-ts", "30",
                       "-tr", "45", "-tp", "9"})
                .exit_status,
            0);
  // Turned by 45 degrees the word's box is about as tall as it is wide.
  WordBox box = word_box(turned, 1, "DIAGONAL");
  ASSERT_GE(box.x0, 0);
  const double w = box.x1 - box.x0, h = box.y1 - box.y0;
  EXPECT_GT(h, 0.6 * w) << w << " x " << h;
  EXPECT_LT(h, 1.6 * w) << w << " x " << h;
}

TEST_F(StampTest, TheCodePageIsDrawnWithItsOwnCharacters) {
  const std::string in = path("in.pdf");
  write_pages(in, {0});
  // Text given in UTF-8, the code page named by SHEAF_CODEPAGE, and what a
  // reader finds on the page: every character of the code page that the
  // standard font has a glyph for as itself, any other as "?" (a suffix
  // //IGNORE leaves it out).
  // A name of 64 bytes or more: the code page's name and blanks after it.
  const std::string padded = "ISO-8859-2" + std::string(60, ' ');
  struct Case {
    const char* code_page;
    const char* text;
    const char* shown;
  } cases[] = {
      {"", "Z\xC3\xBCrich 5\xE2\x82\xAC \xC5\x93uvre \xE2\x80\x9Cquoted\xE2\x80\x9D",
       "Z\xC3\xBCrich 5\xE2\x82\xAC \xC5\x93uvre \xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"ISO-8859-2",
       "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xC5\x81\xC3\xB3"
       "d\xC5\xBA 5\xE2\x82\xAC",
       "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xC5\x81\xC3\xB3"
       "d\xC5\xBA 5?"},
      {"ISO-8859-15", "prix 5\xE2\x82\xAC \xC5\x93uvre \xC5\xA0 \xC2\xA4",
       "prix 5\xE2\x82\xAC \xC5\x93uvre \xC5\xA0 ?"},
      {"ISO-8859-7", "\xCE\xA9mega 5\xC2\xA3 \xCE\xB1\xCE\xB2 \xE2\x82\xAC",
       "?mega 5\xC2\xA3 ?? \xE2\x82\xAC"},
      {"CP1251", "\xD0\x9C\xD0\xB8\xD1\x80 \xC2\xA7 a\xC4\x9F", "??? \xC2\xA7 a?"},
      {"WINDOWS-1252//IGNORE", "x\xCE\xA9y \xC3\xA9", "xy \xC3\xA9"},
      {padded.c_str(),
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xD0\x96\xD1\x83\xD0\xBA",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA ???"},
  };
  int file = 0;
  for (const Case& c : cases) {
    const std::string out = path("cp" + std::to_string(++file) + ".pdf");
    sheaf_test::ProgramResult result = sheaf_test::run_program(
        {SHEAF_BINARY, "-i", in, "-i", in, "-o", out, "-tt", c.text, "-tp", "5"},
        {{"SHEAF_CODEPAGE", c.code_page}});
    ASSERT_EQ(result.exit_status, 0) << c.code_page << result.out << result.err;
    std::string message;
    EXPECT_TRUE(check_pdf(out, 2, &message)) << c.code_page << message;
    for (int page = 1; page <= 2; ++page)
      EXPECT_NE(stamped_text(out, page).find(std::string(c.shown) + "\n"), std::string::npos)
          << c.code_page << " page " << page << ": " << stamped_text(out, page);
    // Windows-1252 stays the standard WinAnsi encoding; another code page
    // gets an encoding of its own glyph names.
    const std::string bytes = read_file(out);
    if (*c.code_page && std::strncmp(c.code_page, "WINDOWS-1252", 12) != 0) {
      EXPECT_NE(bytes.find("/Differences"), std::string::npos) << c.code_page;
    } else {
      EXPECT_NE(bytes.find("/BaseFont /Times-Roman"), std::string::npos);
      EXPECT_NE(bytes.find("/Encoding /WinAnsiEncoding /BaseFont /Times-Roman"), std::string::npos);
      EXPECT_EQ(bytes.find("/Differences"), std::string::npos);
    }
  }
}

// Text of any length, and a word wider than the page alone or among others,
// goes on in the next lines: the lines joined again hold every character of
// the text, on pages upright and turned, of either input.
TEST_F(StampTest, LongTextAndWordsWiderThanThePageAreDrawnWhole) {
  const std::string in = path("in.pdf"), out = path("out.pdf");
  write_pages(in, {0, 90});
  std::string url = "https://example.org/";
  for (int k = 0; url.size() < 200; ++k) url += "segment" + std::to_string(k) + "/";
  url.resize(200);
  std::string words;
  for (int word = 1; word <= 40; ++word) words += "word" + std::to_string(1000 + word) + " ";
  words += "end";
  ASSERT_GT(words.size(), 255u);
  for (const std::string& text : {url, "see " + url + " for more", words}) {
    sheaf_test::ProgramResult result = run_sheaf({"-i", in, "-i", in, "-o", out, "-tt", text});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    for (int page = 1; page <= 4; ++page) {
      const std::string shown = stamped_text(out, page);
      EXPECT_NE(without_blanks(shown).find(without_blanks(text)), std::string::npos)
          << "page " << page << ": " << shown;
    }
  }
}

// Every line of a stamp is drawn, however many: 1,200 lines at size 4 on
// pages 14,400 points high, which hold 2,400.
TEST_F(StampTest, EveryLineOfAStampOfManyLinesIsDrawn) {
  const std::string tall = path("tall.pdf"), out = path("out.pdf");
  write_page_of_size(tall, "200 14400");
  std::string text, words;
  for (int k = 1; k <= 1200; ++k) {
    text += (k > 1 ? "\\n" : "") + std::string("w") + std::to_string(k);
    words += "w" + std::to_string(k);
  }
  sheaf_test::ProgramResult result =
      run_sheaf({"-i", tall, "-i", tall, "-o", out, "-tt", text, "-ts", "4"});
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  for (int page = 1; page <= 2; ++page) {
    const std::string shown = without_blanks(stamped_text(out, page));
    EXPECT_TRUE(shown == words) << "page " << page << " ends with "
                                << shown.substr(shown.size() > 30 ? shown.size() - 30 : 0);
  }
}

// A stamp of more lines than the range of an int can measure at the largest
// size: a title of 160,000 letters, each a line of its own at size 14,400,
// is drawn on the single pages that keep the title.
TEST_F(StampTest, AStampTallerThanTheRangeOfAnIntIsDrawn) {
  const std::string in = path("titled.pdf");
  ASSERT_EQ(sheaf_test::write_plain_pdf(in, 1, std::string(160000, 'i')), 1);
  sheaf_test::ProgramResult result =
      run_sheaf({"-i", in, "-s", "-o", path("single"), "-tt", "\\T", "-ts", "14400"});
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  const std::string out = path("single/titled_0001.pdf");
  EXPECT_EQ(sheaf_test::run_program({"qpdf", "--check", out}).exit_status, 0);
  const std::string content = sheaf_test::run_program({"qpdf", "--qdf", out, "-"}).out;
  size_t lines = 0;
  for (size_t at = content.find("(i)Tj"); at != std::string::npos;
       at = content.find("(i)Tj", at + 1))
    lines++;
  EXPECT_EQ(lines, 160000u);
}

// A text wrapped to the page, with a word longer than a line, stays within
// the page as displayed at every position and on every rotation.
TEST_F(StampTest, WrappedTextStaysWithinTheDisplayedPage) {
  const std::string in = path("in.pdf");
  write_pages(in, {0, 90, 180, 270});
  std::string text =
      "The quick brown fox jumps over the lazy dog and keeps running through the "
      "fields of long grass until the evening comes ";
  for (int k = 0; k < 12; ++k) text += "longword" + std::to_string(k);
  text += " and then the sun sets behind the hills far away while the birds sing their songs";
  for (int code = 1; code <= 9; ++code) {
    const std::string out = path("code" + std::to_string(code) + ".pdf");
    sheaf_test::ProgramResult result =
        run_sheaf({"-i", in, "-i", in, "-o", out, "-tt", text, "-tp", std::to_string(code)});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    for (int page = 1; page <= 4; ++page) {
      SCOPED_TRACE("code " + std::to_string(code) + " page " + std::to_string(page));
      const bool turned = page == 2 || page == 4;
      const double width = turned ? 792 : 612, height = turned ? 612 : 792;
      WordBox box = word_box(out, page, text);
      ASSERT_GE(box.x0, 0);
      EXPECT_GT(box.x1 - box.x0, width / 2);  // wrapped at the page, not earlier
      EXPECT_LE(box.x1, width);
      EXPECT_GE(box.y0, 0);
      EXPECT_LE(box.y1, height);
    }
  }
}

// A long text wrapped to the page keeps every word on the page as
// displayed, whichever way the text runs on it: for pages upright and
// landscape of every /Rotate, and every -tr at a right angle, pdftotext
// finds each word whole, and each within the displayed page.
TEST_F(StampTest, WrappedTextKeepsEveryWordOnTurnedPages) {
  const std::string portrait = path("portrait.pdf"), landscape = path("landscape.pdf");
  write_pages(portrait, {0, 90, 180, 270});
  write_pages(landscape, {0, 90, 180, 270}, false, true);
  std::vector<std::string> words;
  std::string text;
  for (int k = 1; k <= 160; ++k) {
    char word[8];
    std::snprintf(word, sizeof word, "w%03d", k);
    words.push_back(word);
    text += (k > 1 ? " " : "") + words.back();
  }
  const std::regex word(
      "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">"
      "([^<]*)</word>");
  for (const char* turn : {"0", "90", "180", "270"}) {
    const std::string out = path(std::string("turned") + turn + ".pdf");
    sheaf_test::ProgramResult result = run_sheaf(
        {"-i", portrait, "-i", landscape, "-o", out, "-tt", text, "-ts", "24", "-tr", turn});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    for (int page = 1; page <= 8; ++page) {
      SCOPED_TRACE(std::string("-tr ") + turn + ", " + (page <= 4 ? "portrait" : "landscape") +
                   " page with /Rotate " + std::to_string((page - 1) % 4 * 90));
      const std::string k = std::to_string(page);
      const std::string boxes = output_of({"pdftotext", "-q", "-bbox", "-f", k, "-l", k, out, "-"});
      // The displayed page (pdftotext's own page size is the unturned one):
      // upright for a portrait page not turned across, or a landscape page
      // turned across.
      const bool upright = (page <= 4) != (page % 2 == 0);
      const double width = upright ? 612 : 792, height = upright ? 792 : 612;
      std::vector<std::string> found;
      for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word);
           it != std::sregex_iterator(); ++it) {
        const std::string shown = (*it)[5];
        if (shown.compare(0, 4, "old-") == 0) continue;  // the page's own text
        found.push_back(shown);
        EXPECT_GE(std::stod((*it)[1]), 0) << shown;
        EXPECT_GE(std::stod((*it)[2]), 0) << shown;
        EXPECT_LE(std::stod((*it)[3]), width) << shown;
        EXPECT_LE(std::stod((*it)[4]), height) << shown;
      }
      std::sort(found.begin(), found.end());
      std::vector<std::string> missing;
      std::set_difference(words.begin(), words.end(), found.begin(), found.end(),
                          std::back_inserter(missing));
      EXPECT_EQ(found.size(), words.size()) << "missing: " << testing::PrintToString(missing);
      EXPECT_EQ(found, words);
    }
  }
}

TEST_F(StampTest, ExtremeValuesAndPageBoxesDrawWithinThePage) {
  // A page box far beyond what a page can be, on a page of its own.
  const std::string plain = path("plain.pdf"), huge = path("huge.pdf");
  write_pages(plain, {90});
  write_page_of_size(huge, "99999999999.5 792");
  ASSERT_EQ(run_sheaf({"-i", huge, "-i", plain, "-o", path("h.pdf"), "-tt", "box"}).exit_status, 0);

  // Every stamp switch at the ends of the range of an int and beyond it
  // (the size in a run of its own, offsets and rotation together; such a
  // position is refused): the run draws the stamp without overflowing.
  const char* values[] = {"2147483647", "-2147483647", "-2147483648", "100000000000000"};
  for (const char* value : values) {
    const std::vector<std::string> runs[] = {
        {"-tr", "30", "-ts", value},
        {"-tr", "30", "-tx", value, "-ty", value, "-tr", value},
    };
    for (const std::vector<std::string>& switches : runs) {
      const std::string out = path("extreme.pdf");
      std::vector<std::string> arguments = {"-i", plain, "-i", plain, "-o", out, "-tt", "extreme"};
      arguments.insert(arguments.end(), switches.begin(), switches.end());
      sheaf_test::ProgramResult result = run_sheaf(arguments);
      const std::string what = switches[2] + " " + value;
      EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << what << result.err;
      // (A size below 1 is the drawing's own concern.)
      if (switches[2] != "-ts" || value[0] != '-') {
        EXPECT_EQ(result.exit_status, 0) << what << result.out << result.err;
      }
      std::string message;
      EXPECT_TRUE(check_pdf(out, 2, &message)) << what << message;
      std::remove(out.c_str());
    }
  }
}

// A page beneath two page-tree nodes that both give a media box, a rotation
// and resources takes the nearer node's, in the files that a merge and a
// split write, and the stamp is placed on the page that node shapes.
TEST_F(StampTest, PagesTakeTheNearerAncestorsBoxRotationAndResources) {
  const std::string in = path("nested.pdf");
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add(
      "<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 700 900] /Rotate 180 "
      "/Resources << /Font << /F1 7 0 R >> >> >>");
  b.add(
      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 400 300] "
      "/Rotate 90 /Resources << /Font << /F1 6 0 R >> >> >>");
  b.add("<< /Type /Page /Parent 3 0 R /Contents 8 0 R >>");
  b.add("<< /Type /Page /Parent 3 0 R /Contents 9 0 R >>");
  b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  b.add_stream("", "BT /F1 12 Tf 50 50 Td (old-1) Tj ET");
  b.add_stream("", "BT /F1 12 Tf 50 50 Td (old-2) Tj ET");
  ASSERT_TRUE(b.write(in, 1));

  struct Run {
    std::vector<std::string> arguments;
    std::vector<std::string> files;  // under the test folder, one page each unless merged
  };
  const Run runs[] = {
      {{"-i", in, "-i", in, "-o", path("merged.pdf")}, {"merged.pdf"}},
      {{"-i", in, "-s", "-o", path("single")},
       {"single/nested_0001.pdf", "single/nested_0002.pdf"}},
  };
  for (const Run& run : runs) {
    std::vector<std::string> arguments = run.arguments;
    arguments.insert(arguments.end(), {"-tt", "MARK", "-tp", "5", "-ts", "10"});
    sheaf_test::ProgramResult result = run_sheaf(arguments);
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    for (const std::string& name : run.files) {
      const std::string file = path(name);
      const int pages = run.files.size() == 1 ? 4 : 1;
      std::string message;
      EXPECT_TRUE(check_pdf(file, pages, &message)) << name << message;
      for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(name + " page " + std::to_string(page));
        EXPECT_EQ(page_value(file, page, "size"), "400 x 300 pts");
        EXPECT_EQ(page_value(file, page, "rot"), "90");
        const std::vector<std::string> fonts = font_names(file, page, page);
        EXPECT_NE(std::find(fonts.begin(), fonts.end(), "Helvetica"), fonts.end());
        EXPECT_EQ(std::find(fonts.begin(), fonts.end(), "Courier"), fonts.end());
        // Code 5, the bottom right corner of the page as displayed: 300 by 400.
        WordBox box = word_box(file, page, "MARK");
        EXPECT_GE(box.x0, 150);
        EXPECT_LE(box.x1, 300);
        EXPECT_GE(box.y0, 300);
        EXPECT_LE(box.y1, 400);
      }
    }
  }
}

TEST_F(StampTest, TheUpdateFollowsTheUnchangedFile) {
  const std::string file = path("written.pdf");
  write_pages(file, {0, 90});
  const std::string before = read_file(file);
  CommandLineOptions kept = command_line_options;
  command_line_options.stamp_enabled = 1;
  command_line_options.stamp_text = "after \\p";
  EXPECT_EQ(stamp_text_on_file(file, ""), 1);
  EXPECT_EQ(stamp_failures(), 0);
  const std::string after = read_file(file);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.compare(0, before.size(), before), 0);
  std::string message;
  EXPECT_TRUE(check_pdf(file, 2, &message)) << message;
  EXPECT_NE(stamped_text(file, 2).find("after 2"), std::string::npos);

  // A file that cannot be reopened stays as it is, and counts as a failure.
  const std::string broken = path("broken.pdf");
  write_file(broken, "not a pdf");
  testing::internal::CaptureStderr();
  EXPECT_LT(stamp_text_on_file(broken, ""), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "sheaf: " + broken + ": not stamped: the file cannot be opened again\n");
  EXPECT_EQ(read_file(broken), "not a pdf");
  EXPECT_EQ(stamp_failures(), 1);
  // Without -tt nothing is reopened.
  command_line_options.stamp_enabled = 0;
  EXPECT_EQ(stamp_text_on_file(file, ""), 0);
  EXPECT_EQ(read_file(file), after);
  command_line_options = kept;
}

TEST_F(StampTest, FileMacrosNameTheFileAsTheUserFindsIt) {
  const std::string in = path("in.pdf");
  write_pages(in, {0, 0, 0});
  struct Case {
    std::vector<std::string> arguments;  // before -tt
    std::string folder;                  // of the written file, under the test folder
    std::string name;
  };
  const Case cases[] = {
      {{"-i", in, "-i", in, "-o", path("merged/all.pdf")}, "merged", "all.pdf"},
      {{"-i", in, "-e", "2", "-o", path("parts")}, "parts", "in_0002.pdf"},
      {{"-i", in, "-d", "1"}, "", "in_delete.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-tt", "<\\f> in <\\F>", "-ts", "8"});
    sheaf_test::ProgramResult result = run_sheaf(arguments);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    const std::string folder = c.folder.empty() ? dir : path(c.folder);
    EXPECT_NE(without_blanks(stamped_text(folder + "/" + c.name, 1))
                  .find(without_blanks("<" + c.name + "> in <" + folder + ">")),
              std::string::npos)
        << stamped_text(folder + "/" + c.name, 1);
  }
  // A name with a character that the code page leaves out (//IGNORE).
  const std::string named = path("x\xCE\xA9y.pdf");
  sheaf_test::ProgramResult result =
      sheaf_test::run_program({SHEAF_BINARY, "-i", in, "-i", in, "-o", named, "-tt", "<\\f>"},
                              {{"SHEAF_CODEPAGE", "WINDOWS-1252//IGNORE"}});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_NE(stamped_text(named, 1).find("<xy.pdf>"), std::string::npos) << stamped_text(named, 1);
}

// A stamp that cannot be drawn as asked is refused before anything is read
// or written: a code page that text cannot be drawn in, or a position that
// is none of the codes 1 to 9 (also a value beyond an int, or no number).
// One line on standard error names it, and the status is 1. Without a stamp
// neither plays a part.
TEST_F(StampTest, ACodePageOrPositionThatCannotBeDrawnIsRefused) {
  const std::string in = path("in.pdf"), out = path("out/"), log = path("run.log");
  write_pages(in, {0, 0});
  struct Case {
    std::string code_page;  // SHEAF_CODEPAGE
    std::string position;   // -tp
    std::string refused;    // what standard error names
  };
  std::vector<Case> cases;
  for (const std::string code_page :
       {"UTF-8", "UTF-16", "UCS-4", "SHIFT_JIS", "IBM1047", "UTF-7", "CP1258"})
    cases.push_back({code_page, "9",
                     "SHEAF_CODEPAGE=" + code_page +
                         ": not an 8-bit code page that keeps ASCII; nothing is written"});
  // A value is a position only when it is one of 1 to 9 whole; any other
  // is named as it was typed.
  for (const std::string position :
       {"0", "10", "30", "-1", "x", "2147483647", "-2147483648", "100000000000000", "4294967301",
        "9abc", "9e9", "1.5", "5x", "+5", "05", "0x3", " 5", "5 "})
    cases.push_back({"WINDOWS-1252", position,
                     "-tp " + position + ": not a position from 1 to 9; nothing is written"});
  cases.push_back({"WINDOWS-1252", "", "-tp: not a position from 1 to 9; nothing is written"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page + " -tp " + c.position);
    sheaf_test::ProgramResult result =
        sheaf_test::run_program({SHEAF_BINARY, "-i", in, "-e", "9", "-o", out, "-l", log, "-tt",
                                 "Page \\p", "-tp", c.position},
                                {{"SHEAF_CODEPAGE", c.code_page}});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "sheaf: " + c.refused + "\n");
    EXPECT_EQ(folder_listing(dir), "in.pdf\n");
  }
  sheaf_test::ProgramResult result = sheaf_test::run_program(
      {SHEAF_BINARY, "-i", in, "-e", "9", "-o", out, "-tp", "30"}, {{"SHEAF_CODEPAGE", "UTF-16"}});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_TRUE(check_pdf(path("out/in_0001.pdf"), 2));
}

TEST_F(StampTest, SizeBelowOneTakesTheDefault) {
  const std::string in = path("in.pdf");
  write_pages(in, {0});
  const std::string reference = path("reference.pdf");
  ASSERT_EQ(
      run_sheaf({"-i", in, "-i", in, "-o", reference, "-tt", "MARK", "-ts", "16"}).exit_status, 0);
  const WordBox expected = word_box(reference, 1, "MARK");
  ASSERT_GE(expected.x0, 0);
  for (const char* size : {"0", "-5"}) {
    SCOPED_TRACE(size);
    const std::string out = path(std::string("size") + size + ".pdf");
    sheaf_test::ProgramResult result =
        run_sheaf({"-i", in, "-i", in, "-o", out, "-tt", "MARK", "-ts", size});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    const WordBox box = word_box(out, 1, "MARK");
    EXPECT_EQ(box.x0, expected.x0);
    EXPECT_EQ(box.y0, expected.y0);
    EXPECT_EQ(box.x1, expected.x1);
    EXPECT_EQ(box.y1, expected.y1);
  }
}

// A stamp that cannot be drawn (a size the command line no longer gives)
// leaves the written file byte for byte as it was, says so on standard
// error and fails the run; standard output keeps its messages.
TEST_F(StampTest, AStampThatCannotBeDrawnLeavesTheFileAsItWas) {
  const CommandLineOptions kept = command_line_options;
  const int failures = stamp_failures();
  const std::string file = path("written.pdf");
  write_pages(file, {0, 90});
  const std::string before = read_file(file);
  command_line_options.stamp_enabled = 1;
  command_line_options.stamp_text = "never drawn";
  command_line_options.stamp_font_size = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(stamp_text_on_file(file, ""), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "sheaf: " + file + ": not stamped: the text cannot be drawn on page 1\n");
  EXPECT_TRUE(read_file(file) == before);
  EXPECT_EQ(stamp_failures(), failures + 1);

  // A merge whose one output cannot be stamped fails.
  const std::string a = path("a.pdf"), out = path("out.pdf");
  write_pages(a, {0, 0});
  expanded_inputs = {a, file};
  expanded_page_selections = {"all", "all"};
  command_line_options.output_path = out;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_command(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[" + a + "]\r\nAdd succeed.\r\n[" + file + "]\r\nAdd succeed.\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "sheaf: " + out + ": not stamped: the text cannot be drawn on page 1\n");
  std::string message;
  EXPECT_TRUE(check_pdf(out, 4, &message)) << message;
  const std::string written = read_file(out);
  EXPECT_EQ(written.find("%%EOF"), written.rfind("%%EOF")) << "an update was appended";
  EXPECT_EQ(stamped_text(out, 1).find("never"), std::string::npos);
  expanded_inputs.clear();
  expanded_page_selections.clear();
  command_line_options = kept;
}
