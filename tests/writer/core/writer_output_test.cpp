// The writer's context life cycle, output buffer, number and string
// formats, stream bodies and scanners.
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/inflate.h"
#include "support/memory_doc.h"
#include "support/temp_folder.h"
#include "writer/core/context.h"
#include "writer/core/test_hooks.h"
#include "writer/pdw_bridge.h"

namespace {

using sheaf_test::MemoryDoc;

// pdw_format_integer writes into the fixed buffer and returns a pointer just past the last
// character, so the string is built from that range and needs no terminator.
std::string format_integer(long value, int width, char fill, int base) {
  char out[PDW_FORMAT_INTEGER_MAX];
  char* end = pdw_format_integer(out, value, width, fill, base);
  return std::string(out, end);
}

// The context is passed because the number of decimals comes from its real_precision setting, so
// one context gives different text for the same value after pdw_set_real_precision.
std::string format_real(PdwContext* ctx, double value) {
  char out[PDW_FORMAT_REAL_MAX];
  char* end = pdw_format_real(ctx, out, value);
  return std::string(out, end);
}

// Errors reported to the context's handler (only creation calls it).
struct ErrorLog {
  // Static because the handler is a plain function pointer that receives no user data; each test
  // that reads it clears it first.
  static std::vector<int> codes;
  static void handler(PdwContext* ctx, int code, const char*) {
    codes.push_back(code);
    pdw_delete(ctx);  // must do nothing on the temporary record
  }
};
std::vector<int> ErrorLog::codes;

// Returning null on every call makes context creation fail at its first allocation.
void* failing_alloc(PdwContext*, size_t, const char*) {
  return nullptr;
}

}  // namespace

TEST(WriterFormat, Integers) {
  struct Case {
    long value;
    int width;
    char fill;
    int base;
    const char* expected;
  } cases[] = {
      {0, 5, '0', 10, "00000"},
      {123, 10, '0', 10, "0000000123"},
      {0, 5, ' ', 10, "00000"},
      {-5, 3, ' ', 10, "-  5"},
      {0, 0, ' ', 10, "0"},
      {42, 0, ' ', 10, "42"},
      {-42, 0, ' ', 10, "-42"},
      {255, 0, ' ', 16, "FF"},
      {255, 4, '0', 16, "00FF"},
      {-1, 0, ' ', 16, "FFFFFFFF"},
      {INT_MIN, 0, ' ', 10, "-2147483648"},
      {INT_MAX, 0, ' ', 10, "2147483647"},
      {9, 0, ' ', 10, "9"},
      {10, 0, ' ', 10, "10"},
      {100, 0, ' ', 10, "100"},
      {1009, 6, '0', 10, "001009"},
      {9876543210L, 0, ' ', 10, "9876543210"},
      {LONG_MIN, 0, ' ', 10, "-9223372036854775808"},
  };
  // Widths are capped at 64 digits.
  EXPECT_EQ(format_integer(7, 1000, '0', 10), std::string(63, '0') + "7");
  // Traced expectations: -5 at width 3 gives "-  5", so the sign comes before the fill and the
  // width counts digits only; -1 in base 16 gives "FFFFFFFF", eight digits; the capped width 1000
  // gives 63 zeros and the 7, 64 characters.
  for (const Case& c : cases) {
    EXPECT_EQ(format_integer(c.value, c.width, c.fill, c.base), c.expected)
        << c.value << " width " << c.width;
  }
}

TEST(WriterFormat, Reals) {
  PdwContext* ctx = pdw_new();
  struct Case {
    int precision;
    double value;
    const char* expected;
  } cases[] = {
      {4, 1.5, "1.5"},
      {4, 612, "612"},
      {4, 0.00004, "0"},
      {4, -0.00004, "0"},
      {4, 0.0000149, "0"},
      {4, 1.99996, "2"},
      {4, 0.0001, "0.0001"},
      {4, -2.25, "-2.25"},
      {4, 40000.6, "40001"},
      {4, 32768, "32768"},
      {4, 32767.99999, "32768"},
      {4, -0.00005, "-0.0001"},
      {3, 1.23456, "1.235"},
      {5, 1.23456, "1.23456"},
      {6, 0.1234567, "0.123457"},
      {6, 1.0000001, "1"},
      {3, 2.0004, "2"},
      {4, 100.10, "100.1"},
      {4, -32768.4, "-32768"},
      {4, 2147483647.0, "2147483647"},
      {4, NAN, "0"},
      {4, 1e300, "2147483647"},
      {4, -INFINITY, "-2147483647"},
  };
  // Traced expectations: trailing zeros are trimmed (100.10 gives "100.1"), 1.99996 at 4 decimals
  // rounds to 2.0000 and prints "2", -0.00004 rounds to zero and prints with no sign while
  // -0.00005 prints "-0.0001", NaN gives "0" and out-of-range values clamp to plus or minus
  // 2147483647.
  for (const Case& c : cases) {
    // Precision is context state that persists, so it is set again for every case instead of once.
    pdw_set_real_precision(ctx, c.precision);
    EXPECT_EQ(format_real(ctx, c.value), c.expected) << c.value << " precision " << c.precision;
  }
  pdw_delete(ctx);
}

