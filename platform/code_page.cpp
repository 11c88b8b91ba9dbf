#include "platform/code_page.h"

#include "platform/text_case.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <new>
#include <strings.h>

namespace {

// A conversion of iconv, closed when it goes (also when memory for the
// converted text cannot be had).
class Conversion {
 public:
  Conversion(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Conversion() {
    if (open()) iconv_close(cd_);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  bool open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Bytes to pass over when the character at p cannot be converted.
std::size_t unreadable_width(const char* from, const char* p, std::size_t left) {
  if (compare_ignoring_case(from, "UTF-8") == 0 || compare_ignoring_case(from, "UTF8") == 0) {
    unsigned char lead = static_cast<unsigned char>(*p);
    std::size_t width = 1;
    if (lead >= 0xF0 && lead <= 0xF4)
      width = 4;
    else if (lead >= 0xE0)
      width = 3;
    else if (lead >= 0xC2 && lead < 0xE0)
      width = 2;
    // Only continuation bytes belong to the character.
    std::size_t n = 1;
    while (n < width && n < left && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
    return n;
  }
  if (compare_ignoring_case(from, "UTF-16", 6) == 0 || compare_ignoring_case(from, "UCS-2", 5) == 0)
    return left < 2 ? left : 2;
  return 1;
}

// Runs one conversion over all of in, then ends it (a shift state back to the
// initial one, a character held back written); gives false on a fatal error.
// A conversion never reads past in, whatever iconv reports.
bool run(iconv_t cd, const char* from, const std::string& in, const std::string& replacement,
         std::string& out, bool& replaced) {
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  bool ending = false;
  char chunk[512];
  for (;;) {
    char* dst = chunk;
    std::size_t dst_left = sizeof chunk;
    std::size_t rc = ending ? iconv(cd, nullptr, nullptr, &dst, &dst_left)
                            : iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(chunk, sizeof chunk - dst_left);
    if (rc != static_cast<std::size_t>(-1)) {
      if (ending) break;
      ending = src_left == 0;
      continue;
    }
    int error = errno;
    if (error == E2BIG) continue;
    if (ending || (error != EILSEQ && error != EINVAL)) return false;
    replaced = true;
    // All of the text used, yet an error: a suffix such as //IGNORE left
    // out what it could not convert.
    if (src_left == 0) {
      ending = true;
      continue;
    }
    out += replacement;
    // EINVAL: the text ends inside a character.
    std::size_t skip = error == EINVAL ? src_left : unreadable_width(from, src, src_left);
    skip = std::min(skip, src_left);
    src += skip;
    src_left -= skip;
  }
  return true;
}

// What byte b alone is in the conversion cd to UTF-32BE: 1 one character
// (its value in *value), 0 undefined, -1 the start of a longer sequence, a
// byte held back for the next, or more than one character.
int byte_character(iconv_t cd, int b, uint32_t* value) {
  char in = static_cast<char>(b);
  unsigned char out[16];
  char* src = &in;
  char* dst = reinterpret_cast<char*>(out);
  std::size_t src_left = 1, dst_left = sizeof out;
  std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
  const std::size_t written = sizeof out - dst_left;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  *value = 0;
  if (error == EILSEQ && written == 0) return 0;
  if (error != 0 || src_left != 0 || written != 4) return -1;
  *value = static_cast<uint32_t>(out[0]) << 24 | static_cast<uint32_t>(out[1]) << 16 |
           static_cast<uint32_t>(out[2]) << 8 | out[3];
  return 1;
}

}  // namespace

std::string system_code_page() {
  const char* name = std::getenv(kCodePageVariable);
  if (name == nullptr || *name == '\0') return kDefaultCodePage;
  return name;
}

int convert_text(const std::string& text, const char* from, const char* to, std::string& out) {
  Conversion cd(to, from);
  if (!cd.open()) {
    // Memory that cannot be had is no encoding that the system does not know.
    if (errno == ENOMEM) throw std::bad_alloc();
    out.clear();
    return -1;
  }

  std::string replacement = "?";
  Conversion question(to, "ASCII");
  if (question.open()) {
    std::string converted;
    bool unused = false;
    if (run(question.get(), "ASCII", "?", "?", converted, unused) && !converted.empty())
      replacement = converted;
  }

  bool replaced = false;
  std::string converted;  // text and out may be the same string
  bool ok = run(cd.get(), from, text, replacement, converted, replaced);
  if (!ok) {
    out.clear();
    return -1;
  }
  out.swap(converted);
  return replaced ? 0 : 1;
}

namespace {

// Converts text between the system code page and another encoding (to the
// code page unless code_page_is_source); an unknown code page falls back to
// Windows-1252.
int convert_with_code_page(const std::string& text, bool code_page_is_source, const char* other,
                           std::string& out) {
  std::string code_page = system_code_page();
  int rc = code_page_is_source ? convert_text(text, code_page.c_str(), other, out)
                               : convert_text(text, other, code_page.c_str(), out);
  if (rc == -1 && code_page != kDefaultCodePage)
    rc = code_page_is_source ? convert_text(text, kDefaultCodePage, other, out)
                             : convert_text(text, other, kDefaultCodePage, out);
  return rc;
}

}  // namespace

int utf8_to_system_code_page(const std::string& text, std::string& out) {
  return convert_with_code_page(text, false, "UTF-8", out);
}

int text_to_system_code_page(const std::string& text, const char* from, std::string& out) {
  return convert_with_code_page(text, false, from, out);
}

int system_code_page_to_utf8(const std::string& text, std::string& out) {
  return convert_with_code_page(text, true, "UTF-8", out);
}

int system_code_page_to_utf16be(const std::string& text, std::string& out) {
  return convert_with_code_page(text, true, "UTF-16BE", out);
}

int code_page_characters(const char* code_page, uint32_t values[256]) {
  for (int b = 0; b < 256; ++b) values[b] = 0;
  iconv_t cd = iconv_open("UTF-32BE", code_page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  for (int b = 0; b < 256; ++b) {
    uint32_t value = 0;
    if (byte_character(cd, b, &value) == 1) values[b] = value;
  }
  iconv_close(cd);
  return 1;
}

int code_page_keeps_ascii(const char* code_page) {
  iconv_t cd = iconv_open("UTF-32BE", code_page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
  int keeps = 1;
  for (int b = 0; b < 256 && keeps; ++b) {
    uint32_t value = 0;
    const int kind = byte_character(cd, b, &value);
    if (kind < 0 || (b >= 0x20 && b <= 0x7E && (kind != 1 || value != static_cast<uint32_t>(b))))
      keeps = 0;
  }
  iconv_close(cd);
  return keeps;
}

bool system_code_page_refused() {
  return code_page_keeps_ascii(system_code_page().c_str()) == 0;
}

std::string system_code_page_for_fonts() {
  const std::string code_page = system_code_page();
  if (code_page == kDefaultCodePage) return "";
  uint32_t values[256], windows[256];
  if (!code_page_characters(code_page.c_str(), values) ||
      (code_page_characters(kDefaultCodePage, windows) &&
       std::equal(values, values + 256, windows)))
    return "";
  return code_page;
}
