// The writer bridge over a parsed document: an update appended to the file
// itself passes qpdf, keeps the old bytes, carries information texts as raw
// bytes, builds a consistent page tree, and nothing is written without an edit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/reading/parsed_document.h"
#include "app/document/update_context.h"
#include "support/pdf_fixture.h"
#include "support/run_program.h"
#include "support/startxref.h"
#include "support/temp_folder.h"
#include "writer/pdw.h"
#include "writer/core/context.h"  // reads the writer state the test checks
#include "writer/pdw_bridge.h"

using namespace sheaf_test;

namespace {

// UTF-8 text (BMP only) as UTF-16BE with the byte-order mark.
std::string utf16_of(const std::string& utf8) {
  std::string units = "\xfe\xff";
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = (unsigned char)utf8[i];
    unsigned code;
    // The lead byte picks the length: below 0x80 one byte, 110xxxxx two bytes, anything else
    // three, so text beyond the BMP does not fit; each code point then becomes two bytes, high
    // byte first, after the FE FF mark.
    if (c < 0x80) {
      code = c;
      i += 1;
    } else if ((c & 0xe0) == 0xc0) {
      // Worked example: C3 A9 gives ((0xC3 & 0x1F) << 6) | (0xA9 & 0x3F) = 0xC0 | 0x29 = 0xE9,
      // written as the bytes 00 E9.
      code = ((c & 0x1fu) << 6) | (utf8[i + 1] & 0x3fu);
      i += 2;
    } else {
      code = ((c & 0x0fu) << 12) | ((utf8[i + 1] & 0x3fu) << 6) | (utf8[i + 2] & 0x3fu);
      i += 3;
    }
    units += (char)(code >> 8);
    units += (char)(code & 0xff);
  }
  return units;
}

void set_info(PdwContext* writer, int slot, const std::string& utf8) {
  std::string units = utf16_of(utf8);
  // The context is also marked changed; without that mark save_update leaves the file as it was,
  // as OpenAndCloseWithoutEditLeavesTheFile shows.
  ASSERT_EQ(1, pdw_set_info(writer, slot, units.data(), units.size(), 1));
  set_update_changed(writer, 1);
}

// Runs pdfinfo with UTF-8 output and gives the text after "Field:" and its blanks, up to the end
// of that line; an empty string when the field is absent. A password is passed as both owner and
// user password.
std::string pdfinfo_value(const std::string& path, const std::string& field,
                          const std::string& password = "") {
  std::vector<std::string> argv = {"pdfinfo", "-enc", "UTF-8"};
  if (!password.empty()) argv.insert(argv.end(), {"-opw", password, "-upw", password});
  argv.push_back(path);
  std::string out = output_of(argv);
  size_t at = out.find(field + ":");
  if (at == std::string::npos) return std::string();
  at += field.size() + 1;
  while (at < out.size() && out[at] == ' ') ++at;
  // With no newline after the value, find gives npos and substr takes the rest of the output.
  return out.substr(at, out.find('\n', at) - at);
}

// The file's bytes and modification time together show that a file was neither rewritten nor
// touched.
struct Stamp {
  std::string bytes;
  struct timespec mtime;
};

Stamp stamp_of(const std::string& path) {
  struct stat status;
  stat(path.c_str(), &status);
  return Stamp{read_file(path), status.st_mtim};
}

// Opens path, lets `edit` change the context, saves. Gives save_update's result.
template <typename Edit>
int update_file(const std::string& path, const char* password, Edit edit) {
  // -1 marks a failure to open the document or the context, kept apart from save_update's own 1 or
  // 0. The edit runs after the context is opened and before it is saved.
  ParsedDocument document;
  if (document.open(path.c_str(), password, nullptr) != 1) return -1;
  PdwContext* writer = open_update_context(&document, nullptr);
  if (!writer) return -1;
  edit(writer, document);
  return save_update(writer, &document);
}

void set_title(PdwContext* writer, const std::string& utf8) {
  set_info(writer, PDW_INFO_TITLE, utf8);
}