TEST(WriterFormat, RealsIgnoreTheLocale) {
  const char* comma_locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
  const char* set = nullptr;
  // setlocale returns null for a locale that is not installed, so the names are tried in order
  // until one is accepted.
  for (const char* name : comma_locales)
    if ((set = setlocale(LC_ALL, name))) break;
  // scripts/setup installs de_DE.UTF-8: without it this test could not fail.
  ASSERT_NE(set, nullptr) << "no locale with a decimal comma installed (run scripts/setup)";
  // Confirms the chosen locale really uses a comma, since otherwise a locale-dependent formatter
  // would also print "1.5" and the test would prove nothing.
  ASSERT_STREQ(localeconv()->decimal_point, ",");
  MemoryDoc doc;
  // The bytes between mark and since are the ones under test, which keeps earlier output such as a
  // header out of the comparison.
  size_t m = doc.mark();
  pdw_printf(doc.ctx, "%f %f", 1.5, -0.25);
  // The "C" locale is restored before the check so later tests run with a decimal point even if
  // the expectation fails.
  setlocale(LC_ALL, "C");
  EXPECT_EQ(doc.since(m), "1.5 -0.25");
}

TEST(WriterFormat, Printf) {
  MemoryDoc doc;
  size_t m = doc.mark();
  pdw_printf(doc.ctx, "%d 0 obj %05d %X %c %s %f 100%%", 12, 42, 0xAB, 'x', "text", 0.5);
  EXPECT_EQ(doc.since(m), "12 0 obj 00042 AB x text 0.5 100%");
  // Unknown conversions are skipped without consuming an argument; "%l"
  // with anything but d or X consumes one.
  m = doc.mark();
  // Trace: "%x" prints nothing and leaves 7, "%d" prints 7, "%lq" swallows 8 and prints nothing,
  // "%ld" prints 9, and the lone "%" at the end is dropped, giving "ab7|c9|".
  pdw_printf(doc.ctx, "a%xb%d|%lqc%ld|%", 7, 8, 9);
  EXPECT_EQ(doc.since(m), "ab7|c9|");
  // No length limit on a formatted value.
  std::string long_text(5000, 'q');
  m = doc.mark();
  pdw_printf(doc.ctx, "<%s>", long_text.c_str());
  EXPECT_EQ(doc.since(m), "<" + long_text + ">");
  char small[8];
  // Like snprintf, the return is the full length 10, while only 7 characters and a terminator fit
  // in the 8 bytes.
  EXPECT_EQ(pdw_format(doc.ctx, small, sizeof small, "%s", "0123456789"), 10u);
  EXPECT_STREQ(small, "0123456");
}

TEST(WriterFormat, NamesStringsAndHex) {
  MemoryDoc doc;
  struct Case {
    std::string input;
    std::string name;
    std::string literal;
  } cases[] = {
      {"Plain", "Plain", "(Plain)"},
      {"a b", "a#20b", "(a b)"},
      {"x(y)", "x#28y#29", "(x\\(y\\))"},
      {"back\\slash", "back\\slash", "(back\\\\slash)"},
      {"<>[]{}/%#", "#3C#3E#5B#5D#7B#7D#2F#25#23", "(<>[]{}/%#)"},
      {std::string("l\nr\r\x01", 5), "l#0Ar#0D#01", "(l\\nr\\r\x01)"},
      {"\xE9t\xE9", "#E9t#E9", "(\xE9t\xE9)"},
      {std::string("\0z", 2), "#00z", std::string("(\0z)", 4)},
  };
  // Explicit lengths are passed so the embedded NUL and control bytes in the inputs are written
  // rather than ending the string.
  for (const Case& c : cases) {
    size_t m = doc.mark();
    // Names turn every delimiter, space, control byte and byte above 0x7E into # and two uppercase
    // hex digits, while literal strings escape only parentheses, backslash, newline and carriage
    // return and leave other bytes, even 0x01 and NUL, raw.
    pdw_write_name_escaped(doc.ctx, c.input.data(), c.input.size());
    EXPECT_EQ(doc.since(m), c.name);
    m = doc.mark();
    pdw_write_literal_string(doc.ctx, c.input.data(), c.input.size());
    EXPECT_EQ(doc.since(m), c.literal);
  }
  size_t m = doc.mark();
  // Each byte becomes two uppercase hex digits with no enclosing angle brackets: 00, 7F, FF.
  pdw_write_hex_bytes(doc.ctx, "\x00\x7F\xFF", 3);
  EXPECT_EQ(doc.since(m), "007FFF");
}

