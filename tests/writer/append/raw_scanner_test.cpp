// The raw scanner of an existing file and the page edits: headers,
// cross-reference sections and their base, file identifiers, the page tree
// and what pages inherit, information entries, and the content array of an
// edited page.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

using sheaf_test::FolderTest;
using sheaf_test::output_of;
using sheaf_test::read_file;
using sheaf_test::run_program;
using sheaf_test::write_file;

// A file of objects 1..n (bodies) with one cross-reference subsection "0
// count" (entries past the objects free) and the trailer entries given.
// Offsets count from the header's "%".
std::string file_with_xref(const std::vector<std::string>& bodies, int count,
                           const std::string& trailer, const std::string& head = "%PDF-1.4\n") {
  // Offsets are counted from the header's "%", so bytes before it are left out: with the head
  // "\x01\x02\x03%PDF-1.5\n" the shift is 3, and the first object's entry reads 6 rather than 9.
  const size_t shift = head.find('%');
  std::string out = head;
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the object's "N 0 obj"
    // line; with "%PDF-1.4\n" object 1 lies at 9.
    offsets.push_back(out.size() - shift);
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  // The same shift applies to the section's own offset, so startxref names the "xref" keyword as
  // measured from the header.
  size_t xref = out.size() - shift;
  // The subsection always starts at object 0, whose entry is the head of the free list with
  // generation 65535; "count" includes that entry, so 6 covers objects 0 to 5.
  out += "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
  // Objects 1 to count - 1 each get one 20-byte entry. Numbers past the given bodies are written
  // as free with generation 1; with count 8 and five bodies, objects 6 and 7 are free. A count
  // below bodies + 1 leaves the later objects without entries.
  for (int i = 1; i < count; ++i) {
    char line[32];
    if (i <= (int)offsets.size())
      snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i - 1]);
    else
      snprintf(line, sizeof line, "0000000000 00001 f \n");
    // Each snprintf line is exactly 20 bytes ("%010zu", a space, the generation, a space, the
    // kind, a space and "\n"), the fixed width of a classic entry.
    out += line;
  }
  // The caller's trailer text goes between "<<" and ">>" as given, so the cases can leave out
  // /Size or /Root on purpose.
  out += "trailer\n<< " + trailer + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A content stream object's body.
std::string stream(const std::string& data) {
  // /Length counts only the data; the line end before "endstream" is not part of the stream.
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Catalog 1, page tree 2, one page 3 showing "Old words".
std::vector<std::string> one_page_bodies() {
  // Objects 1 to 5 in order: catalog, page tree, page, content stream, font. The tests that call
  // file_with_xref with count 6 therefore cover exactly these objects.
  return {"<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
          "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
          stream("BT /F1 18 Tf 72 700 Td (Old words) Tj ET"),
          "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"};
}

// Opens path in a context of the test's; the open's code.
int open_file(PdwContext* ctx, const std::string& path) {
  // Per the tests, 1 means the file is open for an update, -1 a refused file and -3 a refused
  // header.
  return pdw_open_for_append(ctx, path.c_str());
}

// Draws text on page index and ends the edit.
void draw_text(PdwContext* ctx, int index, const char* text, float y = 100) {
  // ASSERT_* in a void helper only returns from the helper, so a failed begin skips the drawing
  // and the test then goes on.
  ASSERT_TRUE(pdw_begin_existing_page(ctx, index));
  int font = pdw_find_font(ctx, "Helvetica", "WinAnsi", 0);
  pdw_set_font(ctx, font, 12);
  pdw_show_text_at(ctx, text, 72, y);
  ASSERT_TRUE(pdw_end_existing_page(ctx, index));
}

// Extracts one page (1-based) with pdftotext in raw order and folds each run of spaces, newlines,
// carriage returns and form feeds into one space. Tabs are kept as they are. Because the output
// ends in blanks, the result ends in a space, as in "Old words New ".
std::string page_words(const std::string& path, int page) {
  std::string n = std::to_string(page);
  std::string out = output_of({"pdftotext", "-raw", "-q", "-f", n, "-l", n, path, "-"});
  std::string words;
  for (char c : out) {
    if (c != '\n' && c != ' ' && c != '\r' && c != '\f')
      words += c;
    else if (!words.empty() && words.back() != ' ')
      words += ' ';
  }
  return words;
}

// The exit status of qpdf --check: 0 for a clean file, 3 when qpdf only warns. A password goes in
// as --password=... before the path.
int qpdf_check(const std::string& path, const std::string& password = "") {
  std::vector<std::string> argv = {"qpdf", "--check", path};
  if (!password.empty()) argv.insert(argv.begin() + 2, "--password=" + password);
  return run_program(argv).exit_status;
}

// Gives each test a new context and the temporary folder. In*path("in.pdf")* the file is rewritten
// by every open_text, so loops reuse one context and one path, case after case.
class RawScannerTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    ctx = pdw_new();
    ASSERT_NE(ctx, nullptr);
  }
  void TearDown() override {
    if (ctx) {
      // A test that stops after a successful open (say, on a failed ASSERT) leaves a document in
      // the context; it is abandoned before the context is deleted.
      if (pdw_current_scope(ctx) != PDW_SCOPE_OBJECT) pdw_abandon_document(ctx);
      pdw_delete(ctx);
    }
    FolderTest::TearDown();
  }
  // Writes text as the file and opens it.
  int open_text(const std::string& text) {
    // Each call overwrites in.pdf, so a case sees only its own text. A case that opened must end
    // its document before the next call reuses the same context.
    file = path("in.pdf");
    write_file(file, text);
    return open_file(ctx, file);
  }

  PdwContext* ctx = nullptr;
  std::string file;
};

