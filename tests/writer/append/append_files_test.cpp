// Appending to existing files: a table of files, each opened without the
// reading core, given new text on one page and a new object (the font of
// the text), then checked by qpdf and poppler (its text and its newest
// title); the bytes that were in the file stay as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/startxref.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

namespace {

using sheaf_test::FolderTest;
using sheaf_test::read_file;
using sheaf_test::run_program;
using sheaf_test::write_file;

// Opens path for appending (password when given), draws text on page index
// and finishes the file. Returns the open's code (1 when the update was
// written).
int append_text(const std::string& path, int index, const std::string& text,
                const char* password = nullptr, float x = 72, float y = 100) {
  PdwContext* ctx = pdw_new();
  if (password) pdw_set_open_password(ctx, password, std::char_traits<char>::length(password));
  int code = pdw_open_for_append(ctx, path.c_str());
  if (code != 1) {
    pdw_delete(ctx);
    return code;
  }
  EXPECT_TRUE(pdw_begin_existing_page(ctx, index));
  int font = pdw_find_font(ctx, "Helvetica", "WinAnsi", 0);
  EXPECT_GE(font, 0);
  pdw_set_font(ctx, font, 14);
  pdw_show_text_at(ctx, text.c_str(), x, y);
  EXPECT_TRUE(pdw_end_existing_page(ctx, index));
  EXPECT_TRUE(pdw_finish_file(ctx));
  return code;
}

// qpdf --check's exit status (0 clean).
int qpdf_check(const std::string& path, const char* password = nullptr) {
  std::vector<std::string> argv = {"qpdf", "--check", path};
  if (password) argv.insert(argv.begin() + 2, std::string("--password=") + password);
  return run_program(argv).exit_status;
}

// Text of one page (1-based) in content order.
std::string raw_text(const std::string& path, int page, const char* password = nullptr) {
  std::vector<std::string> argv = {"pdftotext", "-raw", "-q"};
  if (password) argv.insert(argv.end(), {"-upw", password});
  std::string n = std::to_string(page);
  argv.insert(argv.end(), {"-f", n, "-l", n, path, "-"});
  sheaf_test::ProgramResult run = run_program(argv);
  if (run.exit_status != 0) return "<error>";
  const std::string& out = run.out;
  // Words of a rotated page come one a line: blanks of any kind become one.
  std::string words;
  for (char c : out) {
    bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (!blank)
      words += c;
    else if (!words.empty() && words.back() != ' ')
      words += ' ';
  }
  return words;
}

// Appends by hand an update whose information object, under a number new
// to the file, holds the title; its trailer refers to it.
bool add_title_update(const std::string& path, const std::string& title) {
  std::string text = read_file(path);
  const sheaf_test::Startxref last = sheaf_test::last_startxref(text);
  const std::string trailer = text.substr(text.rfind("trailer"));
  std::smatch size, root;
  if (last.offset < 0 || !std::regex_search(trailer, size, std::regex("/Size (\\d+)")) ||
      !std::regex_search(trailer, root, std::regex("/Root \\d+ \\d+ R")))
    return false;
  const std::string number = size[1].str();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", text.size());
  text += number + " 0 obj\n<< /Title (" + title + ") >>\nendobj\n";
  const std::string xref = std::to_string(text.size());
  text += "xref\n" + number + " 1\n" + entry + "trailer\n<< /Size " +
          std::to_string(std::stoi(number) + 1) + " " + root[0].str() + " /Info " + number +
          " 0 R /Prev " + std::to_string(last.offset) + " >>\nstartxref\n" + xref + "\n%%EOF\n";
  write_file(path, text);
  return true;
}

// A writer-made file of pages pages, page k showing "Old text k".
bool make_writer_file(const std::string& path, int pages) {
  PdwContext* ctx = pdw_create_file(path.c_str(), 14);
  if (!ctx) return false;
  int font = pdw_find_font(ctx, "Times-Roman", "WinAnsi", 0);
  for (int k = 1; k <= pages; ++k) {
    pdw_begin_page(ctx, 612, 792, 0);
    pdw_set_font(ctx, font, 20);
    pdw_show_text_at(ctx, ("Old text " + std::to_string(k)).c_str(), 72, 700);
    pdw_end_page(ctx);
  }
  pdw_set_info_text(ctx, PDW_INFO_TITLE, "Writer file");
  return pdw_finish_file(ctx) == 1;
}

struct FileCase {
  const char* name;
  // Makes the file at path; the old text of page `page` (1-based) is `old`.
  bool (*make)(const std::string& path, const std::string& dir);
  int page;
  const char* old;
  const char* password;  // tried for the open and given to the checkers
  const char* reader_password;
  const char* title;  // the newest title, kept by the append
};

bool make_plain(const std::string& path, const std::string&) {
  return make_writer_file(path, 3);
}

bool make_qpdf_classic(const std::string& path, const std::string& dir) {
  std::string source = dir + "/source.pdf";
  return make_writer_file(source, 2) &&
         run_program({"qpdf", "--object-streams=disable", source, path}).exit_status == 0;
}

bool make_updated_twice(const std::string& path, const std::string&) {
  return make_writer_file(path, 2) && append_text(path, 0, "First update") == 1 &&
         append_text(path, 1, "Second update", nullptr, 72, 300) == 1;
}

// Two updates after the writer's file, each with an information object of
// its own: the newest title is the file's.
bool make_retitled_twice(const std::string& path, const std::string&) {
  return make_writer_file(path, 2) && add_title_update(path, "First title") &&
         add_title_update(path, "Second title");
}

bool make_inherited(const std::string& path, const std::string&) {
  sheaf_test::TextDocOptions options;
  options.pages = 4;
  options.label = "Inherited";
  options.inherit_resources = true;
  options.inherited_rotate = 90;
  options.kids_per_node = 2;
  return sheaf_test::write_text_document(path, options);
}

bool make_negative_box(const std::string& path, const std::string&) {
  sheaf_test::Builder b;
  int catalog = b.reserve();
  int root = b.reserve();
  int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  int content = b.add_stream("", "BT /F1 18 Tf -150 200 Td (Old text far left) Tj ET\n");
  int page = b.add("<< /Type /Page /Parent 2 0 R /MediaBox [-200 -300 412 492] /Contents " +
                   std::to_string(content) + " 0 R /Resources << /Font << /F1 " +
                   std::to_string(font) + " 0 R >> >> >>");
  b.set(root, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  b.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  return b.write(path, catalog);
}

bool make_without_contents(const std::string& path, const std::string&) {
  sheaf_test::Builder b;
  int catalog = b.reserve();
  int root = b.reserve();
  int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  int content = b.add_stream("", "BT /F1 18 Tf 72 700 Td (Old text one) Tj ET\n");
  int first = b.add("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(content) +
                    " 0 R /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >> >>");
  int empty = b.add("<< /Type /Page /Parent 2 0 R >>");  // no /Contents, no /Resources
  int content3 = b.add_stream("", "BT /F1 18 Tf 72 700 Td (Old text three) Tj ET\n");
  int third = b.add("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(content3) +
                    " 0 R /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >> >>");
  b.set(root, "<< /Type /Pages /MediaBox [0 0 612 792] /Kids [" + std::to_string(first) + " 0 R " +
                  std::to_string(empty) + " 0 R " + std::to_string(third) + " 0 R] /Count 3 >>");
  b.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  return b.write(path, catalog);
}

bool make_rc4(const std::string& path, const std::string& dir, int bits) {
  std::string source = dir + "/source.pdf";
  return make_writer_file(source, 2) &&
         run_program(sheaf_test::command_line({"qpdf", "--allow-weak-crypto", "--encrypt",
                                               "user-pw", "owner-pw", std::to_string(bits)},
                                              bits == 128 ? "--use-aes=n" : "",
                                              {"--", source, path}))
                 .exit_status == 0;
}

bool make_rc4_40(const std::string& path, const std::string& dir) {
  return make_rc4(path, dir, 40);
}

bool make_rc4_128(const std::string& path, const std::string& dir) {
  return make_rc4(path, dir, 128);
}

// A page whose /Contents names object 0, and one whose array also names an
// object beyond /Size: neither can be kept in the new array.
bool make_impossible_contents(const std::string& path, const std::string&, bool array) {
  sheaf_test::Builder b;
  int catalog = b.reserve();
  int root = b.reserve();
  int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  int content = b.add_stream("", "BT /F1 18 Tf 72 700 Td (Old text kept) Tj ET\n");
  std::string contents = array ? "[0 0 R " + std::to_string(content) + " 0 R 99 0 R]" : "0 0 R";
  int page = b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents +
                   " /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >> >>");
  b.set(root, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  b.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  return b.write(path, catalog);
}

bool make_contents_object_0(const std::string& path, const std::string& dir) {
  return make_impossible_contents(path, dir, false);
}

bool make_contents_beyond_size(const std::string& path, const std::string& dir) {
  return make_impossible_contents(path, dir, true);
}

const FileCase kFiles[] = {
    {"writer file", make_plain, 2, "Old text 2", nullptr, nullptr, "Writer file"},
    {"qpdf classic form", make_qpdf_classic, 1, "Old text 1", nullptr, nullptr, "Writer file"},
    {"several updates", make_updated_twice, 2, "Second update", nullptr, nullptr, "Writer file"},
    {"updates that each set a title", make_retitled_twice, 2, "Old text 2", nullptr, nullptr,
     "Second title"},
    {"inherited resources, boxes, rotation", make_inherited, 3, "Inherited page 3", nullptr,
     nullptr, "Title of Inherited"},
    {"negative media box", make_negative_box, 1, "Old text far left", nullptr, nullptr, ""},
    {"page without contents", make_without_contents, 2, "", nullptr, nullptr, ""},
    {"contents naming object 0", make_contents_object_0, 1, "", nullptr, nullptr, ""},
    {"contents array naming objects 0 and beyond /Size", make_contents_beyond_size, 1,
     "Old text kept", nullptr, nullptr, ""},
    {"RC4-40, user password", make_rc4_40, 2, "Old text 2", "user-pw", "user-pw", "Writer file"},
    {"RC4-40, owner password", make_rc4_40, 1, "Old text 1", "owner-pw", "user-pw", "Writer file"},
    {"RC4-128, user password", make_rc4_128, 2, "Old text 2", "user-pw", "user-pw", "Writer file"},
    {"RC4-128, owner password", make_rc4_128, 1, "Old text 1", "owner-pw", "user-pw",
     "Writer file"},
};

class AppendFilesTest : public FolderTest {};

TEST_F(AppendFilesTest, EachFileTakesAPageEditAndKeepsItsBytes) {
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    std::string path = this->path("in.pdf");
    ASSERT_TRUE(c.make(path, dir));
    std::string before = read_file(path);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(append_text(path, c.page - 1, "Appended words", c.password, 72, 100), 1);
    std::string after = read_file(path);
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << "old bytes changed";
    EXPECT_EQ(qpdf_check(path, c.reader_password), 0);
    EXPECT_EQ(sheaf_test::title_with(path, "-upw", c.reader_password ? c.reader_password : ""),
              c.title);
    std::string text = raw_text(path, c.page, c.reader_password);
    size_t old_at = text.find(c.old);
    size_t new_at = text.find("Appended words");
    EXPECT_NE(old_at, std::string::npos) << text;
    EXPECT_NE(new_at, std::string::npos) << text;
    if (old_at != std::string::npos && new_at != std::string::npos && *c.old) {
      EXPECT_LT(old_at, new_at) << text;
    }
  }
}

}  // namespace

