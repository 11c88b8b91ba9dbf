// Page edits of opened documents: a text item drawn onto page 1 of files
// whose page holds its content, resources, boxes and annotations in every
// form; the page object written again is read back through qpdf.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "app/document/document_handle.h"
#include "app/document/page_spec.h"
#include "app/reading/parsed_document.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

namespace {

// The object qpdf shows for number in file (its dictionary on one line).
std::string shown_object(const std::string& file, int number) {
  return run_program({"qpdf", "--show-object=" + std::to_string(number), file}).messages();
}

// Draws "NEW" on page 1 of file with the layer given. 1 when every step
// worked.
int stamp_first_page(const std::string& file, int layer) {
  DocumentHandle handle;
  if (handle.open(file.c_str(), nullptr, nullptr) != 1) return 0;
  TextItem item;
  item.font_name = const_cast<char*>("Helvetica");
  item.text = const_cast<char*>("NEW");
  item.x = item.y = -1;
  item.layer = layer;
  PageSpec spec;
  spec.add_text_item(item);
  int added = handle.add(&spec, DocumentHandle::kDrawOnPages, 1);
  spec.free_items();
  return handle.close() == 1 && added == 1;
}

struct PageCase {
  const char* name;
  // Page 1's dictionary entries besides /Type and /Parent (objects: 4 the
  // content stream "BT /F1 20 Tf 50 50 Td (OLD) Tj ET", 5 the font, 6 an
  // array [4 0 R], 7 a resource dictionary with the font).
  const char* page_entries;
  // Entries of the page-tree root besides /Type, /Kids and /Count.
  const char* root_entries;
  // What the written page object must match (qpdf's form).
  const char* pattern;
  bool old_text_shows;
};

}  // namespace

class PageEditTest : public FolderTest {};

TEST_F(PageEditTest, ContentsResourcesBoxesAndAnnotationsOfTheEditedPage) {
  const PageCase kCases[] = {
      {"contents by reference", "/MediaBox [0 0 300 300] /Contents 4 0 R /Resources 7 0 R", "",
       R"(/Contents \[ (\d+) 0 R 4 0 R (\d+) 0 R (\d+) 0 R)", true},
      {"no contents", "/MediaBox [0 0 300 300] /Resources << /Font << /F1 5 0 R >> >>", "",
       R"(/Contents \[ (\d+) 0 R (\d+) 0 R (\d+) 0 R)", false},
      {"contents as a referenced array", "/MediaBox [0 0 300 300] /Contents 6 0 R /Resources 7 0 R",
       "", R"(/Contents \[ (\d+) 0 R 4 0 R (\d+) 0 R)", true},
      {"contents as an inline array",
       "/MediaBox [0 0 300 300] /Contents [4 0 R] /Resources << /Font 8 0 R >>", "",
       R"(/Contents \[ (\d+) 0 R 4 0 R (\d+) 0 R.*/Font << /F1 5 0 R /F\w+ \d+ 0 R)", true},
      {"inherited resources", "/MediaBox [0 0 300 300] /Contents 4 0 R",
       "/Resources << /Font << /F1 5 0 R >> >>",
       R"(/Resources << /Font << /F1 5 0 R /F\w+ \d+ 0 R >>)", true},
      {"no resources anywhere", "/MediaBox [0 0 300 300]", "",
       R"(/Resources << /Font << /F\w+ \d+ 0 R >> /ProcSet \[ /PDF /Text \] >>)", false},
      {"inherited boxes and rotation", "/Contents 4 0 R /Resources 7 0 R",
       "/MediaBox [0 0 400 500] /CropBox [10 10 390 490] /Rotate 90",
       R"(/CropBox \[ 10 10 390 490 \].*/MediaBox \[ 0 0 400 500 \].*/Rotate 90)", true},
      {"contents array naming objects 0 and beyond the table",
       "/MediaBox [0 0 300 300] /Contents [0 0 R 4 0 R 99 0 R] /Resources 7 0 R", "",
       R"(/Contents \[ (\d+) 0 R 4 0 R (?!99 )(\d+) 0 R (\d+) 0 R)", true},
      {"inline annotations with their own keys",
       "/MediaBox [0 0 300 300] /Contents 4 0 R /Resources 7 0 R /Annots [ << /Type /Annot "
       "/Subtype /Text /Rect [0 0 10 10] /Contents (note /Contents [1 0 R]) /Parent 3 0 R >> ]",
       "",
       R"(/Annots \[ << /Contents \(note /Contents \[1 0 R\]\) /Parent 3 0 R /Rect \[ 0 0 10 10 \])",
       true},
  };
  for (const PageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add(std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + c.root_entries + " >>");
    b.add(std::string("<< /Type /Page /Parent 2 0 R ") + c.page_entries + " >>");
    b.add_stream("", "BT /F1 20 Tf 50 50 Td (OLD) Tj ET");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.add("[4 0 R]");
    b.add("<< /Font << /F1 5 0 R >> >>");
    b.add("<< /F1 5 0 R >>");
    const std::string file = path("edit.pdf");
    ASSERT_TRUE(b.write(file, 1));
    const std::string before = read_file(file);

    ASSERT_EQ(stamp_first_page(file, 0), 1);
    std::string message;
    EXPECT_TRUE(check_pdf(file, 1, &message)) << message;
    // The original bytes stay in front, unchanged.
    EXPECT_EQ(read_file(file).compare(0, before.size(), before), 0);
    const std::string page = shown_object(file, 3);
    EXPECT_TRUE(std::regex_search(page, std::regex(c.pattern))) << page;
    std::string text = output_of({"pdftotext", "-q", file, "-"});
    EXPECT_NE(text.find("NEW"), std::string::npos) << text;
    EXPECT_EQ(text.find("OLD") != std::string::npos, c.old_text_shows) << text;
  }
}

