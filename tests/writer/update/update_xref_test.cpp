// Incremental updates: the old-object table, the changed-object list, and
// the cross-reference sections and trailers appended to files made by the
// writer, by qpdf and by hand.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <regex>
#include <string>
#include <vector>

#include "support/hex.h"
#include "support/run_program.h"
#include "support/startxref.h"
#include "support/pdf_string.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/temp_folder.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

using sheaf_test::command_line;
using sheaf_test::output_of;
using sheaf_test::read_file;
using sheaf_test::run_program;

namespace {

// What an updater needs of an existing file, read with qpdf.
struct Existing {
  // A field stays 0 when its trailer entry is missing. Update passes size - 1 as the base for new
  // object numbers: a file with /Size 5 gets base 4, and its first new object is 5.
  int size = 0, root = 0, root_gen = 0, info = 0, info_gen = 0, encrypt = 0;
  // This is the offset given after the last startxref; it stays 0 when none is found.
  long long startxref = 0;
  // These stay empty when the trailer has no /ID, and Update then does not call
  // pdw_set_existing_id.
  std::string id_first, id_second;                                 // bytes
  // Only the lines qpdf reports as "uncompressed" are collected, in the order qpdf lists them.
  std::vector<std::pair<int, std::pair<long long, int>>> entries;  // number, offset, generation
};

std::string hex_bytes(const std::string& hex) {
  return sheaf_test::from_hex(hex);
}

Existing read_existing(const std::string& path) {
  Existing e;
  // Each trailer entry is found by its own regular expression over qpdf's printed trailer; the
  // generation of /Encrypt is not kept.
  std::string trailer = output_of({"qpdf", "--show-object=trailer", path});
  std::smatch m;
  if (std::regex_search(trailer, m, std::regex("/Size (\\d+)"))) e.size = std::stoi(m[1]);
  if (std::regex_search(trailer, m, std::regex("/Root (\\d+) (\\d+) R"))) {
    e.root = std::stoi(m[1]);
    e.root_gen = std::stoi(m[2]);
  }
  if (std::regex_search(trailer, m, std::regex("/Info (\\d+) (\\d+) R"))) {
    e.info = std::stoi(m[1]);
    e.info_gen = std::stoi(m[2]);
  }
  if (std::regex_search(trailer, m, std::regex("/Encrypt (\\d+) \\d+ R")))
    e.encrypt = std::stoi(m[1]);
  // qpdf shows each element as a literal or a hexadecimal string, by its bytes.
  e.id_first = sheaf_test::pdf_string_after(trailer, "/ID", 0);
  e.id_second = sheaf_test::pdf_string_after(trailer, "/ID", 1);
  std::string xref = output_of({"qpdf", "--show-xref", path});
  // A match such as "3/1: uncompressed; offset = 512" is stored as number 3, offset 512,
  // generation 1.
  std::regex line("(\\d+)/(\\d+): uncompressed; offset = (\\d+)");
  for (std::sregex_iterator it(xref.begin(), xref.end(), line), end; it != end; ++it)
    e.entries.push_back({std::stoi((*it)[1]), {std::stoll((*it)[3]), std::stoi((*it)[2])}});
  std::string bytes = read_file(path);
  sheaf_test::Startxref startxref = sheaf_test::last_startxref(bytes);
  if (startxref.offset >= 0) e.startxref = startxref.offset;
  return e;
}

// Opens the file for an update in the given writing mode and fills the
// context as a caller would from the existing file.
struct Update {
  FILE* file = nullptr;
  PdwContext* ctx = nullptr;
  // Mode 2 is used by the appended-update tests and mode 0 by the parsed-update test.
  Update(const std::string& path, const Existing& e, int mode) {
    file = fopen(path.c_str(), "r+b");
    ctx = pdw_new();
    EXPECT_TRUE(file && ctx);
    EXPECT_EQ(pdw_begin_update(ctx, file, mode), 1);
    pdw_set_update_trailer(ctx, e.size - 1, e.startxref, e.root, e.info, e.info_gen);
    if (!e.id_first.empty()) {
      EXPECT_EQ(pdw_set_existing_id(ctx, e.id_first.data(), e.id_first.size(), 0,
                                    e.id_second.data(), e.id_second.size()),
                1);
    }
    // Each entry goes in with the record form, so the first offset given wins and no object is
    // marked changed.
    for (const auto& entry : e.entries)
      EXPECT_EQ(pdw_set_old_object_entry(ctx, entry.first, entry.second.first, entry.second.second,
                                         PDW_OLD_ENTRY_RECORD),
                1);
  }
  // Tests read the file only after the Update's block ends, once fclose has pushed out what stdio
  // still holds.
  ~Update() {
    if (ctx) pdw_delete(ctx);
    if (file) fclose(file);
  }
};

// Turns the check into a status, 0 when it passes, for EXPECT_EQ(..., 0).
int check_pdf(const std::string& path) {
  return sheaf_test::check_pdf(path) ? 0 : 1;
}

std::string pdfinfo(const std::string& path) {
  return run_program({"pdfinfo", path}).messages();
}

// The appended part of the file.
std::string tail_after(const std::string& path, size_t old_size) {
  return read_file(path).substr(old_size);
}

// Subsection headers of the last cross-reference section: "first count".
std::vector<std::string> subsections(const std::string& update) {
  // The section is taken from the first "xref\r0 1\r" up to "trailer", and at + 5 skips "xref\r".
  // After each "first count\r" header the walk jumps 20 bytes per entry: "0 1\r" plus one entry
  // leads to the next header, and a count of 0 jumps over the header alone.
  std::vector<std::string> out;
  size_t at = update.find("xref\r0 1\r");
  if (at == std::string::npos) return out;
  size_t end = update.find("trailer", at);
  std::string section = update.substr(at + 5, end - at - 5);
  size_t pos = 0;
  while (pos < section.size()) {
    size_t cr = section.find('\r', pos);
    std::string head = section.substr(pos, cr - pos);
    out.push_back(head);
    int count = std::stoi(head.substr(head.find(' ') + 1));
    pos = cr + 1 + 20 * (size_t)count;
  }
  return out;
}

// A file written by the writer: two pages, a title.
std::string make_writer_file(const sheaf_test::TempFolder& dir) {
  std::string path = dir / "writer.pdf";
  PdwContext* ctx = pdw_create_file(path.c_str(), 14);
  pdw_set_info_text(ctx, PDW_INFO_TITLE, "Old title");
  for (int i = 0; i < 2; i++) {
    pdw_begin_page(ctx, 300, 400, 0);
    pdw_end_page(ctx);
  }
  EXPECT_EQ(pdw_finish_file(ctx), 1);
  return path;
}

// A file written by hand with generation numbers above 0 and an identifier
// of 20 bytes whose first element is a literal string.
std::string make_handmade_file(const sheaf_test::TempFolder& dir, bool with_info = true) {
  // Generations {0, 0, 1, 2} put the page at 3 1 and the information object at 4 2, matching the
  // references in the objects and the trailer. The second identifier element has 36 hex digits,
  // which is 18 bytes.
  std::string out = sheaf_test::classic_file(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [ 3 1 R ] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] >>", "<< /Title (Handmade) >>"},
      std::string(" /Root 1 0 R ") + (with_info ? "/Info 4 2 R " : "") +
          "/ID [ (12345678901234567890) <00112233445566778899AABBCCDDEEFF0011> ]",
      "1.4", {0, 0, 1, 2});
  std::string path = dir / "handmade.pdf";
  sheaf_test::write_file(path, out);
  return path;
}

