// Paragraph items drawn through DocumentHandle::draw_items on new pages,
// on pages of an opened file and on pages inserted into one: page breaks at
// form feeds and full pages, pages grown and widened, word and character
// wrapping, the box behind each line, and items that cannot be drawn. The
// files are read back with pdfinfo, pdftotext, pdffonts and pdftoppm.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "app/document/document_handle.h"
#include "app/document/page_spec.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/pdw.h"

using namespace sheaf_test;

namespace {

// Text in UTF-16LE with its byte-order mark, from Latin-1 text.
std::string utf16le(const std::string& latin1) {
  std::string out("\xFF\xFE");
  for (char c : latin1) {
    out += c;
    out += '\0';
  }
  return out;
}

// A heap paragraph item for file in Courier 10 (600 units: 6 points a
// character), for a PageSpec to take over.
ParagraphItem* courier_paragraph(const std::string& file) {
  ParagraphItem* item = new ParagraphItem();
  item->file_name = strdup(file.c_str());
  item->font_name = strdup("Courier");
  item->font_size = 10;
  return item;
}

// Draws spec's items on a new page of spec's size; gives draw_items' result.
int draw_new_page(DocumentHandle* handle, PageSpec* spec) {
  pdw_begin_page(handle->writer(), static_cast<float>(spec->width(-1)),
                 static_cast<float>(spec->height(-1)), 0);
  const int drawn = handle->draw_items(spec);
  pdw_end_page(handle->writer());
  return drawn;
}

// The RGB bytes of the pixel at (x, y) of page 1 drawn at 72 dpi.
std::string pixel(const std::string& file, int x, int y) {
  std::string out =
      output_of({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-x", std::to_string(x), "-y",
                 std::to_string(y), "-W", "1", "-H", "1", file});
  return out.size() >= 3 ? out.substr(out.size() - 3) : "";
}

class ParagraphItemTest : public FolderTest {
 protected:
  // A new file with one page of spec's size drawn; gives draw_items' result.
  int write_one_page(const std::string& file, PageSpec* spec) {
    DocumentHandle handle;
    EXPECT_EQ(handle.create(file.c_str(), 14), 1);
    const int drawn = draw_new_page(&handle, spec);
    EXPECT_EQ(handle.close(), 1);
    return drawn;
  }
  // A new file with one page of spec's size holding a Courier paragraph of a
  // file with text, set up by setup; gives draw_items' result.
  int write_paragraph(const std::string& file, PageSpec* spec, const std::string& text,
                      const std::function<void(ParagraphItem*)>& setup) {
    const std::string text_file = path("text.txt");
    EXPECT_NO_THROW(write_file(text_file, text));
    ParagraphItem* item = courier_paragraph(text_file);
    setup(item);
    spec->free_items();
    spec->append_item(PAGE_ITEM_PARAGRAPH, item);
    return write_one_page(file, spec);
  }
  // Opens file and adds a 300 x 300 description holding a Courier paragraph
  // of a file with text (split_pages 1, then set up by setup) in mode at
  // page; gives add's result, or -1 when the file could not be opened or
  // closed.
  int add_to_opened(const std::string& file, const std::string& text, int mode, int page,
                    const std::function<void(ParagraphItem*)>& setup) {
    const std::string text_file = path("text.txt");
    EXPECT_NO_THROW(write_file(text_file, text));
    DocumentHandle handle;
    if (handle.open(file.c_str(), nullptr, nullptr) != 1) return -1;
    PageSpec spec(0, 300, 300, 0);
    ParagraphItem* item = courier_paragraph(text_file);
    item->split_pages = 1;
    setup(item);
    spec.append_item(PAGE_ITEM_PARAGRAPH, item);
    const int added = handle.add(&spec, mode, page);
    return handle.close() == 1 ? added : -1;
  }
};

}  // namespace