// The pages beneath a page-tree node, found by walking its /Kids; each
// node whose /Count differs is added to *wrong as "number:count/found ".
int pages_beneath(ParsedDocument& document, const Object& reference, std::string* wrong) {
  // A kid that is not a reference counts for no page.
  if (!reference.isRef()) return 0;
  Object node = document.fetch(reference.getRefNum(), reference.getRefGen());
  // Anything that is not a /Pages node counts as one page, so a leaf's found count is the number
  // of its kids.
  if (!node.isDict() || !node.dictLookup("Type").isName("Pages")) return 1;
  Object kids = node.dictLookup("Kids");
  int found = 0;
  for (int i = 0; kids.isArray() && i < kids.arrayGetLength(); ++i)
    found += pages_beneath(document, kids.arrayGetNF(i), wrong);
  Object count = node.dictLookup("Count");
  // A node whose /Count is missing or not an integer is also noted, as "none"; e.g. node 5
  // claiming 3 pages over 2 found adds "5:3/2 ".
  if (!count.isInt() || count.getInt() != found) {
    *wrong += std::to_string(reference.getRefNum()) + ":" +
              (count.isInt() ? std::to_string(count.getInt()) : "none") + "/" +
              std::to_string(found) + " ";
  }
  return found;
}

// 1 only when qpdf --check exits with 0 and pdfinfo reports exactly the expected page count.
int check_pdf(const std::string& path, int pages, const std::string& password = "") {
  std::vector<std::string> argv = {"qpdf", "--check", path};
  // The password option goes in before the file path.
  if (!password.empty()) argv.insert(argv.begin() + 2, "--password=" + password);
  if (run_program(argv).exit_status != 0) return 0;
  return pdfinfo_value(path, "Pages", password) == std::to_string(pages);
}

}  // namespace

TEST(UpdateContext, OpenAndCloseWithoutEditLeavesTheFile) {
  TempFolder folder;
  std::string plain = folder / "plain.pdf";
  ASSERT_EQ(1, write_plain_pdf(plain, 12, "Untouched"));
  std::string streams = folder / "streams.pdf";
  ASSERT_EQ(0, run_program({"qpdf", "--object-streams=generate", plain, streams}).exit_status);
  std::string aes = folder / "aes.pdf";
  ASSERT_EQ(0, run_program({"qpdf", "--encrypt", "u", "o", "128", "--use-aes=y", "--", plain, aes})
                   .exit_status);
  for (const std::string& path : {plain, streams, aes}) {
    // A fixed, long-past modification time: any rewrite would set the current time, so an
    // unchanged time proves the file was not touched.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
    Stamp before = stamp_of(path);
    std::string sum = output_of({"sha1sum", path});
    // One password serves all three files; "o" is the owner password of the encrypted copy.
    EXPECT_EQ(1, update_file(path, "o", [](PdwContext* writer, ParsedDocument&) {
                EXPECT_EQ(0, update_changed(writer));
              }));
    Stamp after = stamp_of(path);
    EXPECT_EQ(before.bytes, after.bytes) << path;
    EXPECT_EQ(sum, output_of({"sha1sum", path}));
    // Compared down to the nanosecond, so even a rewrite within the same second would show.
    EXPECT_EQ(before.mtime.tv_sec, after.mtime.tv_sec);
    EXPECT_EQ(before.mtime.tv_nsec, after.mtime.tv_nsec);
  }
}