// Moves the information object of a classic file that qpdf wrote to
// generation 1, in place: its object header, its cross-reference entry and
// the trailer's reference. Its strings stay encrypted for generation 0; an
// update that writes the object again replaces them all. Gives 1 on success.
int move_info_to_generation_1(const std::string& path, int info) {
  std::string bytes = read_file(path);
  std::string number = std::to_string(info);
  // The leading newline keeps a number such as 1 from matching the end of 11 0 obj.
  size_t header = bytes.find("\n" + number + " 0 obj\n");
  size_t reference = bytes.rfind("/Info " + number + " 0 R");
  sheaf_test::Startxref startxref = sheaf_test::last_startxref(bytes);
  if (header == std::string::npos || reference == std::string::npos || startxref.offset < 0)
    return 0;
  // The table's entries follow the line "0 <size>" after "xref".
  size_t entry = bytes.find('\n', (size_t)startxref.offset + 5) + 1 + 20 * (size_t)info;
  char offset[24];
  // The entry's ten-digit offset must name the byte after the newline, where "N 0 obj" begins; the
  // compare makes sure the right line is edited.
  snprintf(offset, sizeof offset, "%010zu", header + 1);
  if (bytes.compare(entry, 10, offset) != 0) return 0;
  // Each edit changes one '0' to '1', so no byte moves and every offset in the table stays right.
  // Here the byte is the generation digit in "N 0 obj".
  bytes[header + 1 + number.size() + 1] = '1';
  // "/Info " is 6 bytes, so the generation digit follows the number and one space.
  bytes[reference + 6 + number.size() + 1] = '1';
  // An entry reads "oooooooooo ggggg n": 10 offset digits, a space, then generation digits at 11
  // to 15, and the last one is set.
  bytes[entry + 15] = '1';
  sheaf_test::write_file(path, bytes);
  return 1;
}

