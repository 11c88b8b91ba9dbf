/*
 * Decodes PDF string tokens in text into their bytes. read_pdf_string skips blanks, then sends "("
 * to read_literal and a lone "<" to read_hex. Both scan from the opening delimiter, return false
 * if the text ends before the closing one, and on success move the position past it. "<<" is
 * refused because it opens a dictionary. pdf_string_after finds a key and reads strings one after
 * another, keeping the one at the index asked for.
 */
#include "support/pdf_string.h"

namespace sheaf_test {

namespace {

bool is_blank(char c) {
  // The PDF white-space characters, NUL included.
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "<...>": pairs of digits, blanks skipped, a last lone digit taken as d0.
bool read_hex(const std::string& text, size_t* at, std::string* bytes) {
  std::string out;
  int high = -1;
  // Starts just after "<". high holds a first digit waiting for its pair, or -1 when none is
  // waiting.
  for (size_t i = *at + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '>') {
      // An odd digit count pads the last digit with 0: "<ABC>" gives the bytes 0xAB and 0xC0.
      if (high >= 0) out += static_cast<char>(high << 4);
      *bytes = out;
      *at = i + 1;
      return true;
    }
    if (is_blank(c)) continue;
    int v = hex_value(c);
    // Any character that is neither a hex digit nor a blank makes the whole string unreadable.
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>((high << 4) | v);
      high = -1;
    }
  }
  return false;
}

// "(...)": balanced parentheses, the escapes \n \r \t \b \f \( \) \\, one to
// three octal digits, a backslash before an end of line (dropped), and ends
// of line inside the string read as one line feed.
bool read_literal(const std::string& text, size_t* at, std::string* bytes) {
  std::string out;
  // depth counts open parentheses, the opening one included. An unescaped "(" nests, and only the
  // matching ")" ends the string, so "(a(b)c)" gives "a(b)c".
  int depth = 1;
  size_t i = *at + 1;
  while (i < text.size()) {
    char c = text[i++];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) {
        *bytes = out;
        *at = i;
        return true;
      }
    } else if (c == '\r') {
      // A bare CR, or CR LF, inside the string becomes a single LF.
      if (i < text.size() && text[i] == '\n') ++i;
      c = '\n';
    } else if (c == '\\') {
      // A backslash as the last character of text leaves the string unfinished.
      if (i >= text.size()) return false;
      c = text[i++];
      switch (c) {
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        case 'b':
          c = '\b';
          break;
        case 'f':
          c = '\f';
          break;
        // A backslash before an end of line joins the lines: CR, LF and CR LF are all dropped.
        case '\r':
          if (i < text.size() && text[i] == '\n') ++i;
          continue;
        case '\n':
          continue;
        default:
          if (c >= '0' && c <= '7') {
            int value = c - '0';
            // Reads at most three octal digits in all. For example, "\1014" reads 101 (65, "A")
            // and then "4" as an ordinary byte.
            for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k)
              value = value * 8 + (text[i++] - '0');
            // & 0xff keeps the low byte, so \777 (511) gives 0xff.
            c = static_cast<char>(value & 0xff);
          }
          break;  // any other character stands for itself
      }
    }
    out += c;
  }
  return false;
}

}  // namespace

bool read_pdf_string(const std::string& text, size_t* at, std::string* bytes) {
  size_t i = *at;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i >= text.size()) return false;
  if (text[i] == '(') {
    if (!read_literal(text, &i, bytes)) return false;
  } else if (text[i] == '<' && text.compare(i, 2, "<<") != 0) {
    if (!read_hex(text, &i, bytes)) return false;
  } else {
    return false;
  }
  *at = i;
  return true;
}

std::string pdf_string_after(const std::string& text, const std::string& key, int index) {
  size_t at = text.find(key);
  if (at == std::string::npos) return std::string();
  at += key.size();
  while (at < text.size() && is_blank(text[at])) ++at;
  // One "[" after the key, with blanks skipped, is stepped over, so an array's elements and a lone
  // string value are read the same way.
  if (at < text.size() && text[at] == '[') ++at;
  std::string bytes;
  // Strings 0 to index are read in turn into bytes, so the last one read is the one asked for. Any
  // failure, including too few strings, gives "".
  for (int i = 0; i <= index; ++i)
    if (!read_pdf_string(text, &at, &bytes)) return std::string();
  return bytes;
}

}  // namespace sheaf_test