// A header whose "%" is at byte 3 is found and its shift recorded, and one at byte 10 is refused
// with -3. Lower case and the versions 1.3 to 2.0 open, while 3.0 and a PostScript header are
// refused.
TEST_F(RawScannerTest, HeadersAreFoundInTheFirstSixteenBytes) {
  struct Case {
    const char* head;
    int code;
    int shift;
  } cases[] = {
      {"%PDF-1.4\n", 1, 0},        {"\x01\x02\x03%PDF-1.5\n", 1, 3},
      {"%pdf-1.6\n", 1, 0},        {"%PDF-1.3\n", 1, 0},
      {"%PDF-1.7\n", 1, 0},        {"%PDF-2.0\n", 1, 0},
      {"%PDF-3.0\n", -3, 0},       {"0123456789%PDF-1.4\n", -3, 0},
      {"%!PS-Adobe-3.0\n", -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    // Five objects with six entries and /Size 6: only the head differs from case to case.
    std::string text = file_with_xref(one_page_bodies(), 6, "/Size 6 /Root 1 0 R", c.head);
    ASSERT_EQ(open_text(text), c.code);
    // A refused open leaves the context without a document, so the next case can use it again.
    if (c.code != 1) continue;
    // qpdf warns about a header in lower case whatever follows.
    int expected_check = qpdf_check(path("in.pdf")) == 3 ? 3 : 0;
    // header_shift equals the number of bytes before "%": 0 for the plain heads and 3 for the one
    // led by three control bytes.
    EXPECT_EQ(ctx->raw.header_shift, c.shift);
    EXPECT_EQ(pdw_existing_page_count(ctx), 1);
    draw_text(ctx, 0, "Appended words");
    ASSERT_EQ(pdw_end_document(ctx), 1);
    // Offsets count from the header, like the file's own.
    EXPECT_EQ(qpdf_check(file), expected_check) << c.head;
    EXPECT_EQ(page_words(file, 1), "Old words Appended words ");
  }
}

// Per the cases, the base is the larger of /Size and the end of the last subsection, less one.
// /Size 20 with "0 20" gives 19, /Size 20 with "0 21" gives 20, and /Size 9 with "0 6" gives 8.
// The new objects then start at 20, 21 and 9.
TEST_F(RawScannerTest, BaseComesFromSizeOrTheLastSubsection) {
  struct Case {
    int size, count, base;
  } cases[] = {{20, 20, 19}, {20, 21, 20}, {9, 6, 8}};
  for (const Case& c : cases) {
    // Each case has its own count, so the trace names the case.
    SCOPED_TRACE(c.count);
    ASSERT_EQ(open_text(file_with_xref(one_page_bodies(), c.count,
                                       "/Size " + std::to_string(c.size) + " /Root 1 0 R")),
              1);
    EXPECT_EQ(pdw_object_base(ctx), c.base);
    draw_text(ctx, 0, "New");
    ASSERT_EQ(pdw_end_document(ctx), 1);
    // New objects are numbered from base + 1.
    EXPECT_NE(read_file(file).find(std::to_string(c.base + 1) + " 0 obj"), std::string::npos);
    EXPECT_EQ(qpdf_check(file), 0);
  }
}

// Every case is refused with -1, and the file on disk must still be byte for byte the case's text.
TEST_F(RawScannerTest, MalformedSectionsAreRefused) {
  std::string good = file_with_xref(one_page_bodies(), 6, "/Size 6 /Root 1 0 R");
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      // Objects 3..5 are in use but /Size says 3: new objects would take their numbers.
      {"objects above /Size", file_with_xref(one_page_bodies(), 6, "/Size 3 /Root 1 0 R")},
      {"subsection past the file",
       std::regex_replace(good, std::regex("xref\n0 6\n"), "xref\n0 999999\n")},
      {"subsection beyond the object limit",
       std::regex_replace(good, std::regex("xref\n0 6\n"), "xref\n8388600 60\n")},
      {"no /Root", file_with_xref(one_page_bodies(), 6, "/Size 6")},
      {"startxref outside the file",
       std::regex_replace(good, std::regex("startxref\n\\d+"), "startxref\n99999999")},
      {"entry without its kind", std::regex_replace(good, std::regex(" n \n"), "   \n")},
      {"catalog without pages",
       std::regex_replace(good, std::regex("/Pages 2 0 R"), "/Pagez 2 0 R")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_text(c.text), -1);
    // The refusal must not touch the file, not even by adding a line end.
    EXPECT_EQ(read_file(file), c.text);
  }
}