// Output goes to memory (a null file), so the table can be driven without an existing file.
TEST(UpdateTables, OldObjectTableAndChangedList) {
  PdwContext* ctx = pdw_new();
  ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
  EXPECT_EQ(ctx->existing.old_capacity, 10240);
  // A negative number is refused by both the table and the changed list.
  EXPECT_EQ(pdw_set_old_object_entry(ctx, -1, 10, 0, PDW_OLD_ENTRY_RECORD), 0);
  EXPECT_EQ(pdw_mark_object_changed(ctx, -5), 0);

  // Form 0 records once; form 1 overwrites and marks; form 2 only marks.
  EXPECT_EQ(pdw_set_old_object_entry(ctx, 7, 100, 2, PDW_OLD_ENTRY_RECORD), 1);
  EXPECT_EQ(pdw_set_old_object_entry(ctx, 7, 200, 0, PDW_OLD_ENTRY_RECORD), 1);
  EXPECT_EQ(ctx->existing.old_offsets[7], 100);
  EXPECT_EQ(pdw_old_generation(ctx, 7), 2);
  EXPECT_EQ(ctx->append.changed[0], -1);
  EXPECT_EQ(pdw_set_old_object_entry(ctx, 7, 300, 0, PDW_OLD_ENTRY_REWRITE), 1);
  EXPECT_EQ(ctx->existing.old_offsets[7], 300);
  EXPECT_EQ(pdw_old_generation(ctx, 7), 2);  // kept: generation 0 does not overwrite
  EXPECT_EQ(pdw_set_old_object_entry(ctx, 7, 300, 0, PDW_OLD_ENTRY_MARK), 1);
  EXPECT_EQ(pdw_mark_object_changed(ctx, 7), 1);
  EXPECT_EQ(ctx->append.changed[0], 7);
  EXPECT_EQ(ctx->append.changed[1], -1);

  // Number 10240 grows the table to 20480 (+1) entries, all new ones empty.
  EXPECT_EQ(pdw_set_old_object_entry(ctx, 10240, 55, 0, PDW_OLD_ENTRY_RECORD), 1);
  // The table doubles from 10240 to 20480 and keeps one more slot, so index 20480 is valid. The
  // new slots read -1, and 10239 stays empty, having never been set.
  EXPECT_EQ(ctx->existing.old_capacity, 20480);
  EXPECT_EQ(ctx->existing.old_offsets[10240], 55);
  EXPECT_EQ(ctx->existing.old_offsets[20480], -1);
  EXPECT_EQ(ctx->existing.old_offsets[10239], -1);
  // A number this large is refused and does not grow the table.
  EXPECT_EQ(pdw_set_old_object_entry(ctx, 2147483647, 1, 0, PDW_OLD_ENTRY_RECORD), 0);

  // The 129th distinct changed object doubles the list.
  for (int i = 1; i <= 129; i++) EXPECT_EQ(pdw_mark_object_changed(ctx, 1000 + i), 1);
  // Slot 0 already holds 7, so objects 1001 to 1129 fill slots 1 to 129 and slot 130 keeps the -1
  // end marker.
  EXPECT_EQ(ctx->append.changed_capacity, 256);
  EXPECT_EQ(ctx->append.changed[129], 1129);
  EXPECT_EQ(ctx->append.changed[130], -1);
  // The document is ended and its output taken before the context is deleted.
  pdw_end_document(ctx);
  size_t n = 0;
  pdw_output_data(ctx, &n);
  pdw_output_consume(ctx, n);
  pdw_delete(ctx);
}