// The update keeps the document's file name as its bytes, even a name that
// begins with FE FF, and updates the file under that name.
TEST(UpdateContext, FileNameKeptAsBytes) {
  TempFolder folder;
  // Working inside the folder keeps the name relative, so the context must carry it as given.
  sheaf_test::ScopedCurrentFolder inside(folder.path());
  const std::string name = std::string("\xFE\xFF") + "relative-file-name.pdf";
  ASSERT_EQ(1, write_plain_pdf(name, 2, "Name"));
  {
    ParsedDocument document;
    ASSERT_EQ(1, document.open(name.c_str(), nullptr, nullptr));
    PdwContext* writer = open_update_context(&document, nullptr);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, writer->out.file_name);
    // The stored name holds the same bytes, FE FF included, not a decoded form of them.
    EXPECT_EQ(name, std::string(writer->out.file_name));
    set_title(writer, "Renamed");
    EXPECT_EQ(1, save_update(writer, &document));
  }
  // The updated file is found again under its full path, with the bytes of its name unchanged.
  EXPECT_EQ("Renamed", pdfinfo_value(folder.path() + "/" + name, "Title"));
}

// The context carries what the update needs from the parsed document.
TEST(UpdateContext, FilledFromTheDocument) {
  TempFolder folder;
  std::string path = folder / "plain.pdf";
  ASSERT_EQ(1, write_plain_pdf(path, 23, "Caf\xe9"));
  ParsedDocument document;
  ASSERT_EQ(1, document.open(path.c_str(), nullptr, nullptr));
  int progress = 0;
  PdwContext* writer = open_update_context(&document, &progress);
  ASSERT_NE(nullptr, writer);
  // The progress value reaches 20 once the context is open.
  EXPECT_EQ(20, progress);
  // Objects of the update are numbered after the document's last entry.
  EXPECT_EQ(document.last_entry_number(), writer->existing.base);
  EXPECT_EQ(1, writer->existing.catalog_number);
  EXPECT_EQ(3, pdw_info_object_number(writer));
  EXPECT_EQ(23, writer->existing.page_count);
  EXPECT_EQ(23, writer->pages.count);
  EXPECT_EQ(document.last_xref_offset(), writer->existing.prev_xref);
  // The output offset starts at the file's current length: the update is appended to the file
  // itself.
  EXPECT_EQ((long long)read_file(path).size(), (long long)pdw_output_offset(writer));
  EXPECT_STREQ("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj ", writer->existing.catalog_text);
  // Raw bytes: the PDFDocEncoding byte E9 stays one byte.
  const PdwInfoValue& title = writer->info.values[PDW_INFO_TITLE];
  EXPECT_EQ("Caf\xe9", std::string((const char*)title.bytes, title.length));
  EXPECT_EQ(0, title.utf16);
  const PdwInfoValue& producer = writer->info.values[PDW_INFO_PRODUCER];
  EXPECT_EQ("sheaf tests", std::string((const char*)producer.bytes, producer.length));
  int number = 0, generation = 0;
  ASSERT_EQ(1, document.page_ref(1, &number, &generation));
  // Page object numbers are kept relative to the base, e.g. page object 5 with base 30 is kept as
  // -25.
  EXPECT_EQ(number - writer->existing.base, writer->pages.numbers[1]);
  EXPECT_EQ(1, save_update(writer, &document));
}

TEST(UpdateContext, NewTitleSurvivesAndOldBytesStay) {
  TempFolder folder;
  // Two UTF-8 titles with multi-byte characters, each of which must come back from pdfinfo
  // unchanged.
  const char* titles[] = {"Caf\xc3\xa9 \xe2\x80\xa2",
                          "\xe4\xb8\xad\xe6\x96\x87\xe6\xa0\x87\xe9\xa2\x98"};
  for (const char* title : titles) {
    std::string path = folder / "title.pdf";
    ASSERT_EQ(1, write_plain_pdf(path, 3, "Old"));
    std::string old = read_file(path);
    ASSERT_EQ(1, update_file(path, nullptr, [&](PdwContext* writer, ParsedDocument&) {
                set_title(writer, title);
              }));
    std::string updated = read_file(path);
    ASSERT_GT(updated.size(), old.size());
    // The old file is a prefix of the new one: the update only appends.
    EXPECT_EQ(old, updated.substr(0, old.size()));
    EXPECT_TRUE(check_pdf(path, 3)) << title;
    EXPECT_EQ(title, pdfinfo_value(path, "Title"));
    EXPECT_EQ("sheaf tests", pdfinfo_value(path, "Producer"));
    // The update ends as the classic form of this writer.
    EXPECT_EQ("\r%%EOF\r\n", updated.substr(updated.size() - 8));
  }
}