namespace {

// The file's SHA-1 and mode, as sha1sum and stat show them.
std::string fingerprint(const std::string& path) {
  std::istringstream sum(sheaf_test::output_of({"sha1sum", path}));
  std::string out;
  sum >> out;
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    char mode[16];
    snprintf(mode, sizeof mode, "%o", (unsigned)(info.st_mode & 07777));
    out += std::string("\n") + mode;
  }
  return out + "\n";
}

// A classic file whose newest section's /Prev leads back to itself.
bool make_prev_loop(const std::string& path, const std::string&) {
  if (!make_writer_file(path, 1)) return false;
  std::string text = read_file(path);
  std::string offset = std::to_string(text.size());
  text += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 9 /Root 1 0 R /Prev " + offset +
          " >>\nstartxref\n" + offset + "\n%%EOF\n";
  write_file(path, text);
  return true;
}

bool make_aes(const std::string& path, const std::string& dir) {
  std::string source = dir + "/source.pdf";
  return make_writer_file(source, 1) && run_program({"qpdf", "--encrypt", "user-pw", "owner-pw",
                                                     "128", "--use-aes=y", "--", source, path})
                                                .exit_status == 0;
}

bool make_xref_stream(const std::string& path, const std::string& dir) {
  std::string source = dir + "/source.pdf";
  return make_writer_file(source, 1) &&
         run_program({"qpdf", "--object-streams=generate", source, path}).exit_status == 0;
}