TEST(WriterFormat, TextStringsAndUtf16) {
  // FE FF 4E 00 00 41 00 00: two characters after the byte-order mark.
  const char utf16[] = {'\xFE', '\xFF', '\x4E', '\x00', '\x00', '\x41', '\x00', '\x00'};
  // The UTF-16 size stops before the two-byte zero terminator (6 of the 8 bytes) while the text
  // size includes the terminator, one byte for "abc" (4) and two for the UTF-16 text (8).
  EXPECT_EQ(pdw_utf16_size(utf16), 6u);
  EXPECT_EQ(pdw_text_size(utf16), 8u);
  EXPECT_EQ(pdw_text_size("abc"), 4u);
  const char empty16[] = {'\xFE', '\xFF', '\x00', '\x00'};
  EXPECT_EQ(pdw_utf16_size(empty16), 2u);

  MemoryDoc doc;
  size_t m = doc.mark();
  // The UTF-16 text is written raw between parentheses, its 6 bytes including the zero bytes
  // inside characters, and the terminator left out.
  pdw_write_text_string(doc.ctx, utf16);
  EXPECT_EQ(doc.since(m), std::string("(\xFE\xFF\x4E\x00\x00\x41)", 8));
  m = doc.mark();
  pdw_write_text_string(doc.ctx, "a(b)");
  EXPECT_EQ(doc.since(m), "(a\\(b\\))");
  // The copy is measured by the UTF-16 terminator rather than the first zero byte, since all 8
  // bytes compare equal; a null source yields null.
  char* copy = pdw_strdup(doc.ctx, utf16);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(memcmp(copy, utf16, 8), 0);
  pdw_free(doc.ctx, copy);
  EXPECT_EQ(pdw_strdup(doc.ctx, nullptr), nullptr);
}

// Writes a body through the stream chain and returns its bytes.
static std::string stream_body(PdwContext* ctx, int level, const std::string& data, size_t piece) {
  pdw_set_deflate_level(ctx, level);
  // The offset is taken before the stream begins so the returned bytes start at the body; nothing
  // may be consumed from the output before the slice at the end.
  size_t start = (size_t)pdw_output_offset(ctx);
  EXPECT_EQ(pdw_begin_stream_data(ctx, 1, 0), 1);
  // The data goes in pieces of the given size with a shorter last piece, so compression sees input
  // boundaries that do not line up with its own buffers.
  for (size_t at = 0; at < data.size(); at += piece)
    pdw_write_bytes(ctx, data.data() + at, std::min(piece, data.size() - at));
  EXPECT_EQ(pdw_end_stream_data(ctx), 1);
  size_t n = 0;
  const unsigned char* p = pdw_output_data(ctx, &n);
  return std::string((const char*)p + start, n - start);
}