TEST_F(ParagraphItemTest, Utf16FileSplitAtItsFormFeed) {
  PageSpec spec(0, 300, 300, 0);
  const std::string file = path("split.pdf");
  EXPECT_EQ(write_paragraph(file, &spec,
                            utf16le("first\tline\r\nGr\xFC\xDF"
                                    "e\r\n\fsecond page\r\n"),
                            [](ParagraphItem* item) {
                              item->margin_left = item->margin_top = 20;
                              item->tab_width = 1;
                              item->split_pages = 1;
                            }),
            1);
  std::string message;
  EXPECT_TRUE(check_pdf(file, 2, &message)) << message;
  EXPECT_EQ(page_text(file, 1),
            "first line\nGr\xC3\xBC\xC3\x9F"
            "e\n\n\f");
  EXPECT_EQ(page_text(file, 2), "second page\n\n\f");
  EXPECT_EQ(page_value(file, 2, "size"), "300 x 300 pts");
  EXPECT_EQ(font_names(file, 1, 2), std::vector<std::string>{"Courier"});
}

TEST_F(ParagraphItemTest, FullPagesBreakAndFormFeedsDropWithSplitPagesTwo) {
  std::string lines = "one\ftwo\n";
  for (int i = 3; i <= 8; ++i) lines += "line " + std::to_string(i) + "\n";
  // 100 points with margins of 20: six lines of 10 points a page.
  PageSpec spec(0, 200, 100, 0);
  const std::string file = path("full.pdf");
  EXPECT_EQ(write_paragraph(file, &spec, lines,
                            [](ParagraphItem* item) {
                              item->margin_top = item->margin_bottom = 20;
                              item->split_pages = 2;
                            }),
            1);
  EXPECT_TRUE(check_pdf(file, 2));
  EXPECT_EQ(page_text(file, 1), "onetwo\nline 3\nline 4\nline 5\nline 6\nline 7\n\n\f");
  EXPECT_EQ(page_text(file, 2), "line 8\n\n\f");
}

TEST_F(ParagraphItemTest, PagesGrowAndWidenForTheirLines) {
  std::string lines(200, 'w');
  lines += "\n";
  for (int i = 2; i <= 100; ++i) lines += "line\n";
  PageSpec spec;  // 594 x 792
  const auto grow_and_widen = [](ParagraphItem* item) {
    item->margin_left = item->margin_right = item->margin_top = item->margin_bottom = 20;
    item->grow_page = 1;
    item->widen_page = 1;
    item->wrap_mode = 1;  // widening leaves lines whole
  };
  const std::string file = path("grown.pdf");
  EXPECT_EQ(write_paragraph(file, &spec, lines, grow_and_widen), 1);
  EXPECT_TRUE(check_pdf(file, 1));
  // 100 lines of 10 points and margins of 20; 200 characters of 6 points.
  EXPECT_EQ(info_value(file, "Page size"), "1240 x 1040 pts");
  const std::string shown = page_text(file, 1);
  EXPECT_EQ(shown.compare(0, 201, std::string(200, 'w') + "\n"), 0) << shown;

  // A page never grows past 14400 points; the description's rotation is the page's.
  lines.clear();
  for (int i = 0; i < 2000; ++i) lines += "x\n";
  spec.rotation(90);
  const std::string tall = path("tall.pdf");
  EXPECT_EQ(write_paragraph(tall, &spec, lines, grow_and_widen), 1);
  EXPECT_EQ(info_value(tall, "Page size"), "594 x 14400 pts");
  EXPECT_EQ(info_value(tall, "Page rot"), "90");

  // Each page a paragraph begins widens for its own lines.
  PageSpec split(0, 300, 300, 0);
  const std::string wide = path("wide.pdf");
  EXPECT_EQ(
      write_paragraph(wide, &split, std::string(200, 'w') + "\n\f" + std::string(100, 'w') + "\n",
                      [](ParagraphItem* item) {
                        item->margin_left = item->margin_right = 20;
                        item->widen_page = 1;
                        item->split_pages = 1;
                      }),
      1);
  EXPECT_EQ(page_value(wide, 1, "size"), "1240 x 300 pts");
  EXPECT_EQ(page_value(wide, 2, "size"), "640 x 300 pts");
}