// A cross-reference stream under a header that is accepted.
bool make_xref_stream_2_0(const std::string& path, const std::string& dir) {
  std::string source = dir + "/source.pdf";
  return make_writer_file(source, 1) &&
         run_program({"qpdf", "--object-streams=generate", "--force-version=2.0", source, path})
                 .exit_status == 0;
}

bool make_truncated(const std::string& path, const std::string&) {
  if (!make_writer_file(path, 2)) return false;
  std::string text = read_file(path);
  write_file(path, text.substr(0, text.size() / 2));
  return true;
}

bool make_late_header(const std::string& path, const std::string&) {
  if (!make_writer_file(path, 1)) return false;
  write_file(path, std::string(20, ' ') + read_file(path));
  return true;
}

bool make_read_only(const std::string& path, const std::string&) {
  return make_writer_file(path, 1) && chmod(path.c_str(), 0444) == 0;
}

// A trailer whose /Size cannot be read.
bool make_trailer_without_size(const std::string& path, const std::string&) {
  if (!make_writer_file(path, 1)) return false;
  std::string text = read_file(path);
  size_t at = text.rfind("/Size");
  if (at == std::string::npos) return false;
  text.replace(at, 5, "/Sxze");
  write_file(path, text);
  return true;
}

// A file that another context of this process holds open for appending,
// for as long as the row is tried.
PdwContext* g_holder = nullptr;