TEST(WriterStream, DeflateRoundTrips) {
  std::string big;
  big.reserve(3 << 20);
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed makes the same 3 MiB (3 << 20 = 3145728
  // bytes) on every run.
  while (big.size() < (3u << 20)) {
    seed = seed * 1103515245u + 12345u;
    // Half random, half repetitive, so both deflate paths are used.
    big +=
        (seed >> 16) % 3 ? std::string("content stream line ") : std::string(1, (char)(seed >> 8));
  }
  const std::string inputs[] = {"", "q 1 0 0 1 0 0 cm Q\n", big};
  for (int level : {0, 1, 6, 9}) {
    for (const std::string& input : inputs) {
      MemoryDoc doc;
      std::string body = stream_body(doc.ctx, level, input, 7919);
      // Level 0 means no compression, and with no encryption the body must equal the input byte
      // for byte.
      if (level == 0) {
        EXPECT_EQ(body, input);  // no encryption: passes unchanged
      } else {
        EXPECT_EQ(inflate_all(body), input) << "level " << level << " size " << input.size();
      }
      EXPECT_TRUE(pdw_output_ok(doc.ctx));
    }
  }
}

TEST(WriterStream, UnencryptedBodyPassesTheCipherUnchanged) {
  MemoryDoc doc;
  // This precondition makes every cipher call below an identity, which is what the checks compare
  // against.
  ASSERT_EQ(doc.ctx->encryption.kind, PDW_ENCRYPTION_NONE);
  std::string data = "\n0A first, then (parentheses) and \xFF bytes";
  PdwStreamSource src;
  pdw_memory_source_init(&src, data.data(), data.size());
  size_t m = doc.mark();
  EXPECT_EQ(pdw_write_stream_body_crypt(doc.ctx, &src, 5, 0), 1);
  EXPECT_EQ(doc.since(m), data);
  m = doc.mark();
  // The two bytes of "AB" come out as their hex digits 41 and 42, without angle brackets.
  EXPECT_EQ(pdw_write_encrypted_hex_string(doc.ctx, 5, 0, "AB"), 1);
  EXPECT_EQ(doc.since(m), "4142");
  unsigned char* out = nullptr;
  size_t out_length = 0;
  // The output buffer comes from the context's allocator and is released through pdw_free.
  ASSERT_EQ(pdw_cipher_string(doc.ctx, (const unsigned char*)"xyz", 3, &out, &out_length), 1);
  EXPECT_EQ(std::string((char*)out, out_length), "xyz");
  pdw_free(doc.ctx, out);
}

// A source that hands out a fixed list of chunks.
struct ChunkSource {
  // read casts the PdwStreamSource pointer back to ChunkSource, which depends on src being the
  // first member.
  PdwStreamSource src;
  std::vector<std::string> chunks;
  size_t next = 0;
  static int open(PdwContext*, PdwStreamSource*) { return 1; }
  static int close(PdwContext*, PdwStreamSource*) { return 1; }
  // Returns 0 once every chunk is handed out, else points data at the next chunk, which stays
  // valid because the strings live in chunks until the source is destroyed.
  static int read(PdwContext*, PdwStreamSource* s) {
    ChunkSource* self = (ChunkSource*)s;
    if (self->next >= self->chunks.size()) return 0;
    const std::string& c = self->chunks[self->next++];
    s->data = (const unsigned char*)c.data();
    s->count = c.size();
    return 1;
  }
  explicit ChunkSource(std::vector<std::string> c) : chunks(std::move(c)) {
    // Zeroing first leaves every callback and field not set below null or zero.
    memset(&src, 0, sizeof src);
    src.open = open;
    src.read = read;
    src.close = close;
  }
};

TEST(WriterStream, AsciiHexLinesRunAcrossChunks) {
  MemoryDoc doc;
  ChunkSource source({std::string(30, '\x01'), std::string(10, '\xAB')});
  size_t m = doc.mark();
  EXPECT_EQ(pdw_write_stream_hex(doc.ctx, &source.src), 1);
  // Trace: 30 bytes of 0x01 give 60 hex digits and two bytes of 0xAB fill the line to 64, so the
  // break falls inside the second chunk; the last 8 bytes give 16 digits, then ">" ends the data.
  std::string expected;
  for (int i = 0; i < 30; i++) expected += "01";
  for (int i = 0; i < 2; i++) expected += "AB";
  expected += "\r";
  for (int i = 0; i < 8; i++) expected += "AB";
  expected += ">\r";
  EXPECT_EQ(doc.since(m), expected);
}

TEST(WriterStream, FileSourceChecksItsLength) {
  sheaf_test::TempFolder dir;
  std::string path = dir / "data.bin";
  sheaf_test::write_file(path, "0123456789");
  MemoryDoc doc;
  PdwStreamSource src;
  // Offset 2 and length 5 select "23456" from "0123456789".
  pdw_file_source_init(&src, path.c_str(), 2, 5);
  size_t m = doc.mark();
  EXPECT_EQ(pdw_copy_source(doc.ctx, &src), 1);
  EXPECT_EQ(doc.since(m), "23456");
  pdw_file_source_init(&src, path.c_str(), 8, 5);  // only 2 bytes left
  // At offset 8 only "89" remains, so a 5-byte request fails instead of returning the short tail;
  // a missing file fails the same way.
  EXPECT_EQ(pdw_copy_source(doc.ctx, &src), 0);
  std::string missing = dir / "missing";
  pdw_file_source_init(&src, missing.c_str(), 0, 0);
  EXPECT_EQ(pdw_copy_source(doc.ctx, &src), 0);
}

// Scanner input through the read callback, a few bytes per read.
struct ScanFeed {
  // Static because the read callback gets only the context, so reset must run before each input
  // and one feed serves one context at a time.
  static std::string data;
  static size_t at;
  static size_t piece;
  static size_t read(PdwContext*, void* buffer, size_t length) {
    // Each read returns at most the piece size, which splits numbers and words across refills, and
    // returns 0 once the data is used up.
    size_t n = std::min({length, piece, data.size() - at});
    memcpy(buffer, data.data() + at, n);
    at += n;
    return n;
  }
  static void reset(PdwContext* ctx, const std::string& d, size_t p) {
    data = d;
    at = 0;
    piece = p;
    pdw_set_read_callback(ctx, read);
  }
};
std::string ScanFeed::data;
size_t ScanFeed::at;
size_t ScanFeed::piece;

TEST(WriterScan, RefillingScanners) {
  PdwContext* ctx = pdw_new();
  // The buffer, its filled length and the cursor are the scanner state, passed by pointer to every
  // call so a refill can replace the buffer contents and move the cursor.
  std::vector<char> buffer(PDW_SCAN_BUFFER_SIZE);
  size_t length = 0;
  const char* cursor = buffer.data();

  // A number split across two reads.
  ScanFeed::reset(ctx, "obj 12345.75 /Next 99999999999999 end", 3);
  ASSERT_TRUE(pdw_refill(ctx, buffer.data(), &length, &cursor));
  // The scanner skips "obj " to reach the digits, returns the integer part and consumes ".75",
  // leaving the cursor on the following space.
  EXPECT_EQ(pdw_scan_int_refill(ctx, buffer.data(), &length, &cursor), 12345);
  EXPECT_EQ(*cursor, ' ');
  // Integer scanners saturate.
  EXPECT_EQ(pdw_scan_int_refill(ctx, buffer.data(), &length, &cursor), 2147483647);
  EXPECT_EQ(pdw_skip_blanks_refill(ctx, buffer.data(), &length, &cursor), 'e');
  // No '#' is present, so the scan runs off the end, returns 0 and leaves the buffer empty.
  EXPECT_EQ(pdw_skip_to_char_refill(ctx, buffer.data(), &length, &cursor, '#'), 0);
  EXPECT_EQ(length, 0u);
  // At the end every scanner stops at once.
  EXPECT_EQ(pdw_scan_int_refill(ctx, buffer.data(), &length, &cursor), 0);
  EXPECT_EQ(pdw_skip_blanks_refill(ctx, buffer.data(), &length, &cursor), -1);
  EXPECT_EQ(pdw_skip_to_either_char_refill(ctx, buffer.data(), &length, &cursor, 'a', 'b'), -1);
  EXPECT_EQ(pdw_advance_refill(ctx, buffer.data(), &length, &cursor), 0);

  // 14 digits: the first 4 make the number, the cursor stays on the last 10.
  ScanFeed::reset(ctx, "xref 12340000000123 00000 n", 7);
  ASSERT_TRUE(pdw_refill(ctx, buffer.data(), &length, &cursor));
  // Trace: "12340000000123" yields 1234 and leaves "0000000123" under the cursor, which the next
  // call reads as 123; "00000" then reads as 0.
  EXPECT_EQ(pdw_scan_xref_offset_refill(ctx, buffer.data(), &length, &cursor), 1234);
  EXPECT_EQ(std::string(cursor, 10), "0000000123");
  EXPECT_EQ(pdw_scan_xref_offset_refill(ctx, buffer.data(), &length, &cursor), 123);
  EXPECT_EQ(pdw_scan_xref_offset_refill(ctx, buffer.data(), &length, &cursor), 0);
  EXPECT_EQ(pdw_skip_to_delimiter_refill(ctx, buffer.data(), &length, &cursor), ' ');

  // A truncated file: no hang, nothing stale.
  ScanFeed::reset(ctx, "1 0 obj << /Length 12", 64);
  ASSERT_TRUE(pdw_refill(ctx, buffer.data(), &length, &cursor));
  // All 21 bytes arrive in one read; with no '>' the scan ends at end of input with the length at
  // 0 and the first buffer byte zeroed, so no earlier text can be read again.
  EXPECT_EQ(pdw_skip_to_char_refill(ctx, buffer.data(), &length, &cursor, '>'), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(buffer[0], 0);
  pdw_delete(ctx);
}

TEST(WriterScan, TextScanners) {
  const char* text = "  42.5 /Key";
  const char* p = text;
  // The text scanners work on NUL-terminated strings and advance the pointer they are given; the
  // integer scan skips the leading spaces and stops at ".5" consumed, on the space.
  EXPECT_EQ(pdw_scan_int(&p), 42);
  EXPECT_EQ(*p, ' ');
  pdw_skip_whitespace(&p);
  EXPECT_EQ(*p, '/');
  p++;
  EXPECT_EQ(pdw_skip_to_delimiter(&p), 0);
  p = "";
  EXPECT_EQ(pdw_scan_int(&p), 0);
  EXPECT_EQ(pdw_advance(&p), 0);

  p = "<< /A 1 >> endobj /B";
  // The search ends at "endobj", so a key after it is not found and the pointer is left on
  // "endobj".
  EXPECT_EQ(pdw_find_in_object(&p, "/B"), 0);
  EXPECT_EQ(strncmp(p, "endobj", 6), 0);
  p = "<< /A 1 /B 2 >> endobj";
  EXPECT_EQ(pdw_find_in_object(&p, "/B"), 1);
  EXPECT_EQ(strncmp(p, "/B 2", 4), 0);

  const char span[] = "abc stop def";
  const char* c = span;
  // "stop" appears before "def", so the search stops there and returns -2.
  EXPECT_EQ(pdw_find_in_span(nullptr, span, sizeof span - 1, &c, "def", "stop"), -2);
  EXPECT_EQ(pdw_find_in_span(nullptr, span, sizeof span - 1, &c, "c s", "zzz"), 0);
  EXPECT_EQ(c, span + 2);
  // With only 5 bytes ("abc s") "def" is out of the span and, with no stop string, the result is
  // -1.
  EXPECT_EQ(pdw_find_in_span(nullptr, span, 5, &c, "def", nullptr), -1);
}

TEST(WriterScan, MatchingClose) {
  struct Case {
    const char* text;
    const char* open;
    const char* close;
    int found;
    const char* rest;
  } cases[] = {
      {"<< /A << /B 1 >> >> tail", "<<", ">>", 1, " tail"},
      {"<< /T (>>) /H <3E3E> >> x", "<<", ">>", 1, " x"},
      {"<< /T (a\\) >>) >>!", "<<", ">>", 1, "!"},
      {"<< /T ((>>)) >>!", "<<", ">>", 1, "!"},
      {"[1 [2 3] (]) <5D>]rest", "[", "]", 1, "rest"},
      {"[ << /K [1] >> ]z", "[", "]", 1, "z"},
      {"<< /A << /B 1 >>", "<<", ">>", 0, nullptr},
      {"[1 2", "[", "]", 0, nullptr},
      {"<< /T (unterminated >>", "<<", ">>", 0, nullptr},
      {"/NotADict", "<<", ">>", 0, nullptr},
  };
  // Expected results show that parenthesised strings (with escaped and nested parentheses) and hex
  // strings are skipped, so a ")" or ">>" or "]" inside them closes nothing; rest points just past
  // the matching close, and unbalanced text or text that does not start with the opener returns 0.
  for (const Case& c : cases) {
    const char* result = nullptr;
    EXPECT_EQ(pdw_find_matching_close(c.text, c.open, c.close, &result), c.found) << c.text;
    if (c.found) {
      EXPECT_STREQ(result, c.rest) << c.text;
    }
  }
}

TEST(WriterScan, CopyObjectText) {
  PdwContext* ctx = pdw_new();
  char* result = nullptr;
  // The copy runs through "endobj" and the return is its length, 20; text without "endobj" returns
  // -1 and sets the result to null.
  EXPECT_EQ(pdw_copy_object_text(ctx, "4 0 obj << >> endobj 5 0 obj", &result), 20);
  EXPECT_STREQ(result, "4 0 obj << >> endobj");
  EXPECT_EQ(pdw_copy_object_text(ctx, "no end", &result), -1);
  EXPECT_EQ(result, nullptr);
  const char data[] = "7 0 obj 1 endobj";
  size_t length = 12;  // cuts "endobj"
  // A length of 12 ends inside "endobj", so the copy fails; with the full 16 bytes it succeeds and
  // the length is set to the copied size.
  EXPECT_EQ(pdw_copy_object_text_span(ctx, data, &length, data, &result), -1);
  length = sizeof data - 1;
  EXPECT_EQ(pdw_copy_object_text_span(ctx, data, &length, data, &result), 16);
  EXPECT_EQ(length, 16u);
  pdw_free(ctx, result);
  pdw_delete(ctx);
}

TEST(WriterLifeCycle, FailingAllocatorReportsOnce) {
  ErrorLog::codes.clear();
  // Creation fails at its first allocation, so the handler runs exactly once and the call returns
  // null.
  PdwContext* ctx = pdw_new_ex(ErrorLog::handler, failing_alloc, pdw_default_realloc,
                               pdw_default_free, (void*)0x1234);
  EXPECT_EQ(ctx, nullptr);
  ASSERT_EQ(ErrorLog::codes.size(), 1u);
  EXPECT_EQ(ErrorLog::codes[0], PDW_ERR_RESOURCE);
}

TEST(WriterLifeCycle, IncompleteMemoryCallbacksTakeTheDefaults) {
  // An allocator without reallocate and free would be called through null
  // pointers: the whole set takes the defaults.
  PdwContext* ctx = pdw_new_ex(nullptr, failing_alloc, nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->mem.alloc, pdw_default_alloc);
  EXPECT_EQ(ctx->mem.realloc, pdw_default_realloc);
  EXPECT_EQ(ctx->mem.free, pdw_default_free);
  pdw_delete(ctx);
  // A missing alloc with the other two given still takes the whole default set.
  ctx = pdw_new_ex(nullptr, nullptr, pdw_default_realloc, pdw_default_free, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->mem.alloc, pdw_default_alloc);
  // With a null context the zeroed allocation returns null rather than using any allocator.
  EXPECT_EQ(pdw_alloc_zeroed(nullptr, 4, " "), nullptr);
  pdw_delete(ctx);
  pdw_delete(nullptr);
}

TEST(WriterLifeCycle, DefaultsAndSettingsCarryAcrossDocuments) {
  PdwContext* ctx = pdw_new();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->magic, PDW_MAGIC);
  EXPECT_EQ(ctx->version, 14);
  EXPECT_EQ(ctx->real_precision, 4);
  EXPECT_EQ(ctx->deflate_level, 6);
  EXPECT_EQ(ctx->encryption.permissions, -4);
  EXPECT_EQ(pdw_current_scope(ctx), PDW_SCOPE_OBJECT);
  // Settings made before the first document must survive both rounds: each header reads "%PDF-1.7"
  // and the level stays 0.
  pdw_set_version(ctx, 17);
  pdw_set_deflate_level(ctx, 0);
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
    EXPECT_EQ(pdw_current_scope(ctx), PDW_SCOPE_DOCUMENT);
    EXPECT_EQ(ctx->objects.count, 0);
    pdw_begin_page(ctx, 100, 100, 0);
    pdw_end_page(ctx);
    EXPECT_EQ(pdw_end_document(ctx), 1);
    EXPECT_EQ(pdw_current_scope(ctx), PDW_SCOPE_OBJECT);
    size_t n = 0;
    const unsigned char* p = pdw_output_data(ctx, &n);
    ASSERT_GT(n, 15u);
    EXPECT_EQ(std::string((const char*)p, 8), "%PDF-1.7");
    EXPECT_EQ(ctx->deflate_level, 0);
    // Consuming all output makes the second round's data start at its own header, which the 8-byte
    // header check relies on.
    pdw_output_consume(ctx, n);
  }
  pdw_delete(ctx);
}