// An existing title in PDFDocEncoding is carried as its bytes through an
// update that changes something else.
TEST(UpdateContext, ExistingTextsCarriedAsBytes) {
  TempFolder folder;
  std::string path = folder / "doc.pdf";
  // The fixture's title holds the single byte E9; pdfinfo reading it back as C3 A9 in UTF-8 shows
  // the byte was carried as it was and not reinterpreted.
  ASSERT_EQ(1, write_plain_pdf(path, 2, "Caf\xe9"));
  ASSERT_EQ(1, update_file(path, nullptr, [](PdwContext* writer, ParsedDocument&) {
              set_info(writer, PDW_INFO_AUTHOR, "\xe5\xbc\xa0\xe4\xb8\x89");
            }));
  EXPECT_TRUE(check_pdf(path, 2));
  EXPECT_EQ("Caf\xc3\xa9", pdfinfo_value(path, "Title"));
  EXPECT_EQ("\xe5\xbc\xa0\xe4\xb8\x89", pdfinfo_value(path, "Author"));
}

// The new page tree lists every page in order, ten to a leaf, and every
// page names its leaf as parent.
TEST(UpdateContext, PageTreeShapes) {
  TempFolder folder;
  // Negative counts: the pages stored in object streams.
  for (int shape : {1, 10, 11, 100, 101, -23}) {
    const int pages = shape < 0 ? -shape : shape;
    std::string path = folder / "tree" + std::to_string(shape) + ".pdf";
    ASSERT_EQ(1, write_plain_pdf(path, pages, "Tree"));
    if (shape < 0) {
      std::string plain = path + ".plain.pdf";
      ASSERT_EQ(0, rename(path.c_str(), plain.c_str()));
      ASSERT_EQ(0, run_program({"qpdf", "--object-streams=generate", plain, path}).exit_status);
    }
    std::string before = output_of({"qpdf", "--show-pages", path});
    ASSERT_EQ(1, update_file(path, nullptr,
                             [](PdwContext* writer, ParsedDocument&) { set_title(writer, "T"); }));
    EXPECT_TRUE(check_pdf(path, pages)) << pages;
    // The page order qpdf reports is the same before and after the update.
    EXPECT_EQ(before, output_of({"qpdf", "--show-pages", path})) << pages;

    ParsedDocument document;
    ASSERT_EQ(1, document.open(path.c_str(), nullptr, nullptr));
    ASSERT_EQ(pages, document.page_count());
    Object catalog = document.fetch(document.root_number(), document.root_generation());
    Object root = catalog.dictLookup("Pages");
    ASSERT_TRUE(root.isDict());
    Object kids = root.dictLookup("Kids");
    // Up to 10 pages the root's kids are the pages; up to 100 one leaf per ten pages (11 gives 2,
    // 23 gives 3); above 100 the root has two kids.
    int expected_kids = pages <= 10 ? pages : pages <= 100 ? (pages + 9) / 10 : 2;
    EXPECT_EQ(expected_kids, kids.arrayGetLength()) << pages;
    // Every node's /Count is the number of pages beneath it (readers trust
    // the root's count and check no other).
    std::string wrong;
    EXPECT_EQ(pages, pages_beneath(document, catalog.dictLookupNF("Pages"), &wrong)) << pages;
    EXPECT_EQ("", wrong) << pages;
    for (int i = 1; i <= pages; ++i) {
      int number = 0, generation = 0;
      ASSERT_EQ(1, document.page_ref(i, &number, &generation));
      Object page = document.fetch(number, generation);
      Object parent = page.dictLookup("Parent");
      Object leaf_kids = parent.dictLookup("Kids");
      ASSERT_TRUE(leaf_kids.isArray());
      // A page's place in its leaf: page 23 is kid (23 - 1) % 10 = 2 of its leaf.
      EXPECT_EQ(number, leaf_kids.arrayGetNF((i - 1) % 10).getRefNum()) << pages << " " << i;
    }
  }
}

