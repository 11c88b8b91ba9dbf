// Text in the system code page. Text from the command line is UTF-8 on this
// system; the PDF side wants it in an 8-bit code page (Windows-1252 unless the
// environment names another) or in UTF-16.
#ifndef SHEAF_PLATFORM_CODE_PAGE_H
#define SHEAF_PLATFORM_CODE_PAGE_H

#include <cstdint>
#include <string>

// Name of the environment variable that chooses the system code page (an
// 8-bit code page that iconv knows and that keeps ASCII, e.g.
// "WINDOWS-1250", "ISO-8859-15", "CP1251"; see code_page_keeps_ascii).
constexpr const char* kCodePageVariable = "SHEAF_CODEPAGE";
constexpr const char* kDefaultCodePage = "WINDOWS-1252";

// The system code page: SHEAF_CODEPAGE when set and not empty, else Windows-1252.
std::string system_code_page();

// Converts text between two encodings named as iconv names them. A character
// that cannot be read or has no equivalent in the target becomes "?". Gives 1
// when every character converted exactly, 0 when some were replaced, -1 when
// iconv knows no such conversion (out is then empty). Memory that cannot be
// had throws std::bad_alloc.
int convert_text(const std::string& text, const char* from, const char* to, std::string& out);

// UTF-8 to the system code page and back, and the system code page to
// UTF-16 big-endian without a byte-order mark. Same results as convert_text;
// an unknown SHEAF_CODEPAGE falls back to Windows-1252.
int utf8_to_system_code_page(const std::string& text, std::string& out);
// Text in the encoding from (an iconv name: "UTF-16LE", ...) to the system
// code page; the same results.
int text_to_system_code_page(const std::string& text, const char* from, std::string& out);
int system_code_page_to_utf8(const std::string& text, std::string& out);
int system_code_page_to_utf16be(const std::string& text, std::string& out);

// The characters of an 8-bit code page: values[b] is the Unicode value of
// byte b alone, 0 for a byte that the code page leaves undefined (or that
// begins a longer sequence). Gives 1, or 0 when iconv knows no such code
// page (values are then all 0).
int code_page_characters(const char* code_page, uint32_t values[256]);
// 1 when the code page is one that text can be drawn in: iconv knows it,
// its bytes 0x20 to 0x7E are the printable ASCII characters, and every
// byte alone is one character or undefined (no byte begins a longer
// sequence, waits for the next one or gives more than one character).
// 0 for any other code page that iconv knows (UTF-8, UTF-16, UCS-4,
// Shift_JIS, EBCDIC, UTF-7, Windows-1258, ...); -1 when iconv knows no such
// name.
int code_page_keeps_ascii(const char* code_page);
// True when SHEAF_CODEPAGE names a code page that iconv knows and that text
// cannot be drawn in (code_page_keeps_ascii gives 0): it is refused, where
// an unknown name falls back to Windows-1252.
bool system_code_page_refused();
// The code page that the system code page's text is in, as a font encoding
// must follow it: "" for Windows-1252 (also when SHEAF_CODEPAGE names an
// unknown code page, to which the conversions fall back, or another name of
// the same characters), else the name SHEAF_CODEPAGE gives.
std::string system_code_page_for_fonts();

#endif  // SHEAF_PLATFORM_CODE_PAGE_H