// The close of a new document's file that fails (the stream closed).
static int close_fails_eio(FILE* stream) {
  // The stream is really closed before the failure is reported, so the writer sees EOF and EIO
  // with no stream left to close again.
  fclose(stream);
  errno = EIO;
  return EOF;
}

// A document deleted mid-page, or whose end or close fails, is not written
// whole: a file that its open made goes; a file that was there before (the
// program's temporary output) is left as far as it was written, without a
// trailer.
TEST(WriterLifeCycle, DeletedMidDocumentWritesNoTrailer) {
  sheaf_test::TempFolder dir;
  enum End { kDeleted, kEndFails, kCloseFails };
  const struct {
    const char* name;
    bool there_before;
    End end;
  } cases[] = {
      {"deleted, the file there before", true, kDeleted},
      {"deleted, the file made by the open", false, kDeleted},
      {"an end that fails", false, kEndFails},
      {"a close that fails, the file made by the open", false, kCloseFails},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "partial.pdf";
    // Each case starts without the file so that only there_before decides whether it exists before
    // the open.
    remove(path.c_str());
    if (c.there_before) sheaf_test::write_file(path, "");
    PdwContext* ctx = pdw_create_file(path.c_str(), 14);
    ASSERT_NE(ctx, nullptr);
    pdw_begin_page(ctx, 200, 200, 0);
    pdw_end_page(ctx);  // the page reaches the file
    // Flushing puts the first page into the file before the failure, so a left-behind file has
    // content to check.
    ASSERT_EQ(pdw_flush_output_stream(ctx), 1);
    ASSERT_GT(sheaf_test::read_file(path).size(), 0u);
    pdw_begin_page(ctx, 200, 200, 0);
    pdw_printf(ctx, "0 0 m 10 10 l S\n");
    if (c.end == kEndFails) {
      // Refused output makes the end of the file fail, which must remove the file made by the
      // open.
      pdw_refuse_output(ctx);
      EXPECT_EQ(pdw_finish_file(ctx), 0);
    } else if (c.end == kCloseFails) {
      pdw_set_held_file_seams(ctx, nullptr, nullptr, close_fails_eio);
      EXPECT_EQ(pdw_finish_file(ctx), 0);
    } else {
      pdw_delete(ctx);  // frees everything; the sanitizer build checks for leaks
    }
    EXPECT_EQ(sheaf_test::path_exists(path), c.there_before);
    // Cases whose file was made by the open end here; a file that was there before must keep the
    // header but no trailer.
    if (!c.there_before) continue;
    std::string written = sheaf_test::read_file(path);
    EXPECT_EQ(written.compare(0, 8, "%PDF-1.4"), 0);
    EXPECT_EQ(written.find("trailer"), std::string::npos);
    EXPECT_EQ(written.find("%%EOF"), std::string::npos);
  }
}