TEST(UpdateContext, EncryptedDocuments) {
  TempFolder folder;
  std::string plain = folder / "plain.pdf";
  ASSERT_EQ(1, write_plain_pdf(plain, 4, "Secret"));
  struct Case {
    const char* name;
    const char* args;
    int writable;
    int pages;
  } cases[] = {
      {"rc4", "--allow-weak-crypto --encrypt u o 128 --use-aes=n --", 1, 4},
      {"rc4_40", "--allow-weak-crypto --encrypt u o 40 --", 1, 4},
      {"aes", "--encrypt u o 128 --use-aes=y --", 1, 4},
      {"aes256", "--encrypt u o 256 --", 0, 4},
      // The file key comes from a 32-byte first identifier, which the update keeps.
      {"aes_long_id", "--encrypt u o 128 --use-aes=y --", 1, 1},
  };
  // A first identifier of 32 bytes, which qpdf keeps when it encrypts.
  std::string long_id = folder / "long_id.pdf";
  // The first identifier is 64 hex digits, i.e. 32 bytes, while the second is 16 bytes.
  ASSERT_EQ(1, write_pdf(long_id,
                         {"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] >>"},
                         "/ID [<" + std::string(64, 'a') + "><" + std::string(32, 'b') + ">]"));
  for (const Case& c : cases) {
    std::string path = folder / std::string(c.name) + ".pdf";
    const std::string& source = std::string(c.name) == "aes_long_id" ? long_id : plain;
    // The argument string is split into separate arguments around qpdf, the source and the target.
    ASSERT_EQ(0, run_program(command_line({"qpdf"}, c.args, {source, path})).exit_status);
    std::string old = read_file(path);
    int result = update_file(path, "o", [](PdwContext* writer, ParsedDocument&) {
      set_title(writer, "Caf\xc3\xa9 \xe2\x80\xa2");
    });
    // A copy that cannot be written must make save_update give 0 and leave every byte in place.
    if (!c.writable) {
      EXPECT_EQ(0, result) << c.name;
      EXPECT_EQ(old, read_file(path)) << c.name;
      continue;
    }
    ASSERT_EQ(1, result) << c.name;
    EXPECT_EQ(old, read_file(path).substr(0, old.size()));
    EXPECT_TRUE(check_pdf(path, c.pages, "o")) << c.name;
    // The result must open with the owner password and with the user password.
    EXPECT_TRUE(check_pdf(path, c.pages, "u")) << c.name;
    EXPECT_EQ("Caf\xc3\xa9 \xe2\x80\xa2", pdfinfo_value(path, "Title", "o")) << c.name;
    // Only copies of the plain fixture carry the Producer entry checked here.
    if (c.pages == 4) {
      EXPECT_EQ("sheaf tests", pdfinfo_value(path, "Producer", "o")) << c.name;
    }
  }
}

// Objects keep their generations: a page stored as generation 2 is
// referenced and written again as generation 2.
TEST(UpdateContext, GenerationsKept) {
  TempFolder folder;
  std::string source = folder / "gen.pdf";
  sheaf_test::Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [ 3 2 R ] /Count 1 >>");
  b.add("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 300 300 ] >>");
  // Object 3 is written as generation 2, matching the "3 2 R" in the /Pages kids.
  b.set_generation(3, 2);
  std::string bytes = b.build(1);
  ASSERT_NO_THROW(write_file(source, bytes));
  ASSERT_EQ(1, update_file(source, nullptr,
                           [](PdwContext* writer, ParsedDocument&) { set_title(writer, "G"); }));
  EXPECT_TRUE(check_pdf(source, 1));
  std::string updated = read_file(source);
  // The search starts after the old bytes, so only the appended update is looked at.
  EXPECT_NE(std::string::npos, updated.find("3 2 obj", bytes.size()));
  EXPECT_NE(std::string::npos, updated.find("3 2 R", bytes.size()));
  EXPECT_EQ("G", pdfinfo_value(source, "Title"));
}

