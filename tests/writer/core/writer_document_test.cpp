// Complete documents written by the writer: objects, pages, content
// streams, the page tree, the cross-reference table and the trailer,
// checked with qpdf and poppler and with a small reader of our own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/drawn_page.h"
#include "support/memory_doc.h"
#include "support/pdf_tools.h"
#include "support/startxref.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

using sheaf_test::read_file;
using sheaf_test::TempFolder;

using sheaf_test::run_program;

// Codes reported to the writer's error routine.
std::vector<int> reported;
void record_error(PdwContext*, int code, const char*) {
  reported.push_back(code);
}
struct ErrorCapture {
  ErrorCapture() {
    reported.clear();
    pdw_error_observer = record_error;
  }
  ~ErrorCapture() { pdw_error_observer = nullptr; }
  bool has(int code) const {
    for (int c : reported)
      if (c == code) return true;
    return false;
  }
};

bool expect_sound(const std::string& path, int pages) {
  std::string message;
  bool passed = sheaf_test::check_pdf(path, pages, &message);
  EXPECT_TRUE(passed) << message;
  return passed;
}

// pdftoppm renders every page (or the first and last) without a word on
// standard error.
void check_renders(const TempFolder& dir, const std::string& path, int first = 0, int last = 0) {
  std::vector<std::string> argv = {"pdftoppm", "-r", "8"};
  if (first) {
    argv.insert(argv.end(), {"-f", std::to_string(first), "-l", std::to_string(last)});
  }
  argv.insert(argv.end(), {path, dir / "render"});
  auto r = run_program(argv);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "") << path;
}

// A reader of the files this writer makes: the cross-reference table gives
// each object's offset; an object's text runs to its "endobj" (or, for a
// stream, to its "stream" keyword).
struct PdfFile {
  std::string bytes;
  std::map<int, std::string> objects;
  std::map<int, bool> free_entries;
  std::string trailer;
  std::string error;

  explicit PdfFile(const std::string& b) : bytes(b) { parse(); }

  void parse() {
    sheaf_test::Startxref sx = sheaf_test::last_startxref(bytes);
    if (sx.keyword == std::string::npos) return void(error = "no startxref");
    long xref = (long)(sx.offset < 0 ? 0 : sx.offset);
    if (bytes.compare((size_t)xref, 4, "xref") != 0) return void(error = "startxref not on xref");
    const char* p = bytes.c_str() + xref + 5;
    char* end;
    long first = strtol(p, &end, 10);
    long count = strtol(end, &end, 10);
    if (first != 0) return void(error = "subsection not from 0");
    p = end;
    while (*p == '\r' || *p == '\n') p++;
    for (long i = 0; i < count; i++) {
      std::string entry(p + 20 * i, 20);
      if (entry.size() != 20 || entry.compare(18, 2, "\r\r") != 0)
        return void(error = "bad entry " + std::to_string(i));
      long offset = strtol(entry.c_str(), nullptr, 10);
      if (entry[17] == 'f') {
        free_entries[(int)i] = true;
        continue;
      }
      std::string head = std::to_string(i) + " 0 obj";
      if (bytes.compare((size_t)offset, head.size(), head) != 0)
        return void(error = "object " + std::to_string(i) + " not at its offset");
      size_t stop = bytes.find("endobj", (size_t)offset);
      size_t stream = bytes.find("stream", (size_t)offset);
      if (stream < stop) stop = stream;
      objects[(int)i] = bytes.substr((size_t)offset, stop - (size_t)offset);
    }
    size_t t = bytes.find("trailer", (size_t)xref);
    if (t == std::string::npos) return void(error = "no trailer");
    trailer = bytes.substr(t, sx.keyword - t);
  }

  static int ref(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(key + R"(\s*(\d+)\s+0\s+R)"))) return 0;
    return std::stoi(m[1]);
  }
  static long number(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(key + R"(\s+(-?\d+))"))) return -1;
    return std::stol(m[1]);
  }
  static std::vector<int> kids(const std::string& text) {
    std::vector<int> out;
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(R"(/Kids\s*\[([^\]]*)\])"))) return out;
    std::string list = m[1];
    std::regex r(R"((\d+)\s+0\s+R)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), r); it != std::sregex_iterator();
         ++it)
      out.push_back(std::stoi((*it)[1]));
    return out;
  }
  int root_pages() const {
    auto c = objects.find(ref(trailer, "/Root"));
    return c == objects.end() ? 0 : ref(c->second, "/Pages");
  }

  // The tree's shape: a node whose kids are pages is its page count; any
  // other node is its kids' shapes in brackets. Checks counts, parents and
  // types on the way, and collects the pages in order.
  std::string shape(int node, int parent, std::vector<int>* pages) const {
    auto it = objects.find(node);
    if (it == objects.end()) return "?missing";
    const std::string& text = it->second;
    if (text.find("/Type /Pages") == std::string::npos) return "?type";
    if (ref(text, "/Parent") != parent) return "?parent";
    std::vector<int> k = kids(text);
    long count = number(text, "/Count");
    bool leaf = !k.empty() && objects.count(k[0]) &&
                std::regex_search(objects.at(k[0]), std::regex(R"(/Type\s*/Page\b)"));
    if (k.empty()) return count == 0 ? "0" : "?count";
    if (leaf) {
      for (int page : k) {
        if (ref(objects.at(page), "/Parent") != node) return "?page parent";
        pages->push_back(page);
      }
      if (count != (long)k.size()) return "?count";
      return std::to_string(k.size());
    }
    std::string out = "(";
    size_t before = pages->size();
    for (size_t i = 0; i < k.size(); i++) out += (i ? " " : "") + shape(k[i], node, pages);
    if ((long)(pages->size() - before) != count) return "?count";
    return out + ")";
  }
};

// Writes a document of n pages with one line drawn on each; finishing it
// gives finished.
std::string write_document(const TempFolder& dir, const std::string& name, int pages,
                           const std::function<void(PdwContext*, int)>& each = nullptr,
                           int version = 14, int level = 6, int finished = 1) {
  std::string path = dir / name;
  PdwContext* ctx = pdw_create_file(path.c_str(), version);
  EXPECT_NE(ctx, nullptr);
  if (!ctx) return path;
  pdw_set_deflate_level(ctx, level);
  for (int i = 1; i <= pages; i++) {
    if (each) {
      each(ctx, i);
      continue;
    }
    pdw_begin_page(ctx, 612, 792, 0);
    pdw_printf(ctx, "0 0 1 RG 72 %d m 540 %d l S\n", 700 - i % 600, 700 - i % 600);
    pdw_end_page(ctx);
  }
  EXPECT_EQ(pdw_finish_file(ctx), finished);
  return path;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += (i ? " " : "") + s;
  return out;
}

}  // namespace