TEST_F(ParagraphItemTest, WordWrapAndCharacterWrap) {
  const std::string text = path("text.txt");
  ASSERT_NO_THROW(write_file(text, "hello wonderful\r\nabcdefghijklmnopqrstuvwxyz\r\n"));
  const std::string file = path("wrap.pdf");
  DocumentHandle handle;
  ASSERT_EQ(handle.create(file.c_str(), 14), 1);
  for (int mode : {1, 2}) {
    // 200 points less margins of 10 and 130: 10 characters a line.
    PageSpec spec(0, 200, 200, 0);
    ParagraphItem* item = courier_paragraph(text);
    item->margin_left = 10;
    item->margin_right = 130;
    item->wrap_mode = mode;
    ASSERT_EQ(spec.append_item(PAGE_ITEM_PARAGRAPH, item), 1);
    EXPECT_EQ(draw_new_page(&handle, &spec), 1);
  }
  ASSERT_EQ(handle.close(), 1);
  EXPECT_TRUE(check_pdf(file, 2));
  // A word longer than the line is cut, and the rest of it, mostly
  // ahead of the margin, stays whole past it.
  EXPECT_EQ(page_text(file, 1), "hello\nwonderful\nabcdefghij\nklmnopqrstuvwxyz\n\n\f");
  EXPECT_EQ(page_text(file, 2), "hello wond\nerful\nabcdefghij\nklmnopqrst\nuvwxyz\n\n\f");
}

TEST_F(ParagraphItemTest, MissingFileOrUnknownFontDrawsNothing) {
  const std::string text = path("text.txt");
  ASSERT_NO_THROW(write_file(text, "some text\n"));
  const std::string file = path("nothing.pdf");
  DocumentHandle handle;
  ASSERT_EQ(handle.create(file.c_str(), 14), 1);
  PageSpec missing(0, 200, 200, 90);
  missing.append_item(PAGE_ITEM_PARAGRAPH, courier_paragraph(path("missing.txt")));
  EXPECT_EQ(draw_new_page(&handle, &missing), 0);
  PageSpec unknown(0, 200, 200, 90);
  ParagraphItem* item = courier_paragraph(text);
  free(item->font_name);
  item->font_name = strdup("No-Such-Font-Anywhere");
  unknown.append_item(PAGE_ITEM_PARAGRAPH, item);
  EXPECT_EQ(draw_new_page(&handle, &unknown), 0);
  EXPECT_EQ(handle.draw_paragraph_item(nullptr, &unknown), 0);
  ASSERT_EQ(handle.close(), 1);
  EXPECT_TRUE(check_pdf(file, 2));
  EXPECT_EQ(page_text(file, 1), "\f");
  EXPECT_EQ(page_text(file, 2), "\f");
  EXPECT_TRUE(font_names(file, 1, 2).empty());
  // Nothing drawn changes nothing: not even the pages' rotation.
  EXPECT_EQ(info_value(file, "Page rot"), "0");
}

TEST_F(ParagraphItemTest, BackgroundBoxBehindEachLine) {
  PageSpec spec(0, 100, 100, 0);
  const std::string file = path("box.pdf");
  // Three blanks: a box 18 points wide, and no ink.
  EXPECT_EQ(write_paragraph(file, &spec, "   \n",
                            [](ParagraphItem* item) {
                              item->margin_left = item->margin_top = 10;
                              item->background = 0x0000FF;  // red
                            }),
            1);
  EXPECT_TRUE(check_pdf(file, 1));
  // The box spans x 10..28 and y 8..18 from the top.
  EXPECT_EQ(pixel(file, 15, 12), std::string("\xFF\x00\x00", 3));
  EXPECT_EQ(pixel(file, 40, 12), std::string("\xFF\xFF\xFF", 3));
  EXPECT_EQ(pixel(file, 15, 30), std::string("\xFF\xFF\xFF", 3));
}

TEST_F(ParagraphItemTest, OnAPageOfAnOpenedFileNoPagesBegin) {
  TextDocOptions options;
  options.pages = 2;
  const std::string file = path("opened.pdf");
  ASSERT_TRUE(write_text_document(file, options));
  const std::string size = info_value(file, "Page size");
  // Neither the form feed nor the long line changes the page.
  const std::string text = "upper line\n\fbelow the break\n" + std::string(150, 'w');
  EXPECT_EQ(add_to_opened(file, text, DocumentHandle::kDrawOnPages, 1,
                          [](ParagraphItem* item) {
                            item->margin_left = item->margin_top = 30;
                            item->grow_page = item->widen_page = 1;
                          }),
            1);
  std::string message;
  EXPECT_TRUE(check_pdf(file, 2, &message)) << message;
  const std::string first = page_text(file, 1);
  EXPECT_NE(first.find("doc page 1"), std::string::npos) << first;
  EXPECT_NE(first.find("upper line\nbelow the break"), std::string::npos) << first;
  EXPECT_EQ(page_text(file, 2).find("upper"), std::string::npos);
  EXPECT_EQ(info_value(file, "Page size"), size);
}