TEST(AppendedUpdate, WriterFileKeepsItsBytesAndReadsBack) {
  sheaf_test::TempFolder dir;
  std::string path = make_writer_file(dir);
  std::string before = read_file(path);
  Existing e = read_existing(path);
  ASSERT_GT(e.size, 0);
  ASSERT_GT(e.info, 0);
  {
    Update u(path, e, 2);
    ASSERT_EQ(pdw_set_info_text(u.ctx, PDW_INFO_TITLE, "New (title)"), 1);
    // A page may not be begun: the update writes no page tree.
    pdw_begin_page(u.ctx, 100, 100, 0);
    EXPECT_EQ(pdw_current_scope(u.ctx), PDW_SCOPE_DOCUMENT);
    EXPECT_EQ(u.ctx->pages.count, 0);
    // The first page written again, rotated; marked twice, listed once.
    int page = e.entries[0].first;
    std::string page_text = output_of({"qpdf", "--show-object=" + std::to_string(page), path});
    // /Rotate 90 is put before the closing >> of qpdf's printed object.
    page_text = std::regex_replace(page_text, std::regex(">>\\s*$"), "/Rotate 90 >>");
    // The offset is taken before "N 0 obj" is written, so the new entry points at the object
    // header.
    int64_t offset = pdw_output_offset(u.ctx);
    pdw_printf(u.ctx, "%d 0 obj ", page);
    pdw_write_string(u.ctx, page_text.c_str());
    pdw_write_string(u.ctx, " endobj ");
    // The rewrite form already marks the object, so the second mark tests that duplicates are
    // listed once.
    EXPECT_EQ(pdw_set_old_object_entry(u.ctx, page, offset, 0, PDW_OLD_ENTRY_REWRITE), 1);
    EXPECT_EQ(pdw_mark_object_changed(u.ctx, page), 1);
    EXPECT_EQ(pdw_end_document(u.ctx), 1);
  }
  std::string after = read_file(path);
  ASSERT_GT(after.size(), before.size());
  sheaf_test::write_file(dir / "before.pdf", before);
  // cmp over the old length shows the update only appended bytes.
  EXPECT_EQ(
      run_program({"cmp", "-s", "-n", std::to_string(before.size()), path, dir / "before.pdf"})
          .exit_status,
      0);
  EXPECT_EQ(check_pdf(path), 0);
  std::string info = pdfinfo(path);
  EXPECT_NE(info.find("Title:           New (title)"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  std::string rot = output_of({"pdfinfo", "-f", "1", "-l", "2", path});
  EXPECT_NE(rot.find("Page    1 rot:   90"), std::string::npos) << rot;

  // Subsections: 0, the information object, the changed page, the new objects.
  std::string update = tail_after(path, before.size());
  std::vector<std::string> heads = subsections(update);
  ASSERT_EQ(heads.size(), 4u) << update;
  EXPECT_EQ(heads[0], "0 1");
  EXPECT_EQ(heads[1], std::to_string(e.info) + " 1");
  EXPECT_EQ(heads[2], std::to_string(e.entries[0].first) + " 1");
  EXPECT_EQ(heads[3], std::to_string(e.size) + " 0");
  EXPECT_NE(update.find("/Prev " + std::to_string(e.startxref) + " "), std::string::npos);
  // /Brindle holds the length of the file before the update.
  EXPECT_NE(update.find("/Brindle " + std::to_string(before.size()) + " "), std::string::npos);
  EXPECT_NE(update.find("/Size " + std::to_string(e.size) + " "), std::string::npos);
  // Ends with an empty line before the offset, and the end marker.
  EXPECT_NE(update.find(">> \rstartxref\r\r"), std::string::npos);
  EXPECT_EQ(update.substr(update.size() - 7), "%%EOF\r\n");
  // The file's permanent identifier is kept; the second element is new.
  Existing after_e = read_existing(path);
  EXPECT_EQ(after_e.id_first, e.id_first);
  EXPECT_NE(after_e.id_second, e.id_second);
}

TEST(AppendedUpdate, QpdfFileWithoutChangedObjects) {
  sheaf_test::TempFolder dir;
  std::string made = make_writer_file(dir);
  std::string path = dir / "qpdf.pdf";
  ASSERT_EQ(run_program({"qpdf", made, path}).exit_status, 0);
  std::string before = read_file(path);
  Existing e = read_existing(path);
  {
    Update u(path, e, 2);
    pdw_set_info_text(u.ctx, PDW_INFO_AUTHOR, "Updater");
    // One new object, referenced by nothing.
    int32_t n = pdw_begin_object(u.ctx, 0);
    EXPECT_EQ(n, 1);
    pdw_write_string(u.ctx, " <</Note (new) >> endobj ");
    EXPECT_EQ(pdw_end_document(u.ctx), 1);
  }
  sheaf_test::write_file(dir / "before.pdf", before);
  EXPECT_EQ(
      run_program({"cmp", "-s", "-n", std::to_string(before.size()), path, dir / "before.pdf"})
          .exit_status,
      0);
  EXPECT_EQ(check_pdf(path), 0);
  EXPECT_NE(pdfinfo(path).find("Author:          Updater"), std::string::npos);
  std::string update = tail_after(path, before.size());
  std::vector<std::string> heads = subsections(update);
  ASSERT_EQ(heads.size(), 3u) << update;
  EXPECT_EQ(heads[1], std::to_string(e.info) + " 1");
  EXPECT_EQ(heads[2], std::to_string(e.size) + " 1");
  EXPECT_NE(update.find("/Size " + std::to_string(e.size + 1) + " "), std::string::npos);
}

TEST(AppendedUpdate, GenerationsAndLongIdentifiersAreKept) {
  sheaf_test::TempFolder dir;
  std::string path = make_handmade_file(dir);
  ASSERT_EQ(check_pdf(path), 0);
  std::string before = read_file(path);
  Existing e = read_existing(path);
  ASSERT_EQ(e.info, 4);
  ASSERT_EQ(e.info_gen, 2);
  {
    Update u(path, e, 2);
    // The first identifier element was a literal string of 20 bytes.
    std::string second = hex_bytes("00112233445566778899AABBCCDDEEFF0011");
    ASSERT_EQ(
        pdw_set_existing_id(u.ctx, "12345678901234567890", 20, 1, second.data(), second.size()), 1);
    pdw_set_info_text(u.ctx, PDW_INFO_TITLE, "Regenerated");
    // The page (generation 1) written again keeps its generation.
    int64_t offset = pdw_output_offset(u.ctx);
    pdw_write_string(
        u.ctx,
        "3 1 obj << /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /Rotate 180 >> endobj ");
    // Given generation 0, the rewrite keeps the old generation 1, so the new entry ends in " 00001
    // n".
    pdw_set_old_object_entry(u.ctx, 3, offset, 0, PDW_OLD_ENTRY_REWRITE);
    EXPECT_EQ(pdw_end_document(u.ctx), 1);
  }
  EXPECT_EQ(check_pdf(path), 0);
  std::string info = pdfinfo(path);
  EXPECT_NE(info.find("Title:           Regenerated"), std::string::npos) << info;
  EXPECT_NE(info.find("Page rot:        180"), std::string::npos) << info;
  std::string update = tail_after(path, before.size());
  EXPECT_NE(update.find("4 2 obj "), std::string::npos);
  EXPECT_NE(update.find("/Info 4 2 R "), std::string::npos);
  // These are the entries for the information object (generation 2) and the page (generation 1).
  EXPECT_NE(update.find(" 00002 n\r\r"), std::string::npos);
  EXPECT_NE(update.find(" 00001 n\r\r"), std::string::npos);
  // The appended update writes /ID with no blank and the first element as a literal string; the
  // parsed update below writes both as hex.
  EXPECT_NE(update.find("/ID[(12345678901234567890)<"), std::string::npos) << update;
}

TEST(AppendedUpdate, FileWithoutInformationGetsANewObject) {
  sheaf_test::TempFolder dir;
  std::string path = make_handmade_file(dir, false);
  std::string before = read_file(path);
  Existing e = read_existing(path);
  ASSERT_EQ(e.info, 0);
  {
    Update u(path, e, 2);
    pdw_set_info_text(u.ctx, PDW_INFO_CREATOR, "Fresh");
    EXPECT_EQ(pdw_end_document(u.ctx), 1);
  }
  EXPECT_EQ(check_pdf(path), 0) << run_program({"qpdf", "--check", path}).messages();
  EXPECT_NE(pdfinfo(path).find("Creator:         Fresh"), std::string::npos);
  // The new information object is number 5 (base 4 + 1) everywhere.
  std::string update = tail_after(path, before.size());
  // The new information object is the first thing appended, at offset 0 of the tail.
  EXPECT_EQ(update.find("5 0 obj"), 0u) << update;
  EXPECT_NE(update.find("/Info 5 0 R "), std::string::npos);
  std::vector<std::string> heads = subsections(update);
  ASSERT_GE(heads.size(), 2u);
  EXPECT_EQ(heads.back(), "5 1");
}

TEST(AppendedUpdate, EncryptedFileKeepsItsEncryption) {
  const struct {
    const char* options;
    int kind;
  } cases[] = {{"128 --use-aes=y", PDW_ENCRYPTION_AES}, {"128 --use-aes=n", 1}, {"40", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    sheaf_test::TempFolder dir;
    std::string made = make_writer_file(dir);
    std::string path = dir / "encrypted.pdf";
    // qpdf encrypts with an empty user password and the owner password "owner", plus the case's
    // options; --allow-weak-crypto admits the 40-bit and RC4 cases.
    ASSERT_EQ(run_program(command_line({"qpdf", "--allow-weak-crypto", "--encrypt", "", "owner"},
                                       c.options, {"--", made, path}))
                  .exit_status,
              0);
    std::string shown = output_of({"qpdf", "--show-encryption", "--show-encryption-key", path});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(shown, m, std::regex("Encryption key = ([0-9a-f]+)")));
    std::string key = hex_bytes(m[1]);
    ASSERT_TRUE(key.size() == 5 || key.size() == 16);
    // The information object's strings are encrypted for its own generation.
    ASSERT_EQ(move_info_to_generation_1(path, read_existing(path).info), 1);
    std::string before = read_file(path);
    Existing e = read_existing(path);
    ASSERT_GT(e.encrypt, 0);
    ASSERT_EQ(e.info_gen, 1);
    int stream_number = 0;
    {
      Update u(path, e, 2);
      // The existing /Encrypt object number is passed, and the trailer refers to it again.
      pdw_set_encryption(u.ctx, c.kind, e.encrypt, (const unsigned char*)key.data(),
                         (int)key.size());
      // A title given as bytes: 8 of them, with the last argument 1, starting with the FE FF mark.
      pdw_set_info(u.ctx, PDW_INFO_TITLE, "\xFE\xFF\x00S\x00\xE9\x00\x63", 8, 1);  // "S\u00e9c"
      pdw_set_info_text(u.ctx, PDW_INFO_SUBJECT, "Encrypted subject");
      // 17 is the length of "Hidden department".
      pdw_add_info_entry(u.ctx, "Department", "Hidden department", 17, 0);
      // A compressed stream, encrypted for its object by the output layer.
      int32_t length_number = pdw_new_object_number(u.ctx);
      int32_t number = pdw_begin_object(u.ctx, 0);
      stream_number = number + u.ctx->existing.base;
      pdw_printf(u.ctx, " <</Length %d 0 R /Filter /FlateDecode >> stream\r\n",
                 length_number + u.ctx->existing.base);
      // start is taken after the header line, so the length counts the body only, up to the end of
      // its data.
      int64_t start = pdw_output_offset(u.ctx);
      ASSERT_EQ(pdw_begin_stream_data(u.ctx, number, 0), 1);
      for (int i = 0; i < 2000; i++) pdw_write_string(u.ctx, "Hidden stream content ");
      ASSERT_EQ(pdw_end_stream_data(u.ctx), 1);
      int64_t length = pdw_output_offset(u.ctx) - start;
      pdw_write_string(u.ctx, "\rendstream endobj ");
      pdw_begin_object(u.ctx, length_number);
      pdw_printf(u.ctx, " %d endobj ", (int)length);
      EXPECT_EQ(pdw_end_document(u.ctx), 1);
    }
    std::string expected;
    for (int i = 0; i < 2000; i++) expected += "Hidden stream content ";
    EXPECT_EQ(output_of({"qpdf", "--show-object=" + std::to_string(stream_number),
                         "--filtered-stream-data", path}),
              expected);
    EXPECT_EQ(check_pdf(path), 0) << run_program({"qpdf", "--check", path}).messages();
    std::string info = pdfinfo(path);
    EXPECT_NE(info.find("Title:           S\xC3\xA9\x63"), std::string::npos) << info;
    EXPECT_NE(info.find("Subject:         Encrypted subject"), std::string::npos) << info;
    EXPECT_NE(output_of({"pdfinfo", "-custom", path}).find("Department:      Hidden department"),
              std::string::npos);
    std::string update = tail_after(path, before.size());
    // Generation 0 follows the object number in the /Encrypt reference the tail must hold.
    EXPECT_NE(update.find("/Encrypt " + std::to_string(e.encrypt) + " 0 R "), std::string::npos);
    // Nothing in the clear.
    EXPECT_EQ(update.find("Encrypted subject"), std::string::npos);
    EXPECT_EQ(update.find("Hidden"), std::string::npos);
  }
}

TEST(ParsedUpdate, CatalogWithPagesAndSection) {
  sheaf_test::TempFolder dir;
  std::string path = make_handmade_file(dir);
  std::string before = read_file(path);
  Existing e = read_existing(path);
  int root_number = 0;
  {
    // Mode 0: the caller writes the objects, the catalog, the xref and the trailer itself.
    Update u(path, e, 0);
    std::string second = hex_bytes("00112233445566778899AABBCCDDEEFF0011");
    ASSERT_EQ(
        pdw_set_existing_id(u.ctx, "12345678901234567890", 20, 1, second.data(), second.size()), 1);
    std::string catalog = "1 0 obj << /Type /Catalog /Pages 2 0 R /PageMode /UseNone >> endobj ";
    ASSERT_EQ(pdw_set_existing_catalog_text(u.ctx, catalog.data(), catalog.size()), 1);
    pdw_set_info_text(u.ctx, PDW_INFO_KEYWORDS, "bridge");
    // Unlike the appended update, this update may begin pages (its caller
    // writes the page tree that holds them).
    pdw_begin_page(u.ctx, 100, 100, 0);
    EXPECT_EQ(pdw_current_scope(u.ctx), PDW_SCOPE_PAGE);
    pdw_end_page(u.ctx);
    EXPECT_EQ(u.ctx->pages.count, 1);
    // A new page-tree root over the existing page.
    int32_t root = pdw_begin_object(u.ctx, 0);
    root_number = root + u.ctx->existing.base;
    pdw_printf(u.ctx, " <</Type /Pages /Kids[3 1 R ]/Count 1 >> endobj ");
    // The page is rewritten at generation 1 with its /Parent pointing at the new root; the rewrite
    // entry below keeps generation 1.
    int64_t page_offset = pdw_output_offset(u.ctx);
    pdw_printf(u.ctx, "3 1 obj << /Type /Page /Parent %d 0 R /MediaBox [ 0 0 200 200 ] >> endobj ",
               root + u.ctx->existing.base);
    pdw_set_old_object_entry(u.ctx, 3, page_offset, 0, PDW_OLD_ENTRY_REWRITE);
    int64_t info_offset = pdw_output_offset(u.ctx);
    // Both offsets are taken just before their objects and handed to the xref writer.
    pdw_write_info_update(u.ctx);
    int64_t catalog_offset = pdw_output_offset(u.ctx);
    ASSERT_EQ(pdw_write_catalog_with_pages(u.ctx, root + u.ctx->existing.base), 1);
    // A carriage return separates the catalog from the cross-reference section.
    pdw_write_char(u.ctx, '\r');
    ASSERT_EQ(pdw_write_update_xref_trailer(u.ctx, info_offset, catalog_offset), 1);
    ASSERT_EQ(pdw_output_flush(u.ctx), 1);
    pdw_free_document(u.ctx);
    pdw_set_scope(u.ctx, PDW_SCOPE_OBJECT);
  }
  EXPECT_EQ(check_pdf(path), 0);
  EXPECT_NE(pdfinfo(path).find("Keywords:        bridge"), std::string::npos);
  std::string update = tail_after(path, before.size());
  EXPECT_NE(update.find("1 0 obj << /Type /Catalog /Pages " + std::to_string(root_number) +
                        " 0 R /PageMode /UseNone >> endobj "),
            std::string::npos)
      << update;
  std::vector<std::string> heads = subsections(update);
  ASSERT_EQ(heads.size(), 5u) << update;
  // The order is the information object 4, the catalog 1, the page 3, then new objects from 5 up
  // to the new root: a root at 5 gives "5 1".
  EXPECT_EQ(heads[1], "4 1");
  EXPECT_EQ(heads[2], "1 1");
  EXPECT_EQ(heads[3], "3 1");
  EXPECT_EQ(heads[4], "5 " + std::to_string(root_number - 4));
  // The identifier is copied byte for byte, all 18 bytes of the second element.
  EXPECT_NE(
      update.find(
          "/ID "
          "[<3132333435363738393031323334353637383930><00112233445566778899AABBCCDDEEFF0011>] "),
      std::string::npos)
      << update;
}

// The catalog written again points at the new root through its own /Pages
// entry: not one of a nested dictionary (the name tree of /Names has a
// /Pages key too) nor a name inside a string; the blanks after the old value
// go with it.
TEST(ParsedUpdate, CatalogPagesEntryReplaced) {
  struct Case {
    const char* catalog;
    const char* written;
  };
  // The blanks after an old value, CR LF included, become one space, and a missing blank before >>
  // is added. With no /Pages key, /Pages 9 0 R is put right after <<, and the blank that followed
  // << is kept, which gives two spaces.
  const Case cases[] = {
      {"1 0 obj << /Type /Catalog /Pages 2 0 R /PageMode /UseNone >> endobj ",
       "1 0 obj << /Type /Catalog /Pages 9 0 R /PageMode /UseNone >> endobj "},
      {"1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj ",
       "1 0 obj <</Type/Catalog/Pages 9 0 R >> endobj "},
      {"1 0 obj << /Type /Catalog /Pages   2 0 R\r\n/Lang (en) >> endobj ",
       "1 0 obj << /Type /Catalog /Pages 9 0 R /Lang (en) >> endobj "},
      {"1 0 obj << /Lang (/Pages) /Names << /Pages 5 0 R >> /Pages 2 0 R >> endobj ",
       "1 0 obj << /Lang (/Pages) /Names << /Pages 5 0 R >> /Pages 9 0 R >> endobj "},
      {"1 0 obj << /Type /Catalog /PagesX 3 0 R >> endobj ",
       "1 0 obj <</Pages 9 0 R  /Type /Catalog /PagesX 3 0 R >> endobj "},
  };
  for (const Case& c : cases) {
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    PdwContext* ctx = pdw_new();
    ASSERT_EQ(pdw_begin_update(ctx, file, PDW_WRITING_PARSED_UPDATE), 1);
    ASSERT_EQ(pdw_set_existing_catalog_text(ctx, c.catalog, strlen(c.catalog)), 1);
    EXPECT_EQ(pdw_write_catalog_with_pages(ctx, 9), 1) << c.catalog;
    ASSERT_EQ(pdw_output_flush(ctx), 1);
    fflush(file);
    // The buffer holds 16 bytes more than expected, so extra output makes the compare fail.
    std::string written(strlen(c.written) + 16, '\0');
    rewind(file);
    // The string is cut to what fread actually read.
    written.resize(fread(&written[0], 1, written.size(), file));
    EXPECT_EQ(written, c.written) << c.catalog;
    pdw_free_document(ctx);
    pdw_set_scope(ctx, PDW_SCOPE_OBJECT);
    pdw_delete(ctx);
    fclose(file);
  }
}

}  // namespace