TEST(WriterDocument, PageTreeShapes) {
  TempFolder dir;
  std::string ten_leaves = "(" + repeat("10", 10) + ")";
  struct Case {
    int pages;
    std::string shape;
  } cases[] = {
      {1, "1"},
      {10, "10"},
      {11, "(10 1)"},
      {25, "(10 10 5)"},
      {101, "(" + ten_leaves + " 1)"},
      {1001, "((" + repeat(ten_leaves, 10) + ") 1)"},
  };
  for (const Case& c : cases) {
    std::string path = write_document(dir, "tree" + std::to_string(c.pages) + ".pdf", c.pages);
    expect_sound(path, c.pages);
    PdfFile pdf(read_file(path));
    ASSERT_EQ(pdf.error, "") << c.pages;
    std::vector<int> pages;
    EXPECT_EQ(pdf.shape(pdf.root_pages(), 0, &pages), c.shape) << c.pages << " pages";
    // The tree lists the pages in the order they were written, as qpdf sees them.
    auto r = run_program({"qpdf", "--json=2", "--json-key=pages", path});
    std::regex object_re(R"re("object": "(\d+) 0 R")re");
    std::vector<int> seen;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), object_re);
         it != std::sregex_iterator(); ++it)
      seen.push_back(std::stoi((*it)[1]));
    EXPECT_EQ(seen, pages);
    if (c.pages == 1001) {
      check_renders(dir, path, 1000, 1001);
    } else {
      check_renders(dir, path);
    }
  }
}

TEST(WriterDocument, FileLayout) {
  TempFolder dir;
  std::string path = write_document(dir, "layout.pdf", 2, nullptr, 14, 0);
  std::string bytes = read_file(path);
  // Header and binary comment each on a line; object 1 on a fresh line.
  EXPECT_EQ(bytes.substr(0, PDW_HEADER_LENGTH), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  EXPECT_TRUE(std::regex_search(bytes.substr(PDW_HEADER_LENGTH, 20), std::regex("^\\d+ 0 obj\\s")));
  EXPECT_NE(bytes.find(">> stream\r\n"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 7), "%%EOF\r\n");
  EXPECT_EQ(bytes.find("/Filter"), std::string::npos);  // level 0: no filter
  // Every "obj" is followed by a blank before the next token.
  EXPECT_FALSE(std::regex_search(bytes, std::regex(R"(\bobj[^\s])")));
  PdfFile pdf(bytes);
  ASSERT_EQ(pdf.error, "");
  EXPECT_NE(pdf.trailer.find("/Size " + std::to_string(pdf.objects.size() + 1)), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(pdf.trailer, m, std::regex("/ID\\[<([0-9A-F]{32})><([0-9A-F]{32})>\\]")));
  EXPECT_EQ(m[1], m[2]);
  EXPECT_NE(PdfFile::ref(pdf.trailer, "/Info"), 0);
  // A second document gets another identifier.
  std::string again = read_file(write_document(dir, "layout2.pdf", 2, nullptr, 14, 0));
  EXPECT_EQ(again.find(m[1].str()), std::string::npos);
  expect_sound(path, 2);
}

TEST(WriterDocument, BodyStartingWithLineFeedSurvives) {
  TempFolder dir;
  const std::string content = "\n0 0 1 RG 10 10 m 100 100 l S\n";
  std::string path = write_document(
      dir, "lf.pdf", 1,
      [&](PdwContext* ctx, int) {
        pdw_begin_page(ctx, 200, 200, 0);
        pdw_write_string(ctx, content.c_str());
        pdw_end_page(ctx);
      },
      14, 0);
  expect_sound(path, 1);
  check_renders(dir, path);
  PdfFile pdf(read_file(path));
  std::vector<int> pages;
  pdf.shape(pdf.root_pages(), 0, &pages);
  ASSERT_EQ(pages.size(), 1u);
  int stream = PdfFile::ref(pdf.objects[pages[0]], "/Contents");
  auto r = run_program(
      {"qpdf", "--show-object=" + std::to_string(stream), "--filtered-stream-data", path});
  EXPECT_EQ(r.out, content);
}

TEST(WriterDocument, ContentStreamsAndLengths) {
  TempFolder dir;
  for (int level : {0, 6}) {
    std::string path = write_document(
        dir, "three" + std::to_string(level) + ".pdf", 1,
        [](PdwContext* ctx, int) {
          pdw_begin_page(ctx, 300, 300, 0);
          EXPECT_EQ(pdw_begin_content_stream(ctx), 1);  // already open
          pdw_write_string(ctx, "1 0 0 RG 0 0 m 300 300 l S\n");
          pdw_end_content_stream(ctx);
          EXPECT_EQ(pdw_begin_content_stream(ctx), 2);
          pdw_write_string(ctx, "0 1 0 RG 0 300 m 300 0 l S\n");
          pdw_end_content_stream(ctx);
          EXPECT_EQ(pdw_begin_content_stream(ctx), 3);
          pdw_write_string(ctx, "0 0 1 RG 0 150 m 300 150 l S\n");
          pdw_end_page(ctx);
        },
        14, level);
    expect_sound(path, 1);
    check_renders(dir, path);
    PdfFile pdf(read_file(path));
    std::vector<int> pages;
    pdf.shape(pdf.root_pages(), 0, &pages);
    ASSERT_EQ(pages.size(), 1u);
    const std::string& page = pdf.objects[pages[0]];
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m, std::regex(R"(/Contents\[((\d+ 0 R ){3})\])")));
    std::string listed = m[1];
    // Each stream's /Length is the stored byte count.
    std::regex ref_re(R"((\d+) 0 R)");
    int n = 0;
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), ref_re);
         it != std::sregex_iterator(); ++it, ++n) {
      int stream = std::stoi((*it)[1]);
      long length = PdfFile::number(pdf.objects[stream], "/Length");
      ASSERT_GT(length, 0);
      size_t at =
          pdf.bytes.find("stream\r\n", pdf.bytes.find(std::to_string(stream) + " 0 obj")) + 8;
      EXPECT_EQ(pdf.bytes.compare(at + (size_t)length, 10, "\rendstream"), 0);
      EXPECT_EQ(pdf.objects[stream].find("/Filter") != std::string::npos, level != 0);
    }
    EXPECT_EQ(n, 3);
  }
}