// The file with one more section that replaces page 3 (now rotated) and
// whose /Prev leads to the first.
std::string with_update(const std::string& base, const std::string& page) {
  // The 10 skipped characters are "startxref" and its newline. stoul stops at the next newline,
  // leaving the first section's offset.
  size_t prev = std::stoul(base.substr(base.rfind("startxref") + 10));
  std::string out = base;
  // The base file has its header at byte 0, so raw sizes serve as offsets here without a shift.
  size_t offset = out.size();
  out += "3 0 obj\n" + page + "\nendobj\n";
  size_t xref = out.size();
  char entry[32];
  snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
  // The new section has two subsections: "0 1" with the free-list head, and "3 1" with the new
  // page's offset. /Prev leads back to the first section, and /Size stays 6 because no number is
  // added.
  out += "xref\n0 1\n0000000000 65535 f \n3 1\n" + std::string(entry) +
         "trailer\n<< /Size 6 /Root 1 0 R /Prev " + std::to_string(prev) + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

TEST_F(RawScannerTest, NewestSectionWins) {
  std::string base = file_with_xref(one_page_bodies(), 6, "/Size 6 /Root 1 0 R");
  std::string text = with_update(base,
                                 "<< /Type /Page /Parent 2 0 R /Rotate 90 /Contents 4 0 R "
                                 "/Resources << /Font << /F1 5 0 R >> >> >>");
  ASSERT_EQ(open_text(text), 1);
  // Page 0's text must come from the newest object 3, the one with /Rotate 90, and not from the
  // first section's version.
  EXPECT_NE(std::string(pdw_existing_page_text(ctx, 0)).find("/Rotate 90"), std::string::npos);
  // prev_xref is the offset of the newest section, not the first. rfind of "xref\n0 1" can only
  // match the appended section, since the first one reads "xref\n0 6".
  EXPECT_EQ(ctx->existing.prev_xref, (int64_t)text.rfind("xref\n0 1"));
  draw_text(ctx, 0, "Third section");
  ASSERT_EQ(pdw_end_document(ctx), 1);
  EXPECT_EQ(qpdf_check(file), 0);
  EXPECT_EQ(page_words(file, 1), "Old words Third section ");
}

// In the file, the first element reads (a\)b(c)d\\\101): an escaped parenthesis, a balanced pair,
// an escaped backslash and an octal escape. It must decode to the nine bytes a)b(c)d\A.
TEST_F(RawScannerTest, LiteralIdentifierIsDecodedAndKept) {
  // Escapes, an octal byte and nested parentheses in the first element.
  std::string trailer = "/Size 6 /Root 1 0 R /ID [(a\\)b(c)d\\\\\\101) (second)]";
  ASSERT_EQ(open_text(file_with_xref(one_page_bodies(), 6, trailer)), 1);
  // id_first is a byte buffer with its own length; it is read here by length, not up to a
  // terminator.
  std::string first((const char*)ctx->existing.id_first, ctx->existing.id_first_length);
  EXPECT_EQ(first, "a)b(c)d\\A");
  // id_first_literal records that the first element was a literal string and not a hex one.
  EXPECT_EQ(ctx->existing.id_first_literal, 1);
  draw_text(ctx, 0, "New");
  ASSERT_EQ(pdw_end_document(ctx), 1);
  // qpdf prints the first element again with every parenthesis and backslash escaped, so the match
  // checks the decoded bytes and not the file's spelling.
  std::string out = output_of({"qpdf", "--show-object=trailer", file});
  // The second element is new and random: qpdf shows it as a literal or a
  // hex string, depending on its bytes.
  EXPECT_NE(out.find("/ID [ (a\\)b\\(c\\)d\\\\A) "), std::string::npos) << out;
  EXPECT_EQ(qpdf_check(file), 0);
}

// An RC4 file by qpdf whose identifier is rewritten as a literal string of
// octal escapes (bytes such as ")" and "\" then need decoding for the key).
TEST_F(RawScannerTest, EncryptedFileWithLiteralIdentifierOpens) {
  std::string source = path("source.pdf");
  std::string encrypted = path("encrypted.pdf");
  ASSERT_NO_THROW(write_file(source, file_with_xref(one_page_bodies(), 6, "/Size 6 /Root 1 0 R")));
  ASSERT_EQ(run_program({"qpdf", "--allow-weak-crypto", "--encrypt", "u", "o", "128", "--use-aes=n",
                         "--", source, encrypted})
                .exit_status,
            0);
  std::string text = read_file(encrypted);
  std::smatch m;
  // qpdf writes the identifier in hex; the first element is 32 hex digits, that is 16 bytes.
  ASSERT_TRUE(std::regex_search(text, m, std::regex("/ID \\[<([0-9a-f]{32})>")));
  std::string literal = "(";
  // Each pair of hex digits becomes a three-digit octal escape, so the 16 bytes turn into a
  // 66-character literal, parentheses included.
  for (size_t i = 0; i < 32; i += 2) {
    char octal[8];
    snprintf(octal, sizeof octal, "\\%03o", std::stoi(m[1].str().substr(i, 2), nullptr, 16));
    literal += octal;
  }
  literal += ")";
  // The 5 skipped characters are "/ID [", and the 34 replaced are "<", the 32 digits and ">". Only
  // the first element changes.
  text.replace(m.position(0) + 5, 34, literal);
  // The password is set before the open, with its length given in bytes.
  pdw_set_open_password(ctx, "u", 1);
  ASSERT_EQ(open_text(text), 1);
  draw_text(ctx, 0, "Appended words");
  ASSERT_EQ(pdw_end_document(ctx), 1);
  // The check is run with the user password, which qpdf needs to open the updated file.
  EXPECT_EQ(qpdf_check(file, "u"), 0);
  std::string out = output_of({"pdftotext", "-q", "-upw", "u", file, "-"});
  EXPECT_NE(out.find("Appended words"), std::string::npos) << out;
}

TEST_F(RawScannerTest, WrongPasswordIsRefused) {
  std::string source = path("source.pdf");
  std::string encrypted = path("encrypted.pdf");
  ASSERT_NO_THROW(write_file(source, file_with_xref(one_page_bodies(), 6, "/Size 6 /Root 1 0 R")));
  ASSERT_EQ(run_program({"qpdf", "--allow-weak-crypto", "--encrypt", "u", "o", "40", "--", source,
                         encrypted})
                .exit_status,
            0);
  pdw_set_open_password(ctx, "wrong", 5);
  EXPECT_EQ(open_file(ctx, encrypted), -1);
  // A refused open keeps no password, so the second open below runs without one.
  EXPECT_EQ(ctx->raw.password_length, 0u);
  // Without a password the user password "u" does not fit either.
  EXPECT_EQ(open_file(ctx, encrypted), -1);
}

// Page 3 is listed twice and root 2 twice, and /Count 9 is wrong. Each page object is counted
// once, so the walk finds pages 3 and 7 only.
TEST_F(RawScannerTest, PageTreeCyclesAndSharedNodesEndTheWalk) {
  std::vector<std::string> bodies = one_page_bodies();
  // The root lists the page, itself, and a node that lists the root again.
  bodies[1] = "<< /Type /Pages /Kids [3 0 R 2 0 R 6 0 R] /Count 9 /MediaBox [0 0 612 792] >>";
  bodies.push_back("<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R 7 0 R] /Count 1 >>");
  bodies.push_back(
      "<< /Type /Page /Parent 6 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
  ASSERT_EQ(open_text(file_with_xref(bodies, 8, "/Size 8 /Root 1 0 R")), 1);
  EXPECT_EQ(pdw_existing_page_count(ctx), 2);
}

TEST_F(RawScannerTest, KidsGivenAsReferenceAreFollowed) {
  std::vector<std::string> bodies = one_page_bodies();
  // /Kids is a reference to object 6, an array object; its single kid is page 3.
  bodies[1] = "<< /Type /Pages /Kids 6 0 R /Count 1 /MediaBox [0 0 612 792] >>";
  bodies.push_back("[3 0 R]");
  ASSERT_EQ(open_text(file_with_xref(bodies, 7, "/Size 7 /Root 1 0 R")), 1);
  EXPECT_EQ(pdw_existing_page_count(ctx), 1);
}

// The root gives a box, a crop box, a rotation and resources to page 3. Node 6 sets its own box
// and rotation for page 7 and inherits the rest.
TEST_F(RawScannerTest, PagesInheritBoxesRotationAndResources) {
  std::vector<std::string> bodies = one_page_bodies();
  bodies[1] =
      "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [-100 -50.5 500 700] /CropBox [10 20 "
      "300 400] /Rotate 270 /Resources << /Font << /F1 5 0 R >> >> >>";
  bodies[2] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>";
  // A second page beneath a node of its own, which gives a box and a
  // rotation again: the nearer node's values are the page's.
  bodies.push_back(
      "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 /MediaBox [0 0 200 100] /Rotate 90 >>");
  bodies.push_back("<< /Type /Page /Parent 6 0 R /Contents 4 0 R >>");
  ASSERT_EQ(open_text(file_with_xref(bodies, 8, "/Size 8 /Root 1 0 R")), 1);
  ASSERT_EQ(pdw_existing_page_count(ctx), 2);
  std::string page = pdw_existing_page_text(ctx, 0);
  EXPECT_NE(page.find("/MediaBox [-100 -50.5 500 700]"), std::string::npos) << page;
  EXPECT_NE(page.find("/CropBox [10 20 300 400]"), std::string::npos) << page;
  EXPECT_NE(page.find("/Rotate 270"), std::string::npos) << page;
  EXPECT_NE(page.find("/Resources << /Font << /F1 5 0 R >> >>"), std::string::npos) << page;
  std::string nearer = pdw_existing_page_text(ctx, 1);
  EXPECT_NE(nearer.find("/MediaBox [0 0 200 100]"), std::string::npos) << nearer;
  EXPECT_NE(nearer.find("/Rotate 90"), std::string::npos) << nearer;
  EXPECT_EQ(nearer.find("/Rotate 270"), std::string::npos) << nearer;
  EXPECT_NE(nearer.find("/CropBox [10 20 300 400]"), std::string::npos) << nearer;
  EXPECT_NE(nearer.find("/Resources << /Font << /F1 5 0 R >> >>"), std::string::npos) << nearer;
  ASSERT_TRUE(pdw_begin_existing_page(ctx, 0));
  // The page size comes from the crop box: 300 - 10 = 290 wide and 400 - 20 = 380 high. Its lower
  // left corner (10, 20) becomes the origin.
  EXPECT_EQ(ctx->page.width, 290);
  EXPECT_EQ(ctx->page.height, 380);
  EXPECT_EQ(ctx->page_defaults.origin_x, 10);
  EXPECT_EQ(ctx->page_defaults.origin_y, 20);
  // The inherited rotation of 270 is kept as existing_rotation of the page being edited.
  EXPECT_EQ(ctx->page_defaults.existing_rotation, 270);
  ASSERT_TRUE(pdw_end_existing_page(ctx, 0));
  ASSERT_EQ(pdw_end_document(ctx), 1);
  EXPECT_EQ(qpdf_check(file), 0);
}

TEST_F(RawScannerTest, NegativeMediaBoxGivesTheOrigin) {
  std::vector<std::string> bodies = one_page_bodies();
  bodies[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  // The corners are given in reverse order and the box lies partly below zero.
  bodies[2] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [412 492 -200 -300] /Contents 4 0 R /Resources << "
      "/Font << /F1 5 0 R >> >> >>";
  ASSERT_EQ(open_text(file_with_xref(bodies, 6, "/Size 6 /Root 1 0 R")), 1);
  ASSERT_TRUE(pdw_begin_existing_page(ctx, 0));
  // The origin is the smaller of each pair, (-200, -300). The size is 412 - (-200) = 612 by 492 -
  // (-300) = 792.
  EXPECT_EQ(ctx->page_defaults.origin_x, -200);
  EXPECT_EQ(ctx->page_defaults.origin_y, -300);
  EXPECT_EQ(ctx->page.width, 612);
  EXPECT_EQ(ctx->page.height, 792);
  ASSERT_TRUE(pdw_end_existing_page(ctx, 0));
}

// The information object holds a string with escapes, names, a number, a hex string, a name under
// /Producer and a key with a #20 escape. They are rewritten under the same number 6, which the
// check reads back.
TEST_F(RawScannerTest, InformationEntriesOfAnyKeyAndKindAreKept) {
  std::vector<std::string> bodies = one_page_bodies();
  bodies.push_back(
      "<< /Title (Old \\(title\\)) /Trapped /True /Custom /SomeName /Pages 3 /Note <48692e> "
      "/Producer /NotAString /Odd#20Key (x) >>");
  ASSERT_EQ(open_text(file_with_xref(bodies, 7, "/Size 7 /Root 1 0 R /Info 6 0 R")), 1);
  draw_text(ctx, 0, "New");
  ASSERT_EQ(pdw_end_document(ctx), 1);
  EXPECT_EQ(qpdf_check(file), 0);
  std::string out = output_of({"qpdf", "--show-object=6", file});
  // Each entry keeps its key and value, but /Producer, given as a name, is replaced by the
  // writer's own string.
  for (const char* kept : {"/Title (Old \\(title\\))", "/Trapped /True", "/Custom /SomeName",
                           "/Pages 3", "/Note (Hi.)", "/Odd#20Key (x)", "/Producer (sheaf pdw)"})
    EXPECT_NE(out.find(kept), std::string::npos) << kept << " in " << out;
}

// The references of the page's /Contents array, in order.
std::vector<int> content_references(const char* page) {
  std::vector<int> numbers;
  // Takes the text from "/Contents" to the next "]" and collects each "N 0 R" in that text, in
  // order. Only generation 0 references match.
  const char* p = strstr(page, "/Contents");
  const char* end = p ? strchr(p, ']') : nullptr;
  std::string array(p, end);
  std::regex reference("(\\d+) 0 R");
  for (auto it = std::sregex_iterator(array.begin(), array.end(), reference);
       it != std::sregex_iterator(); ++it)
    numbers.push_back(std::stoi((*it)[1]));
  return numbers;
}

// "On top" goes in the page's first new stream, and its stream is ended. The second stream,
// "Beneath", is moved beneath the old content by pdw_set_content_layer.
TEST_F(RawScannerTest, LayersPlaceStreamsBeneathOrOnTop) {
  ASSERT_EQ(open_text(file_with_xref(one_page_bodies(), 6, "/Size 6 /Root 1 0 R")), 1);
  ASSERT_TRUE(pdw_begin_existing_page(ctx, 0));
  int font = pdw_find_font(ctx, "Helvetica", "WinAnsi", 0);
  pdw_set_font(ctx, font, 12);
  pdw_show_text_at(ctx, "On top", 72, 650);
  pdw_end_content_stream(ctx);
  pdw_begin_content_stream(ctx);
  // A stream drawn in another order starts afresh: the font is set again.
  pdw_set_font(ctx, font, 12);
  pdw_show_text_at(ctx, "Beneath", 72, 750);
  pdw_set_content_layer(ctx, 3, 3, 1);
  // content_numbers count from the base, so the base is read once and added to give the real
  // object numbers of the four new streams.
  const int base = pdw_object_base(ctx);
  std::vector<int> streams;
  ASSERT_TRUE(pdw_end_existing_page(ctx, 0));
  // Index 3 holds "Beneath" and index 2 "On top"; indexes 0 and 1 are the streams placed around
  // the old stream 4.
  for (int i = 0; i < 4; ++i) streams.push_back(ctx->page.content_numbers[i] + base);
  // Save, beneath, old content, restore, on top.
  EXPECT_EQ(content_references(pdw_existing_page_text(ctx, 0)),
            (std::vector<int>{streams[0], streams[3], 4, streams[1], streams[2]}));
  ASSERT_EQ(pdw_end_document(ctx), 1);
  EXPECT_EQ(qpdf_check(file), 0);
  EXPECT_EQ(page_words(file, 1), "Beneath Old words On top ");
}

TEST_F(RawScannerTest, ContentsArrayObjectIsSpliced) {
  std::vector<std::string> bodies = one_page_bodies();
  // /Contents names object 6, an array object. The edit reads its two references and puts them
  // into the page's own new array.
  bodies[2] =
      "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 5 0 R >> >> >>";
  bodies.push_back("[4 0 R 7 0 R]");
  bodies.push_back(stream("BT /F1 18 Tf 72 650 Td (More words) Tj ET"));
  ASSERT_EQ(open_text(file_with_xref(bodies, 8, "/Size 8 /Root 1 0 R")), 1);
  draw_text(ctx, 0, "New");
  std::vector<int> refs = content_references(pdw_existing_page_text(ctx, 0));
  // Five references: the new stream before, the old 4 and 7 in their order, then the new streams
  // after them.
  ASSERT_EQ(refs.size(), 5u);
  EXPECT_EQ(refs[1], 4);
  EXPECT_EQ(refs[2], 7);
  ASSERT_EQ(pdw_end_document(ctx), 1);
  EXPECT_EQ(qpdf_check(file), 0);
  EXPECT_EQ(page_words(file, 1), "Old words More words New ");
}

// Both pages name resource object 6. Two edits each add a font, yet a single new version of object
// 6 may be written.
TEST_F(RawScannerTest, SharedResourceDictionaryIsWrittenOnce) {
  std::vector<std::string> bodies = one_page_bodies();
  bodies[1] = "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 /MediaBox [0 0 612 792] >>";
  bodies[2] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 6 0 R >>";
  bodies.push_back("<< /Font << /F1 5 0 R >> >>");
  bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 6 0 R >>");
  ASSERT_EQ(open_text(file_with_xref(bodies, 8, "/Size 8 /Root 1 0 R")), 1);
  draw_text(ctx, 0, "First new");
  draw_text(ctx, 1, "Second new");
  ASSERT_EQ(pdw_end_document(ctx), 1);
  EXPECT_EQ(qpdf_check(file), 0);
  EXPECT_EQ(page_words(file, 1), "Old words First new ");
  EXPECT_EQ(page_words(file, 2), "Old words Second new ");
  // Object 6 stands in the file twice: the original and one new version.
  std::string text = read_file(file);
  // The regex requires a non-digit or line start before the 6, so "16 0 obj" does not match.
  std::regex object6("(^|[^0-9])6 0 obj");
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), object6),
                          std::sregex_iterator()),
            2);
}

