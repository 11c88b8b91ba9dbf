// Installed fonts through fontconfig: a face found by its family, full or
// PostScript name (or by a substitute that the font configuration names
// for that family), the bytes of its whole font or of one of its tables,
// and the text character set the system gives it. Only TrueType and
// OpenType faces are given; Type 1 and bitmap faces count as not
// installed. Lookups are kept for the life of the process.
#ifndef SHEAF_PLATFORM_INSTALLED_FONTS_H
#define SHEAF_PLATFORM_INSTALLED_FONTS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// Where an installed face lives: its font file and its index in a
// collection (0 for a file of one font).
struct InstalledFace {
  std::string file;
  int index = 0;
  std::string family;  // the face's (first) family name
};

// How a name found its face.
enum InstalledFaceMatch {
  kFaceNotFound = 0,
  kFaceExact = 1,       // a family, full or PostScript name equals the name (case ignored)
  kFaceSubstitute = 2,  // a face the font configuration names as a stand-in for the family
};

// Finds the installed face for name: first a face of the family of that
// name, case ignored (of its faces the one nearest the weight and slant
// asked for), then one whose full or PostScript name it is; with
// substitutes, else the face that fontconfig substitutes when its
// configuration names that face's family as a stand-in for the name (as
// "Liberation Sans" for "Arial"). A fallback chosen only because nothing
// matches ("DejaVu Sans" for any unknown name) is refused, and so is a
// name that a Type 1 or bitmap face answers to (the system gives no font
// data for those), even when an OpenType face has it too. Result
// kFaceExact or kFaceSubstitute with face filled, or kFaceNotFound.
int find_installed_face(const std::string& name, bool bold, bool italic, bool substitutes,
                        InstalledFace& face);

// Bytes of an installed face's font, like the system's font-data call:
// tag 0 is the whole font (a member of a collection rebuilt as a font of
// its own), any other the table whose four tag bytes in file order make
// tag read big-endian. Copies up to length bytes from offset into buffer;
// with a null buffer only counts them. Result the count (the size from
// offset on, when buffer is null), or -1 when the font or the table
// cannot be read or offset lies past its end.
long installed_font_data(const InstalledFace& face, uint32_t tag, uint32_t offset, void* buffer,
                         size_t length);

// Windows text character sets as the system reports a face's.
constexpr int kCharsetAnsi = 0;
constexpr int kCharsetShiftJis = 128;
constexpr int kCharsetHangul = 129;
constexpr int kCharsetGb2312 = 134;
constexpr int kCharsetBig5 = 136;

// The CJK code pages (bits 17 to 20 of OS/2's first code-page range:
// Japanese, simplified Chinese, Korean, traditional Chinese) whose
// languages a font's name table (length bytes at table) has Windows
// records in; 0 for a table too short to hold its records.
uint32_t name_language_code_pages(const unsigned char* table, size_t length);

// The character set of a face from its OS/2 code-page ranges: of the CJK
// code pages it claims, the first one (in the order above) whose language
// its names are in (named, as name_language_code_pages gives); when it
// names none of them, Korean for a face that claims Korean and has Hangul
// syllables (Korean faces often claim the Japanese page too), else the
// first claimed. No CJK page claimed: ANSI.
int charset_from_code_pages(uint32_t code_page_range1, uint32_t named, bool has_hangul);

// The character set of an installed face (ANSI when its OS/2 table is
// missing, short or older than version 1).
int installed_face_charset(const InstalledFace& face);

#endif  // SHEAF_PLATFORM_INSTALLED_FONTS_H