// The update's trailer names the file's last section as /Prev where the
// file gives its offset inside itself; a file whose startxref is missing,
// or lies at or beyond its end, gets no /Prev (the table was rebuilt).
TEST(UpdateContext, PrevOnlyForASectionInsideTheFile) {
  TempFolder folder;
  std::string plain = folder / "plain.pdf";
  ASSERT_EQ(1, write_plain_pdf(plain, 2, "Prev"));
  const std::string whole = read_file(plain);
  const sheaf_test::Startxref own = sheaf_test::last_startxref(whole);
  ASSERT_NE(std::string::npos, own.keyword);
  const std::string head = whole.substr(0, own.keyword);
  // The tail "startxref\nN\n%%EOF\n" whose N is the length of the whole file.
  std::string at_end;
  // Finds the digit count for which the length written equals the file's full length; 17 is the
  // length of "startxref\n" plus "\n%%EOF\n". Example: a 300-byte head gives 318 at one digit, 319
  // at two, then 320 at three digits, which fits.
  for (size_t digits = 1; at_end.empty(); digits++) {
    const std::string size = std::to_string(head.size() + 17 + digits);
    if (size.size() == digits) at_end = "startxref\n" + size + "\n%%EOF\n";
  }
  const struct {
    const char* name;
    std::string tail;
    std::string prev;  // the trailer's /Prev entry, "" none
  } kCases[] = {
      {"its own", whole.substr(own.keyword), "/Prev " + std::to_string(own.offset) + " "},
      {"beyond the file", "startxref\n99999999\n%%EOF\n", ""},
      {"at the file's end", at_end, ""},
      {"no startxref", "%%EOF\n", ""},
  };
  for (const auto& c : kCases) {
    std::string path = folder / "prev.pdf";
    ASSERT_NO_THROW(write_file(path, head + c.tail));
    ASSERT_EQ(1, update_file(path, nullptr,
                             [](PdwContext* writer, ParsedDocument&) { set_title(writer, "P"); }))
        << c.name;
    EXPECT_TRUE(check_pdf(path, 2)) << c.name;
    EXPECT_EQ("P", pdfinfo_value(path, "Title")) << c.name;
    // The update is what follows the file as written for this case.
    std::string update = read_file(path).substr(head.size() + c.tail.size());
    size_t trailer = update.rfind("trailer");
    ASSERT_NE(std::string::npos, trailer) << c.name;
    std::smatch prev;
    std::string entries = update.substr(trailer);
    // The match includes the blank after the number; with no /Prev the match is empty and equals
    // "".
    std::regex_search(entries, prev, std::regex("/Prev [0-9]+ "));
    EXPECT_EQ(c.prev, prev.str()) << c.name;
  }
}

// A file that could be opened for reading only takes no update: save_update
// reports the failure and the file stays as it was.
TEST(UpdateContext, ReadOnlyInputRefusesTheUpdate) {
  TempFolder folder;
  std::string path = folder / "ro.pdf";
  ASSERT_EQ(1, write_plain_pdf(path, 2, "ReadOnly"));
  // The file gets mode 0444; the folder mode 0755 lets a child running as another user reach the
  // file.
  ASSERT_EQ(0, chmod(path.c_str(), 0444));
  ASSERT_EQ(0, chmod(folder.path().c_str(), 0755));
  std::string old = read_file(path);
  auto attempt = [&path]() -> int {
    int unchanged = update_file(path, nullptr, [](PdwContext*, ParsedDocument&) {});
    int edited = update_file(path, nullptr,
                             [](PdwContext* writer, ParsedDocument&) { set_title(writer, "X"); });
    // With no edit the save writes nothing and succeeds; with an edit it must fail. 10 and 11 tell
    // from the child's exit which check failed.
    if (unchanged != 1) return 10;
    if (edited != 0) return 11;
    return 0;
  };
  // Root ignores the mode bits, so under root the attempt runs in a child that drops to uid and
  // gid 65534; the group is changed first, as after setuid it no longer can be. Exit 20 reports a
  // failed drop.
  if (geteuid() != 0) {
    EXPECT_EQ(0, attempt());
  } else {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(20);
      _exit(attempt());
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
  }
  EXPECT_EQ(old, read_file(path));
}