// Pages that share a resource dictionary whose fonts are an object of
// their own: each edit merges its font into the version of that object the
// edit before it wrote (still in the output buffer when it is read back).
TEST_F(RawScannerTest, ObjectsWrittenAgainAreReadBackByLaterEdits) {
  std::vector<std::string> bodies = one_page_bodies();
  // Three pages share resource object 6, whose /Font entry is object 9.
  bodies[1] = "<< /Type /Pages /Kids [3 0 R 7 0 R 8 0 R] /Count 3 /MediaBox [0 0 612 792] >>";
  bodies[2] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 6 0 R >>";
  bodies.push_back("<< /Font 9 0 R >>");
  bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 6 0 R >>");
  bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 6 0 R >>");
  bodies.push_back("<< /F1 5 0 R >>");
  ASSERT_EQ(open_text(file_with_xref(bodies, 10, "/Size 10 /Root 1 0 R")), 1);
  // Helvetica is drawn twice, so the third edit finds its font already in object 9. The final
  // dictionary holds F1 and two new fonts, three references in all.
  const char* fonts[3] = {"Helvetica", "Times-Roman", "Helvetica"};
  const char* words[3] = {"First", "Second", "Third"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pdw_begin_existing_page(ctx, i));
    pdw_set_font(ctx, pdw_find_font(ctx, fonts[i], "WinAnsi", 0), 12);
    pdw_show_text_at(ctx, words[i], 72, 100);
    ASSERT_TRUE(pdw_end_existing_page(ctx, i));
  }
  ASSERT_EQ(pdw_end_document(ctx), 1);
  EXPECT_EQ(qpdf_check(file), 0);
  EXPECT_EQ(page_words(file, 1), "Old words First ");
  EXPECT_EQ(page_words(file, 2), "Old words Second ");
  EXPECT_EQ(page_words(file, 3), "Old words Third ");
  // The last version of object 9 names the old font and both new ones.
  std::string text = read_file(file);
  std::smatch m;
  std::string last;
  // "[^]" matches any character, newlines too, in ECMAScript. The lazy match ends at the first
  // "endobj" after each header, and the loop keeps the last version written.
  std::regex object9("(^|[^0-9])9 0 obj([^]*?)endobj");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), object9);
       it != std::sregex_iterator(); ++it)
    last = (*it)[2];
  std::regex reference("\\d+ 0 R");
  EXPECT_EQ(std::distance(std::sregex_iterator(last.begin(), last.end(), reference),
                          std::sregex_iterator()),
            3)
      << last;
  EXPECT_NE(last.find("/F1 5 0 R"), std::string::npos) << last;
}

