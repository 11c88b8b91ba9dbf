// The lexical layer of PDF: character classes, values (references as one
// value, nested strings and containers), dictionary entries, escapes and
// the last startxref; every scan stops at its end, never past it.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "writer/core/pdf_syntax.h"

namespace {

// The text in a heap block of its exact size, so that a read past its end
// is caught by the address sanitizer.
struct Exact {
  // No terminating zero byte is added, so a scan that stops at a zero byte instead of at end()
  // reads past the block and is reported.
  std::unique_ptr<char[]> bytes;
  size_t length;
  // For an empty text the block has no readable bytes and begin() equals end(), so any read at all
  // is caught; memcpy then copies nothing.
  explicit Exact(const std::string& text) : bytes(new char[text.size()]), length(text.size()) {
    memcpy(bytes.get(), text.data(), text.size());
  }
  const char* begin() const { return bytes.get(); }
  const char* end() const { return bytes.get() + length; }
};

// Checks all 256 byte values against PDF's classes: six white-space bytes, ten delimiters, digits
// '0' to '9', and regular meaning neither white nor delimiter.
TEST(PdfSyntax, CharacterClassesCoverEveryByte) {
  // The length 6 is needed to keep the leading zero byte; built from the literal alone the string
  // would stop at it and be empty.
  const std::string white("\0\t\n\f\r ", 6);
  const std::string delimiters = "()<>[]{}/%";
  for (int c = 0; c < 256; c++) {
    bool is_white = white.find((char)c) != std::string::npos;
    bool is_delimiter = delimiters.find((char)c) != std::string::npos;
    EXPECT_EQ(is_white, pdw_syntax_is_white(c) != 0) << c;
    EXPECT_EQ(is_delimiter, pdw_syntax_is_delimiter(c) != 0) << c;
    EXPECT_EQ(!is_white && !is_delimiter, pdw_syntax_is_regular(c) != 0) << c;
    EXPECT_EQ(c >= '0' && c <= '9', pdw_syntax_is_digit(c) != 0) << c;
  }
  // -1, as returned for end of input, is outside the byte range and must not count as regular.
  EXPECT_FALSE(pdw_syntax_is_regular(-1));
  EXPECT_EQ(10, pdw_syntax_hex_value('a'));
  EXPECT_EQ(15, pdw_syntax_hex_value('F'));
  EXPECT_EQ(0, pdw_syntax_hex_value('0'));
  // A byte that is not a hex digit gives -1, never a digit value.
  EXPECT_EQ(-1, pdw_syntax_hex_value('g'));
}

// A reference such as "12 0 R" is taken as one value only when R ends its token and both numbers
// fit. Otherwise, as with "12 0 Rx", "12 -1 R", "12.5 0 R" or "99999999999 0 R", only the first
// token is the value. Delimiters inside strings, hex strings and comments never close a container.
TEST(PdfSyntax, ValuesEndWhereTheyEnd) {
  struct Case {
    const char* text;
    int kind;
    const char* value;  // the value's text, or null when there is none
  } cases[] = {
      {"12 0 R /Next", PDW_SYNTAX_REFERENCE, "12 0 R"},
      {"  12\r\n0\tR]", PDW_SYNTAX_REFERENCE, "12\r\n0\tR"},
      {"12 0 Rx", PDW_SYNTAX_TOKEN, "12"},
      {"12 0", PDW_SYNTAX_TOKEN, "12"},
      {"12.5 0 R", PDW_SYNTAX_TOKEN, "12.5"},
      {"12 -1 R", PDW_SYNTAX_TOKEN, "12"},
      {"99999999999 0 R", PDW_SYNTAX_TOKEN, "99999999999"},
      {"-3.25/Next", PDW_SYNTAX_TOKEN, "-3.25"},
      {"true>>", PDW_SYNTAX_TOKEN, "true"},
      {"/Name#20x/Other", PDW_SYNTAX_NAME, "/Name#20x"},
      {"/ 1", PDW_SYNTAX_NAME, "/"},
      {"(a (b) \\) c) rest", PDW_SYNTAX_LITERAL, "(a (b) \\) c)"},
      {"(a\\\\) b)", PDW_SYNTAX_LITERAL, "(a\\\\)"},
      {"<48 65>x", PDW_SYNTAX_HEX, "<48 65>"},
      {"<>", PDW_SYNTAX_HEX, "<>"},
      {"[1 [2 3] (]) <5D> % ]\n 4] x", PDW_SYNTAX_ARRAY, "[1 [2 3] (]) <5D> % ]\n 4]"},
      {"<< /A << /B (>>) >> /C <3E3E> >> x", PDW_SYNTAX_DICTIONARY,
       "<< /A << /B (>>) >> /C <3E3E> >>"},
      {"<</A<>>>", PDW_SYNTAX_DICTIONARY, "<</A<>>>"},
      {"% comment\n /X", PDW_SYNTAX_NAME, "/X"},
      {"{ 1 }", PDW_SYNTAX_TOKEN, "{"},
      // Cut off or no value at all.
      {"(abc", PDW_SYNTAX_NONE, nullptr},
      {"(abc\\", PDW_SYNTAX_NONE, nullptr},
      {"<414", PDW_SYNTAX_NONE, nullptr},
      {"[1 2", PDW_SYNTAX_NONE, nullptr},
      {"<< /A [1 >>", PDW_SYNTAX_NONE, nullptr},
      {"<< /A (x) ", PDW_SYNTAX_NONE, nullptr},
      {"] 1", PDW_SYNTAX_NONE, nullptr},
      {">>", PDW_SYNTAX_NONE, nullptr},
      {")", PDW_SYNTAX_NONE, nullptr},
      {"   ", PDW_SYNTAX_NONE, nullptr},
      {"% only a comment", PDW_SYNTAX_NONE, nullptr},
      {"", PDW_SYNTAX_NONE, nullptr},
  };
  for (const Case& c : cases) {
    Exact text(c.text);
    const char* start = nullptr;
    int kind = -1;
    // start receives the first byte of the value, after leading white space and comments are
    // skipped, so it can lie beyond begin(); after points just past the value's last byte.
    const char* after = pdw_syntax_value(text.begin(), text.end(), &start, &kind);
    EXPECT_EQ(c.kind, kind) << c.text;
    // A cut-off value, a stray closer, or text with no value returns null; kind is still compared
    // and must be NONE.
    if (!c.value) {
      EXPECT_EQ(nullptr, after) << c.text;
      continue;
    }
    ASSERT_NE(nullptr, after) << c.text;
    EXPECT_EQ(c.value, std::string(start, after)) << c.text;
  }
}

// Each shorter prefix, lengths 0 to size minus 1, leaves the outer dictionary unclosed, so each
// must give null without reading past its exact block. Null is accepted for both out-parameters.
TEST(PdfSyntax, EveryPrefixOfAValueIsScannedWithinIt) {
  const std::string whole =
      "<< /Kids [3 0 R 4 0 R] /S (a\\(b(c)) /H <0A0b> % c\r /N /x#20y /D << /E [] >> >>";
  for (size_t n = 0; n < whole.size(); n++) {
    Exact text(whole.substr(0, n));
    EXPECT_EQ(nullptr, pdw_syntax_value(text.begin(), text.end(), nullptr, nullptr)) << n;
  }
  Exact text(whole);
  // The whole text ends with ">>", so the scan ends exactly at end().
  EXPECT_EQ(text.end(), pdw_syntax_value(text.begin(), text.end(), nullptr, nullptr));
}

// "2147483648 0 R" is one past the largest int32_t and is refused rather than wrapped. "7 0 RG"
// fails because R must end its token.
TEST(PdfSyntax, ReferencesReadTheirNumbers) {
  struct Case {
    const char* text;
    int found;
    int32_t number, generation;
  } cases[] = {
      {"7 0 R", 1, 7, 0},
      {" 12 3 R>>", 1, 12, 3},
      {"2147483647 65535 R", 1, 2147483647, 65535},
      {"2147483648 0 R", 0, 0, 0},
      {"7 0 RG", 0, 0, 0},
      {"7 0", 0, 0, 0},
      {"7 R", 0, 0, 0},
      {"/7 0 R", 0, 0, 0},
  };
  for (const Case& c : cases) {
    Exact text(c.text);
    int32_t number = -1, generation = -1;
    const char* after = nullptr;
    EXPECT_EQ(c.found, pdw_syntax_reference(text.begin(), text.end(), &number, &generation, &after))
        << c.text;
    if (c.found) {
      EXPECT_EQ(c.number, number) << c.text;
      EXPECT_EQ(c.generation, generation) << c.text;
      // after points just past the R, wherever the reference ends in the text.
      EXPECT_EQ('R', after[-1]) << c.text;
    }
  }
}

// Only the outermost dictionary's keys match. /Font and /F1 lie in nested dictionaries or an
// array, and "/Rotate 90" lies in a comment, so /Rotate gives 180. Keys compare whole, so "/Typ"
// does not match /Type, and "Parent" without its slash still matches.
TEST(PdfSyntax, DictionaryEntriesAtTheTopLevelOnly) {
  Exact text(
      "12 0 obj (<<) << /Type /Page /Parent 3 0 R /Resources << /Font << /F1 9 0 R >> >> "
      "/Kids [/Font] % /Rotate 90\n /Rotate 180 /Ann#20ots (x) >> endobj");
  struct Case {
    const char* key;
    int found;
    const char* value;
    int kind;
  } cases[] = {
      {"/Type", 1, "/Page", PDW_SYNTAX_NAME},
      {"Parent", 1, "3 0 R", PDW_SYNTAX_REFERENCE},
      {"/Resources", 1, "<< /Font << /F1 9 0 R >> >>", PDW_SYNTAX_DICTIONARY},
      {"/Rotate", 1, "180", PDW_SYNTAX_TOKEN},
      {"/Ann#20ots", 1, "(x)", PDW_SYNTAX_LITERAL},
      {"/Font", 0, nullptr, 0},
      {"/F1", 0, nullptr, 0},
      {"/Typ", 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    PdwSyntaxEntry entry;
    ASSERT_EQ(c.found, pdw_syntax_dict_find(text.begin(), text.end(), c.key, &entry)) << c.key;
    if (!c.found) continue;
    EXPECT_EQ(c.value, std::string(entry.value, entry.value_end)) << c.key;
    EXPECT_EQ(c.kind, entry.kind) << c.key;
  }
  // A dictionary cut off, or with a value where a key should be.
  for (const char* bad : {"<< /A 1 /B", "<< /A 1 2 /B 3 >>", "<< /A (1 >>", "no dictionary"}) {
    Exact t(bad);
    PdwSyntaxEntry entry;
    EXPECT_EQ(0, pdw_syntax_dict_find(t.begin(), t.end(), "/B", &entry)) << bad;
  }
}

// A name matches only when the byte after it ends the name, or the buffer ends there, as with
// "/ImageC" at the very end.
TEST(PdfSyntax, NamesAreFoundAsWholeWords) {
  Exact text("[/PDF /TextX /ImageB]");
  EXPECT_TRUE(pdw_syntax_has_name(text.begin(), text.end(), "/PDF"));
  EXPECT_FALSE(pdw_syntax_has_name(text.begin(), text.end(), "/Text"));
  EXPECT_TRUE(pdw_syntax_has_name(text.begin(), text.end(), "/ImageB"));
  Exact last("/ImageC");
  EXPECT_TRUE(pdw_syntax_has_name(last.begin(), last.end(), "/ImageC"));
  EXPECT_FALSE(pdw_syntax_has_name(last.begin(), last.end(), "/ImageCC"));
}

TEST(PdfSyntax, NamesEscapeEveryClassOfByte) {
  // Every byte value once: white space, delimiters, "#", bytes outside
  // 0x21..0x7E are escaped; the regular printable bytes stay.
  std::string all;
  for (int c = 0; c < 256; c++) all += (char)c;
  // Each byte escapes to at most three bytes (#XX), so three times the input length is room
  // enough; the call returns the count it wrote.
  std::string out(3 * all.size(), '\0');
  out.resize(pdw_syntax_escape_name(all.data(), all.size(), &out[0]));
  std::string expected;
  for (int c = 0; c < 256; c++) {
    // Kept bytes are printable, are not '#', and are none of the ten delimiters.
    bool plain = c >= 0x21 && c <= 0x7E && c != '#' && !strchr("()<>[]{}/%", c);
    if (plain) {
      expected += (char)c;
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "#%02X", c);
      expected += hex;
    }
  }
  EXPECT_EQ(expected, out);
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Times-Roman", "Times-Roman"}, {"A B", "A#20B"},         {"a#b", "a#23b"},
      {"x/y(z)", "x#2Fy#28z#29"},     {"\xE9t\xE9", "#E9t#E9"}, {"", ""},
  };
  for (const Case& c : cases) {
    // The extra byte gives room even when the input is empty.
    std::string o(3 * c.in.size() + 1, '\0');
    o.resize(pdw_syntax_escape_name(c.in.data(), c.in.size(), &o[0]));
    EXPECT_EQ(c.out, o) << c.in;
  }
}