bool make_held(const std::string& path, const std::string&) {
  int code = 0;
  return make_writer_file(path, 1) && (g_holder = pdw_open_existing_file(path.c_str(), &code));
}

struct RefusedCase {
  const char* name;
  bool (*make)(const std::string& path, const std::string& dir);
  int code;
  const char* report;  // a part of the report's text
};

const RefusedCase kRefused[] = {
    {"AES file", make_aes, -1, "crypt filters (AES)"},
    {"cross-reference stream", make_xref_stream, -1, "cross-reference stream"},
    {"cross-reference stream, %PDF-2.0", make_xref_stream_2_0, -1, "cross-reference stream"},
    {"/Prev loop", make_prev_loop, -1, "loops"},
    {"truncated file", make_truncated, -1, "startxref"},
    {"header after the first 16 bytes", make_late_header, -3, "header"},
    {"read-only file", make_read_only, -1, "read-only"},
    {"trailer without /Size", make_trailer_without_size, -1, "/Size"},
    {"RC4 file without its password", make_rc4_40, -1, "password does not open"},
    {"file held by another context", make_held, -1, "open for appending already"},
};

std::string g_reports;

void collect_report(PdwContext*, int, const char* text) {
  g_reports += text;
  g_reports += "\n";
}

// Each refused file is refused by every open, with its code and reason,
// and stays as it was; a context whose open was refused holds no document,
// so that its end and its finish write nothing and give 0.
TEST_F(AppendFilesTest, RefusedFilesAreLeftAsTheyWere) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    std::string path = this->path(std::string("refused.pdf"));
    std::remove(path.c_str());
    ASSERT_TRUE(c.make(path, dir));
    std::string before = fingerprint(path);
    g_reports.clear();
    pdw_error_text_observer = collect_report;
    int code = 0;
    PdwContext* ctx = pdw_open_existing_file(path.c_str(), &code);
    pdw_error_text_observer = nullptr;
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(code, c.code);
    EXPECT_NE(g_reports.find(c.report), std::string::npos) << g_reports;
    EXPECT_EQ(fingerprint(path), before);

    EXPECT_EQ(pdw_open_file_handle(path.c_str()), c.code);
    EXPECT_EQ(fingerprint(path), before);

    for (int finish : {0, 1}) {
      ctx = pdw_new();
      ASSERT_NE(ctx, nullptr);
      EXPECT_EQ(pdw_open_for_append(ctx, path.c_str()), c.code);
      if (finish) {
        EXPECT_EQ(pdw_finish_file(ctx), 0);
      } else {
        EXPECT_EQ(pdw_end_document(ctx), 0);
        EXPECT_EQ(pdw_finish_file(ctx), 0);
      }
      EXPECT_EQ(fingerprint(path), before) << (finish ? "finished" : "ended, then finished");
    }
    pdw_delete(g_holder);
    g_holder = nullptr;
    EXPECT_EQ(fingerprint(path), before);
  }
}

}  // namespace