// A file much larger than the reader's windows, whose page tree sends the
// reads back and forth: each page object lies after a filler stream of its
// own, the kids are listed last page first, and every page shows its own
// content stream from the far end of the file.
TEST_F(RawScannerTest, PagesFarApartAreReadWhereTheyLie) {
  // Objects: 1 catalog, 2 tree, then a filler and a page for each page (pages 4, 6, ... 20). After
  // them come content streams 21 to 29 and font 30. The 70000-byte fillers put roughly 630000
  // bytes between the first and the last page.
  const int pages = 9;
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  std::vector<int> page_numbers;
  for (int i = 0; i < pages; ++i) {
    bodies.push_back(stream(std::string(70000, 'x')));  // filler
    int page = (int)bodies.size() + 1;
    // Page i draws from stream 21 + i. Streams are added in reverse order of text, so stream 21 +
    // i shows "Page" (9 - i).
    int content = 2 + 2 * pages + 1 + i;
    bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(content) +
                     " 0 R /Resources << /Font << /F1 " +
                     std::to_string(2 + 2 * pages + 1 + pages) + " 0 R >> >> >>");
    page_numbers.push_back(page);
  }
  // The kids are listed last page first, so the tree's first page is object 20, whose stream 29
  // shows "Page1". Page index i then shows "Page" (i + 1).
  for (int i = pages - 1; i >= 0; --i) kids += std::to_string(page_numbers[i]) + " 0 R ";
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
              " /MediaBox [0 0 612 792] >>";
  for (int i = 0; i < pages; ++i)
    bodies.push_back(
        stream("BT /F1 18 Tf 72 700 Td (Page" + std::to_string(pages - i) + ") Tj ET"));
  bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  // Thirty bodies fill objects 1 to 30, so count and /Size are 31.
  int count = (int)bodies.size() + 1;
  ASSERT_EQ(
      open_text(file_with_xref(bodies, count, "/Size " + std::to_string(count) + " /Root 1 0 R")),
      1);
  ASSERT_EQ(pdw_existing_page_count(ctx), pages);
  for (int i = 0; i < pages; ++i) draw_text(ctx, i, ("New" + std::to_string(i + 1)).c_str());
  ASSERT_EQ(pdw_end_document(ctx), 1);
  EXPECT_EQ(qpdf_check(file), 0);
  for (int i = 1; i <= pages; ++i)
    EXPECT_EQ(page_words(file, i), "Page" + std::to_string(i) + " New" + std::to_string(i) + " ");
}

TEST_F(RawScannerTest, FileEndingWithoutLineEndGetsOne) {
  std::string text = file_with_xref(one_page_bodies(), 6, "/Size 6 /Root 1 0 R");
  // Only the final "\n" is removed; every offset in the file stays as it was.
  text.pop_back();  // "%%EOF" ends the file
  ASSERT_EQ(open_text(text), 1);
  draw_text(ctx, 0, "New");
  ASSERT_EQ(pdw_end_document(ctx), 1);
  // The update starts with "\r\n" right after "%%EOF", at the old end of the file, so the old
  // bytes are kept and a line end is still added.
  EXPECT_EQ(read_file(file).compare(text.size(), 2, "\r\n"), 0);
  EXPECT_EQ(qpdf_check(file), 0);
  EXPECT_EQ(page_words(file, 1), "Old words New ");
}

}  // namespace
