// Pages copied between documents made at test time, checked with qpdf and
// poppler's command-line readers.
#include "app/copy/object_copier.h"
#include "app/reading/parsed_document.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/pdw.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

#include <Array.h>
#include <Dict.h>
#include <XRef.h>

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

using namespace sheaf_test;

namespace {

// One source file and the pages to take from it. Its constructor takes just the path and the page
// list, so a job can be written as a brace pair such as {path, {3, 2, 1}}. copy_into opens every
// job as its own ParsedDocument, so two jobs naming one file open it twice.
struct CopyJob {
  CopyJob(const std::string& p, const std::vector<int>& k) : path(p), pages(k) {}
  std::string path;
  std::vector<int> pages;  // source page numbers, in output order
  std::string password;    // used as owner and user password when set
  // Passed to register_source_document as 1 or 0. With false, a job shares a source entry with an
  // earlier job of the same file, and the tests then expect the pages of both jobs to share
  // objects and links.
  bool new_entry = true;   // a source entry of its own (option 311)
  // When set, the catalog's objects are copied after all of this job's pages.
  bool catalog = false;    // also copy the catalog's entries
};

// Copies the jobs' pages into a new file; options are copy options 1..7 set to 1.
bool copy_into(const std::string& out, const std::vector<CopyJob>& jobs,
               const std::vector<int>& options = {}) {
  // A null writer ends the copy before anything is opened, and the caller sees false.
  PdwContext* writer = pdw_create_file(out.c_str(), 14);
  if (!writer) return false;
  // The options are set before the first job, so they hold for every job and every page copied
  // into this file.
  for (int o : options) pdw_set_copy_option(writer, o, 1);
  // A failure only clears ok. The loops go on, so the remaining jobs and pages are still copied
  // and the file is still finished.
  bool ok = true;
  for (const CopyJob& job : jobs) {
    ParsedDocument doc;
    // An empty password means none. A set password is given both as the owner and as the user
    // password.
    const char* pw = job.password.empty() ? nullptr : job.password.c_str();
    if (doc.open(job.path.c_str(), pw, pw) != 1) {
      ok = false;
      continue;
    }
    // Which entry a job gets decides sharing. Two jobs that each take a new entry write their own
    // copies of a shared font, while pages within one entry share it.
    int index = register_source_document(writer, doc.file_name(), job.new_entry ? 1 : 0);
    pdw_select_source(writer, index);
    for (int p : job.pages) {
      int number = 0, generation = 0;
      // page_ref returns zero for a page the source lacks. That page is skipped and the call as a
      // whole reports failure.
      if (!doc.page_ref(p, &number, &generation)) {
        ok = false;
        continue;
      }
      // head is an empty starting node. copy_page_objects queues the page's objects after it and
      // moves tail along. flush_copied_objects then writes the queue, and free_copy_queue releases
      // it, head included.
      CopyQueueNode* head = new CopyQueueNode();
      CopyQueueNode* tail = head;
      copy_page_objects(&doc, writer, number, generation, &tail);
      flush_copied_objects(writer, head);
      free_copy_queue(writer, head);
    }
    if (job.catalog) {
      CopyQueueNode* head = new CopyQueueNode();
      CopyQueueNode* tail = head;
      copy_catalog_objects(&doc, writer, doc.root_number(), doc.root_generation(), &tail);
      // When the catalog's text could be made, tail is left on a node that is not head, and that
      // node carries the text. The text goes to pdw_set_catalog_text rather than being flushed as
      // an ordinary object, and the node is freed on its own before the queue from head is
      // written. A tail still equal to head, or a null tail, skips this step.
      if (tail && tail != head) {
        // The length is passed as an explicit size_t along with the text pointer.
        int n = copy_record_length(tail);
        pdw_set_catalog_text(writer, copy_record_text(tail), static_cast<size_t>(n));
        free_copy_queue(writer, tail);
      }
      flush_copied_objects(writer, head);
      free_copy_queue(writer, head);
    }
  }
  // Called once, after every job and before the file is finished. The tests expect references to
  // objects that were never copied, such as annotations left out by the options, to read back as
  // null in the output.
  write_unreached_objects(writer);
  pdw_finish_file(writer);
  return ok;
}

// Counts matches that do not overlap, because each search resumes after the end of the previous
// match. For example, "aaaa" holds "aa" 2 times.
size_t count_of(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

// FolderTest supplies path() and dir, which name files in the test's own folder.
class ObjectCopier : public FolderTest {
 protected:
  // check_pdf reports its findings in message, and the check fails when the file is not clean or
  // its page count differs. EXPECT lets the rest of the test run.
  void expect_clean(const std::string& file, int pages) {
    std::string message;
    EXPECT_TRUE(check_pdf(file, pages, &message)) << message;
  }
};

// Pages are taken in reverse, so output page k shows source page 4 - k. Output page 1, for
// example, shows source page 3. The trailing space in the searched font strings keeps longer font
// names, such as Helvetica-Bold, from being counted.
TEST_F(ObjectCopier, PagesKeepTheirTextFontsAndShareObjects) {
  TextDocOptions o;
  o.pages = 3;
  o.label = "alpha";
  ASSERT_TRUE(write_text_document(path("a.pdf"), o));
  std::string out = path("out.pdf");
  ASSERT_TRUE(copy_into(out, {{path("a.pdf"), {3, 2, 1}}}));
  expect_clean(out, 3);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(page_text(out, k), page_text(path("a.pdf"), 4 - k)) << k;
  EXPECT_EQ(font_names(out, 2, 2), font_names(path("a.pdf"), 2, 2));
  EXPECT_EQ(font_names(out, 1, 1), std::vector<std::string>{"Helvetica"});
  // The font shared by the three pages is written once.
  std::string data = read_file(out);
  EXPECT_EQ(count_of(data, "/BaseFont /Helvetica "), 1u);
  EXPECT_EQ(count_of(data, "/BaseFont /Times-Roman "), 1u);
}

// With two kids per node, source pages 2 and 5 get their resources, their rotation and their media
// box from page-tree nodes above them. The output pages must show the same rotation, size, text
// and both fonts. The padded "Page    1" labels follow pdfinfo's per-page lines.
TEST_F(ObjectCopier, InheritedAttributesAreCopiedOntoThePage) {
  TextDocOptions o;
  o.pages = 5;
  o.kids_per_node = 2;
  o.inherit_resources = true;
  o.inherited_rotate = 90;
  o.inherit_media_box = true;
  ASSERT_TRUE(write_text_document(path("a.pdf"), o));
  std::string out = path("out.pdf");
  ASSERT_TRUE(copy_into(out, {{path("a.pdf"), {2, 5}}}));
  expect_clean(out, 2);
  EXPECT_EQ(info_value(out, "Page    1 rot", 1), "90");
  EXPECT_EQ(info_value(out, "Page    1 size", 1), info_value(path("a.pdf"), "Page    2 size", 2));
  EXPECT_EQ(page_text(out, 1), page_text(path("a.pdf"), 2));
  EXPECT_EQ(page_text(out, 2), page_text(path("a.pdf"), 5));
  EXPECT_EQ(font_names(out, 1, 1).size(), 2u);
}

// Each source page carries its own /Rotate and /MediaBox. Exactly two /MediaBox entries in the
// output means that nothing was added to the output's page tree as well.
TEST_F(ObjectCopier, PageRotationAndOwnBoxesStay) {
  TextDocOptions o;
  o.pages = 2;
  o.page_rotate = 270;
  o.inherit_media_box = false;
  ASSERT_TRUE(write_text_document(path("a.pdf"), o));
  std::string out = path("out.pdf");
  ASSERT_TRUE(copy_into(out, {{path("a.pdf"), {1, 2}}}));
  expect_clean(out, 2);
  EXPECT_EQ(info_value(out, "Page    2 rot", 2), "270");
  EXPECT_EQ(count_of(read_file(out), "/MediaBox"), 2u);
}

// Output page `page`'s /Annots elements as fetched from the output.
std::vector<Object> output_annotations(const std::string& file, int page, ParsedDocument* doc) {
  // The file is opened into the caller's ParsedDocument, so the objects returned stay usable while
  // the caller keeps it. arrayGet resolves each reference, so a reference to a free entry comes
  // back as null.
  std::vector<Object> result;
  if (doc->open(file.c_str(), nullptr, nullptr) != 1) return result;
  int number = 0, generation = 0;
  doc->page_ref(page, &number, &generation);
  Object dict = doc->fetch(number, generation);
  if (!dict.isDict()) return result;
  Object annots = dict.getDict()->lookup("Annots");
  if (!annots.isArray()) return result;
  for (int i = 0; i < annots.arrayGetLength(); ++i) result.push_back(annots.arrayGet(i));
  return result;
}

// Source page 1 has a link and a widget. The plain copy keeps both /Annots slots, and both resolve
// to null.
TEST_F(ObjectCopier, AnnotationsAreKeptAsFreeReferencesUnlessAsked) {
  TextDocOptions o;
  o.pages = 5;
  o.link_annotations = true;
  o.widget = true;
  ASSERT_TRUE(write_text_document(path("a.pdf"), o));

  // No annotation option: /Annots stays, its references lead to free entries.
  std::string plain = path("plain.pdf");
  ASSERT_TRUE(copy_into(plain, {{path("a.pdf"), {1}}}));
  expect_clean(plain, 1);
  {
    ParsedDocument doc;
    std::vector<Object> annots = output_annotations(plain, 1, &doc);
    ASSERT_EQ(annots.size(), 2u);
    for (const Object& a : annots) EXPECT_TRUE(a.isNull());
  }

  // A Link annotation needs COPY_OPTION_ANNOTATIONS and a Widget needs COPY_OPTION_FORMS. The slot
  // not asked for must still be there but must resolve to null. Each case writes over the same
  // output file.
  struct Case {
    std::vector<int> options;
    bool link;
    bool widget;
  } cases[] = {
      {{COPY_OPTION_ANNOTATIONS}, true, false},
      {{COPY_OPTION_FORMS}, false, true},
      {{COPY_OPTION_FORMS, COPY_OPTION_ANNOTATIONS}, true, true},
  };
  for (const Case& c : cases) {
    std::string out = path("annots.pdf");
    ASSERT_TRUE(copy_into(out, {{path("a.pdf"), {1}}}, c.options));
    expect_clean(out, 1);
    ParsedDocument doc;
    std::vector<Object> annots = output_annotations(out, 1, &doc);
    ASSERT_EQ(annots.size(), 2u);
    bool link = false, widget = false;
    for (const Object& a : annots) {
      if (!a.isDict()) continue;
      Object subtype = a.getDict()->lookup("Subtype");
      if (subtype.isName("Link")) link = true;
      if (subtype.isName("Widget")) widget = true;
    }
    EXPECT_EQ(link, c.link);
    EXPECT_EQ(widget, c.widget);
  }
}

// Page 2 alone does not copy its link's target. The count in the source proves that its content
// holds "(doc page 3)" in readable form, so finding no match in the output shows that page 3 was
// left out. The trailing space in "/Type /Page " keeps "/Type /Pages" from being counted.
TEST_F(ObjectCopier, LinkToAPageCopiedLaterResolves) {
  TextDocOptions o;
  o.pages = 5;
  o.link_annotations = true;  // page k links to page k + 1
  ASSERT_TRUE(write_text_document(path("a.pdf"), o));

  // Page 2 alone: its link's target (page 3, whose uncompressed content
  // shows "doc page 3") is not written.
  std::string alone = path("alone.pdf");
  ASSERT_TRUE(copy_into(alone, {{path("a.pdf"), {2}}}, {COPY_OPTION_ANNOTATIONS}));
  expect_clean(alone, 1);
  ASSERT_EQ(count_of(read_file(path("a.pdf")), "(doc page 3)"), 1u);
  EXPECT_EQ(count_of(read_file(alone), "(doc page 3)"), 0u);
  EXPECT_EQ(count_of(read_file(alone), "(doc page 2)"), 1u);
  EXPECT_EQ(count_of(read_file(alone), "/Type /Page "), 1u);

  // Pages 2 and 3 from one source entry: the link leads to output page 2.
  std::string both = path("both.pdf");
  // Both jobs use one source entry, so the link copied with page 2 resolves to the page that the
  // second job copies later. No widget was asked for here, so page 2 has exactly one annotation.
  CopyJob first{path("a.pdf"), {2}};
  CopyJob second{path("a.pdf"), {3}};
  second.new_entry = false;
  ASSERT_TRUE(copy_into(both, {first, second}, {COPY_OPTION_ANNOTATIONS}));
  expect_clean(both, 2);
  ParsedDocument doc;
  std::vector<Object> annots = output_annotations(both, 1, &doc);
  ASSERT_EQ(annots.size(), 1u);
  ASSERT_TRUE(annots[0].isDict());
  Object dest = annots[0].getDict()->lookup("Dest");
  ASSERT_TRUE(dest.isArray());
  int number = 0, generation = 0;
  ASSERT_TRUE(doc.page_ref(2, &number, &generation));
  // arrayGetNF leaves the destination's first element as an unresolved reference, so its number
  // can be compared with output page 2's object number.
  EXPECT_EQ(dest.arrayGetNF(0).getRefNum(), number);
}

// Two jobs with new entries give four pages and two Helvetica fonts, and output page 3 is the
// first page of the second job. The pages {1, 1, 2} from one entry give three page objects but a
// single font.
TEST_F(ObjectCopier, SameFileTwiceAndSamePageTwice) {
  TextDocOptions o;
  o.pages = 2;
  ASSERT_TRUE(write_text_document(path("a.pdf"), o));
  std::string out = path("twice.pdf");
  ASSERT_TRUE(copy_into(out, {{path("a.pdf"), {1, 2}}, {path("a.pdf"), {1, 2}}}));
  expect_clean(out, 4);
  // Each source entry has its own objects.
  EXPECT_EQ(count_of(read_file(out), "/BaseFont /Helvetica "), 2u);
  EXPECT_EQ(page_text(out, 3), page_text(path("a.pdf"), 1));

  // One entry, the same page twice: two page objects, one set of resources.
  std::string again = path("again.pdf");
  ASSERT_TRUE(copy_into(again, {{path("a.pdf"), {1, 1, 2}}}));
  expect_clean(again, 3);
  EXPECT_EQ(page_text(again, 2), page_text(path("a.pdf"), 1));
  EXPECT_EQ(count_of(read_file(again), "/BaseFont /Helvetica "), 1u);
}

// Each variant's qpdf arguments end with "--", which closes qpdf's encryption options. The RC4
// variants need --allow-weak-crypto for qpdf to write them, and the last variant puts objects into
// object streams. Every copy opens with the user password, and the output must come out
// unencrypted with the same text and fonts.
TEST_F(ObjectCopier, EncryptedSourcesGiveCleanUnencryptedOutput) {
  TextDocOptions o;
  o.pages = 3;
  o.label = "secret";
  ASSERT_TRUE(write_text_document(path("plain.pdf"), o));
  struct Variant {
    const char* name;
    const char* args;
  } variants[] = {
      {"rc4-40", "--allow-weak-crypto --encrypt user owner 40 --"},
      {"rc4-128", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --"},
      {"aes-128", "--encrypt user owner 128 --use-aes=y --"},
      {"aes-256", "--encrypt user owner 256 --"},
      {"aes-256-objstm", "--object-streams=generate --encrypt user owner 256 --"},
  };
  for (const Variant& v : variants) {
    std::string enc = path(std::string(v.name) + ".pdf");
    ProgramResult qpdf = run_program(command_line({"qpdf"}, v.args, {path("plain.pdf"), enc}));
    ASSERT_EQ(qpdf.exit_status, 0) << v.name << qpdf.messages();
    std::string out = path(std::string(v.name) + "-out.pdf");
    CopyJob job{enc, {1, 2, 3}};
    job.password = "user";
    job.catalog = true;
    ASSERT_TRUE(copy_into(out, {job})) << v.name;
    expect_clean(out, 3);
    EXPECT_EQ(info_value(out, "Encrypted"), "no") << v.name;
    EXPECT_EQ(info_value(out, "Title"), "") << v.name;  // the catalog copy takes no /Info
    for (int k = 1; k <= 3; ++k)
      EXPECT_EQ(page_text(out, k), page_text(path("plain.pdf"), k)) << v.name << " " << k;
    EXPECT_EQ(font_names(out, 2, 2), font_names(path("plain.pdf"), 2, 2)) << v.name;
  }
}

// With --cleartext-metadata, qpdf encrypts the file but stores the metadata stream as it is. The
// output must still hold the XMP text byte for byte, along with the page's text.
TEST_F(ObjectCopier, ClearTextMetadataStaysClear) {
  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>clear metadata</x:xmpmeta>";
  Builder b;
  int catalog = b.reserve();
  int pages = b.reserve();
  int contents = b.add_stream("", "BT /F1 20 Tf 50 700 Td (meta) Tj ET");
  int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int page = b.add("<< /Type /Page /Parent " + std::to_string(pages) +
                   " 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(contents) +
                   " 0 R /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >> >>");
  int metadata = b.add_stream("/Type /Metadata /Subtype /XML", xmp);
  b.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  b.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R /Metadata " +
                     std::to_string(metadata) + " 0 R >>");
  ASSERT_TRUE(b.write(path("m.pdf"), catalog));
  // One pass writes AES-128 and the other AES-256. Each pass reuses the same encrypted and output
  // file names.
  for (const char* bits : {"128 --use-aes=y", "256"}) {
    std::string enc = path("menc.pdf");
    ASSERT_EQ(run_program(command_line({"qpdf", "--encrypt", "user", "owner"}, bits,
                                       {"--cleartext-metadata", "--", path("m.pdf"), enc}))
                  .exit_status,
              0);
    ASSERT_NE(read_file(enc).find(xmp), std::string::npos);  // stored in the clear
    std::string out = path("out.pdf");
    CopyJob job{enc, {1}};
    job.password = "user";
    job.catalog = true;
    ASSERT_TRUE(copy_into(out, {job}, {COPY_OPTION_METADATA}));
    expect_clean(out, 1);
    EXPECT_NE(read_file(out).find(xmp), std::string::npos) << bits;
    EXPECT_EQ(page_text(out, 1), page_text(path("m.pdf"), 1));
  }
}

// Copying without options keeps /PageLayout and the attachment, and leaves out the form, the
// metadata and the widget's text field. The payload bytes follow a fixed formula, so the file
// saved again is compared with it exactly.
TEST_F(ObjectCopier, CatalogEntriesFollowTheOptions) {
  TextDocOptions o;
  o.pages = 2;
  o.widget = true;
  ASSERT_TRUE(write_text_document(path("a.pdf"), o));
  // An attachment in the catalog's name tree, made by qpdf.
  std::string payload;
  for (int i = 0; i < 3000; ++i) payload += static_cast<char>((i * 7919) & 0xff);
  ASSERT_NO_THROW(write_file(path("payload.bin"), payload));
  ASSERT_EQ(run_program({"qpdf", path("a.pdf"), "--add-attachment", path("payload.bin"), "--",
                         path("att.pdf")})
                .exit_status,
            0);

  std::string out = path("out.pdf");
  CopyJob job{path("att.pdf"), {1, 2}};
  job.catalog = true;
  ASSERT_TRUE(copy_into(out, {job}));
  expect_clean(out, 2);
  // pdfdetach runs in the test folder, so "saved" is the folder just made, and it must exist
  // before -saveall writes into it.
  ASSERT_EQ(mkdir(path("saved").c_str(), 0777), 0);
  ASSERT_EQ(run_program({"pdfdetach", "-saveall", "-o", "saved", out}, {}, dir).exit_status, 0);
  EXPECT_EQ(read_file(path("saved/payload.bin")), payload);
  // References left out by the options lead to null objects: readers
  // find every object they look up and report nothing.
  ProgramResult info = run_program({"pdfinfo", out});
  EXPECT_EQ(info.exit_status, 0);
  ProgramResult text = run_program({"pdftotext", out, "/dev/null"});
  EXPECT_EQ(text.exit_status, 0);
  // Any warning from pdfinfo or from pdftotext would make this text non-empty.
  EXPECT_EQ(info.err + text.messages(), "");
  std::string data = read_file(out);
  EXPECT_NE(data.find("/PageLayout /OneColumn"), std::string::npos);
  EXPECT_EQ(count_of(data, "/AcroForm"), 0u);  // left out with its fields
  EXPECT_EQ(count_of(data, "/Metadata"), 0u);
  EXPECT_EQ(count_of(data, "/FT /Tx"), 0u);

  // With COPY_OPTION_FORMS, the field that both the page's /Annots and the form's fields lead to
  // is written once. The metadata still stays out, because COPY_OPTION_METADATA is not asked for.
  std::string forms = path("forms.pdf");
  ASSERT_TRUE(copy_into(forms, {job}, {COPY_OPTION_FORMS}));
  expect_clean(forms, 2);
  EXPECT_EQ(count_of(read_file(forms), "/FT /Tx"), 1u);  // written once for page and form
  EXPECT_EQ(count_of(read_file(forms), "/AcroForm"), 1u);
  EXPECT_EQ(count_of(read_file(forms), "/Metadata"), 0u);
}

// The content stream has an indirect /Length and is compressed with zlib, run through python3. The
// check after the copy looks for "/Length <n> /Filter", so the output must carry the length as a
// direct number. The compressed bytes and the raw pixels must appear unchanged.
TEST_F(ObjectCopier, StreamsAreCopiedAsStored) {
  // A compressed content stream with an indirect /Length, and an image
  // whose data must pass unchanged.
  std::string content =
      "BT /F1 20 Tf 50 700 Td (indirect length) Tj ET 100 0 0 100 50 500 cm /Im1 Do\n";
  std::string compressed;
  {
    std::string raw = path("raw.txt");
    ASSERT_NO_THROW(write_file(raw, content));
    ProgramResult python = run_program(
        {"python3", "-c",
         "import zlib,sys; sys.stdout.buffer.write(zlib.compress(open(sys.argv[1],'rb').read()))",
         raw});
    ASSERT_EQ(python.exit_status, 0);
    ASSERT_NO_THROW(write_file(path("z.bin"), python.out));
    compressed = read_file(path("z.bin"));
    ASSERT_FALSE(compressed.empty());
  }
  std::string pixels;
  for (int i = 0; i < 16 * 16 * 3; ++i) pixels += static_cast<char>(i * 31);
  Builder b;
  int catalog = b.reserve();
  int pages = b.reserve();
  int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  int image = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace "
      "/DeviceRGB /BitsPerComponent 8",
      pixels);
  int length = b.add(std::to_string(compressed.size()));
  int contents = b.add("<< /Length " + std::to_string(length) +
                       " 0 R /Filter /FlateDecode >>\nstream\n" + compressed + "\nendstream");
  int page =
      b.add("<< /Type /Page /Parent " + std::to_string(pages) +
            " 0 R /MediaBox [0 0 612 792] "
            "/Contents " +
            std::to_string(contents) + " 0 R /Resources << /Font << /F1 " + std::to_string(font) +
            " 0 R >> /XObject << /Im1 " + std::to_string(image) + " 0 R >> >> >>");
  b.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  b.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  ASSERT_TRUE(b.write(path("s.pdf"), catalog));
  expect_clean(path("s.pdf"), 1);

  std::string out = path("out.pdf");
  ASSERT_TRUE(copy_into(out, {{path("s.pdf"), {1}}}));
  expect_clean(out, 1);
  EXPECT_EQ(page_text(out, 1), page_text(path("s.pdf"), 1));
  std::string data = read_file(out);
  EXPECT_NE(data.find(compressed), std::string::npos);
  EXPECT_NE(data.find("/Length " + std::to_string(compressed.size()) + " /Filter"),
            std::string::npos);
  EXPECT_NE(data.find(pixels), std::string::npos);
  // The same images come out of both files.
  ProgramResult a = run_program({"pdftoppm", "-r", "20", "-gray", path("s.pdf")});
  ProgramResult c = run_program({"pdftoppm", "-r", "20", "-gray", out});
  ASSERT_EQ(a.exit_status, 0);
  ASSERT_EQ(c.exit_status, 0);
  EXPECT_TRUE(a.out == c.out);
}

// The reservations give the chain's arrays consecutive numbers, from first to first + 59999. The
// two page-tree nodes name each other as /Parent, and the page gets its media box from the lower
// node. The copy must finish, keep the text and keep the page size.
TEST_F(ObjectCopier, DeepAndCyclicGraphsEnd) {
  // The page's resources reach a chain of 60000 arrays, the last of which
  // refers back to the first; the page-tree nodes' /Parent entries loop.
  const int chain = 60000;
  Builder b;
  int catalog = b.reserve();
  int root = b.reserve();
  int node = b.reserve();
  int first = b.reserve();
  for (int i = 1; i < chain; ++i) b.reserve();
  for (int i = 0; i < chain; ++i) {
    // Array i refers to array i + 1. The last, at i = 59999, refers back to first, which closes
    // the loop.
    int next = i + 1 < chain ? first + i + 1 : first;
    b.set(first + i, "[ " + std::to_string(next) + " 0 R ]");
  }
  int contents = b.add_stream("", "BT /F1 12 Tf 72 720 Td (deep) Tj ET");
  int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int page = b.add("<< /Type /Page /Parent " + std::to_string(node) + " 0 R /Contents " +
                   std::to_string(contents) + " 0 R /Resources << /Font << /F1 " +
                   std::to_string(font) + " 0 R >> /Chain " + std::to_string(first) + " 0 R >> >>");
  b.set(node, "<< /Type /Pages /Parent " + std::to_string(root) + " 0 R /Kids [" +
                  std::to_string(page) + " 0 R] /Count 1 /MediaBox [0 0 300 300] >>");
  b.set(root, "<< /Type /Pages /Parent " + std::to_string(node) + " 0 R /Kids [" +
                  std::to_string(node) + " 0 R] /Count 1 >>");
  b.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(root) + " 0 R >>");
  ASSERT_TRUE(b.write(path("deep.pdf"), catalog));

