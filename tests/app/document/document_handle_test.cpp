// DocumentHandle over files made at test time.
#include "app/document/document_handle.h"
#include "app/reading/parsed_document.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/pdw.h"
#include "writer/core/context.h"  // reads the writer state the test checks
#include "writer/pdw_bridge.h"

#include <GlobalParams.h>

#include <gtest/gtest.h>
#include <unistd.h>
#include <climits>
#include <string>
#include <vector>

using namespace sheaf_test;

namespace {

class DocumentHandleTest : public FolderTest {
 protected:
  // Writes a fixture document into the test folder; a failed write marks the test failed without
  // stopping it.
  std::string text_document(const std::string& name, TextDocOptions o = TextDocOptions()) {
    std::string p = path(name);
    EXPECT_TRUE(write_text_document(p, o));
    return p;
  }
  // Runs qpdf with args to make an encrypted copy of plain, and shows qpdf's messages if it fails.
  std::string encrypted(const std::string& plain, const std::string& name,
                        const std::string& args) {
    std::string p = path(name);
    ProgramResult qpdf = run_program(command_line({"qpdf"}, args, {plain, p}));
    EXPECT_EQ(qpdf.exit_status, 0) << args << qpdf.messages();
    return p;
  }
};

TEST_F(DocumentHandleTest, GlobalParamsFollowTheLiveHandles) {
  // No handle may be live before this test. The first handle creates the shared global parameters,
  // and the last one to go deletes them.
  ASSERT_EQ(globalParams, nullptr);
  {
    DocumentHandle* first = new DocumentHandle();
    GlobalParams* shared = globalParams.get();
    ASSERT_NE(shared, nullptr);
    DocumentHandle* second = new DocumentHandle();
    // A second handle reuses the same object rather than making another.
    EXPECT_EQ(globalParams.get(), shared);
    delete first;
    EXPECT_EQ(globalParams.get(), shared);
    delete second;
    // The global is reset only once the last live handle has been deleted.
    EXPECT_EQ(globalParams, nullptr);
  }
  DocumentHandle third;
  // A new handle after that creates it again.
  EXPECT_NE(globalParams, nullptr);
}

TEST_F(DocumentHandleTest, CreateAndOpenOnlyOnAClosedHandle) {
  std::string input = text_document("in.pdf");
  DocumentHandle out;
  // An empty path and a path in a missing folder are both refused, and the handle stays closed.
  EXPECT_EQ(out.create("", 14), 0);
  EXPECT_EQ(out.create(path("missing-folder/x.pdf").c_str(), 14), 0);
  EXPECT_EQ(out.mode(), DocumentHandle::kClosed);
  ASSERT_EQ(out.create(path("out.pdf").c_str(), 14), 1);
  PdwContext* writer = out.writer();
  // Once created, the handle refuses another create and an open, and its writer and mode stay
  // unchanged.
  EXPECT_EQ(out.create(path("other.pdf").c_str(), 14), 0);
  EXPECT_EQ(out.open(input.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(out.writer(), writer);
  EXPECT_EQ(out.mode(), DocumentHandle::kNewFile);

  DocumentHandle in;
  EXPECT_EQ(in.open("", nullptr, nullptr), 0);
  ASSERT_EQ(in.open(input.c_str(), nullptr, nullptr), 1);
  ParsedDocument* document = in.document();
  // An opened handle likewise refuses a second open and a create.
  EXPECT_EQ(in.open(input.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(in.create(path("other.pdf").c_str(), 14), 0);
  EXPECT_EQ(in.document(), document);
  EXPECT_EQ(in.mode(), DocumentHandle::kOpenedFile);
  EXPECT_EQ(in.page_count(), 3);
  in.close();
  EXPECT_EQ(in.mode(), DocumentHandle::kClosed);
  // After close the handle reports no pages.
  EXPECT_EQ(in.page_count(), 0);
  // select_page on a closed handle gives null, and add refuses it.
  EXPECT_EQ(out.add(in.select_page(1), -1, -1), 0);  // closed input: no page
  // The refused creates made no file; the output, which holds no page, is
  // not written and leaves no file either.
  EXPECT_EQ(out.close(), 0);
  EXPECT_FALSE(path_exists(path("other.pdf")));
  EXPECT_FALSE(path_exists(path("out.pdf")));
}

TEST_F(DocumentHandleTest, OpenResultsAndPasswords) {
  std::string plain = text_document("plain.pdf");
  std::string locked = encrypted(plain, "locked.pdf", "--encrypt user owner 128 --use-aes=y --");
  struct Case {
    // result is 1 for opened, -1 for a missing file or one that is not a PDF, and -2 when a
    // password is needed or wrong.
    std::string file;
    const char* owner;
    const char* user;
    int result;
  } cases[] = {
      {path("missing.pdf"), nullptr, nullptr, -1},
      {plain, nullptr, nullptr, 1},
      {locked, nullptr, nullptr, -2},
      {locked, nullptr, "user", 1},
      {locked, "owner", nullptr, 1},
      {locked, "wrong", "wrong", -2},
  };
  for (const Case& c : cases) {
    DocumentHandle h;
    EXPECT_EQ(h.open(c.file.c_str(), c.owner, c.user), c.result) << c.file;
    // Only a successful open leaves the handle opened; every failure leaves it closed.
    EXPECT_EQ(h.mode(), c.result == 1 ? DocumentHandle::kOpenedFile : DocumentHandle::kClosed);
  }
  // Not a PDF file.
  ASSERT_NO_THROW(write_file(path("text.pdf"), "just some text\n"));
  DocumentHandle h;
  EXPECT_EQ(h.open(path("text.pdf").c_str(), nullptr, nullptr), -1);
  // The same handle opens after a failure.
  EXPECT_EQ(h.open(plain.c_str(), nullptr, nullptr), 1);
}

TEST_F(DocumentHandleTest, OpenAndCloseLeavesTheFileUnchanged) {
  std::string plain = text_document("plain.pdf");
  std::string before = read_file(plain);
  {
    DocumentHandle h;
    ASSERT_EQ(h.open(plain.c_str(), nullptr, nullptr), 1);
    // Selecting a page reads the page and writes nothing back to the file.
    EXPECT_NE(h.select_page(2), nullptr);
  }
  EXPECT_EQ(read_file(plain), before);
}

// An opened file whose close fails (here its descriptor is gone; a network
// file system reports deferred writes of the update there) was not
// written: the handle's close gives 0, where a clean one gives 1.
TEST_F(DocumentHandleTest, CloseReportsAFileThatCouldNotBeWritten) {
  std::string plain = text_document("plain.pdf");
  for (bool close_fails : {false, true}) {
    SCOPED_TRACE(close_fails ? "the close fails" : "a clean close");
    DocumentHandle h;
    ASSERT_EQ(h.open(plain.c_str(), nullptr, nullptr), 1);
    ASSERT_TRUE(h.document()->writable());
    // Closing the descriptor under the document's FILE makes the handle's own close fail.
    if (close_fails) {
      ASSERT_EQ(close(fileno(h.document()->file_stream())), 0);
    }
    EXPECT_EQ(h.close(), close_fails ? 0 : 1);
  }
}

TEST_F(DocumentHandleTest, EncryptionKinds) {
  std::string plain = text_document("plain.pdf");
  struct Case {
    const char* args;
    // The cases give the kind for each cipher: 40-bit RC4 is 1, 128-bit RC4 is 2, 128-bit AES is
    // 3, and 256-bit is 4.
    int kind;
  } cases[] = {
      {"--allow-weak-crypto --encrypt u o 40 --", 1},
      {"--allow-weak-crypto --encrypt u o 128 --use-aes=n --", 2},
      {"--encrypt u o 128 --use-aes=y --", 3},
      {"--encrypt u o 256 --", 4},
  };
  {
    DocumentHandle h;
    ASSERT_EQ(h.open(plain.c_str(), nullptr, nullptr), 1);
    // An unencrypted file is kind 0.
    EXPECT_EQ(h.encryption_kind(), 0);
  }
  for (const Case& c : cases) {
    std::string file = encrypted(plain, "enc.pdf", c.args);
    DocumentHandle h;
    // Opened with the user password u; each case overwrites enc.pdf.
    ASSERT_EQ(h.open(file.c_str(), nullptr, "u"), 1) << c.args;
    EXPECT_EQ(h.encryption_kind(), c.kind) << c.args;
  }
}

TEST_F(DocumentHandleTest, SelectPageGivesTheRotatedCropBox) {
  Builder b;
  int catalog = b.reserve();
  int pages = b.reserve();
  int page = b.add(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 900] /CropBox [0 0 595.3 841.9] "
      "/Rotate 90 >>");
  int plain = b.add("<< /Type /Page /Parent 2 0 R /MediaBox [10 20 310 420] >>");
  b.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R " + std::to_string(plain) +
                   " 0 R] /Count 2 >>");
  b.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  ASSERT_TRUE(b.write(path("r.pdf"), catalog));

  DocumentHandle h;
  EXPECT_EQ(h.select_page(1), nullptr);  // nothing opened
  ASSERT_EQ(h.open(path("r.pdf").c_str(), nullptr, nullptr), 1);
  // select_page fills the handle's own PageSpec and returns the handle itself, so a later
  // selection replaces the earlier one.
  PageSpec* spec = h.select_page(1);
  ASSERT_EQ(spec, &h);
  // The 90-degree /Rotate swaps the crop box's sides: 841.9 rounds to a width of 842 and 595.3 to
  // a height of 595.
  EXPECT_EQ(spec->width(-1), 842);
  EXPECT_EQ(spec->height(-1), 595);
  EXPECT_EQ(spec->geometry.paper, 0);
  // The rotation is already in the size, so the spec carries none.
  EXPECT_EQ(spec->geometry.rotation, 0);
  EXPECT_EQ(spec->source, &h);
  EXPECT_EQ(spec->source_page, 1);
  spec = h.select_page(2);
  ASSERT_NE(spec, nullptr);
  // With no crop box the media box is used. Only its extent counts, 300 by 400, not its origin at
  // 10, 20.
  EXPECT_EQ(spec->width(-1), 300);
  EXPECT_EQ(spec->height(-1), 400);
  // Pages are numbered from 1, so 0 and any number past the end give null.
  EXPECT_EQ(h.select_page(3), nullptr);
  EXPECT_EQ(h.select_page(0), nullptr);
}

// Box sides beyond the range of int are held at its end.
TEST_F(DocumentHandleTest, SelectPageHoldsHugeBoxes) {
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add("<< /Type /Page /Parent 2 0 R /MediaBox [-3000000000 0 3000000000 100] >>");
  ASSERT_TRUE(b.write(path("huge.pdf"), 1));
  DocumentHandle h;
  ASSERT_EQ(h.open(path("huge.pdf").c_str(), nullptr, nullptr), 1);
  PageSpec* spec = h.select_page(1);
  ASSERT_NE(spec, nullptr);
  // A width of 6000000000 is clamped to INT_MAX instead of wrapping.
  EXPECT_EQ(spec->width(-1), INT_MAX);
  EXPECT_EQ(spec->height(-1), 100);
}

TEST_F(DocumentHandleTest, ImportRaisesTheVersionOnly) {
  // The source's version is the larger of its header and its catalog's /Version.
  struct Case {
    const char* version;
    const char* catalog_version;
    const char* header;
  } cases[] = {{"1.6", "", "%PDF-1.6"},
               {"1.3", "", "%PDF-1.4"},
               {"1.4", "", "%PDF-1.4"},
               {"1.3", "1.7", "%PDF-1.7"},
               {"1.5", "1.2", "%PDF-1.5"}};
  // version goes in the source's header, and catalog_version, when not empty, goes in its catalog.
  // header is how the output must begin.
  for (const Case& c : cases) {
    TextDocOptions o;
    o.version = c.version;
    o.catalog_version = c.catalog_version;
    std::string input = text_document("v.pdf", o);
    DocumentHandle in;
    ASSERT_EQ(in.open(input.c_str(), nullptr, nullptr), 1);
    std::string out = path("out.pdf");
    {
      // The output is read only after this handle is destroyed at the end of the scope.
      DocumentHandle h;
      ASSERT_EQ(h.create(out.c_str(), 14), 1);
      EXPECT_EQ(h.add(in.select_page(1), -1, -1), 1);
    }
    // The output never drops below %PDF-1.4 here and rises to the source's larger version. Header
    // 1.3 with catalog 1.7 gives 1.7, while header 1.5 with catalog 1.2 stays 1.5.
    EXPECT_EQ(read_file(out).substr(0, 8), c.header) << c.version;
    std::string message;
    EXPECT_TRUE(check_pdf(out, 1, &message)) << message;
  }
}

TEST_F(DocumentHandleTest, NewFileFromTwoDocuments) {
  TextDocOptions a;
  a.label = "first";
  a.pages = 3;
  a.link_annotations = true;
  a.widget = true;
  TextDocOptions b;
  b.label = "second";
  b.pages = 2;
  b.inherit_resources = true;
  b.inherited_rotate = 180;
  std::string first = text_document("a.pdf", a);
  std::string second =
      encrypted(text_document("b-plain.pdf", b), "b.pdf", "--encrypt user owner 256 --");
  std::string out = path("merged.pdf");
  {
    DocumentHandle h;
    ASSERT_EQ(h.create(out.c_str(), 14), 1);
    DocumentHandle in1, in2;
    ASSERT_EQ(in1.open(first.c_str(), nullptr, nullptr), 1);
    // Without a password the AES-256 copy gives -2, and the same handle then opens with the user
    // password.
    ASSERT_EQ(in2.open(second.c_str(), nullptr, nullptr), -2);
    ASSERT_EQ(in2.open(second.c_str(), "user", "user"), 1);
    // Option 311 is given each source's file name before that source's pages are added.
    EXPECT_EQ(h.set_option(311, 0, 0, first.c_str(), nullptr), 1);
    // Pages go out in the order added: source page 3, then page 1.
    for (int p : {3, 1}) EXPECT_EQ(h.add(in1.select_page(p), -1, -1), 1);
    EXPECT_EQ(h.set_option(311, 0, 0, second.c_str(), nullptr), 1);
    for (int p : {1, 2}) EXPECT_EQ(h.add(in2.select_page(p), -1, -1), 1);
    // Document data such as the information values come from the second source, hence its title.
    EXPECT_EQ(h.copy_document_data_from(&in2), 1);
    // A page of its own, drawn from a description without items.
    PageSpec blank(9, 0, 0, 0);
    EXPECT_EQ(h.add(&blank, -1, -1), 1);
  }
  std::string message;
  ASSERT_TRUE(check_pdf(out, 5, &message)) << message;
  EXPECT_EQ(page_text(out, 1), page_text(first, 3));
  EXPECT_EQ(page_text(out, 2), page_text(first, 1));
  EXPECT_EQ(page_text(out, 3), page_text(path("b-plain.pdf"), 1));
  EXPECT_EQ(page_text(out, 4), page_text(path("b-plain.pdf"), 2));
  // The rotation that the second source's first page inherits appears on output page 3.
  EXPECT_EQ(info_value(out, "Page    3 rot", 3), "180");
  // The page drawn from the blank description comes out at letter size.
  EXPECT_EQ(info_value(out, "Page    5 size", 5), "612 x 792 pts (letter)");
  // The output is not encrypted, although the second source was.
  EXPECT_EQ(info_value(out, "Encrypted"), "no");
  EXPECT_EQ(info_value(out, "Title"), "Title of second");
  EXPECT_EQ(info_value(out, "Author"), "Fixture");
}

// Information values the new file holds already stay; the others come from
// the source as raw bytes, UTF-16 texts whole and byte texts up to a NUL.
TEST_F(DocumentHandleTest, DocumentInformationFillsOnlyMissingValues) {
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  int page = b.reserve();
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  // The values cover each case: a literal, a UTF-16 text with a byte-order mark, a literal with an
  // embedded NUL, an integer, two dates and a name-like literal.
  int info = b.add(
      "<< /Title (Source title) /Author <FEFF0041> /Subject (Cut\\000here) /Keywords 5 "
      "/CreationDate (D:20010203040506Z) /ModDate (D:20020304050607Z) /Trapped (Unknown) >>");
  ASSERT_TRUE(b.write(path("info.pdf"), 1, info));
  DocumentHandle h;
  ASSERT_EQ(h.create(path("out.pdf").c_str(), 14), 1);
  // The title is set before copying, so the source's title must not replace it.
  ASSERT_EQ(pdw_set_info(h.writer(), PDW_INFO_TITLE, "Kept", 4, 0), 1);
  DocumentHandle in;
  ASSERT_EQ(in.open(path("info.pdf").c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(h.copy_document_data_from(&in), 1);
  auto value = [&](int slot) {
    // A slot without bytes counts as unset.
    const PdwInfoValue& v = h.writer()->info.values[slot];
    return v.bytes ? std::string(reinterpret_cast<const char*>(v.bytes), v.length)
                   : std::string("(unset)");
  };
  EXPECT_EQ(value(PDW_INFO_TITLE), "Kept");
  // The UTF-16 value keeps all four bytes, including its zero byte.
  EXPECT_EQ(value(PDW_INFO_AUTHOR), std::string("\xFE\xFF\0A", 4));
  // A byte text stops at its NUL.
  EXPECT_EQ(value(PDW_INFO_SUBJECT), "Cut");
  // The integer 5 is not a string and is not copied.
  EXPECT_EQ(value(PDW_INFO_KEYWORDS), "(unset)");
  EXPECT_EQ(value(PDW_INFO_CREATION_DATE), "D:20010203040506Z");
  EXPECT_EQ(value(PDW_INFO_MOD_DATE), "D:20020304050607Z");
  EXPECT_EQ(value(PDW_INFO_TRAPPED), "Unknown");
}

TEST_F(DocumentHandleTest, AbsentPagesAndOptions) {
  // A document whose page tree holds no page.
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [] /Count 0 >>");
  ASSERT_TRUE(b.write(path("empty.pdf"), 1));
  DocumentHandle empty;
  ASSERT_EQ(empty.open(path("empty.pdf").c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(empty.page_count(), 0);
  EXPECT_EQ(empty.select_page(1), nullptr);

  DocumentHandle h;
  // Options need a writer, which only create provides.
  EXPECT_EQ(h.set_option(301, 1, 0, nullptr, nullptr), 0);  // no writer yet
  ASSERT_EQ(h.create(path("out.pdf").c_str(), 14), 1);
  // A page the source does not have adds nothing.
  EXPECT_EQ(h.add(empty.select_page(1), -1, -1), 0);
  EXPECT_EQ(h.import_page(nullptr), 0);
  PageSpec unsourced;
  // A PageSpec without a source cannot be imported.
  EXPECT_EQ(h.import_page(&unsourced), 0);
  EXPECT_EQ(h.copy_document_data_from(nullptr), 0);

  PdwSourceTable* sources = &h.writer()->doc_layer.sources;
  for (int code = 301; code <= 307; ++code) {
    EXPECT_EQ(h.set_option(code, 1, 0, nullptr, nullptr), 1);
    // Codes 301 to 307 set and clear copy_options at index code minus 300.
    EXPECT_EQ(sources->copy_options[code - 300], 1);
    EXPECT_EQ(h.set_option(code, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(sources->copy_options[code - 300], 0);
  }
  EXPECT_EQ(h.set_option(311, 0, 0, "same.pdf", nullptr), 1);
  int first = sources->current;
  EXPECT_EQ(h.set_option(311, 0, 0, "same.pdf", nullptr), 1);
  // Giving the same name a second time still makes a new current source, while registered stays at
  // 1.
  EXPECT_NE(sources->current, first);
  EXPECT_EQ(sources->registered, 1);
  EXPECT_EQ(h.set_option(311, 0, 0, "", nullptr), 1);  // no effect
  // The two calls made two entries; the empty name added none.
  EXPECT_EQ(sources->count, 2);
  // 300, 308 and unknown codes are refused.
  EXPECT_EQ(h.set_option(300, 1, 0, nullptr, nullptr), 0);
  EXPECT_EQ(h.set_option(308, 1, 0, nullptr, nullptr), 0);
  EXPECT_EQ(h.set_option(999, 1, 0, nullptr, nullptr), 0);
}

TEST_F(DocumentHandleTest, ReplacementTakesTheOriginalsPlace) {
  std::string original = text_document("orig.pdf");
  TextDocOptions o;
  o.label = "replacement";
  std::string replacement = text_document("repl.pdf", o);
  std::string expected = read_file(replacement);
  {
    DocumentHandle h;
    ASSERT_EQ(h.open(original.c_str(), nullptr, nullptr), 1);
    // The document keeps the replacement name, and the swap happens when the handle is destroyed
    // at the end of the scope.
    h.document()->set_replacement_file_name(replacement.c_str());
  }
  EXPECT_EQ(read_file(original), expected);
  // The replacement file no longer exists under its own name.
  EXPECT_FALSE(path_exists(replacement));
}

}  // namespace