TEST(PdfSyntax, LiteralStringsEscapeAndReadBack) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"a(b)c", "a\\(b\\)c"},
      {"back\\slash", "back\\\\slash"},
      {"line\nend\r", "line\\nend\\r"},
      {std::string("nul\0tab\t", 8), std::string("nul\0tab\t", 8)},
      {"", ""},
  };
  for (const Case& c : cases) {
    // A literal escape at most doubles a byte (backslash plus one), hence twice the input length;
    // zero bytes and tabs are written as they are.
    std::string o(2 * c.in.size() + 1, '\0');
    o.resize(pdw_syntax_escape_literal(c.in.data(), c.in.size(), &o[0]));
    EXPECT_EQ(c.out, o) << c.in;
    // The escaped string, in parentheses, is one literal value.
    Exact text("(" + o + ") x");
    int kind = 0;
    const char* after = pdw_syntax_value(text.begin(), text.end(), nullptr, &kind);
    EXPECT_EQ(PDW_SYNTAX_LITERAL, kind) << c.in;
    // after lands just past the closing parenthesis. For "a(b)c", escaped to 7 bytes, that is
    // begin() plus 9.
    EXPECT_EQ(text.begin() + o.size() + 2, after) << c.in;
  }
}

// The last startxref that is followed by a number wins, so the second case gives 99. Comments
// between keyword and number are skipped. A keyword with no number, an offset too large for
// int64_t, or a partial keyword gives 0.
TEST(PdfSyntax, LastStartxrefOfATail) {
  struct Case {
    const char* tail;
    int found;
    int64_t offset;
  } cases[] = {
      {"startxref\n1234\n%%EOF\n", 1, 1234},
      {"startxref 12\n%%EOF startxref\r\n\r\n99\r%%EOF", 1, 99},
      {"startxref % offset\n 77\n%%EOF", 1, 77},
      {"trailer <<>>\nstartxref\n%%EOF\n", 0, 0},
      {"no keyword here", 0, 0},
      {"startxref\n99999999999999999999999\n", 0, 0},
      {"startxref", 0, 0},
      {"tartxref 5", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    Exact text(c.tail);
    int64_t offset = -1;
    // This call takes a length instead of an end pointer; offset is checked only when found.
    EXPECT_EQ(c.found, pdw_syntax_last_startxref(text.begin(), text.length, &offset)) << c.tail;
    if (c.found) {
      EXPECT_EQ(c.offset, offset) << c.tail;
    }
  }
}

}  // namespace