  std::string out = path("out.pdf");
  ASSERT_TRUE(copy_into(out, {{path("deep.pdf"), {1}}}));
  expect_clean(out, 1);
  EXPECT_EQ(page_text(out, 1), page_text(path("deep.pdf"), 1));
  EXPECT_EQ(info_value(out, "Page size"), info_value(path("deep.pdf"), "Page size"));
}

// No object has a generation beyond 65535: a reference that carries one
// leads nowhere and is copied as null, so that the output's cross-reference
// entries keep their fixed width.
TEST_F(ObjectCopier, ReferencesWithImpossibleGenerationsBecomeNull) {
  // Objects are numbered in the order they are added, from 1, so object 5 is the string "(five)".
  // "/Far 5 1000000 R" differs from a valid reference only in its generation. Page 1 is copied
  // twice, so each null appears twice, and the valid "5 0 R" after the null in /Same is
  // unaffected.
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
      "/Far 5 1000000 R /Same [4 2000000 R 5 0 R] >>");
  b.add_stream("", "BT /F1 12 Tf 72 100 Td (gen) Tj ET");
  b.add("(five)");
  ASSERT_TRUE(b.write(path("gen.pdf"), 1));
  std::string out = path("out.pdf");
  ASSERT_TRUE(copy_into(out, {{path("gen.pdf"), {1, 1}}}));
  expect_clean(out, 2);
  std::string data = read_file(out);
  EXPECT_EQ(data.find("1000000"), std::string::npos);
  EXPECT_EQ(data.find("2000000"), std::string::npos);
  EXPECT_EQ(count_of(data, "/Far null "), 2u);
  EXPECT_EQ(count_of(data, "/Same [ null "), 2u);
}

