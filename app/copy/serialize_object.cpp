/*
 * Turns parsed reading-core objects into PDF text appended to an ObjectText. A Serializer holds
 * the state of one call and walks a value recursively: value dispatches on the type, dictionary
 * writes entries (with replacements, left-out keys and array inlining), reference renumbers, and
 * string_bytes encrypts or escapes strings. All output goes through Buffer, whose ok flag drops to
 * 0 at the first failed append; after that puts do nothing and value returns at once.
 * format_object_real gives the text of reals, and the two entry points each build a Serializer
 * with ok set to 1 and return its final flag.
 */
#include "app/copy/serialize_object.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <Array.h>
#include <Dict.h>
#include <Stream.h>
#include <goo/GooString.h>

#include "app/copy/object_string_cipher.h"
#include "app/copy/object_text.h"
#include "app/reading/parsed_document.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

namespace {

// Direct objects of a parsed file nest only as deep as the core's parser
// allows; arrays fetched for mode -1 could lead back to themselves.
const int kMaxInlineDepth = 16;

// The decimal digits of value as printf's %lld writes them, through the
// writer's number format; out has room for 22 characters (sign, digits,
// NUL). Gives the length.
int write_decimal(long long value, char* out) {
  // pdw_format_integer returns the end of what it wrote, so the difference from out is the length.
  return (int)(pdw_format_integer(out, (long)value, 0, ' ', 10) - out);
}

// ok drops to 0 at the first append that fails and never rises again, so one failure anywhere in a
// nested value makes the whole call give 0.
struct Buffer {
  ObjectText* text;
  int ok;

  void put(const char* bytes, long count) {
    if (ok && !text->append(bytes, (size_t)count)) ok = 0;
  }
  void put(const char* string) { put(string, (long)strlen(string)); }
  void name(const char* value) {
    if (ok && !text->append_name(value)) ok = 0;
  }
};

// document, writer, renumbering and mode stay the same for every nested value of one call; only
// length_entry and inline_depth change on the way down.
struct Serializer {
  ParsedDocument* document;
  PdwContext* writer;
  const ObjectRenumbering* renumbering;
  int mode;
  Buffer out;