// A write callback that accepts only part of what it is given, once.
static size_t short_writes_left;
static std::string accepted;
// The first short_writes_left calls are taken whole; after that every call longer than one byte
// takes only half, so a 100-byte write reports 50.
static size_t short_write(PdwContext*, const void* bytes, size_t length) {
  size_t n = length;
  if (short_writes_left == 0 && length > 1) n = length / 2;
  if (short_writes_left > 0) short_writes_left--;
  accepted.append((const char*)bytes, n);
  return n;
}

TEST(WriterLifeCycle, ShortWriteFailsTheDocument) {
  // Zero, one and three good writes put the first short write at different points in the output.
  for (size_t good_writes : {0, 1, 3}) {
    PdwContext* ctx = pdw_new();
    ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
    short_writes_left = good_writes;
    accepted.clear();
    pdw_set_write_callback(ctx, short_write);
    for (int i = 0; i < 5; i++) {
      pdw_begin_page(ctx, 300, 300, 0);
      pdw_printf(ctx, "%d 0 0 RG 0 0 m 100 100 l S\n", i);
      pdw_end_page(ctx);
    }
    EXPECT_FALSE(pdw_output_ok(ctx));
    size_t before = accepted.size();
    pdw_write_string(ctx, "more");  // does nothing once failed
    EXPECT_EQ(pdw_output_flush(ctx), 0);
    // After the failure neither a write nor a flush passes any byte to the callback.
    EXPECT_EQ(accepted.size(), before);
    EXPECT_EQ(pdw_finish_file(ctx), 0) << good_writes;
    EXPECT_EQ(accepted.find("%%EOF"), std::string::npos);
  }
}

