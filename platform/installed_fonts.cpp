#include "platform/installed_fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/file_contents.h"
#include "platform/text_case.h"

namespace {

constexpr uint32_t kCollectionTag = 0x74746366;  // "ttcf"
constexpr uint32_t kHeadTag = 0x68656164;        // "head"
constexpr uint32_t kOs2Tag = 0x4F532F32;         // "OS/2"
constexpr uint32_t kNameTag = 0x6E616D65;        // "name"

// The lookups and the last whole font read, shared by every caller.
std::mutex state_lock;
std::map<std::string, std::pair<int, InstalledFace>> face_cache;
struct WholeFont {
  std::string file;
  int index = -1;
  std::string bytes;
};
WholeFont last_font;

// The font configuration (fontconfig loads it and its font list once).
FcConfig* font_config() {
  static FcConfig* config = FcInit() ? FcConfigGetCurrent() : nullptr;
  return config;
}

// A big-endian 16- or 32-bit value at at (the caller checked the bounds).
uint32_t be16(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 8 |
         static_cast<unsigned char>(s[at + 1]);
}
uint32_t be32(const std::string& s, size_t at) {
  return be16(s, at) << 16 | be16(s, at + 2);
}
void put_be32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A face's value of a string property, or null.
const char* face_string(FcPattern* face, const char* object, int id = 0) {
  FcChar8* value = nullptr;
  return FcPatternGetString(face, object, id, &value) == FcResultMatch
             ? reinterpret_cast<const char*>(value)
             : nullptr;
}

// 1 when the face is one the writer can take: a scalable TrueType or
// OpenType (CFF) face, not a named instance of a variable font.
bool accepted_face(FcPattern* face) {
  const char* format = face_string(face, FC_FONTFORMAT);
  FcBool outline = FcFalse;
  int index = 0;
  FcPatternGetBool(face, FC_OUTLINE, 0, &outline);
  FcPatternGetInteger(face, FC_INDEX, 0, &index);
  return format && (strcmp(format, "TrueType") == 0 || strcmp(format, "CFF") == 0) && outline &&
         (index >> 16) == 0 && face_string(face, FC_FILE);
}

// 1 when one of the face's values of object equals name (case ignored).
bool has_name(FcPattern* face, const char* object, const char* name) {
  const char* value;
  for (int id = 0; (value = face_string(face, object, id)) != nullptr; id++)
    if (compare_ignoring_case(value, name) == 0) return true;
  return false;
}

// How far a face lies from the weight and slant asked for.
int style_distance(FcPattern* face, bool bold, bool italic) {
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
  FcPatternGetInteger(face, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(face, FC_SLANT, 0, &slant);
  FcPatternGetInteger(face, FC_WIDTH, 0, &width);
  return abs(weight - (bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR)) +
         abs(slant - (italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN)) + abs(width - FC_WIDTH_NORMAL);
}

// The face of the family called name nearest the style asked for, else
// the face whose full or PostScript name is name (names_too false: family
// names alone); none when a face that answers to the name is not one the
// writer can take. Result true with face filled.
bool find_by_name(const char* name, bool names_too, bool bold, bool italic, InstalledFace& face) {
  FcConfig* config = font_config();
  if (!config) return false;
  FcPattern* all = FcPatternCreate();
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX, FC_FONTFORMAT,
                       FC_OUTLINE, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = all && objects ? FcFontList(config, all, objects) : nullptr;
  // Rank: 0 a family, 1 a full or PostScript name (a family's name comes
  // first, as for the system's font mapper); then the style's distance, the
  // file and the index, so that the choice does not hang on list order.
  FcPattern* best = nullptr;
  int best_rank = 2, best_distance = 0;
  bool refused = false;
  for (int i = 0; set && i < set->nfont; i++) {
    FcPattern* candidate = set->fonts[i];
    int rank = 2;
    if (has_name(candidate, FC_FAMILY, name))
      rank = 0;
    else if (names_too && (has_name(candidate, FC_FULLNAME, name) ||
                           has_name(candidate, FC_POSTSCRIPT_NAME, name)))
      rank = 1;
    if (rank == 2) continue;
    // A Type 1 or bitmap face that answers to the name makes the name one
    // the system cannot give font data for, even beside an OpenType twin.
    if (!accepted_face(candidate)) {
      refused = true;
      break;
    }
    int distance = rank == 1 ? 0 : style_distance(candidate, bold, italic);
    bool better = !best || rank < best_rank || (rank == best_rank && distance < best_distance);
    if (!better && rank == best_rank && distance == best_distance) {
      int order = strcmp(face_string(candidate, FC_FILE), face_string(best, FC_FILE));
      int index = 0, best_index = 0;
      FcPatternGetInteger(candidate, FC_INDEX, 0, &index);
      FcPatternGetInteger(best, FC_INDEX, 0, &best_index);
      better = order < 0 || (order == 0 && index < best_index);
    }
    if (better) {
      best = candidate;
      best_rank = rank;
      best_distance = distance;
    }
  }
  if (refused) best = nullptr;
  if (best) {
    face.file = face_string(best, FC_FILE);
    face.index = 0;
    FcPatternGetInteger(best, FC_INDEX, 0, &face.index);
    const char* family = face_string(best, FC_FAMILY);
    face.family = family ? family : "";
  }
  if (set) FcFontSetDestroy(set);
  if (objects) FcObjectSetDestroy(objects);
  if (all) FcPatternDestroy(all);
  return best != nullptr;
}

// The families that the configuration names, with a strong binding, as
// stand-ins for the family name (its aliases), in the configuration's order.
std::vector<std::string> configured_aliases(const char* name, bool bold, bool italic) {
  std::vector<std::string> aliases;
  FcConfig* config = font_config();
  FcPattern* pattern = config ? FcPatternCreate() : nullptr;
  if (!pattern) return aliases;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (FcConfigSubstitute(config, pattern, FcMatchPattern)) {
    FcValue value;
    FcValueBinding binding;
    for (int id = 0;
         FcPatternGetWithBinding(pattern, FC_FAMILY, id, &value, &binding) == FcResultMatch; id++) {
      if (value.type != FcTypeString || binding == FcValueBindingWeak) continue;
      const char* family = reinterpret_cast<const char*>(value.u.s);
      if (compare_ignoring_case(family, name) != 0) aliases.push_back(family);
    }
  }
  FcPatternDestroy(pattern);
  return aliases;
}

// Reads the whole file; false when it cannot be read or is empty.
bool read_file(const std::string& path, std::string& out) {
  return read_file_contents(path, out) && !out.empty();
}

// Where the face's table directory starts in the file (a collection's
// member by index, else the font itself for index 0) and its table count,
// checked against the data. False when the data has no such face.
bool face_directory(const std::string& font, int index, size_t& at, uint32_t& tables) {
  if (font.size() < 12 || index < 0) return false;
  at = 0;
  if (be32(font, 0) == kCollectionTag) {
    uint64_t count = be32(font, 8);
    if (static_cast<uint64_t>(index) >= count || 12 + 4 * count > font.size()) return false;
    at = be32(font, 12 + 4 * static_cast<size_t>(index));
  } else if (index != 0) {
    return false;
  }
  if (static_cast<uint64_t>(at) + 12 > font.size()) return false;
  tables = be16(font, at + 4);
  return static_cast<uint64_t>(at) + 12 + 16 * static_cast<uint64_t>(tables) <= font.size();
}

// The table record i of the directory at at: offset and length, checked to
// lie within the data. False when they do not.
bool table_bounds(const std::string& font, size_t at, uint32_t i, size_t& offset, size_t& length) {
  size_t record = at + 12 + 16 * static_cast<size_t>(i);
  offset = be32(font, record + 8);
  length = be32(font, record + 12);
  return static_cast<uint64_t>(offset) + length <= font.size();
}

// The member index of a collection as a font of its own: its offset table
// and directory, then its tables each at a four-byte boundary, and the head
// table's checksum adjustment made for the new whole. False when the data
// does not hold the member.
bool rebuild_member(const std::string& font, int index, std::string& out) {
  size_t at;
  uint32_t tables;
  if (!face_directory(font, index, at, tables)) return false;
  size_t header = 12 + 16 * static_cast<size_t>(tables);
  out.assign(font, at, header);
  size_t head = 0, head_length = 0;
  for (uint32_t i = 0; i < tables; i++) {
    size_t offset, length;
    if (!table_bounds(font, at, i, offset, length)) return false;
    size_t placed = out.size();
    put_be32(out, 12 + 16 * static_cast<size_t>(i) + 8, static_cast<uint32_t>(placed));
    if (be32(font, at + 12 + 16 * static_cast<size_t>(i)) == kHeadTag) {
      head = placed;
      head_length = length;
    }
    out.append(font, offset, length);
    out.append((4 - out.size() % 4) % 4, '\0');
  }
  if (head_length >= 12) {
    put_be32(out, head + 8, 0);
    uint32_t sum = 0;
    for (size_t i = 0; i < out.size(); i += 4) sum += be32(out, i);
    put_be32(out, head + 8, 0xB1B0AFBAu - sum);
  }
  return true;
}

// The whole font of the face into last_font (kept for the next call).
// False when it cannot be read or holds no such face.
bool load_whole_font(const InstalledFace& face) {
  if (last_font.index == face.index && last_font.file == face.file) return true;
  last_font = WholeFont();
  std::string file;
  if (!read_file(face.file, file)) return false;
  size_t at;
  uint32_t tables;
  if (!face_directory(file, face.index, at, tables)) return false;
  if (be32(file, 0) == kCollectionTag) {
    if (!rebuild_member(file, face.index, last_font.bytes)) return false;
  } else {
    last_font.bytes.swap(file);
  }
  last_font.file = face.file;
  last_font.index = face.index;
  return true;
}

// Copies the bytes [offset, offset + length) of what lies at data (size
// bytes) as the font-data call does. Result as installed_font_data.
long copy_out(const char* data, size_t size, uint32_t offset, void* buffer, size_t length) {
  if (offset > size) return -1;
  size_t available = size - offset;
  if (!buffer) return static_cast<long>(available);
  size_t n = length < available ? length : available;
  memcpy(buffer, data + offset, n);
  return static_cast<long>(n);
}

}  // namespace

int find_installed_face(const std::string& name, bool bold, bool italic, bool substitutes,
                        InstalledFace& face) {
  if (name.empty() || name.find('\0') != std::string::npos) return kFaceNotFound;
  std::lock_guard<std::mutex> hold(state_lock);
  std::string key =
      name + (bold ? "\nb" : "\n-") + (italic ? "i" : "-") + (substitutes ? "s" : "-");
  auto cached = face_cache.find(key);
  if (cached != face_cache.end()) {
    if (cached->second.first != kFaceNotFound) face = cached->second.second;
    return cached->second.first;
  }
  InstalledFace found;
  int match = kFaceNotFound;
  if (find_by_name(name.c_str(), true, bold, italic, found)) {
    match = kFaceExact;
  } else if (substitutes) {
    for (const std::string& alias : configured_aliases(name.c_str(), bold, italic))
      if (find_by_name(alias.c_str(), false, bold, italic, found)) {
        match = kFaceSubstitute;
        break;
      }
  }
  face_cache[key] = {match, found};
  if (match != kFaceNotFound) face = found;
  return match;
}

long installed_font_data(const InstalledFace& face, uint32_t tag, uint32_t offset, void* buffer,
                         size_t length) {
  std::lock_guard<std::mutex> hold(state_lock);
  if (!load_whole_font(face)) return -1;
  const std::string& font = last_font.bytes;
  if (tag == 0) {
    long n = copy_out(font.data(), font.size(), offset, buffer, length);
    // The caller has the whole font now; it is not kept twice.
    if (buffer && n >= 0 && offset + static_cast<size_t>(n) == font.size()) last_font = WholeFont();
    return n;
  }
  size_t at;
  uint32_t tables;
  if (!face_directory(font, 0, at, tables)) return -1;
  for (uint32_t i = 0; i < tables; i++) {
    if (be32(font, at + 12 + 16 * static_cast<size_t>(i)) != tag) continue;
    size_t table, size;
    if (!table_bounds(font, at, i, table, size)) return -1;
    return copy_out(font.data() + table, size, offset, buffer, length);
  }
  return -1;
}

uint32_t name_language_code_pages(const unsigned char* table, size_t length) {
  if (length < 6) return 0;
  size_t count = static_cast<size_t>(table[2]) << 8 | table[3];
  if (6 + 12 * count > length) return 0;
  uint32_t pages = 0;
  for (size_t i = 0; i < count; i++) {
    const unsigned char* record = table + 6 + 12 * i;
    if ((record[0] << 8 | record[1]) != 3) continue;
    switch (record[4] << 8 | record[5]) {
      case 0x0411:  // Japanese
        pages |= 1u << 17;
        break;
      case 0x0804:  // Chinese: China, Singapore
      case 0x1004:
        pages |= 1u << 18;
        break;
      case 0x0412:  // Korean
        pages |= 1u << 19;
        break;
      case 0x0404:  // Chinese: Taiwan, Hong Kong, Macao
      case 0x0C04:
      case 0x1404:
        pages |= 1u << 20;
        break;
    }
  }
  return pages;
}

int charset_from_code_pages(uint32_t code_page_range1, uint32_t named, bool has_hangul) {
  static const int kCharsets[] = {kCharsetShiftJis, kCharsetGb2312, kCharsetHangul, kCharsetBig5};
  const uint32_t korean = 1u << 19;
  uint32_t claimed = code_page_range1 & (0xFu << 17);
  if (claimed & named)
    claimed &= named;
  else if ((claimed & korean) && has_hangul)
    return kCharsetHangul;
  for (int bit = 17; bit <= 20; bit++)
    if (claimed & (1u << bit)) return kCharsets[bit - 17];
  return kCharsetAnsi;
}

int installed_face_charset(const InstalledFace& face) {
  unsigned char os2[82];
  if (installed_font_data(face, kOs2Tag, 0, os2, sizeof os2) != static_cast<long>(sizeof os2))
    return kCharsetAnsi;
  std::string table(reinterpret_cast<const char*>(os2), sizeof os2);
  if (be16(table, 0) < 1) return kCharsetAnsi;
  // Whether the face has Hangul syllables, from fontconfig's character set.
  bool hangul = false;
  FcConfig* config = font_config();
  FcPattern* pattern = config ? FcPatternCreate() : nullptr;
  FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
  if (pattern && objects) {
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(face.file.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, face.index);
    FcFontSet* set = FcFontList(config, pattern, objects);
    FcCharSet* chars = nullptr;
    if (set && set->nfont > 0 &&
        FcPatternGetCharSet(set->fonts[0], FC_CHARSET, 0, &chars) == FcResultMatch)
      hangul = FcCharSetHasChar(chars, 0xAC00);
    if (set) FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  long name_length = installed_font_data(face, kNameTag, 0, nullptr, 0);
  std::vector<unsigned char> names(name_length > 0 ? static_cast<size_t>(name_length) : 0);
  uint32_t named = 0;
  if (!names.empty() && installed_font_data(face, kNameTag, 0, names.data(), names.size()) ==
                            static_cast<long>(names.size()))
    named = name_language_code_pages(names.data(), names.size());
  return charset_from_code_pages(be32(table, 78), named, hangul);
}
