// Document information, outlines and page transitions of new documents,
// read back with pdfinfo, qpdf and the reading core.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <PDFDoc.h>
#include <Link.h>
#include <Outline.h>
#include <goo/GooString.h>

#include <memory>
#include <regex>
#include <string>

#include "app/reading/reading_core_params.h"
#include "support/aes_decrypt.h"
#include "support/hex.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/core/context.h"
#include "writer/security/rc4.h"

using sheaf_test::output_of;
using sheaf_test::read_file;

namespace {

// Sets TZ for the lifetime of the object.
struct ScopedTimeZone {
  // The value of TZ before the change, kept only when had is true.
  std::string old;
  // Whether TZ was set at all, so the destructor can tell restoring it from removing it.
  bool had;
  explicit ScopedTimeZone(const char* zone) {
    const char* v = getenv("TZ");
    had = v != nullptr;
    if (had) old = v;
    setenv("TZ", zone, 1);
    // tzset makes the C library's local time calls read the new TZ at once.
    tzset();
  }
  ~ScopedTimeZone() {
    // Puts the environment back as it was, so later tests see their original zone.
    if (had)
      setenv("TZ", old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};

// Turns the tool's verdict into 0 for a good file and 1 otherwise, the value the tests assert.
int check_pdf(const std::string& path) {
  return sheaf_test::check_pdf(path) ? 0 : 1;
}

TEST(DocumentInfo, LocalDateCarriesTheRealOffset) {
  // POSIX zone rules (no zone database needed): the offset is west of UTC.
  const struct {
    const char* zone;
    const char* offset;
  } cases[] = {{"UTC0", "+00'00'"},
               {"IST-5:30", "+05'30'"},
               {"NST+3:30", "-03'30'"},
               {"CHAST-12:45", "+12'45'"},
               {"EST+5", "-05'00'"}};
  for (const auto& c : cases) {
    ScopedTimeZone tz(c.zone);
    char date[48];
    // n is the length of the date written; 48 is the capacity passed in.
    size_t n = pdw_format_local_date(date, sizeof date);
    std::string text(date, n);
    // The date is D:, 14 digits of local time, then the offset as sign, hours, quote, minutes,
    // quote.
    EXPECT_TRUE(std::regex_match(text, std::regex("D:\\d{14}[+-]\\d\\d'\\d\\d'"))) << text;
    // substr(16) skips D: and the 14 digits and leaves only the offset: IST-5:30 gives +05'30'.
    EXPECT_EQ(text.substr(16), c.offset) << c.zone;
  }
}

TEST(DocumentInfo, EveryEntryReadsBack) {
  sheaf_test::TempFolder dir;
  std::string path = dir / "info.pdf";
  {
    // The zone is set before the file is made, so its modification date carries +05'30', which the
    // ModDate check expects.
    ScopedTimeZone tz("IST-5:30");
    PdwContext* ctx = pdw_create_file(path.c_str(), 14);
    ASSERT_NE(ctx, nullptr);
    // The parentheses and the backslash must come back unchanged after escaping.
    EXPECT_EQ(pdw_set_info_text(ctx, PDW_INFO_TITLE, "Title (with) \\ parentheses"), 1);
    EXPECT_EQ(pdw_set_info_text(ctx, PDW_INFO_AUTHOR, "An Author"), 1);
    EXPECT_EQ(pdw_set_info_text(ctx, PDW_INFO_SUBJECT, "A Subject"), 1);
    EXPECT_EQ(pdw_set_info_text(ctx, PDW_INFO_KEYWORDS, "one two"), 1);
    EXPECT_EQ(pdw_set_info_text(ctx, PDW_INFO_CREATOR, "The Creator"), 1);
    EXPECT_EQ(pdw_set_info_text(ctx, PDW_INFO_PRODUCER, "The Producer"), 1);
    // A creation date as read from a file, with a stray parenthesis.
    EXPECT_EQ(pdw_set_info_text(ctx, PDW_INFO_CREATION_DATE, "D:20200102030405+01'00')"), 1);
    // Custom entries take a byte count, 10 for ACME (Ltd), and their value reads back as given.
    EXPECT_EQ(pdw_add_info_entry(ctx, "Company", "ACME (Ltd)", 10, 0), 1);
    // Trapped with False comes out as the name /False, as the object check at the end shows.
    EXPECT_EQ(pdw_add_info_entry(ctx, "Trapped", "False", 5, 0), 1);
    // 42 is no info key, so the call is refused with 0.
    EXPECT_EQ(pdw_set_info_text(ctx, 42, "x"), 0);
    pdw_begin_page(ctx, 200, 200, 0);
    pdw_end_page(ctx);
    ASSERT_EQ(pdw_finish_file(ctx), 1);
  }
  ASSERT_EQ(check_pdf(path), 0);
  // -rawdates prints the dates as stored, so the stray parenthesis and the offset can be matched.
  std::string info = output_of({"pdfinfo", "-rawdates", path});
  EXPECT_NE(info.find("Title:           Title (with) \\ parentheses\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          An Author\n"), std::string::npos);
  EXPECT_NE(info.find("Subject:         A Subject\n"), std::string::npos);
  EXPECT_NE(info.find("Keywords:        one two\n"), std::string::npos);
  EXPECT_NE(info.find("Creator:         The Creator\n"), std::string::npos);
  EXPECT_NE(info.find("Producer:        The Producer\n"), std::string::npos);
  EXPECT_NE(info.find("CreationDate:    D:20200102030405+01'00')\n"), std::string::npos) << info;
  // The modification date is written at finish in local time, with the zone's offset.
  EXPECT_TRUE(std::regex_search(info, std::regex("ModDate: +D:\\d{14}\\+05'30'\n"))) << info;
  std::string custom = output_of({"pdfinfo", "-custom", path});
  EXPECT_NE(custom.find("Company:         ACME (Ltd)"), std::string::npos) << custom;
  std::string trailer = output_of({"qpdf", "--show-object=trailer", path});
  std::smatch m;
  // The Info dictionary's object number comes from the trailer; that object is then shown to check
  // the /Trapped name.
  ASSERT_TRUE(std::regex_search(trailer, m, std::regex("/Info (\\d+) 0 R")));
  std::string object = output_of({"qpdf", "--show-object=" + std::string(m[1]), path});
  EXPECT_NE(object.find("/Trapped /False"), std::string::npos) << object;
}

TEST(DocumentInfo, Utf16ValuesAndTheDefaultProducer) {
  sheaf_test::TempFolder dir;
  std::string path = dir / "utf16.pdf";
  PdwContext* ctx = pdw_create_file(path.c_str(), 14);
  // "Grüße" with its byte-order mark, and the same without one.
  EXPECT_EQ(pdw_set_info(ctx, PDW_INFO_TITLE, "\xFE\xFF\x00G\x00r\x00\xFC\x00\xDF\x00\x65", 12, 1),
            1);
  // With the flag 1 the bytes are taken as UTF-16 even without a byte-order mark, and read as AB.
  EXPECT_EQ(pdw_set_info(ctx, PDW_INFO_AUTHOR, "\x00\x41\x00\x42", 4, 1), 1);
  // 8-bit bytes that happen to start like a byte-order mark stay 8-bit.
  EXPECT_EQ(pdw_set_info(ctx, PDW_INFO_SUBJECT, "\xFE\xFFz", 3, 0), 1);
  pdw_begin_page(ctx, 200, 200, 0);
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  ASSERT_EQ(check_pdf(path), 0);
  std::string info = output_of({"pdfinfo", path});
  EXPECT_NE(info.find("Title:           Gr\xC3\xBC\xC3\x9F"
                      "e\n"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("Author:          AB\n"), std::string::npos) << info;
  // No producer was set, so the default one is written.
  EXPECT_NE(info.find("Producer:        sheaf pdw\n"), std::string::npos) << info;
  std::string bytes = read_file(path);
  // The UTF-16 title is written as a hex string, its byte-order mark kept.
  EXPECT_NE(bytes.find("/Title <feff0047007200fc00df0065> "), std::string::npos);
  // The 8-bit subject is written as a literal string with its bytes unchanged.
  EXPECT_NE(bytes.find("/Subject (\xFE\xFFz) "), std::string::npos);
}

TEST(DocumentInfo, SettersNeedADocument) {
  PdwContext* ctx = pdw_new();
  // A context from pdw_new has no output yet, so the info setters are refused with 0.
  EXPECT_EQ(pdw_set_info_text(ctx, PDW_INFO_TITLE, "too early"), 0);
  EXPECT_EQ(pdw_add_info_entry(ctx, "Key", "v", 1, 0), 0);
  pdw_delete(ctx);
}

// The outline as the reading core sees it: "title(page)" per item, its
// children in brackets after "+" when it is shown open, "-" when closed.
std::string outline_tree(PDFDoc* doc, const std::vector<OutlineItem*>* items) {
  std::string out;
  for (OutlineItem* item : *items) {
    if (!out.empty()) out += " ";
    // Each title unit is cast to char, keeping only its low byte, so a character above 0xFF shows
    // as that byte.
    for (int i = 0; i < item->getTitleLength(); i++) out += (char)item->getTitle()[i];
    const LinkAction* action = item->getAction();
    // Only a go-to action whose destination names a page reference adds the page number.
    if (action && action->getKind() == actionGoTo) {
      const LinkDest* dest = static_cast<const LinkGoTo*>(action)->getDest();
      if (dest && dest->isPageRef())
        out += "(" + std::to_string(doc->findPage(dest->getPageRef())) + ")";
    }
    if (item->hasKids()) {
      // The open state is read before open() is called, so it is the one the file gives.
      out += item->isOpen() ? "+[" : "-[";
      // open() loads the item's children so that getKids can return them for the recursion.
      item->open();
      out += outline_tree(doc, item->getKids()) + "]";
    }
  }
  return out;
}

std::string read_outline(const std::string& path) {
  // The reading core's parameters are acquired before the document and released after it.
  ReadingCoreParams::acquire();
  std::string tree;
  {
    // The document lives in an inner scope so that it is destroyed before release.
    PDFDoc doc(std::make_unique<GooString>(path.c_str()));
    if (doc.isOk() && doc.getOutline() && doc.getOutline()->getItems())
      tree = outline_tree(&doc, doc.getOutline()->getItems());
  }
  ReadingCoreParams::release();
  return tree;
}

// /Count of every outline object, in object order: "number:count".
std::string outline_counts(const std::string& pdf) {
  std::string out;
  // Matches the outline root and each item, by /Type /Outlines or /Parent first in the dictionary,
  // up to the nearest endobj through the lazy match.
  std::regex object("(\\d+) 0 obj\r\n <<(/Type /Outlines |/Parent )[\\s\\S]*?endobj");
  for (std::sregex_iterator it(pdf.begin(), pdf.end(), object), end; it != end; ++it) {
    std::string text = (*it)[0];
    std::smatch m;
    std::string count =
        std::regex_search(text, m, std::regex("/Count (-?\\d+)")) ? std::string(m[1]) : "none";
    out += (out.empty() ? "" : " ") + count;
  }
  return out;
}

TEST(Outlines, TreeCountsAndDestinations) {
  sheaf_test::TempFolder dir;
  std::string path = dir / "outline.pdf";
  PdwContext* ctx = pdw_create_file(path.c_str(), 14);
  pdw_begin_page(ctx, 300, 300, 0);
  // Before any page was begun nothing could be added; here page 1.
  int32_t one = pdw_add_bookmark(ctx, "One", 0, 1);
  int32_t one_a = pdw_add_bookmark(ctx, "One A", one, 1);
  // With no children this item gets no /Count, whatever its open flag.
  pdw_add_bookmark(ctx, "One A x", one_a, 0);
  pdw_end_page(ctx);
  pdw_begin_page(ctx, 300, 300, 0);
  // Two is added closed, so the reader sees it with - and its /Count is negated.
  int32_t two = pdw_add_bookmark(ctx, "Two", 0, 0);
  pdw_add_bookmark(ctx, "Two A", two, 1);
  pdw_add_bookmark(ctx, "Two B", two, 1);
  // The destination kind applies to the bookmarks added after it.
  pdw_set_bookmark_dest_kind(ctx, PDW_DEST_FITH);
  int32_t three = pdw_add_bookmark(ctx, "Three", 0, 1);
  // Three is the seventh bookmark, as they are numbered from 1 in order of adding.
  EXPECT_EQ(three, 7);
  pdw_set_bookmark_dest_kind(ctx, PDW_DEST_XYZ);
  int32_t four = pdw_add_bookmark(ctx, "Four", 0, 1);
  // A y position for Four puts 500 into its XYZ destination.
  EXPECT_EQ(pdw_set_bookmark_y(ctx, four, 500), 1);
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  ASSERT_EQ(check_pdf(path), 0);

  EXPECT_EQ(read_outline(path),
            "One(1)+[One A(1)+[One A x(1)]] Two(2)-[Two A(2) Two B(2)] Three(2) Four(2)");
  std::string pdf = read_file(path);
  // Root, One, One A, One A x, Two, Two A, Two B, Three, Four: the root
  // counts its direct children; an open item counts down through open
  // items; a closed one is negated.
  EXPECT_EQ(outline_counts(pdf), "4 2 1 none -2 none none none none");
  // With an outline present, the catalog asks readers to show it on opening.
  EXPECT_NE(pdf.find("/PageMode /UseOutlines"), std::string::npos);
  // Without a y position the view's position and zoom are kept.
  EXPECT_TRUE(
      std::regex_search(pdf, std::regex("/Dest\\[\\d+ 0 R /XYZ null null 0\\] /Title \\(One\\)")));
  EXPECT_TRUE(
      std::regex_search(pdf, std::regex("/Dest\\[\\d+ 0 R /FitH null\\] /Title \\(Three\\)")));
  EXPECT_TRUE(
      std::regex_search(pdf, std::regex("/Dest\\[\\d+ 0 R /XYZ null 500 0\\] /Title \\(Four\\)")));
}

TEST(Outlines, MisuseReturnsZero) {
  PdwContext* ctx = pdw_new();
  // Without an output there is no document to add to.
  EXPECT_EQ(pdw_add_bookmark(ctx, "no document", 0, 1), 0);
  // A null path keeps the output in memory, read back below with pdw_output_data.
  ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
  // Before a page is begun there is no page to point at.
  EXPECT_EQ(pdw_add_bookmark(ctx, "before any page", 0, 1), 0);
  pdw_begin_page(ctx, 100, 100, 0);
  EXPECT_EQ(pdw_add_bookmark(ctx, nullptr, 0, 1), 0);
  // No bookmark exists yet, so parent 1 is refused, as is the negative one.
  EXPECT_EQ(pdw_add_bookmark(ctx, "bad parent", 1, 1), 0);
  EXPECT_EQ(pdw_add_bookmark(ctx, "bad parent", -1, 1), 0);
  EXPECT_EQ(pdw_add_bookmark(ctx, "fine", 0, 1), 1);
  // Now bookmark 1 exists and can be a parent; the child gets number 2.
  EXPECT_EQ(pdw_add_bookmark(ctx, "child", 1, 1), 2);
  // Only 1 and 2 exist, so 3 is refused.
  EXPECT_EQ(pdw_set_bookmark_y(ctx, 3, 10), 0);
  // 5 is no destination kind, so it is refused.
  EXPECT_EQ(pdw_set_bookmark_dest_kind(ctx, 5), 0);
  EXPECT_EQ(pdw_add_bookmark(nullptr, "x", 0, 1), 0);
  pdw_end_page(ctx);
  pdw_end_document(ctx);
  // The memory output is drained before the context is deleted.
  size_t n = 0;
  pdw_output_data(ctx, &n);
  pdw_output_consume(ctx, n);
  pdw_delete(ctx);
}

TEST(Outlines, ManyBookmarksUtf16TitlesAndTransitions) {
  sheaf_test::TempFolder dir;
  std::string path = dir / "many.pdf";
  PdwContext* ctx = pdw_create_file(path.c_str(), 14);
  // The effect is set before the page and comes out as /Trans with /S /Blinds in the page
  // dictionary; 8 is refused.
  ASSERT_EQ(pdw_set_page_effect(ctx, 2), 1);
  EXPECT_EQ(pdw_set_page_effect(ctx, 8), 0);
  pdw_begin_page(ctx, 300, 300, 0);
  // 300 bookmarks: the table doubles past its first 256 entries.
  for (int i = 1; i <= 300; i++) {
    std::string title = "B" + std::to_string(i);
    // Each odd item from 3 on has the item before it as parent, giving pairs such as B2 with child
    // B3; every call returns i.
    ASSERT_EQ(pdw_add_bookmark(ctx, title.c_str(), i > 1 && i % 2 ? i - 1 : 0, 1), i);
  }
  // "Ωx" as UTF-16 with its byte-order mark and two NULs at the end.
  static const char kOmega[] = "\xFE\xFF\x03\xA9\x00x\x00";
  // The UTF-16 title is taken up to its closing NULs and numbered 301.
  EXPECT_EQ(pdw_add_bookmark(ctx, kOmega, 0, 1), 301);
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  ASSERT_EQ(check_pdf(path), 0);
  std::string tree = read_outline(path);
  EXPECT_EQ(tree.find("B1(1) B2(1)+[B3(1)] B4(1)+[B5(1)]"), 0u) << tree.substr(0, 200);
  // outline_tree keeps each unit's low byte, so the title reads as \xA9 then x.
  EXPECT_NE(tree.find("B300(1) \xA9x(1)"), std::string::npos) << tree.substr(tree.size() - 100);
  // Object 1 is where the first page's dictionary is expected.
  std::string page = output_of({"qpdf", "--show-object=1", path});
  EXPECT_NE(page.find("/Trans << /S /Blinds >>"), std::string::npos) << page;
}

// A literal string's bytes, escapes undone (the writer escapes only
// backslash, parentheses, CR and LF).
std::string unescape_literal(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    // A backslash last in the text has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    // n and r become LF and CR; any other escaped byte stands for itself.
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

// The bytes of a literal string starting at text[at] == '('.
std::string literal_at(const std::string& text, size_t at) {
  size_t i = at + 1;
  while (i < text.size() && text[i] != ')') i += text[i] == '\\' ? 2 : 1;
  return unescape_literal(text.substr(at + 1, i - at - 1));
}

// The file key of the document under test, taken once encryption is set up.
unsigned char kFileKey[16];

std::string decrypt_for(int kind, int key_length, int number, const std::string& data) {
  // AES objects go through the test helper with generation 0; a failure yields a marker that no
  // expectation matches.
  if (kind == PDW_ENCRYPTION_AES) {
    std::string plain;
    return test_decrypt_aes_object(kFileKey, number, 0, data, &plain) ? plain : "<undecryptable>";
  }
  unsigned char key[16];
  // The object key comes from the file key, its length, the object's number and generation 0; n is
  // the key's length.
  int n = pdw_rc4_object_key(kFileKey, key_length, number, 0, key);
  PdwRc4State rc4;
  pdw_rc4_init(&rc4, (size_t)n, key);
  std::string out(data.size(), '\0');
  // RC4 is its own inverse, so the same call decrypts.
  pdw_rc4_crypt(&rc4, data.size(), (const unsigned char*)data.data(), (unsigned char*)&out[0]);
  return out;
}

TEST(Outlines, TitlesAndInformationAreEncryptedForTheirObjects) {
  // AES with a 16-byte key, then kind 1 with 16- and 5-byte keys, which decrypt_for decrypts with
  // RC4.
  const struct { int kind, key_length; } cases[] = {{PDW_ENCRYPTION_AES, 16}, {1, 16}, {1, 5}};
  for (const auto& c : cases) {
    PdwContext* ctx = pdw_new();
    ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
    ASSERT_EQ(pdw_setup_encryption(ctx, c.kind, 0, c.key_length, "o", 1, "u", 1), 1);
    // The file key is read from the context right after setup, so the decryption below uses the
    // same key.
    memcpy(kFileKey, ctx->encryption.key, sizeof kFileKey);
    pdw_set_info_text(ctx, PDW_INFO_AUTHOR, "Secret author");
    pdw_add_info_entry(ctx, "Note", "Secret note", 11, 0);
    pdw_begin_page(ctx, 100, 100, 0);
    // A UTF-16 title keeps all its bytes, NULs included.
    static const char kTitle[] = "\xFE\xFF\x00(\x00)\x00\\\x00\r\x00";
    ASSERT_EQ(pdw_add_bookmark(ctx, kTitle, 0, 1), 1);
    pdw_end_page(ctx);
    pdw_end_document(ctx);
    size_t n = 0;
    const unsigned char* data = pdw_output_data(ctx, &n);
    std::string pdf((const char*)data, n);
    pdw_output_consume(ctx, n);
    pdw_delete(ctx);

    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        pdf, m, std::regex("(\\d+) 0 obj\r\n <</Parent \\d+ 0 R /Dest\\[[^\\]]*\\] /Title \\(")));
    int bookmark = std::stoi(m[1]);
    // The match ends on the (, so the literal is read from there.
    std::string title = literal_at(pdf, (size_t)(m.position(0) + m.length(0) - 1));
    // A string is encrypted with its own object's number; the first 10 bytes of the array are
    // expected, the NULs among them kept.
    EXPECT_EQ(decrypt_for(c.kind, c.key_length, bookmark, title), std::string(kTitle, 10))
        << c.kind;

    ASSERT_TRUE(std::regex_search(pdf, m, std::regex("(\\d+) 0 obj\r\n <</Author <([0-9A-F]+)> ")));
    int info = std::stoi(m[1]);
    // The info values are hex strings encrypted with the Info object's number.
    EXPECT_EQ(decrypt_for(c.kind, c.key_length, info, sheaf_test::from_hex(m[2])), "Secret author");
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/Note <([0-9A-F]+)> ")));
    // The custom entry sits in the same Info object, so it decrypts with the same number.
    EXPECT_EQ(decrypt_for(c.kind, c.key_length, info, sheaf_test::from_hex(m[1])), "Secret note");
    // No value appears in plain anywhere in the file.
    EXPECT_EQ(pdf.find("Secret"), std::string::npos);
  }
}

}  // namespace