TEST(WriterLifeCycle, InMemoryOutput) {
  PdwContext* ctx = pdw_new();
  // An empty path gives in-memory output; opening it queues the header at once.
  ASSERT_EQ(pdw_open_output(ctx, ""), 1);
  EXPECT_EQ(pdw_output_pending(ctx), 1);  // the header
  size_t n = 0;
  const unsigned char* p = pdw_output_data(ctx, &n);
  ASSERT_EQ(n, (size_t)PDW_HEADER_LENGTH);
  EXPECT_EQ(std::string((const char*)p, 9), "%PDF-1.4\n");
  // The offset counts bytes produced, not consumed, so after taking 5 it still equals the header
  // length and 5 fewer bytes are pending.
  pdw_output_consume(ctx, 5);
  EXPECT_EQ(pdw_output_offset(ctx), PDW_HEADER_LENGTH);
  pdw_output_data(ctx, &n);
  EXPECT_EQ(n, (size_t)PDW_HEADER_LENGTH - 5);
  pdw_output_consume(ctx, n);
  EXPECT_EQ(pdw_output_pending(ctx), 0);
  pdw_delete(ctx);
}

TEST(WriterLifeCycle, ScopeStack) {
  PdwContext* ctx = pdw_new();
  // Popping with nothing pushed fails, the base scope stays.
  EXPECT_EQ(pdw_pop_scope(ctx), 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(pdw_push_scope(ctx, PDW_SCOPE_PATH), 1);
  EXPECT_EQ(pdw_push_scope(ctx, PDW_SCOPE_PATH), 0);  // four words
  EXPECT_EQ(pdw_current_scope(ctx), PDW_SCOPE_PATH);
  // The scope check fails because the current scope is a path, not a page.
  EXPECT_EQ(pdw_scope_check(ctx, PDW_SCOPE_PAGE, "test"), 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(pdw_pop_scope(ctx), 1);
  EXPECT_EQ(pdw_current_scope(ctx), PDW_SCOPE_OBJECT);
  pdw_delete(ctx);
}

TEST(WriterLifeCycle, StringHelpers) {
  EXPECT_EQ(pdw_strnicmp("ABCdef", "abcXYZ", 3), 0);
  // The names differ only in length and compare unequal; case alone makes no difference, as the
  // "FlateDecode" line shows.
  EXPECT_NE(pdw_strcmpi("Pages", "Page"), 0);
  EXPECT_EQ(pdw_strcmpi("FlateDecode", "flatedecode"), 0);
  char out[72];
  EXPECT_STREQ(pdw_ltoa(-1234, out, 10), "-1234");
  // pdw_ltoa writes lowercase hex digits, unlike pdw_format_integer, and the 72-byte buffer holds
  // LONG_MIN in decimal.
  EXPECT_STREQ(pdw_ltoa(255, out, 16), "ff");
  EXPECT_STREQ(pdw_ltoa(LONG_MIN, out, 10), "-9223372036854775808");
}