TEST_F(ParagraphItemTest, PagesBegunOnAnInsertedPageFollowIt) {
  struct Case {
    int position;
    const char* expected[6];
  };
  const Case kCases[] = {
      {1, {"part one", "part two", "part three", "doc page 1", "doc page 2", "doc page 3"}},
      // Before the last page: the third part still comes before it.
      {3, {"doc page 1", "doc page 2", "part one", "part two", "part three", "doc page 3"}},
      {9, {"doc page 1", "doc page 2", "doc page 3", "part one", "part two", "part three"}},
  };
  // A file whose last section is a cross-reference stream takes the page
  // through a copy of itself.
  for (const bool xref_stream : {false, true})
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::to_string(c.position) + (xref_stream ? " xref stream" : ""));
      TextDocOptions options;
      options.pages = 3;
      const std::string file = path("inserted.pdf");
      ASSERT_TRUE(write_text_document(xref_stream ? path("plain.pdf") : file, options));
      if (xref_stream) {
        ASSERT_EQ(
            run_program({"qpdf", "--object-streams=generate", path("plain.pdf"), file}).exit_status,
            0);
      }
      EXPECT_EQ(add_to_opened(file, "part one\fpart two\fpart three\n", 0, c.position,
                              [](ParagraphItem*) {}),
                1);
      std::string message;
      EXPECT_TRUE(check_pdf(file, 6, &message)) << message;
      for (int page = 1; page <= 6; ++page)
        EXPECT_NE(page_text(file, page).find(c.expected[page - 1]), std::string::npos) << page;
    }
}

TEST_F(ParagraphItemTest, LinesOnAPageWhoseBoxIsOffTheOrigin) {
  // The page's box starts at (200, 200): the lines are placed from its
  // corner, not from the origin of the page's space.
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add("<< /Type /Page /Parent 2 0 R /MediaBox [200 200 500 500] >>");
  const std::string file = path("moved.pdf");
  ASSERT_TRUE(b.write(file, 1));
  EXPECT_EQ(add_to_opened(file, "inside the box\n", DocumentHandle::kDrawOnPages, 1,
                          [](ParagraphItem* item) {
                            item->margin_left = item->margin_top = 10;
                            item->background = 0xFF0000;
                          }),
            1);
  EXPECT_TRUE(check_pdf(file, 1));
  EXPECT_EQ(page_text(file, 1), "inside the box\n\n\f");
  // The blue box from (10, 8) to (94, 18) of the page as shown.
  EXPECT_EQ(pixel(file, 12, 10), std::string("\x00\x00\xFF", 3));
}

TEST_F(ParagraphItemTest, TurnedAndUnderlinedLines) {
  PageSpec spec(0, 200, 200, 0);
  const std::string file = path("turned.pdf");
  EXPECT_EQ(write_paragraph(file, &spec, "turned\n",
                            [](ParagraphItem* item) {
                              item->margin_left = item->margin_top = 20;
                              item->rotation = 90;  // turned by 270 degrees: reads downward
                              item->decoration = 1;
                            }),
            1);
  EXPECT_TRUE(check_pdf(file, 1));
  std::string boxes = output_of({"pdftotext", "-bbox", file, "-"});
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  const size_t word = boxes.find("<word ");
  ASSERT_NE(word, std::string::npos) << boxes;
  ASSERT_EQ(std::sscanf(boxes.c_str() + word,
                        "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &x_min,
                        &y_min, &x_max, &y_max),
            4);
  EXPECT_NE(boxes.find(">turned<"), std::string::npos) << boxes;
  // Six characters of 6 points, from the top-left corner of the margins.
  EXPECT_NEAR(y_max - y_min, 36, 1);
  EXPECT_LT(x_max - x_min, 12);
  EXPECT_NEAR(y_min, 20, 1);
  // The underline is a stroked path beside the turned text.
  std::string shown = output_of({"qpdf", "--qdf", "--stream-data=uncompress", file, "-"});
  EXPECT_NE(shown.find(" l\nS"), std::string::npos);
}