// Copied objects keep their generations: objects, references and the
// cross-reference entries of the output all carry them (qpdf reports an
// entry whose generation differs from its object's), whether an object is
// copied with a page or with the catalog's template.
TEST_F(ObjectCopier, GenerationsAreKept) {
  // set_generation gives objects 3 to 6 the generations 1 to 4, matching the references written in
  // their holders. Each generation belongs to one object, so the search for "<n> <g> obj" finds
  // that object's output number.
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R /Names 5 3 R >>");
  b.add("<< /Type /Pages /Kids [3 1 R] /Count 1 >>");
  b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 2 R >>");
  b.add_stream("", "0 0 1 rg 20 20 100 100 re f");
  b.add("<< /Dests 6 4 R >>");
  b.add("<< /Names [] >>");
  b.set_generation(3, 1);
  b.set_generation(4, 2);
  b.set_generation(5, 3);
  b.set_generation(6, 4);
  ASSERT_TRUE(b.write(path("gen.pdf"), 1));
  expect_clean(path("gen.pdf"), 1);
  const struct {
    const char* name;
    std::vector<int> pages;
    bool catalog;
    // The references that the output must hold, by the generation of the
    // object each leads to: "<key> {g} R".
    std::vector<std::pair<const char*, int>> references;
  } kCases[] = {
      {"a page", {1}, false, {{"/Kids[", 1}, {"/Contents ", 2}}},
      {"the catalog", {1}, true, {{"/Kids[", 1}, {"/Names ", 3}, {"/Dests ", 4}}},
  };
  for (const auto& c : kCases) {
    std::string out = path("out.pdf");
    CopyJob job(path("gen.pdf"), c.pages);
    job.catalog = c.catalog;
    ASSERT_TRUE(copy_into(out, {job})) << c.name;
    expect_clean(out, (int)c.pages.size());
    std::string data = read_file(out);
    // qpdf lists one cross-reference entry per line. The leading newline lets the first line match
    // too, and it keeps a number from matching as the tail of a longer one.
    std::string xref = "\n" + output_of({"qpdf", "--show-xref", out});
    for (const auto& r : c.references) {
      std::smatch object;
      const std::string g = std::to_string(r.second);
      ASSERT_TRUE(std::regex_search(data, object, std::regex("(\\d+) " + g + " obj"))) << c.name;
      EXPECT_NE(data.find(std::string(r.first) + object[1].str() + " " + g + " R"),
                std::string::npos)
          << c.name << " " << r.first;
      EXPECT_NE(xref.find("\n" + object[1].str() + "/" + g + ": uncompressed"), std::string::npos)
          << c.name << " " << r.first << "\n"
          << xref;
    }
  }
}