  void value(const Object& object, int length_entry, int inline_depth);
  void dictionary(Dict* dict, int length_entry, int is_stream, int inline_depth,
                  const EntryReplacement* replacements, int count, int add_missing);
  void string_bytes(const GooString* string);
  void reference(const Object& object);
};

// A hexadecimal string, lower-case digits through the writer's hex format.
void write_hex(Buffer& out, const unsigned char* bytes, size_t count) {
  // 2 * count + 3 is '<', two digits per byte, '>' and a blank: three bytes give the nine
  // characters "<xxxxxx> ", and the whole string is put.
  std::string hex(2 * count + 3, '\0');
  hex[0] = '<';
  char* end = pdw_format_hex(&hex[1], bytes, count, 1);
  memcpy(end, "> ", 2);
  out.put(hex.data(), (long)hex.size());
}

void Serializer::string_bytes(const GooString* string) {
  const unsigned char* bytes = (const unsigned char*)string->c_str();
  size_t count = (size_t)string->getLength();
  std::vector<unsigned char> encrypted;
  // A negative result is a failure, a positive one means encrypted holds the bytes to write, and 0
  // means the bytes are written unchanged.
  int cipher = encrypt_object_string(writer, bytes, count, &encrypted);
  if (cipher < 0) {
    // An encrypted document must never receive the clear text.
    out.ok = 0;
    return;
  }
  if (cipher > 0) {
    write_hex(out, encrypted.data(), encrypted.size());
    return;
  }
  // A string holding a zero byte is written in hex rather than as a literal.
  if (memchr(bytes, 0, count)) {
    write_hex(out, bytes, count);
    return;
  }
  // The buffer leaves room for the parentheses, the blank and two characters per source byte; n
  // counts what the escaper actually wrote.
  std::string literal(2 * count + 3, '\0');
  literal[0] = '(';
  size_t n = 1 + pdw_syntax_escape_literal(bytes, count, &literal[1]);
  literal[n++] = ')';
  literal[n++] = ' ';
  out.put(literal.data(), (long)n);
}

void Serializer::reference(const Object& object) {
  Ref ref = object.getRef();
  // Modes -2 and 1 renumber every reference; mode n > 1 renumbers all but those to source object n
  // - 1 (mode 5 leaves references to object 4 as they are); modes 0 and -1 never renumber.
  int renumber =
      mode == kSerializeCatalog || mode == kSerializeRenumber || (mode > 1 && ref.num != mode - 1);
  // Without a writer, a renumbering or its map, the reference is written with its source number.
  if (renumber && writer && renumbering && renumbering->map) {
    if (ref.gen < 0 || ref.gen > kMaxObjectGeneration) {
      out.put("null ");
      return;
    }
    int mapped = renumbering->map(renumbering->context, ref.num, ref.gen);
    if (mapped <= 0) {
      out.put("null ");
      return;
    }
    // The map's local number is shifted by the writer's base: mapped 7 with base 100 gives "107 g
    // R ".
    ref.num = mapped + pdw_object_base(writer);
  }
  char field[48];
  int n = write_decimal(ref.num, field);
  field[n++] = ' ';
  n += write_decimal(ref.gen, field + n);
  memcpy(field + n, " R ", 3);
  out.put(field, n + 3);
}

void Serializer::dictionary(Dict* dict, int length_entry, int is_stream, int inline_depth,
                            const EntryReplacement* replacements, int count, int add_missing) {
  // used marks which replacements matched a key, so that add_missing appends only the others.
  std::vector<char> used((size_t)(count > 0 ? count : 0), 0);
  out.put("<< ");
  for (int i = 0; i < dict->getLength() && out.ok; ++i) {
    const char* key = dict->getKey(i);
    if (mode == kSerializeCatalog && strcmp(key, "Pages") == 0) continue;
    int replaced = -1;
    for (int r = 0; r < count; ++r) {
      if (strcmp(key, replacements[r].key) == 0) {
        replaced = r;
        break;
      }
    }
    if (replaced >= 0) {
      used[(size_t)replaced] = 1;
      // The first replacement whose key matches decides; a null value drops the entry with its
      // key.
      if (!replacements[replaced].value) continue;
      out.name(key);
      out.put(replacements[replaced].value);
      out.put(" ");
      continue;
    }
    out.name(key);
    const Object& entry = dict->getValNF(i);
    // In a stream dictionary only the entry at position length_entry (counted from 1, so 2 selects
    // entry index 1) gets -1, and the others get 0; a plain dictionary passes length_entry on
    // unchanged.
    int nested = is_stream ? (length_entry == i + 1 ? -1 : 0) : length_entry;
    // In mode -1 a reference whose target is an array is written as that array, one level deeper;
    // at kMaxInlineDepth, or for any other target, the reference itself is written.
    if (mode == kSerializeInlineArrays && entry.isRef() && document &&
        inline_depth < kMaxInlineDepth) {
      Object target = document->fetch(entry.getRefNum(), entry.getRefGen());
      if (target.isArray()) {
        value(target, nested, inline_depth + 1);
        continue;
      }
    }
    value(entry, nested, inline_depth);
  }
  if (add_missing) {
    for (int r = 0; r < count; ++r) {
      if (used[(size_t)r] || !replacements[r].value) continue;
      out.name(replacements[r].key);
      out.put(replacements[r].value);
      out.put(" ");
    }
  }
  out.put(">> ");
}

void Serializer::value(const Object& object, int length_entry, int inline_depth) {
  if (!out.ok) return;
  char field[64];
  switch (object.getType()) {
    case objBool:
      out.put(object.getBool() ? "true " : "false ");
      break;
    case objInt:
    case objInt64: {
      long long number = object.isInt() ? object.getInt() : object.getInt64();
      // For example 100 becomes (6 + 2) * 16 = 128.
      if (length_entry == -1) number = (number / 16 + 2) * 16;
      int n = write_decimal(number, field);
      field[n++] = ' ';
      out.put(field, n);
      break;
    }
    case objReal: {
      char real[400];
      // One byte less than the buffer is passed so the blank that replaces the NUL still fits.
      int n = format_object_real(object.getReal(), real, sizeof(real) - 1);
      real[n++] = ' ';
      out.put(real, n);
      break;
    }
    case objString:
      string_bytes(object.getString());
      break;
    case objHexString:
      string_bytes(object.getHexString());
      break;
    case objName:
      out.name(object.getName());
      break;
    case objNull:
      out.put("null ");
      break;
    case objArray: {
      out.put("[ ");
      Array* array = object.getArray();
      for (int i = 0; i < array->getLength() && out.ok; ++i)
        value(array->getNF(i), length_entry, inline_depth);
      out.put("] ");
      break;
    }
    case objDict:
      dictionary(object.getDict(), length_entry, 0, inline_depth, nullptr, 0, 0);
      break;
    case objStream:
      dictionary(object.getStream()->getDict(), length_entry, 1, inline_depth, nullptr, 0, 0);
      break;
    case objRef:
      reference(object);
      break;
    // Other types add nothing and leave the text ok.
    default:
      return;
  }
}

// "[-]whole.fraction" into out (size bytes with the terminating zero);
// its length, or 0 when it does not fit.
int assemble_real(char* out, size_t size, int negative, const char* whole, int whole_length,
                  const char* fraction, int fraction_length) {
  size_t total = (size_t)whole_length + 1 + (size_t)fraction_length + (negative ? 1 : 0);
  // total counts the optional '-', the digits and the '.'; one more byte is needed for the NUL.
  if (total + 1 > size) return 0;
  char* cursor = out;
  if (negative) *cursor++ = '-';
  memcpy(cursor, whole, (size_t)whole_length);
  cursor += whole_length;
  *cursor++ = '.';
  memcpy(cursor, fraction, (size_t)fraction_length);
  cursor[fraction_length] = '\0';
  return (int)total;
}

}  // namespace