TEST(WriterDocument, BoxesRotationAndSizeLimits) {
  TempFolder dir;
  ErrorCapture errors;
  std::string path = write_document(dir, "boxes.pdf", 4, [](PdwContext* ctx, int i) {
    static const int rotations[] = {0, 90, 180, 270};
    pdw_set_page_rotation(ctx, rotations[i - 1]);
    pdw_begin_page(ctx, 400, 500, 0);
    if (i == 1) {
      pdw_set_page_box(ctx, 0, 10, 20, 300, 400.5f);
      pdw_set_page_box(ctx, 1, 5, 5, 395, 495);
      pdw_set_page_box(ctx, 2, 15, 25, 290, 390);
      pdw_set_page_box(ctx, 3, 20, 30, 280, 380);
    }
    pdw_end_page(ctx);
  });
  expect_sound(path, 4);
  check_renders(dir, path);
  auto r = run_program({"pdfinfo", "-box", "-f", "1", "-l", "4", path});
  EXPECT_NE(r.out.find("Page    1 CropBox:      10.00    20.00   300.00   400.50"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Page    1 BleedBox:      5.00     5.00   395.00   495.00"),
            std::string::npos);
  EXPECT_NE(r.out.find("Page    1 TrimBox:      15.00    25.00   290.00   390.00"),
            std::string::npos);
  EXPECT_NE(r.out.find("Page    1 ArtBox:       20.00    30.00   280.00   380.00"),
            std::string::npos);
  EXPECT_TRUE(std::regex_search(r.out, std::regex("Page +1 rot: +0\n"))) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("Page +2 rot: +90\n")));
  EXPECT_TRUE(std::regex_search(r.out, std::regex("Page +3 rot: +180\n")));
  EXPECT_TRUE(std::regex_search(r.out, std::regex("Page +4 rot: +270\n")));
  std::string bytes = read_file(path);
  EXPECT_EQ(bytes.find("/Rotate 0"), std::string::npos);
  EXPECT_TRUE(reported.empty());

  // Page sizes: PDF 1.3 and later allow 3 to 14400 (code 11), PDF 1.2 72
  // to 3240 (code 3); out-of-limit pages are written all the same. A size
  // that is not a finite number above 0 is refused (code 9): no page, and a
  // document without pages leaves no file.
  struct SizeCase {
    int version;
    float width, height;
    int code;
  } sizes[] = {
      {14, 2, 800, PDW_ERR_LIMIT},
      {14, 14401, 100, PDW_ERR_LIMIT},
      {14, 1e9f, 200, PDW_ERR_LIMIT},
      {14, 3, 14400, 0},
      {12, 4000, 4000, PDW_ERR_STATE},
      {12, 71, 100, PDW_ERR_STATE},
      {12, 3240, 72, 0},
      {13, 4000, 4000, 0},
      {11, 20000, 2, 0},
      {14, 0, 100, PDW_ERR_RANGE},
      {14, 100, -5, PDW_ERR_RANGE},
      {14, NAN, 100, PDW_ERR_RANGE},
      {14, 100, INFINITY, PDW_ERR_RANGE},
      {11, -INFINITY, 100, PDW_ERR_RANGE},
  };
  for (const SizeCase& s : sizes) {
    reported.clear();
    std::string name = "size" + std::to_string(s.version) + "_" + std::to_string(s.width) + "_" +
                       std::to_string(s.height) + ".pdf";
    std::string p = write_document(
        dir, name, 1,
        [&](PdwContext* ctx, int) {
          pdw_begin_page(ctx, s.width, s.height, 0);
          pdw_end_page(ctx);
        },
        s.version, 6, s.code == PDW_ERR_RANGE ? 0 : 1);
    if (s.code) {
      EXPECT_TRUE(errors.has(s.code)) << name;
    } else {
      EXPECT_TRUE(reported.empty()) << name;
    }
    if (s.code == PDW_ERR_RANGE) {
      EXPECT_FALSE(sheaf_test::path_exists(p)) << name;
      continue;
    }
    std::string expected =
        "/MediaBox[0 0 " + std::to_string((int)s.width) + " " + std::to_string((int)s.height) + "]";
    EXPECT_NE(read_file(p).find(expected), std::string::npos) << name;
    expect_sound(p, 1);
    // A page of a billion points is no page to draw at any resolution.
    if (s.width <= 2 * PDW_MAX_PAGE_SIZE) check_renders(dir, p);
  }
}

TEST(WriterDocument, VersionRaisedDuringTheDocument) {
  TempFolder dir;
  std::string path = write_document(dir, "raised.pdf", 3, [](PdwContext* ctx, int i) {
    if (i == 2) pdw_set_version(ctx, 17);
    pdw_begin_page(ctx, 100, 100, 0);
    pdw_end_page(ctx);
  });
  std::string bytes = read_file(path);
  EXPECT_EQ(bytes.substr(0, 9), "%PDF-1.7\n");
  // The header is rewritten in place: nothing follows the end marker, and
  // every object stays at the offset its table gives.
  EXPECT_EQ(bytes.substr(bytes.size() - 7), "%%EOF\r\n");
  EXPECT_EQ(PdfFile(bytes).error, "");
  auto r = run_program({"pdfinfo", path});
  EXPECT_TRUE(std::regex_search(r.out, std::regex("PDF version: +1.7\n"))) << r.out;
  expect_sound(path, 3);

  // In memory the header is brought up to date in the buffer.
  PdwContext* ctx = pdw_new();
  ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
  pdw_begin_page(ctx, 100, 100, 0);
  pdw_end_page(ctx);
  pdw_set_version(ctx, 16);
  ASSERT_EQ(pdw_end_document(ctx), 1);
  size_t n = 0;
  const unsigned char* p = pdw_output_data(ctx, &n);
  std::string memory((const char*)p, n);
  EXPECT_EQ(memory.substr(0, 9), "%PDF-1.6\n");
  sheaf_test::write_file(dir / "memory.pdf", memory);
  expect_sound(dir / "memory.pdf", 1);
  pdw_output_consume(ctx, n);
  pdw_delete(ctx);
}

namespace {

// Bytes passed on as they are written, as to a pipe: no seek back.
std::string passed_on;
size_t pass_on(PdwContext*, const void* bytes, size_t length) {
  passed_on.append((const char*)bytes, length);
  return length;
}

// A new document at version on a road: "file" (path), "memory", or
// "passed on" as written; null when it cannot be started.
PdwContext* start_on_road(const std::string& road, const std::string& path, int version) {
  if (road == "file") return pdw_create_file(path.c_str(), version);
  PdwContext* ctx = pdw_new();
  pdw_set_version(ctx, version);
  if (pdw_open_output(ctx, nullptr) != 1) {
    pdw_delete(ctx);
    return nullptr;
  }
  passed_on.clear();
  if (road == "passed on") pdw_set_write_callback(ctx, pass_on);
  return ctx;
}

// Ends the document of start_on_road and releases the context; the bytes
// of every road end up at path. Result the end's.
int end_on_road(PdwContext* ctx, const std::string& road, const std::string& path) {
  if (road == "file") return pdw_finish_file(ctx);
  int ended = pdw_end_document(ctx);
  size_t n = 0;
  const unsigned char* p = pdw_output_data(ctx, &n);
  sheaf_test::write_file(path, passed_on + std::string((const char*)p, n));
  pdw_output_consume(ctx, n);
  pdw_delete(ctx);
  return ended;
}

// Takes over on ctx the encryption that another document was given (as the
// program repeats a source file's). Result pdw_repeat_encryption's.
int repeat_encryption(PdwContext* ctx, int kind, int key_length) {
  sheaf_test::MemoryDoc source;
  int ok = pdw_setup_encryption(source.ctx, kind, -4, key_length, "o", 1, "u", 1) == 1;
  const PdwEncryptionState& e = source.ctx->encryption;
  PdwRepeatedEncryption repeated{};
  repeated.kind = e.kind;
  repeated.revision = e.revision;
  repeated.permissions = e.permissions;
  repeated.key_length = e.key_length;
  memcpy(repeated.key, e.key, sizeof repeated.key);
  memcpy(repeated.owner_value, e.owner_value, sizeof repeated.owner_value);
  memcpy(repeated.user_value, e.user_value, sizeof repeated.user_value);
  memcpy(repeated.id, e.id_first, sizeof repeated.id);
  // The source document ends whole.
  pdw_begin_page(source.ctx, 100, 100, 0);
  pdw_end_page(source.ctx);
  pdw_end_document(source.ctx);
  return ok ? pdw_repeat_encryption(ctx, &repeated) : 0;
}

}  // namespace