TEST_F(PageEditTest, ItemsBeneathGoBeforeTheOldContent) {
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>");
  b.add_stream("", "0 0 0 rg 0 0 10 10 re f");
  const std::string file = path("beneath.pdf");
  ASSERT_TRUE(b.write(file, 1));
  ASSERT_EQ(stamp_first_page(file, 1), 1);
  // Save stream and item beneath, the old content, the restore stream.
  const std::string page = shown_object(file, 3);
  EXPECT_TRUE(std::regex_search(page, std::regex(R"(/Contents \[ \d+ 0 R \d+ 0 R 4 0 R \d+ 0 R)")))
      << page;
}

namespace {

struct InheritingEdit {
  const char* name;
  int mode;            // DocumentHandle::add's mode
  int page;            // and page
  const char* flags;   // page flags (three bytes), or null
  int first_old_page;  // where the file's page 1 stands afterwards
};

}  // namespace

// Every page is written again under a new leaf of the page tree; those that
// were not edited must keep the resources, boxes and rotation they took
// from their old ancestors: the nearer node's, where the root gives a box,
// a rotation and resources of its own as well.
TEST_F(PageEditTest, PagesNotEditedKeepWhatTheyInherit) {
  const InheritingEdit kEdits[] = {
      {"text on page 1", DocumentHandle::kDrawOnPages, 1, nullptr, 1},
      {"text on the flagged page 2", DocumentHandle::kDrawOnPages, 0, "\0\1\0", 1},
      {"a page inserted before page 1", 0, 1, nullptr, 2},
  };
  for (const InheritingEdit& e : kEdits) {
    SCOPED_TRACE(e.name);
    Builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add(
        "<< /Type /Pages /Kids [3 0 R] /Count 3 /MediaBox [0 0 600 700] /CropBox [0 0 50 60] "
        "/Rotate 180 /Resources 12 0 R >>");
    b.add(
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R 6 0 R] /Count 3 /Resources 7 0 R "
        "/MediaBox [0 0 400 500] /CropBox [10 10 390 490] /Rotate 90 >>");
    for (int k = 1; k <= 3; ++k)
      b.add("<< /Type /Page /Parent 3 0 R /Contents " + std::to_string(7 + k) + " 0 R >>");
    b.add("<< /Font << /F1 11 0 R >> >>");
    for (int k = 1; k <= 3; ++k)
      b.add_stream("", "BT /F1 20 Tf 50 50 Td (OLD" + std::to_string(k) + ") Tj ET");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.add("<< /Font << /F1 13 0 R >> >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    const std::string file = path("inherit.pdf");
    ASSERT_TRUE(b.write(file, 1));

    DocumentHandle handle;
    ASSERT_EQ(handle.open(file.c_str(), nullptr, nullptr), 1);
    if (e.flags) {
      ASSERT_EQ(handle.set_option(DocumentHandle::kOptionPageFlags, 0, 0,
                                  std::string(e.flags, 3).c_str(), nullptr),
                1);
    }
    TextItem item;
    item.font_name = const_cast<char*>("Helvetica");
    item.text = const_cast<char*>("NEW");
    PageSpec spec(0, 200, 200, 0);
    spec.add_text_item(item);
    EXPECT_EQ(handle.add(&spec, e.mode, e.page), 1);
    spec.free_items();
    ASSERT_EQ(handle.close(), 1);

    std::string message;
    EXPECT_TRUE(check_pdf(file, e.first_old_page + 2, &message)) << message;
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE("old page " + std::to_string(k));
      const int at = e.first_old_page + k - 1;
      EXPECT_EQ(page_value(file, at, "size"), "380 x 480 pts");
      EXPECT_EQ(page_value(file, at, "rot"), "90");
      EXPECT_NE(page_text(file, at).find("OLD" + std::to_string(k)), std::string::npos);
      const std::vector<std::string> fonts = font_names(file, at, at);
      EXPECT_NE(std::find(fonts.begin(), fonts.end(), "Helvetica"), fonts.end());
      EXPECT_EQ(std::find(fonts.begin(), fonts.end(), "Courier"), fonts.end());
    }
  }
}