TEST(UpdateContext, ReadOnlyFlagGivesABareContext) {
  TempFolder folder;
  std::string path = folder / "bare.pdf";
  ASSERT_EQ(1, write_plain_pdf(path, 2, "Bare"));
  ParsedDocument document;
  // The last argument is the read-only flag: the context then has no output stream, no base and no
  // pages, yet save_update still gives 1.
  ASSERT_EQ(1, document.open(path.c_str(), nullptr, nullptr, nullptr, 1));
  PdwContext* writer = open_update_context(&document, nullptr);
  ASSERT_NE(nullptr, writer);
  EXPECT_EQ(nullptr, writer->out.stream);
  EXPECT_EQ(0, writer->existing.base);
  EXPECT_EQ(0, writer->pages.count);
  EXPECT_EQ(1, save_update(writer, &document));
}

// The block form of information strings: byte texts end with a NUL (and at
// their first NUL), UTF-16 texts carry a 4-byte length first.
TEST(UpdateContext, InformationStringBlocks) {
  TempFolder folder;
  std::string path = folder / "info.pdf";
  ASSERT_EQ(
      1, write_pdf(path,
                   {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [ ] /Count 0 >>",
                    "<< /Title <feff00410042> /Author (Caf\xe9) /Subject <610062> /Keywords 5 >>"},
                   "/Info 3 0 R"));
  ParsedDocument document;
  ASSERT_EQ(1, document.open(path.c_str(), nullptr, nullptr));
  PdwContext* writer = pdw_new();
  // A fresh context, not one opened from the document.
  ASSERT_NE(nullptr, writer);
  Object info = document.fetch(3, 0);

  char* title = read_info_string(writer, &info, "Title");
  ASSERT_NE(nullptr, title);
  // A UTF-16 text as a block: its length 6 in four bytes (06 00 00 00 as shown), the six bytes FE
  // FF 00 41 00 42, then two zero bytes.
  EXPECT_EQ(std::string("\x06\0\0\0\xfe\xff\0A\0B\0\0", 12), std::string(title, 12));
  char* author = read_info_string(writer, &info, "Author");
  ASSERT_NE(nullptr, author);
  EXPECT_STREQ("Caf\xe9", author);
  char* subject = read_info_string(writer, &info, "Subject");
  ASSERT_NE(nullptr, subject);
  // The hex string 61 00 62 ends at its first NUL, giving "a".
  EXPECT_STREQ("a", subject);
  // An integer value and a missing key both give no string.
  EXPECT_EQ(nullptr, read_info_string(writer, &info, "Keywords"));
  EXPECT_EQ(nullptr, read_info_string(writer, &info, "Creator"));
  pdw_free(writer, title);
  pdw_free(writer, author);
  pdw_free(writer, subject);

  ASSERT_EQ(1, pdw_reset_document(writer));
  // copy_info_value gives 1 for a string value and 0 for the integer /Keywords.
  EXPECT_EQ(1, copy_info_value(writer, &info, "Title", PDW_INFO_TITLE));
  EXPECT_EQ(0, copy_info_value(writer, &info, "Keywords", PDW_INFO_KEYWORDS));
  const PdwInfoValue& value = writer->info.values[PDW_INFO_TITLE];
  EXPECT_EQ(1, value.utf16);
  // The stored value is the bare UTF-16 bytes with its flag set: no length prefix and no closing
  // zeros.
  EXPECT_EQ(std::string("\xfe\xff\0A\0B", 6), std::string((const char*)value.bytes, value.length));
  pdw_delete(writer);
}