int format_object_real(double value, char* out, size_t size) {
  if (!out || size < 4) return 0;
  // Infinities and NaN are written as "0.0".
  if (!std::isfinite(value)) value = 0.0;
  double magnitude = std::fabs(value);
  // Whole numbers, the most common, as their digits and ".0" (what the
  // general rule below gives them).
  if (magnitude < 1e15 && magnitude == std::floor(magnitude)) {
    char whole[24];
    int length = write_decimal((long long)magnitude, whole);
    // -0.0 has magnitude 0 and is written as "0.0", without a sign.
    return assemble_real(out, size, value < 0 && magnitude != 0, whole, length, "0", 1);
  }
  // Below 4096 a double is within 0.5e-12 of the decimal it is nearest
  // to, so %.12f writes that decimal: values read from a file with up to
  // six decimals are written from their digits.
  if (magnitude < 4096) {
    long long scale = 1;
    // Takes the fewest places (1 to 6) at which the scaled value divides back exactly: 0.25 fails
    // at 1 place (3 / 10) and matches at 2 (25 / 100), giving whole "0" and fraction "25", so
    // "0.25".
    for (int places = 1; places <= 6; ++places) {
      scale *= 10;
      long long scaled = std::llround(magnitude * (double)scale);
      if ((double)scaled / (double)scale != magnitude) continue;
      char whole[24];
      char fraction[8];
      int length = write_decimal(scaled / scale, whole);
      long long rest = scaled % scale;
      int kept = places;
      for (int i = places - 1; i >= 0; --i) {
        fraction[i] = (char)('0' + rest % 10);
        rest /= 10;
      }
      while (kept > 1 && fraction[kept - 1] == '0') --kept;
      return assemble_real(out, size, value < 0, whole, length, fraction, kept);
    }
  }
  // The length of the %.12f text is measured first, then the text is written into a buffer of that
  // size.
  int digits = snprintf(nullptr, 0, "%.12f", magnitude);
  if (digits <= 0) return 0;
  std::vector<char> text((size_t)digits + 1);
  snprintf(text.data(), text.size(), "%.12f", magnitude);
  size_t end = (size_t)digits;
  while (end > 0 && text[end - 1] == '0') --end;
  if (end > 0 && text[end - 1] == '.') text[end++] = '0';
  text[end] = '\0';
  // A value that rounds to zero is written without its sign.
  int is_zero = strspn(text.data(), "0.") == end;
  int negative = value < 0 && !is_zero;
  size_t total = end + (negative ? 1 : 0);
  if (total + 1 > size) return 0;
  char* cursor = out;
  if (negative) *cursor++ = '-';
  memcpy(cursor, text.data(), end + 1);
  return (int)total;
}

int serialize_object(ParsedDocument* document, PdwContext* writer,
                     const ObjectRenumbering* renumbering, Object* object, ObjectText* text,
                     int mode, int length_entry) {
  // A null object or text, or a text already incomplete, gives 0 without appending anything.
  if (!object || !text || !text->ok()) return 0;
  Serializer serializer{document, writer, renumbering, mode, Buffer{text, 1}};
  serializer.value(*object, length_entry, 0);
  return serializer.out.ok;
}

int serialize_dictionary_replacing(ParsedDocument* document, PdwContext* writer,
                                   const ObjectRenumbering* renumbering, Object* dictionary,
                                   ObjectText* text, int mode, const EntryReplacement* replacements,
                                   int count, int add_missing) {
  if (!dictionary || !text || !text->ok()) return 0;
  Serializer serializer{document, writer, renumbering, mode, Buffer{text, 1}};
  // Replacements and add_missing apply only to a top-level dictionary or stream dictionary; any
  // other object is written as serialize_object writes it, with length_entry 0.
  if (dictionary->isDict())
    serializer.dictionary(dictionary->getDict(), 0, 0, 0, replacements, count, add_missing);
  else if (dictionary->isStream())
    serializer.dictionary(dictionary->getStream()->getDict(), 0, 1, 0, replacements, count,
                          add_missing);
  else
    serializer.value(*dictionary, 0, 0);
  return serializer.out.ok;
}