// The version written is what the document's features need, whatever the
// output: a file, in memory, or passed on as written (no seek back to the
// header); a version without a header of its own is reported.
TEST(WriterDocument, VersionFollowsTheEncryptionOnEveryRoad) {
  TempFolder dir;
  ErrorCapture errors;
  // Each encryption raises a version asked below its own, to its own: RC4
  // with a 5-byte key 1.1, with a 16-byte key 1.4 (without compression,
  // which needs 1.2 of its own); so does a source file's encryption
  // repeated.
  struct Road {
    const char* name;
    int kind;
    int key_length;
    const char* header;
    int version;
    int level;
    bool repeated;
  } roads[] = {
      {"file", PDW_ENCRYPTION_AES, 16, "%PDF-1.6", 14, 6, false},
      {"memory", PDW_ENCRYPTION_AES, 16, "%PDF-1.6", 14, 6, false},
      {"passed on", PDW_ENCRYPTION_AES, 16, "%PDF-1.6", 14, 6, false},
      {"passed on", PDW_ENCRYPTION_RC4, 16, "%PDF-1.4", 14, 6, false},
      {"file", PDW_ENCRYPTION_RC4, 5, "%PDF-1.1", 10, 0, false},
      {"file", PDW_ENCRYPTION_RC4, 16, "%PDF-1.4", 10, 0, false},
      {"memory", PDW_ENCRYPTION_RC4, 5, "%PDF-1.1", 10, 0, false},
      {"passed on", PDW_ENCRYPTION_RC4, 16, "%PDF-1.4", 11, 0, false},
      {"file", PDW_ENCRYPTION_AES, 16, "%PDF-1.6", 14, 6, true},
      {"passed on", PDW_ENCRYPTION_RC4, 16, "%PDF-1.4", 10, 0, true},
      {"memory", PDW_ENCRYPTION_RC4, 5, "%PDF-1.1", 10, 0, true},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(std::string(road.name) + ", key of " + std::to_string(road.key_length) +
                 " bytes, version " + std::to_string(road.version) +
                 (road.repeated ? ", repeated" : ""));
    std::string path = dir / "road.pdf";
    PdwContext* ctx = start_on_road(road.name, path, road.version);
    ASSERT_NE(ctx, nullptr);
    pdw_set_deflate_level(ctx, road.level);
    if (road.repeated) {
      ASSERT_EQ(repeat_encryption(ctx, road.kind, road.key_length), 1);
    } else {
      ASSERT_EQ(pdw_setup_encryption(ctx, road.kind, -4, road.key_length, "o", 1, "u", 1), 1);
    }
    pdw_begin_page(ctx, 200, 200, 0);
    pdw_end_page(ctx);
    ASSERT_EQ(end_on_road(ctx, road.name, path), 1);
    EXPECT_EQ(read_file(path).substr(0, 8), road.header);
    auto r = run_program({"qpdf", "--password=u", "--check", path});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  }
  EXPECT_TRUE(reported.empty());

  // A header taken from memory before the encryption cannot say a higher
  // version: the encryption, set up or repeated, is refused; one that
  // already says the version the encryption needs takes it.
  struct Taken {
    int version;
    int kind;
    int key_length;
    bool repeated;
    bool accepted;
  } taken[] = {
      {14, PDW_ENCRYPTION_AES, 16, false, false}, {14, PDW_ENCRYPTION_AES, 16, true, false},
      {10, PDW_ENCRYPTION_RC4, 5, false, false},  {16, PDW_ENCRYPTION_AES, 16, false, true},
      {16, PDW_ENCRYPTION_AES, 16, true, true},   {14, PDW_ENCRYPTION_RC4, 16, false, true},
      {11, PDW_ENCRYPTION_RC4, 5, false, true},   {17, PDW_ENCRYPTION_RC4, 16, true, true},
  };
  for (const Taken& t : taken) {
    SCOPED_TRACE("header taken at version " + std::to_string(t.version) + ", key of " +
                 std::to_string(t.key_length) + " bytes" + (t.repeated ? ", repeated" : ""));
    reported.clear();
    PdwContext* ctx = start_on_road("memory", "", t.version);
    ASSERT_NE(ctx, nullptr);
    pdw_set_deflate_level(ctx, 0);
    size_t n = 0;
    const unsigned char* header = pdw_output_data(ctx, &n);
    std::string bytes((const char*)header, n);
    pdw_output_consume(ctx, n);
    int result = t.repeated ? repeat_encryption(ctx, t.kind, t.key_length)
                            : pdw_setup_encryption(ctx, t.kind, -4, t.key_length, "o", 1, "u", 1);
    EXPECT_EQ(result, t.accepted ? 1 : 0);
    EXPECT_EQ(reported, t.accepted ? std::vector<int>{} : std::vector<int>{PDW_ERR_STATE});
    EXPECT_EQ(pdw_cipher_enabled(ctx), t.accepted ? 1 : 0);
    pdw_begin_page(ctx, 200, 200, 0);
    pdw_end_page(ctx);
    ASSERT_EQ(end_on_road(ctx, "memory", dir / "taken.pdf"), 1);
    bytes += read_file(dir / "taken.pdf");
    sheaf_test::write_file(dir / "taken.pdf", bytes);
    EXPECT_EQ(bytes.substr(0, 8), "%PDF-1." + std::to_string(t.version % 10));
    auto r = run_program({"qpdf", "--password=u", "--check", dir / "taken.pdf"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  }

  // Versions without a header of their own are reported (code 11). One
  // below 1.0 counts as 1.7 from the open on: compression, which needs 1.2,
  // leaves it, and a page within the limits of 1.7 but not of 1.2 is not
  // reported (the second page is begun after the first one's compressed
  // stream). One above 1.8 is written as 1.7.
  struct Asked {
    int version;
    int level;
    const char* header;
    std::vector<int> codes;
  } asked[] = {
      {20, 0, "%PDF-1.7", {PDW_ERR_LIMIT}},        {19, 6, "%PDF-1.7", {PDW_ERR_LIMIT}},
      {9, 0, "%PDF-1.7", {PDW_ERR_LIMIT}},         {9, 6, "%PDF-1.7", {PDW_ERR_LIMIT}},
      {0, 6, "%PDF-1.7", {PDW_ERR_LIMIT}},         {-1, 6, "%PDF-1.7", {PDW_ERR_LIMIT}},
      {INT32_MIN, 6, "%PDF-1.7", {PDW_ERR_LIMIT}}, {18, 6, "%PDF-1.8", {}},
      {10, 6, "%PDF-1.2", {PDW_ERR_STATE}},
  };
  for (const Asked& a : asked) {
    SCOPED_TRACE("version " + std::to_string(a.version) + ", level " + std::to_string(a.level));
    reported.clear();
    std::string path = write_document(
        dir, "asked.pdf", 2,
        [](PdwContext* ctx, int) {
          pdw_begin_page(ctx, 50, 50, 0);
          pdw_printf(ctx, "0 0 m 50 50 l S\n");
          pdw_end_page(ctx);
        },
        a.version, a.level);
    std::string bytes = read_file(path);
    EXPECT_EQ(bytes.substr(0, 8), a.header);
    EXPECT_EQ(reported, a.codes);
    auto r = run_program({"pdfinfo", path});
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex(std::string("PDF version: +") + (a.header + 5))))
        << r.out;
  }
}