namespace {

// Walks the page tree down from node: each kid whose /Parent is not the
// node that lists it is added to *wrong as "kid:parent/node ".
void find_wrong_parents(ParsedDocument& document, const Object& node, std::string* wrong) {
  if (!node.isRef()) return;
  Object dict = document.fetch(node.getRefNum(), node.getRefGen());
  Object kids = dict.dictLookup("Kids");
  for (int i = 0; kids.isArray() && i < kids.arrayGetLength(); ++i) {
    const Object& kid = kids.arrayGetNF(i);
    if (!kid.isRef()) continue;
    Object kid_dict = document.fetch(kid.getRefNum(), kid.getRefGen());
    const Object& parent = kid_dict.dictLookupNF("Parent");
    if (!parent.isRef() || parent.getRefNum() != node.getRefNum())
      *wrong += std::to_string(kid.getRefNum()) + ":" +
                (parent.isRef() ? std::to_string(parent.getRefNum()) : "none") + "/" +
                std::to_string(node.getRefNum()) + " ";
    if (kid_dict.dictLookup("Type").isName("Pages")) find_wrong_parents(document, kid, wrong);
  }
}

}  // namespace

// Pages edited at the ends of the leaves of ten (10, 20) and at their
// starts (1, 11, 21) name the new leaf that lists them.
TEST_F(PageEditTest, EditedPagesNameTheLeafThatListsThem) {
  const std::string file = path("tree.pdf");
  TextDocOptions options;
  options.pages = 25;
  ASSERT_TRUE(write_text_document(file, options));
  {
    DocumentHandle handle;
    ASSERT_EQ(handle.open(file.c_str(), nullptr, nullptr), 1);
    TextItem item;
    item.font_name = const_cast<char*>("Helvetica");
    item.text = const_cast<char*>("NEW");
    PageSpec spec;
    spec.add_text_item(item);
    for (int page : {1, 10, 11, 20, 21})
      EXPECT_EQ(handle.add(&spec, DocumentHandle::kDrawOnPages, page), 1) << page;
    spec.free_items();
    ASSERT_EQ(handle.close(), 1);
  }
  std::string message;
  EXPECT_TRUE(check_pdf(file, 25, &message)) << message;
  ParsedDocument document;
  ASSERT_EQ(document.open(file.c_str(), nullptr, nullptr), 1);
  Object catalog = document.fetch(document.root_number(), document.root_generation());
  std::string wrong;
  find_wrong_parents(document, catalog.dictLookupNF("Pages"), &wrong);
  EXPECT_EQ(wrong, "");
  for (int page : {1, 10, 11, 20, 21, 25}) {
    const std::string text = page_text(file, page);
    EXPECT_NE(text.find("doc page " + std::to_string(page)), std::string::npos) << text;
    EXPECT_EQ(text.find("NEW") != std::string::npos, page != 25) << page;
  }
}