// A catalog whose text cannot be made leaves no node for the caller: the
// last queued object must not pass for the catalog (it stays in the queue,
// which frees it).
TEST_F(ObjectCopier, CatalogWithoutTextLeavesNoNode) {
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R /Lang (en) /Names 4 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  b.add("<< /Kind /Names >>");
  ASSERT_TRUE(b.write(path("catalog.pdf"), 1));
  ParsedDocument doc;
  ASSERT_EQ(doc.open(path("catalog.pdf").c_str(), nullptr, nullptr), 1);
  PdwContext* writer = pdw_new();
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(pdw_reset_document(writer), 1);
  pdw_use_source(writer, doc.file_name(), 1);
  // An encryption whose key cannot be used: no string can be written.
  const unsigned char unusable[32] = {0};
  pdw_set_encryption(writer, PDW_ENCRYPTION_RC4, 0, unusable, 99);
  CopyQueueNode* head = new CopyQueueNode();
  CopyQueueNode* tail = head;
  copy_catalog_objects(&doc, writer, doc.root_number(), doc.root_generation(), &tail);
  EXPECT_EQ(tail, nullptr);
  ASSERT_NE(head->next, nullptr);
  EXPECT_NE(std::string(copy_record_text(head->next)).find("/Kind /Names"), std::string::npos);
  free_copy_queue(writer, head);
  pdw_set_encryption(writer, PDW_ENCRYPTION_NONE, 0, nullptr, 0);
  pdw_delete(writer);
}

// All 3000 pages, under 50 kids per node, must be copied within 30 seconds of wall-clock time.
// They must share one Helvetica font, and page 2999's text must match the source.
TEST_F(ObjectCopier, ThousandsOfPagesStayFast) {
  TextDocOptions o;
  o.pages = 3000;
  o.kids_per_node = 50;
  ASSERT_TRUE(write_text_document(path("big.pdf"), o));
  std::vector<int> all;
  for (int k = 1; k <= o.pages; ++k) all.push_back(k);
  std::string out = path("out.pdf");
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(copy_into(out, {{path("big.pdf"), all}}));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 30.0);
  expect_clean(out, o.pages);
  EXPECT_EQ(page_text(out, 2999), page_text(path("big.pdf"), 2999));
  EXPECT_EQ(count_of(read_file(out), "/BaseFont /Helvetica "), 1u);
}

}  // namespace