namespace {

// A page's feature, drawn on the open page.
struct Feature {
  const char* name;
  void (*draw)(PdwContext* ctx);
};

void show_in(PdwContext* ctx, const char* font, const char* encoding, int embed) {
  int index = pdw_find_font(ctx, font, encoding, embed);
  ASSERT_GE(index, 0) << font;
  pdw_set_font(ctx, index, 12);
  pdw_show_text_at(ctx, "Feature text", 10, 100);
}

// The folder of the test's files.
std::string g_feature_dir;

// A GIF of one pixel whose colour 0 is transparent.
const char kTransparentGif[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00"
    "\x00\x00\x00\xFF\xFF\xFF"
    "\x21\xF9\x04\x01\x00\x00\x00\x00"
    "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"
    "\x08\x04\x00\x01\x04\x04\x00\x3B";

void place_transparent_gif(PdwContext* ctx) {
  std::string path = g_feature_dir + "/key.gif";
  sheaf_test::write_file(path, std::string(kTransparentGif, sizeof kTransparentGif - 1));
  int32_t image = pdw_open_image(ctx, "gif", path.c_str(), nullptr, 0);
  ASSERT_GE(image, 0);
  pdw_place_image(ctx, image, 10, 10, 20);
  pdw_close_image(ctx, image);
}

// A PNG of one gray pixel, whose compressed data are passed through.
std::string gray_png() {
  auto be32 = [](uint32_t v) {
    return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::string body = type + data;
    uint32_t crc = (uint32_t)crc32(0, (const Bytef*)body.data(), (uInt)body.size());
    return be32((uint32_t)data.size()) + body + be32(crc);
  };
  unsigned char packed[64];
  uLongf packed_length = sizeof packed;
  const unsigned char row[2] = {0, 0x80};
  compress(packed, &packed_length, row, sizeof row);
  return std::string("\x89PNG\r\n\x1A\n", 8) +
         chunk("IHDR", be32(1) + be32(1) + std::string("\x08\0\0\0\0", 5)) +
         chunk("IDAT", std::string((const char*)packed, packed_length)) + chunk("IEND", "");
}

void place_png(PdwContext* ctx) {
  std::string path = g_feature_dir + "/gray.png";
  sheaf_test::write_file(path, gray_png());
  int32_t image = pdw_open_image(ctx, "png", path.c_str(), nullptr, 0);
  ASSERT_GE(image, 0);
  pdw_place_image(ctx, image, 10, 10, 20);
  pdw_close_image(ctx, image);
}

// A progressive JPEG made with ImageMagick, placed.
void place_progressive_jpeg(PdwContext* ctx) {
  std::string path = g_feature_dir + "/progressive.jpg";
  if (access(path.c_str(), R_OK) != 0) {
    auto made = run_program(
        {"convert", "-size", "16x16", "gradient:white-black", "-interlace", "JPEG", path});
    ASSERT_EQ(made.exit_status, 0) << made.err;
  }
  int32_t image = pdw_open_image(ctx, "jpeg", path.c_str(), nullptr, 0);
  if (image < 0) return;  // refused: the header cannot say its version
  pdw_place_image(ctx, image, 10, 10, 2);
  pdw_close_image(ctx, image);
}

const Feature kFeatures[] = {
    {"a line", [](PdwContext* ctx) { pdw_printf(ctx, "10 10 m 100 100 l S\n"); }},
    {"a standard font", [](PdwContext* ctx) { show_in(ctx, "Helvetica", "WinAnsi", 0); }},
    {"a TrueType font", [](PdwContext* ctx) { show_in(ctx, "DejaVuSans", "WinAnsi", 0); }},
    {"a TrueType program (FontFile2)",
     [](PdwContext* ctx) { show_in(ctx, "LiberationSans", "WinAnsi", 1); }},
    {"a TrueType font in Identity-H (Type 0, ToUnicode)",
     [](PdwContext* ctx) { show_in(ctx, "DejaVuSans", "Identity-H", 1); }},
    {"a CFF program (FontFile3)",
     [](PdwContext* ctx) { show_in(ctx, "NimbusSans-Regular.otf", "WinAnsi", 1); }},
    {"a CJK TrueType font (90ms-RKSJ-H)",
     [](PdwContext* ctx) { show_in(ctx, "ipag", "WinAnsi", 0); }},
    {"a web link",
     [](PdwContext* ctx) { ASSERT_EQ(pdw_add_web_link(ctx, 10, 10, 50, 50, "https://a.b/"), 1); }},
    {"a link with a border style",
     [](PdwContext* ctx) {
       ASSERT_EQ(pdw_set_border_style(ctx, PDW_BORDER_KEY_DASHED, 2), 1);
       ASSERT_EQ(pdw_add_page_link(ctx, 10, 10, 50, 50, 1, nullptr), 1);
     }},
    {"a BleedBox", [](PdwContext* ctx) { pdw_set_page_box(ctx, PDW_BOX_BLEED, 5, 5, 195, 195); }},
    {"a CropBox", [](PdwContext* ctx) { pdw_set_page_box(ctx, PDW_BOX_CROP, 5, 5, 195, 195); }},
    {"a TrimBox by its parameters",
     [](PdwContext* ctx) {
       pdw_set_parameter(ctx, PDW_PARAM_TRIM_BOX_LLX, 5);
       pdw_set_parameter(ctx, PDW_PARAM_TRIM_BOX_LLY, 5);
       pdw_set_parameter(ctx, PDW_PARAM_TRIM_BOX_URX, 195);
       pdw_set_parameter(ctx, PDW_PARAM_TRIM_BOX_URY, 195);
     }},
    {"a progressive JPEG", place_progressive_jpeg},
    {"a CID-keyed font (HeiseiMin-W3, 90ms-RKSJ-H)",
     [](PdwContext* ctx) { show_in(ctx, "HeiseiMin-W3", "90ms-RKSJ-H", 0); }},
    {"a CID-keyed font whose CMap is PDF 1.4's (STSong-Light, GBKp-EUC-H)",
     [](PdwContext* ctx) { show_in(ctx, "STSong-Light", "GBKp-EUC-H", 0); }},
    {"a page transition", [](PdwContext* ctx) { pdw_set_page_effect(ctx, PDW_EFFECT_WIPE); }},
    {"a separation",
     [](PdwContext* ctx) {
       pdw_set_cmyk(ctx, "fill", 0, 1, 0, 0);
       int32_t spot = pdw_add_colorspace(ctx, PDW_COLORSPACE_SEPARATION, "Spot");
       ASSERT_GE(spot, 0);
       pdw_set_spot_color(ctx, "fill", spot, 0.5f);
       pdw_printf(ctx, "10 10 50 50 re f\n");
     }},
    {"a pattern space",
     [](PdwContext* ctx) {
       pdw_set_rgb(ctx, "fill", 1, 0, 0);
       ASSERT_GE(pdw_add_colorspace(ctx, PDW_COLORSPACE_PATTERN, nullptr), 0);
     }},
    {"an image with a transparent colour", place_transparent_gif},
    {"a PNG image passed through (FlateDecode)", place_png},
};

const Feature* feature(const std::string& name) {
  for (const Feature& f : kFeatures)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

// The version written is the one asked for, raised to what the features of
// the document need: compression (FlateDecode) PDF 1.2, a TrueType font
// and its program 1.1, a Type 0 font with its ToUnicode map and a CFF
// program 1.2, a CID-keyed font 1.3 or its CMap's version, a web link 1.1,
// a link's border style 1.6, a page transition 1.1, a separation, a
// progressive JPEG, a BleedBox and a TrimBox 1.3; a version asked above them
// stays. A header that has left the output for good refuses a font, an
// image or a box that needs more, and a link's border style is left out.
TEST(WriterDocument, VersionRisesToWhatTheFeaturesNeed) {
  TempFolder dir;
  ErrorCapture errors;
  struct Row {
    const char* feature;
    int version;
    int level;
    const char* header;
    const char* road;
  } rows[] = {
      {"a line", 10, 0, "%PDF-1.0", "file"},
      {"a line", 10, 6, "%PDF-1.2", "file"},
      {"a line", 11, 6, "%PDF-1.2", "passed on"},
      {"a standard font", 10, 0, "%PDF-1.0", "file"},
      {"a TrueType font", 10, 0, "%PDF-1.1", "file"},
      {"a TrueType program (FontFile2)", 10, 0, "%PDF-1.1", "file"},
      {"a TrueType program (FontFile2)", 11, 6, "%PDF-1.2", "file"},
      {"a TrueType font in Identity-H (Type 0, ToUnicode)", 10, 0, "%PDF-1.2", "file"},
      {"a TrueType font in Identity-H (Type 0, ToUnicode)", 11, 0, "%PDF-1.2", "memory"},
      {"a TrueType font in Identity-H (Type 0, ToUnicode)", 11, 0, "%PDF-1.2", "passed on"},
      {"a TrueType font in Identity-H (Type 0, ToUnicode)", 16, 6, "%PDF-1.6", "file"},
      {"a CFF program (FontFile3)", 11, 0, "%PDF-1.2", "file"},
      {"a CJK TrueType font (90ms-RKSJ-H)", 10, 0, "%PDF-1.2", "file"},
      {"a web link", 10, 0, "%PDF-1.1", "file"},
      {"a link with a border style", 10, 0, "%PDF-1.6", "file"},
      {"a link with a border style", 12, 0, "%PDF-1.6", "passed on"},
      {"a link with a border style", 17, 6, "%PDF-1.7", "memory"},
      {"a BleedBox", 10, 0, "%PDF-1.3", "file"},
      {"a BleedBox", 12, 6, "%PDF-1.3", "passed on"},
      {"a CropBox", 10, 0, "%PDF-1.0", "file"},
      {"a TrimBox by its parameters", 11, 0, "%PDF-1.3", "memory"},
      {"a progressive JPEG", 10, 0, "%PDF-1.3", "file"},
      {"a progressive JPEG", 12, 6, "%PDF-1.3", "passed on"},
      {"a CID-keyed font (HeiseiMin-W3, 90ms-RKSJ-H)", 10, 0, "%PDF-1.3", "file"},
      {"a CID-keyed font whose CMap is PDF 1.4's (STSong-Light, GBKp-EUC-H)", 12, 0, "%PDF-1.4",
       "memory"},
      {"a page transition", 10, 0, "%PDF-1.1", "passed on"},
      {"a separation", 11, 0, "%PDF-1.3", "file"},
      {"a separation", 14, 6, "%PDF-1.4", "file"},
      {"a pattern space", 10, 0, "%PDF-1.2", "file"},
      {"an image with a transparent colour", 12, 0, "%PDF-1.3", "file"},
      {"a PNG image passed through (FlateDecode)", 11, 0, "%PDF-1.2", "file"},
  };
  g_feature_dir = dir / "";
  for (const Row& row : rows) {
    std::string road = row.road;
    SCOPED_TRACE(std::string(row.feature) + ", version " + std::to_string(row.version) +
                 ", level " + std::to_string(row.level) + ", " + road);
    const Feature* f = feature(row.feature);
    ASSERT_NE(f, nullptr);
    reported.clear();
    std::string path = dir / "feature.pdf";
    PdwContext* ctx = start_on_road(road, path, row.version);
    ASSERT_NE(ctx, nullptr);
    pdw_set_deflate_level(ctx, row.level);
    pdw_begin_page(ctx, 200, 200, 0);
    f->draw(ctx);
    pdw_end_page(ctx);
    ASSERT_EQ(end_on_road(ctx, road, path), 1);
    std::string bytes = read_file(path);
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')), row.header);
    auto r = run_program({"qpdf", "--check", path});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    // Nothing was refused (the searches for a font report a category of
    // the configuration that lacks it, code 10).
    for (int code : reported) EXPECT_EQ(code, PDW_ERR_FORMAT);
  }

  // Passed on with the header gone before the font was asked for: the
  // file, which says PDF 1.1, cannot take a Type 0 font.
  PdwContext* ctx = start_on_road("passed on", dir / "taken.pdf", 11);
  ASSERT_NE(ctx, nullptr);
  pdw_set_deflate_level(ctx, 0);
  pdw_begin_page(ctx, 200, 200, 0);
  pdw_end_page(ctx);
  ASSERT_EQ(passed_on.substr(0, 8), "%PDF-1.1");
  reported.clear();
  pdw_begin_page(ctx, 200, 200, 0);
  EXPECT_LT(pdw_find_font(ctx, "DejaVuSans", "Identity-H", 1), 0);
  // Refused as a font shown through two-byte codes, then as a CID-keyed
  // font (PDF 1.3).
  EXPECT_EQ(reported, (std::vector<int>{PDW_ERR_STATE, PDW_ERR_STATE}));
  EXPECT_GE(pdw_find_font(ctx, "DejaVuSans", "WinAnsi", 0), 0);
  pdw_end_page(ctx);
  ASSERT_EQ(end_on_road(ctx, "passed on", dir / "taken.pdf"), 1);
  EXPECT_EQ(run_program({"qpdf", "--check", dir / "taken.pdf"}).exit_status, 0);

  // The same header, gone at 1.1, cannot say PDF 1.3 or 1.6 either: each of
  // these is reported (code 3) and refused, or left out of the link, which
  // keeps its /Border array.
  struct Gone {
    const char* feature;
    const char* left_out;
    const char* kept;
  } gone[] = {
      {"a link with a border style", "/BS", "/Border [0 0 2 [3 3]] "},
      {"a BleedBox", "/BleedBox", "/MediaBox"},
      {"a TrimBox by its parameters", "/TrimBox", "/MediaBox"},
      {"a progressive JPEG", "/DCTDecode", "/MediaBox"},
  };
  for (const Gone& g : gone) {
    SCOPED_TRACE(g.feature);
    ctx = start_on_road("passed on", dir / "gone.pdf", 11);
    ASSERT_NE(ctx, nullptr);
    pdw_set_deflate_level(ctx, 0);
    pdw_begin_page(ctx, 200, 200, 0);
    pdw_end_page(ctx);
    reported.clear();
    pdw_begin_page(ctx, 200, 200, 0);
    feature(g.feature)->draw(ctx);
    pdw_end_page(ctx);
    ASSERT_EQ(end_on_road(ctx, "passed on", dir / "gone.pdf"), 1);
    EXPECT_FALSE(reported.empty());
    for (int code : reported) EXPECT_EQ(code, PDW_ERR_STATE);
    std::string bytes = read_file(dir / "gone.pdf");
    EXPECT_EQ(bytes.substr(0, 8), "%PDF-1.1");
    EXPECT_EQ(bytes.find(g.left_out), std::string::npos);
    EXPECT_NE(bytes.find(g.kept), std::string::npos);
    auto r = run_program({"qpdf", "--check", dir / "gone.pdf"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  }
}

TEST(WriterDocument, UnwrittenNumbersBecomeFreeEntries) {
  TempFolder dir;
  int unused = 0;
  std::string path = write_document(dir, "free.pdf", 2, [&](PdwContext* ctx, int i) {
    if (i == 1) unused = pdw_new_object_number(ctx);
    pdw_begin_page(ctx, 100, 100, 0);
    pdw_end_page(ctx);
  });
  expect_sound(path, 2);
  PdfFile pdf(read_file(path));
  ASSERT_EQ(pdf.error, "");
  ASSERT_GT(unused, 0);
  EXPECT_TRUE(pdf.free_entries[unused]);
  EXPECT_TRUE(pdf.free_entries[0]);
  EXPECT_EQ(pdf.objects.count(unused), 0u);
}

// A new document without pages is refused: nothing is written, and the
// document stays open for a page (pdw_end_document), or is given up and
// leaves no file (pdw_finish_file).
TEST(WriterDocument, DocumentWithoutPages) {
  TempFolder dir;
  ErrorCapture errors;
  std::string path = dir / "empty.pdf";
  PdwContext* ctx = pdw_create_file(path.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(pdw_end_document(ctx), 0);
  EXPECT_EQ(reported, std::vector<int>{PDW_ERR_STATE});
  EXPECT_EQ(pdw_current_scope(ctx), PDW_SCOPE_DOCUMENT);
  pdw_begin_page(ctx, 200, 200, 0);
  pdw_end_page(ctx);
  EXPECT_EQ(pdw_finish_file(ctx), 1);
  expect_sound(path, 1);

  reported.clear();
  path = dir / "never.pdf";
  ctx = pdw_create_file(path.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(pdw_finish_file(ctx), 0);
  EXPECT_EQ(reported, std::vector<int>{PDW_ERR_STATE});
  EXPECT_EQ(access(path.c_str(), F_OK), -1);

  // In memory the same: refused, then ended with a page.
  ctx = pdw_new();
  ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
  EXPECT_EQ(pdw_end_document(ctx), 0);
  pdw_begin_page(ctx, 200, 200, 0);
  pdw_end_page(ctx);
  EXPECT_EQ(pdw_end_document(ctx), 1);
  size_t n = 0;
  const unsigned char* p = pdw_output_data(ctx, &n);
  sheaf_test::write_file(dir / "memory.pdf", std::string((const char*)p, n));
  expect_sound(dir / "memory.pdf", 1);
  pdw_output_consume(ctx, n);
  pdw_delete(ctx);
}

// A file already at the path is replaced whole, whether it was empty (the
// temporary file of an output) or longer than the new document.
TEST(WriterDocument, ExistingFileReplacedWhole) {
  TempFolder dir;
  std::string fresh = write_document(dir, "fresh.pdf", 2);
  std::string expected_size = std::to_string(read_file(fresh).size());
  for (const std::string& before : {std::string(), std::string(200000, 'x')}) {
    sheaf_test::write_file(dir / "existing.pdf", before);
    std::string path = write_document(dir, "existing.pdf", 2);
    std::string text = read_file(path);
    EXPECT_EQ(std::to_string(text.size()), expected_size) << before.size();
    EXPECT_EQ(text.find("xxxx"), std::string::npos);
    auto r = run_program({"qpdf", "--check", path});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  }
}

TEST(WriterDocument, OutputFailures) {
  TempFolder dir;
  // A file that cannot be created.
  EXPECT_EQ(pdw_create_file((dir / "no/such/folder/x.pdf").c_str(), 14), nullptr);
  PdwContext* ctx = pdw_new();
  EXPECT_EQ(pdw_open_output(ctx, (dir / "no/x.pdf").c_str()), -1);
  EXPECT_EQ(pdw_current_scope(ctx), PDW_SCOPE_OBJECT);
  pdw_delete(ctx);

  // Offsets beyond 2^31 cannot be written into the table: the document
  // fails instead of writing wrong offsets.
  ctx = pdw_new();
  ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
  pdw_begin_page(ctx, 100, 100, 0);
  pdw_end_page(ctx);
  size_t n = 0;
  pdw_output_data(ctx, &n);
  pdw_output_consume(ctx, n);
  pdw_output_continue_at(ctx, 2147483000);  // as if 2 GB had been written
  pdw_begin_page(ctx, 100, 100, 0);
  pdw_end_page(ctx);
  EXPECT_EQ(pdw_end_document(ctx), 0);
  const unsigned char* p = pdw_output_data(ctx, &n);
  EXPECT_EQ(std::string((const char*)p, n).find("%%EOF"), std::string::npos);
  pdw_delete(ctx);
}

TEST(WriterDocument, InsertPositionIgnoredOnNewFile) {
  TempFolder dir;
  std::string path = write_document(dir, "insert.pdf", 3, [](PdwContext* ctx, int i) {
    pdw_begin_page(ctx, 100.0f * i, 100, i == 3 ? 1 : 0);
    pdw_end_page(ctx);
  });
  expect_sound(path, 3);
  auto r = run_program({"pdfinfo", "-f", "3", "-l", "3", path});
  EXPECT_TRUE(std::regex_search(r.out, std::regex("Page +3 size: +300 x 100 pts"))) << r.out;
}

TEST(WriterDocument, StandardOutput) {
  TempFolder dir;
  auto r = run_program({std::string(SHEAF_EXAMPLES_DIR) + "/make_sample", "-", "3", "Piped"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 8), "%PDF-1.4");
  sheaf_test::write_file(dir / "piped.pdf", r.out);
  expect_sound(dir / "piped.pdf", 3);
}

// A document written to "-" where the standard output is a file opened for
// appending (>>) or that starts after other bytes. With >>, every write
// lands at the end: the header cannot be written again once it has left
// the output, and a feature that needs more (a web link on page 2, PDF 1.1)
// is reported as above the header taken. At an offset, the header is
// written again at the document's own start, never over the bytes before.
TEST(WriterDocument, StandardOutputAppendedOrAtAnOffset) {
  TempFolder dir;
  const std::string earlier = "earlier bytes\n";
  for (bool appending : {true, false}) {
    SCOPED_TRACE(appending ? ">>" : "after other bytes");
    std::string path = dir / "out.pdf";
    sheaf_test::write_file(path, earlier);
    int fd = open(path.c_str(), appending ? O_WRONLY | O_APPEND : O_WRONLY);
    ASSERT_GE(fd, 0);
    if (!appending) {
      ASSERT_EQ(lseek(fd, (off_t)earlier.size(), SEEK_SET), (off_t)earlier.size());
    }
    int status = sheaf_test::exit_status_in_child([fd] {
      if (dup2(fd, 1) < 0) return 10;
      ErrorCapture errors;
      PdwContext* ctx = pdw_new();
      pdw_set_version(ctx, 10);
      if (pdw_open_output(ctx, "-") != 1) return 11;
      if (sheaf_test::finish_with_link_past_the_header(ctx) != 1) return 12;
      // The reports: the link's refusal (code 3), or none.
      return reported == std::vector<int>{PDW_ERR_STATE} ? 0 : reported.empty() ? 1 : 13;
    });
    close(fd);
    EXPECT_EQ(status, appending ? 0 : 1);
    std::string written = read_file(path);
    ASSERT_GT(written.size(), earlier.size());
    EXPECT_EQ(written.substr(0, earlier.size()), earlier);
    std::string document = written.substr(earlier.size());
    EXPECT_EQ(document.substr(0, 8), appending ? "%PDF-1.0" : "%PDF-1.1");
    EXPECT_EQ(document.find("%PDF-", 1), std::string::npos);
    sheaf_test::write_file(dir / "document.pdf", document);
    expect_sound(dir / "document.pdf", 2);
  }
}

// A document written through a caller's descriptor of a file opened for
// appending: the file is emptied and every write lands at its end, as on a
// standard output opened with >>. Made with either call, the file holds
// one whole document whose header was never written again after its end,
// and a feature that needs more than the header that left the output (a
// web link on page 2, PDF 1.1) is reported as above the header taken.
TEST(WriterDocument, CallersDescriptorOpenedForAppending) {
  TempFolder dir;
  for (bool on_context : {false, true}) {
    SCOPED_TRACE(on_context ? "pdw_open_output_descriptor" : "pdw_create_file_on_descriptor");
    std::string path = dir / "appended.pdf";
    sheaf_test::write_file(path, "earlier bytes\n");
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ErrorCapture errors;
    PdwContext* ctx = nullptr;
    if (on_context) {
      ctx = pdw_new();
      pdw_set_version(ctx, 10);
      if (pdw_open_output_descriptor(ctx, fd, path.c_str()) != 1) {
        pdw_delete(ctx);
        ctx = nullptr;
      }
    } else {
      ctx = pdw_create_file_on_descriptor(fd, path.c_str(), 10);
    }
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(sheaf_test::finish_with_link_past_the_header(ctx), 1);
    close(fd);
    EXPECT_EQ(reported, std::vector<int>{PDW_ERR_STATE});
    std::string written = read_file(path);
    EXPECT_EQ(written.substr(0, 8), "%PDF-1.0");
    EXPECT_EQ(written.find("%PDF-", 1), std::string::npos);
    EXPECT_EQ(written.find("earlier bytes"), std::string::npos);
    expect_sound(path, 2);
    check_renders(dir, path);
  }
}

TEST(WriterDocument, SampleMaker) {
  TempFolder dir;
  for (int n : {1, 2, 12}) {
    std::string path = dir / ("sample" + std::to_string(n) + ".pdf");
    auto r = run_program({std::string(SHEAF_EXAMPLES_DIR) + "/make_sample", path, std::to_string(n),
                          "Sample label"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    expect_sound(path, n);
    check_renders(dir, path);
  }
  // Alone with its output path: a four-page sample.
  std::string alone = dir / "alone.pdf";
  auto r = run_program({std::string(SHEAF_EXAMPLES_DIR) + "/make_sample", alone});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  expect_sound(alone, 4);
  auto bad = run_program({std::string(SHEAF_EXAMPLES_DIR) + "/make_sample", dir / "x.pdf", "many"});
  EXPECT_NE(bad.exit_status, 0);
}

TEST(WriterDocument, MisplacedPageCallsAreRefused) {
  TempFolder dir;
  ErrorCapture errors;
  std::string path = write_document(dir, "misplaced.pdf", 2, [](PdwContext* ctx, int) {
    pdw_end_page(ctx);  // no page open
    pdw_begin_page(ctx, 200, 200, 0);
    pdw_write_string(ctx, "0 0 m 50 50 l S\n");
    pdw_begin_page(ctx, 300, 300, 0);  // a page is open
    pdw_end_page(ctx);
    pdw_end_page(ctx);
  });
  EXPECT_FALSE(reported.empty());
  expect_sound(path, 2);
  check_renders(dir, path);
  PdfFile pdf(read_file(path));
  std::vector<int> pages;
  EXPECT_EQ(pdf.shape(pdf.root_pages(), 0, &pages), "2");
}

// A file name is kept as its bytes, even one that begins with FE FF, which
// in a text would mark UTF-16.
TEST(WriterDocument, FileNameKeptAsBytes) {
  TempFolder dir;
  sheaf_test::ScopedCurrentFolder inside(dir.path());
  for (std::string name : {std::string("\xFE\xFF") + "odd-length-name.pdf",
                           std::string("\xFE\xFF") + "even-length-name.pdf"}) {
    // Exactly the name and its NUL, so that a read past the NUL shows.
    std::vector<char> exact(name.begin(), name.end());
    exact.push_back('\0');
    exact.shrink_to_fit();
    PdwContext* ctx = pdw_create_file(exact.data(), 14);
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(ctx->out.file_name, nullptr);
    EXPECT_EQ(std::string(ctx->out.file_name), name);
    pdw_begin_page(ctx, 100, 100, 0);
    pdw_end_page(ctx);
    EXPECT_EQ(pdw_finish_file(ctx), 1);
    EXPECT_EQ(access(name.c_str(), R_OK), 0);
  }
}