namespace {

// Draws on a page of an open context.
void draw_on(PdwContext* ctx, int index) {
  ASSERT_TRUE(pdw_begin_existing_page(ctx, index));
  int font = pdw_find_font(ctx, "Helvetica", "WinAnsi", 0);
  pdw_set_font(ctx, font, 14);
  pdw_show_text_at(ctx, "Never kept", 72, 100);
  ASSERT_TRUE(pdw_end_existing_page(ctx, index));
}

TEST_F(AppendFilesTest, UnfinishedUpdatesAreTakenBack) {
  std::string path = this->path("in.pdf");
  ASSERT_TRUE(make_writer_file(path, 2));
  std::string before = read_file(path);
  int code = 0;

  // Abandoned after both pages were written out (an update is held in the
  // output buffer until it grows large: flushed here).
  PdwContext* ctx = pdw_open_existing_file(path.c_str(), &code);
  ASSERT_EQ(code, 1);
  draw_on(ctx, 0);
  draw_on(ctx, 1);
  ASSERT_EQ(pdw_output_flush(ctx), 1);
  ASSERT_EQ(pdw_flush_output_stream(ctx), 1);
  EXPECT_GT(read_file(path).size(), before.size());
  pdw_delete(ctx);
  EXPECT_EQ(read_file(path), before);

  // The output fails after the first page was written out.
  ctx = pdw_open_existing_file(path.c_str(), &code);
  ASSERT_EQ(code, 1);
  draw_on(ctx, 0);
  ASSERT_EQ(pdw_output_flush(ctx), 1);
  ASSERT_EQ(pdw_flush_output_stream(ctx), 1);
  EXPECT_GT(read_file(path).size(), before.size());
  pdw_refuse_output(ctx);
  draw_on(ctx, 1);
  EXPECT_EQ(pdw_finish_file(ctx), 0);
  EXPECT_EQ(read_file(path), before);
}

// The ways to open an existing file: each gives a context that takes new
// content on the file's pages, and ends the update.
struct AppendRoad {
  const char* name;
  PdwContext* (*open)(const std::string& path, int32_t* handle);
  int (*finish)(PdwContext* ctx, int32_t handle);
};

const AppendRoad kAppendRoads[] = {
    {"pdw_open_existing_file",
     [](const std::string& path, int32_t*) {
       int code = 0;
       return pdw_open_existing_file(path.c_str(), &code);
     },
     [](PdwContext* ctx, int32_t) { return pdw_finish_file(ctx); }},
    {"pdw_open_for_append",
     [](const std::string& path, int32_t*) {
       PdwContext* ctx = pdw_new();
       if (pdw_open_for_append(ctx, path.c_str()) != 1) {
         pdw_delete(ctx);
         return (PdwContext*)nullptr;
       }
       return ctx;
     },
     [](PdwContext* ctx, int32_t) {
       int written = pdw_end_document(ctx);
       pdw_delete(ctx);
       return written;
     }},
    {"pdw_open_file_handle",
     [](const std::string& path, int32_t* handle) {
       *handle = pdw_open_file_handle(path.c_str());
       return pdw_handle_lookup(*handle);
     },
     [](PdwContext*, int32_t handle) { return pdw_close_file_handle(handle); }},
};

TEST_F(AppendFilesTest, NoRoadAddsAPage) {
  for (const AppendRoad& road : kAppendRoads) {
    SCOPED_TRACE(road.name);
    std::string path = this->path("pages.pdf");
    std::remove(path.c_str());
    ASSERT_TRUE(make_writer_file(path, 2));
    int32_t handle = 0;
    PdwContext* ctx = road.open(path, &handle);
    ASSERT_NE(ctx, nullptr);
    sheaf_test::WriterErrors errors;
    pdw_begin_page(ctx, 200, 200, 1);  // before the first page
    pdw_begin_page(ctx, 200, 200, 0);  // after the last
    EXPECT_EQ(errors.count(PDW_ERR_STATE), 2);
    EXPECT_TRUE(errors.has(PDW_ERR_STATE, "no new pages in an appended update"));
    // The existing pages still take new content.
    ASSERT_TRUE(pdw_begin_existing_page(ctx, 1));
    pdw_set_font(ctx, pdw_find_font(ctx, "Helvetica", "WinAnsi", 0), 14);
    pdw_show_text_at(ctx, "Added text", 72, 100);
    ASSERT_TRUE(pdw_end_existing_page(ctx, 1));
    EXPECT_EQ(road.finish(ctx, handle), 1);
    EXPECT_TRUE(sheaf_test::check_pdf(path, 2));
    EXPECT_NE(sheaf_test::page_text(path, 2).find("Added text"), std::string::npos);
  }
}

}  // namespace

namespace {

// A new page is refused in an appended update, for that reason alone: the
// file has pages, and the update of the others is written.
TEST_F(AppendFilesTest, NewPagesAreRefusedForTheirOwnReason) {
  std::string path = this->path("pages.pdf");
  ASSERT_TRUE(make_writer_file(path, 2));
  PdwContext* ctx = pdw_new();
  ASSERT_EQ(pdw_open_for_append(ctx, path.c_str()), 1);
  g_reports.clear();
  pdw_error_text_observer = collect_report;
  pdw_begin_page(ctx, 200, 200, 0);
  draw_on(ctx, 1);
  EXPECT_EQ(pdw_finish_file(ctx), 1);
  pdw_error_text_observer = nullptr;
  EXPECT_EQ(g_reports, "no new pages in an appended update\n");
  EXPECT_NE(raw_text(path, 2).find("Never kept"), std::string::npos);
  EXPECT_EQ(qpdf_check(path), 0);
}

}  // namespace
