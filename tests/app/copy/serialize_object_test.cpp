// Object texts from reading-core objects: every value type, the real format,
// escaped names, strings, the stream length rule and the modes that do not
// renumber; the text buffer's growth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <Object.h>
#include <Array.h>
#include <Dict.h>
#include <Stream.h>
#include <goo/GooString.h>

#include "app/copy/object_copier.h"
#include "app/copy/object_text.h"
#include "app/reading/parsed_document.h"
#include "app/copy/serialize_object.h"
#include "support/aes_decrypt.h"
#include "support/hex.h"
#include "support/pdf_fixture.h"
#include "support/temp_folder.h"
#include "writer/pdw.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/security/object_crypt.h"
#include "writer/security/rc4.h"

namespace {

// Arrays and dictionaries below are built without a cross-reference table, and most calls pass no
// document, so references inside them are written as they stand.
XRef* const kNoXRef = nullptr;

// A writer context that only lends its allocator to object texts.
struct TextMemory {
  // The context is made when the struct is built and deleted with it, so every ObjectText that
  // borrows it must be gone first.
  PdwContext* ctx = pdw_new();
  ~TextMemory() { pdw_delete(ctx); }
};

// Serializes with a fresh text (no writer for the serializer) and gives it.
std::string text_of(Object& object, int mode = 0, int length_entry = 0,
                    ParsedDocument* document = nullptr) {
  // Declared before the text so that, by reverse destruction order, the text is destroyed before
  // the context whose allocator it uses.
  TextMemory memory;
  ObjectText text(memory.ctx);
  EXPECT_TRUE(text.ok());
  // Success is 1. The first three arguments are a document, a writer and a renumbering, and all
  // are null here, so nothing is encrypted, inlined or renumbered.
  EXPECT_EQ(1, serialize_object(document, nullptr, nullptr, &object, &text, mode, length_entry));
  std::string result(text.data(), text.length());
  // The text must be NUL-terminated and hold no NUL inside, which is why binary strings have to
  // come out in hexadecimal.
  EXPECT_EQ(strlen(text.data()), text.length());
  return result;
}

Object name(const char* value) {
  return Object(objName, value);
}

Object string(const std::string& bytes) {
  // The GooString takes exactly size bytes, so an embedded NUL survives into the string object.
  return Object(new GooString(bytes.data(), bytes.size()));
}

}  // namespace

TEST(SerializeObject, ValuesOfEveryType) {
  // Every expected text ends in one blank, the separator written after each value. Reals keep at
  // least one decimal. Names escape blanks, # and bytes above ASCII as #XX. Literal strings escape
  // parentheses, backslash, newline and return, and a string holding a NUL goes out in hex.
  struct Case {
    const char* label;
    std::function<Object()> make;
    const char* expected;
  } cases[] = {
      {"true", [] { return Object(true); }, "true "},
      {"false", [] { return Object(false); }, "false "},
      {"integer", [] { return Object(612); }, "612 "},
      {"negative integer", [] { return Object(-7); }, "-7 "},
      {"64-bit integer", [] { return Object(5000000000LL); }, "5000000000 "},
      {"whole real", [] { return Object(612.0); }, "612.0 "},
      {"half", [] { return Object(0.5); }, "0.5 "},
      {"tenth", [] { return Object(0.1); }, "0.1 "},
      {"small negative", [] { return Object(-0.00125); }, "-0.00125 "},
      {"twelve decimals", [] { return Object(1.0 / 3.0); }, "0.333333333333 "},
      {"rounds up", [] { return Object(2.9999999999999); }, "3.0 "},
      {"rounds to zero", [] { return Object(-1e-14); }, "0.0 "},
      {"large real", [] { return Object(1e15 + 0.5); }, "1000000000000000.5 "},
      {"negative whole real", [] { return Object(-3.0); }, "-3.0 "},
      {"one decimal", [] { return Object(555.6); }, "555.6 "},
      {"three decimals", [] { return Object(-609.714); }, "-609.714 "},
      {"six decimals", [] { return Object(0.000001); }, "0.000001 "},
      {"below 4096", [] { return Object(4095.9); }, "4095.9 "},
      {"above 4096", [] { return Object(4096.1); }, "4096.1 "},
      {"seven decimals", [] { return Object(0.1234567); }, "0.1234567 "},
      {"beyond twelve decimals", [] { return Object(0.1234567890123); }, "0.123456789012 "},
      {"negative zero", [] { return Object(-0.0); }, "0.0 "},
      {"large whole real", [] { return Object(99999999999999.0); }, "99999999999999.0 "},
      {"whole real beyond 1e15", [] { return Object(4e15); }, "4000000000000000.0 "},
      {"lowest 64-bit integer", [] { return Object(static_cast<long long>(INT64_MIN)); },
       "-9223372036854775808 "},
      {"name", [] { return name("Times-Roman"); }, "/Times-Roman "},
      {"name with blank and #", [] { return name("A B#c"); }, "/A#20B#23c "},
      {"name above ASCII", [] { return name("\xc3\xa9"); }, "/#C3#A9 "},
      {"literal string", [] { return string("a(b"); }, "(a\\(b) "},
      {"escapes", [] { return string("x\ny\rz\\)"); }, "(x\\ny\\rz\\\\\\)) "},
      {"high bytes stay raw", [] { return string("Caf\xc3\xa9"); }, "(Caf\xc3\xa9) "},
      {"string with NUL", [] { return string(std::string("a\0b", 3)); }, "<610062> "},
      {"empty string", [] { return string(""); }, "() "},
      {"hex string", [] { return Object(objHexString, new GooString("AB")); }, "(AB) "},
      {"null", [] { return Object(objNull); }, "null "},
      {"reference keeps generation",
       [] {
         // Generation 3 is written as given, since nothing here renumbers.
         return Object(Ref{12, 3});
       },
       "12 3 R "},
      {"nested",
       [] {
         // Containers are written with a blank inside each bracket, so an empty array comes out as
         // [ ], and dictionary entries keep their insertion order.
         Array* inner = new Array(kNoXRef);
         inner->add(Object(2.5));
         inner->add(name("N"));
         Dict* dict = new Dict(kNoXRef);
         dict->add("K", string("v"));
         dict->add("Font-Name", Object(Ref{4, 0}));
         Array* outer = new Array(kNoXRef);
         outer->add(Object(1));
         outer->add(Object(inner));
         outer->add(Object(dict));
         outer->add(Object(new Array(kNoXRef)));
         return Object(outer);
       },
       "[ 1 [ 2.5 /N ] << /K (v) /Font-Name 4 0 R >> [ ] ] "},
  };
  for (Case& c : cases) {
    Object object = c.make();
    EXPECT_EQ(c.expected, text_of(object)) << c.label;
  }
}

TEST(SerializeObject, RealFormatLimits) {
  // Eight bytes is enough to show the size rule: the returned count leaves out the terminating
  // NUL, which must still fit.
  char out[8];
  // 612.0 needs 5 characters plus the NUL, so a size of 6 fits and gives 5, while a size of 5
  // gives 0.
  EXPECT_EQ(5, format_object_real(612.0, out, 6));
  EXPECT_STREQ("612.0", out);
  EXPECT_EQ(0, format_object_real(612.0, out, 5));
  char wide[400];
  // There is no exponent form: 1e300 is written out in full digits, so the buffer must be large.
  EXPECT_GT(format_object_real(1e300, wide, sizeof(wide)), 300);
  // 0.0 / 0.0 is NaN, which is written as 0.0.
  EXPECT_EQ(3, format_object_real(0.0 / 0.0, wide, sizeof(wide)));
  EXPECT_STREQ("0.0", wide);
}

// The selected /Length of a stream dictionary is written as its size after
// AES encryption; other entries and other integers are left alone.
TEST(SerializeObject, LengthEntryRule) {
  // rounded is the AES size of value: it is padded up to the next multiple of 16, always by at
  // least one byte, and 16 more are added. 100 pads to 112 and gives 128; 15 pads to 16 and gives
  // 32; 16 pads to 32 and gives 48; 0 pads to 16 and gives 32.
  struct Case {
    int value;
    int rounded;
  } cases[] = {{100, 128}, {0, 32}, {16, 48}, {15, 32}};
  for (const Case& c : cases) {
    Object number(c.value);
    // A length_entry of -1 applies the rule to a bare integer, and 0 turns it off.
    EXPECT_EQ(std::to_string(c.rounded) + " ", text_of(number, 0, -1));
    EXPECT_EQ(std::to_string(c.value) + " ", text_of(number, 0, 0));
  }

  static const char data[] = "0123456789";
  Dict* dict = new Dict(kNoXRef);
  dict->add("Filter", name("FlateDecode"));
  dict->add("Length", Object(100));
  dict->add("DL", Object(100));
  // Only the stream's dictionary is written, not its ten data bytes. Entry 2 selects /Length, the
  // dictionary's second entry, so /DL keeps 100 even though it holds the same number.
  Object stream(static_cast<Stream*>(new MemStream(data, 0, 10, Object(dict))));
  EXPECT_EQ("<< /Filter /FlateDecode /Length 128 /DL 100 >> ", text_of(stream, 0, 2));
  EXPECT_EQ("<< /Filter /FlateDecode /Length 100 /DL 100 >> ", text_of(stream, 0, 0));
}

TEST(SerializeObject, CatalogModeDropsPagesAndArrayModeInlines) {
  sheaf_test::TempFolder folder;
  std::string path = folder / "inline.pdf";
  // Objects are numbered in list order: 1 is the catalog, 2 the page tree, 3 the page, 4 an array
  // and 5 an empty dictionary.
  ASSERT_EQ(
      1, sheaf_test::write_pdf(path,
                               {"<< /Type /Catalog /Pages 2 0 R /Names << /Pages 9 0 R >> >>",
                                "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox 4 0 R /Resources 5 0 R >>",
                                "[ 0 0 200 300.5 ]", "<< >>"},
                               ""));
  ParsedDocument document;
  ASSERT_EQ(1, document.open(path.c_str(), nullptr, nullptr));
  // The fetch resolves the catalog itself, while its entries keep their references.
  Object catalog = document.fetch(1, 0);
  // Only the catalog's own /Pages goes; a nested one is another key's value.
  EXPECT_EQ("<< /Type /Catalog /Names << >> >> ",
            text_of(catalog, kSerializeCatalog, 0, &document));
  EXPECT_EQ("<< /Type /Catalog /Pages 2 0 R /Names << /Pages 9 0 R >> >> ",
            text_of(catalog, 0, 0, &document));
  Object page = document.fetch(3, 0);
  // Inline mode replaces a reference only when its target is an array. /MediaBox 4 0 R becomes the
  // array, while /Resources 5 0 R, a dictionary, and /Parent stay references.
  EXPECT_EQ("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 300.5 ] /Resources 5 0 R >> ",
            text_of(page, kSerializeInlineArrays, 0, &document));
  EXPECT_EQ("<< /Type /Page /Parent 2 0 R /MediaBox 4 0 R /Resources 5 0 R >> ",
            text_of(page, 0, 0, &document));
}

// An array that leads back to itself through a dictionary is inlined only so
// far; the serializer ends.
TEST(SerializeObject, SelfReferringArrayEnds) {
  sheaf_test::TempFolder folder;
  std::string path = folder / "loop.pdf";
  // Object 3 is an array whose only dictionary points back to object 3.
  ASSERT_EQ(
      1, sheaf_test::write_pdf(path,
                               {"<< /Type /Catalog /Pages 2 0 R /Loop 3 0 R >>",
                                "<< /Type /Pages /Kids [ ] /Count 0 >>", "[ << /Back 3 0 R >> ]"},
                               ""));
  ParsedDocument document;
  ASSERT_EQ(1, document.open(path.c_str(), nullptr, nullptr));
  Object catalog = document.fetch(1, 0);
  // The test needs only that the call returns and that the inner /Back is still written as a
  // reference.
  std::string text = text_of(catalog, kSerializeInlineArrays, 0, &document);
  EXPECT_NE(std::string::npos, text.find("/Back 3 0 R"));
}

TEST(SerializeObject, TopLevelEntriesReplacedNotNested) {
  Dict* annotation = new Dict(kNoXRef);
  annotation->add("Parent", Object(Ref{7, 0}));
  annotation->add("Contents", string("/Parent 9 0 R"));
  Array* annots = new Array(kNoXRef);
  annots->add(Object(annotation));
  Dict* page = new Dict(kNoXRef);
  page->add("Annots", Object(annots));
  page->add("Parent", Object(Ref{9, 0}));
  page->add("Contents", Object(Ref{10, 0}));
  Object object(page);

  // A replacement with text writes that text as the entry's value, and a null text drops the
  // entry. A key the dictionary lacks, like /MediaBox, is appended after the existing entries only
  // when the last argument is 1.
  const EntryReplacement replacements[] = {
      {"Parent", "42 0 R"}, {"Contents", nullptr}, {"MediaBox", "[ 0 0 10 10 ]"}};
  TextMemory memory;
  ObjectText text(memory.ctx);
  ASSERT_TRUE(text.ok());
  // Only top-level keys are matched. The annotation's own /Parent and /Contents inside /Annots,
  // and the string that merely reads like an entry, come out unchanged.
  ASSERT_EQ(1, serialize_dictionary_replacing(nullptr, nullptr, nullptr, &object, &text, 0,
                                              replacements, 3, 1));
  EXPECT_STREQ(
      "<< /Annots [ << /Parent 7 0 R /Contents (/Parent 9 0 R) >> ] /Parent 42 0 R "
      "/MediaBox [ 0 0 10 10 ] >> ",
      text.data());
  // clear lets the same text be reused for the second call.
  text.clear();
  ASSERT_EQ(1, serialize_dictionary_replacing(nullptr, nullptr, nullptr, &object, &text, 0,
                                              replacements, 3, 0));
  EXPECT_EQ(std::string::npos, std::string(text.data()).find("MediaBox"));
}

TEST(ObjectText, GrowthAndLongValues) {
  TextMemory memory;
  ObjectText text(memory.ctx);
  ASSERT_TRUE(text.ok());
  // A new text is an empty terminated string, not null.
  EXPECT_STREQ("", text.data());

  // A long value: a 40000-byte string with a NUL goes out as 80000 hex
  // digits without running past the block (ASan watches), and so does a
  // long name with every byte escaped.
  std::string bytes(40000, 'x');
  bytes[5] = '\0';
  Object big = string(bytes);
  ASSERT_EQ(1, serialize_object(nullptr, nullptr, nullptr, &big, &text, 0, 0));
  // One '<', two hex digits for each of 40000 bytes, and '> ' make 80003.
  EXPECT_EQ(80003u, text.length());
  EXPECT_EQ('<', text.data()[0]);
  EXPECT_EQ("> ", std::string(text.data() + text.length() - 2));
  text.clear();
  std::string long_name(30000, '#');
  ASSERT_EQ(1, text.append_name(long_name.c_str()));
  // Every '#' becomes #23, giving 3 × 30000, plus the leading '/' and the trailing blank.
  EXPECT_EQ(3u * 30000 + 2, text.length());
  EXPECT_EQ("#23 ", std::string(text.data() + text.length() - 4));
  text.trim_trailing_blanks();
  // Only the final blank is removed.
  EXPECT_EQ(3u * 30000 + 1, text.length());
  // A text marked incomplete takes nothing more.
  text.fail();
  EXPECT_EQ(0, text.append("x"));
  EXPECT_FALSE(text.ok());

  // Names keep their regular bytes and escape the rest as the writer does.
  struct NameCase {
    const char* name;
    const char* written;
  } names[] = {{"a-b.c", "a-b.c "},
               {"Times-Roman", "Times-Roman "},
               {"a b#c/(", "a#20b#23c#2F#28 "},
               {"\xE9t\xE9", "#E9t#E9 "}};
  for (const NameCase& c : names) {
    // Room for up to 16 bytes escaped to three characters each, plus the blank and the NUL. The
    // longest case, a b#c/(, needs 15 + 1 + 1 = 17.
    char name[3 * 16 + 2];
    char* cursor = name;
    // Unlike append_name, this writes no leading slash. It moves the cursor past the trailing
    // blank and leaves it on the NUL it writes.
    write_escaped_name(c.name, &cursor);
    EXPECT_STREQ(c.written, name);
    EXPECT_EQ('\0', *cursor);
    EXPECT_EQ((long)strlen(c.written), cursor - name);
  }
}

// Strings of an encrypted document are encrypted for the output's current
// object and written in hexadecimal.
TEST(SerializeObject, StringsEncryptedForTheCurrentObject) {
  PdwContext* writer = pdw_new();
  ASSERT_NE(nullptr, writer);
  // A fixed 16-byte file key; the kind 1 case passes only its first 5 bytes.
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Strings are encrypted with a key derived from this object number and generation, so the
  // decryption below uses 7 and 2 too.
  pdw_set_current_object(writer, 7, 2);
  // Fifteen bytes with parentheses and a NUL; the encrypted bytes are written in hex.
  Object secret = string(std::string("secret (text)\0!", 15));

  struct Case {
    int kind;
    int key_length;
  } cases[] = {{3, 16}, {1, 5}, {2, 16}};
  for (const Case& c : cases) {
    pdw_set_encryption(writer, c.kind, 0, key, c.key_length);
    std::string written;
    {
      ObjectText text(writer);
      ASSERT_EQ(1, serialize_object(nullptr, writer, nullptr, &secret, &text, 0, 0));
      written.assign(text.data(), text.length());
    }
    ASSERT_EQ('<', written[0]) << c.kind;
    ASSERT_EQ("> ", written.substr(written.size() - 2));
    std::string cipher = sheaf_test::from_hex(written.substr(1, written.size() - 3));
    std::string plain;
    if (c.kind == 3) {
      // Fifteen plaintext bytes pad to one 16-byte block, with a 16-byte initialization vector
      // ahead of it, making 32.
      EXPECT_EQ(32u, cipher.size());
      ASSERT_TRUE(test_decrypt_aes_object(key, 7, 2, cipher, &plain));
    } else {
      unsigned char object_key[16];
      // RC4 is symmetric, so running the cipher again with the same per-object key gives back the
      // plaintext.
      int n = pdw_rc4_object_key(key, c.key_length, 7, 2, object_key);
      ASSERT_GT(n, 0);
      PdwRc4State rc4;
      pdw_rc4_init(&rc4, (size_t)n, object_key);
      plain.resize(cipher.size());
      pdw_rc4_crypt(&rc4, cipher.size(), (const unsigned char*)cipher.data(),
                    (unsigned char*)&plain[0]);
    }
    EXPECT_EQ(std::string("secret (text)\0!", 15), plain) << c.kind;
  }
  pdw_set_encryption(writer, PDW_ENCRYPTION_NONE, 0, nullptr, 0);
  pdw_delete(writer);
}

// Renumbering through the copier's map: mode 1 renumbers every reference,
// mode n > 1 all but those to source object n - 1, mode -2 also drops the
// catalog's /Pages; generations are kept.
TEST(SerializeObject, RenumberingModes) {
  PdwContext* writer = pdw_new();
  ASSERT_NE(nullptr, writer);
  ASSERT_EQ(1, pdw_reset_document(writer));
  pdw_use_source(writer, "source.pdf", 0);
  // Source 8 is met first and becomes local 1, source 9 local 2.
  Dict* dict = new Dict(kNoXRef);
  dict->add("A", Object(Ref{8, 0}));
  dict->add("Pages", Object(Ref{9, 0}));
  Array* array = new Array(kNoXRef);
  array->add(Object(Ref{9, 0}));
  array->add(Object(Ref{5, 3}));
  dict->add("B", Object(array));
  Object object(dict);
  CopierNumbering numbering{writer, false};
  // The copier's map keeps the numbers it has given across all the calls below, so later modes
  // reuse the local numbers assigned by the first.
  const ObjectRenumbering renumbering = copier_renumbering(&numbering);

  auto serialized = [&](int mode) {
    ObjectText text(writer);
    EXPECT_EQ(1, serialize_object(nullptr, writer, &renumbering, &object, &text, mode, 0));
    return std::string(text.data(), text.length());
  };
  // This first call assigns the numbers in the order they are met: 8 → 1, 9 → 2, 5 → 3. Generation
  // 3 is kept in 3 3 R.
  EXPECT_EQ("<< /A 1 0 R /Pages 2 0 R /B [ 2 0 R 3 3 R ] >> ", serialized(kSerializeRenumber));
  // Mode 10 exempts source object 9, so both references to 9 stay as read, while 8 and 5 are still
  // mapped.
  EXPECT_EQ("<< /A 1 0 R /Pages 9 0 R /B [ 9 0 R 3 3 R ] >> ", serialized(10));
  // Catalog mode drops the top-level /Pages but still renumbers, and the 9 inside /B keeps local
  // number 2 from the first call.
  EXPECT_EQ("<< /A 1 0 R /B [ 2 0 R 3 3 R ] >> ", serialized(kSerializeCatalog));
  EXPECT_EQ("<< /A 8 0 R /Pages 9 0 R /B [ 9 0 R 5 3 R ] >> ", serialized(kSerializeAsIs));
  // Numbers written in an update carry the object-number base.
  pdw_set_update_trailer(writer, 100, 0, 0, 0, 0);
  // With a base of 100, each local number gains 100: 1, 2 and 3 become 101, 102 and 103.
  EXPECT_EQ("<< /A 101 0 R /Pages 102 0 R /B [ 102 0 R 103 3 R ] >> ",
            serialized(kSerializeRenumber));
  pdw_set_update_trailer(writer, 0, 0, 0, 0, 0);
  pdw_delete(writer);
}

// The renumbering hook alone: its context reaches the map, a number it
// cannot give becomes null, and without a hook references stay as they are.
TEST(SerializeObject, RenumberingHook) {
  PdwContext* writer = pdw_new();
  ASSERT_NE(nullptr, writer);
  Array* array = new Array(kNoXRef);
  array->add(Object(Ref{4, 0}));
  array->add(Object(Ref{6, 2}));
  Object object(array);
  struct Map {
    int calls = 0;
    // The context pointer stored in the ObjectRenumbering comes back here. Returning 0 means no
    // number, which the serializer writes as null.
    static int map(void* context, int number, int generation) {
      (void)generation;
      Map* self = static_cast<Map*>(context);
      ++self->calls;
      return number == 6 ? 0 : number * 10;
    }
  } map;
  const ObjectRenumbering hook = {Map::map, &map};
  auto serialized = [&](const ObjectRenumbering* renumbering) {
    ObjectText text(writer);
    EXPECT_EQ(
        1, serialize_object(nullptr, writer, renumbering, &object, &text, kSerializeRenumber, 0));
    return std::string(text.data(), text.length());
  };
  EXPECT_EQ("[ 40 0 R null ] ", serialized(&hook));
  // One call for each reference.
  EXPECT_EQ(2, map.calls);
  // Without a hook the references stay as read, and the map is not called again.
  EXPECT_EQ("[ 4 0 R 6 2 R ] ", serialized(nullptr));
  EXPECT_EQ(2, map.calls);
  pdw_delete(writer);
}

// The written text of a real is %.12f without trailing zeros (one kept after
// the point), without the sign of a value that rounds to zero.
TEST(SerializeObject, RealsAgreeWithTwelveDecimals) {
  // Formats the absolute value, so a result that rounds to zero never has a sign. Trailing zeros
  // are trimmed, a bare point gets one 0, and the minus is restored only for a nonzero result:
  // -1e-14 gives 0.000000000000, then 0., then 0.0.
  auto reference = [](double value) {
    char text[400];
    snprintf(text, sizeof text, "%.12f", std::fabs(value));
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s += '0';
    bool zero = s.find_first_not_of("0.") == std::string::npos;
    return (value < 0 && !zero ? "-" : "") + s;
  };
  // A fixed seed makes the 200000 values the same on every run.
  unsigned long long state = 12345;
  auto next = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Dropping the low 11 bits leaves 53 bits.
    return state >> 11;
  };
  char out[400];
  for (int i = 0; i < 200000; ++i) {
    double value;
    switch (i % 4) {
      case 0:  // a decimal with up to seven places, as files hold them
        value =
            (double)(long long)(next() % 100000000000ULL) / std::pow(10.0, (double)(next() % 8));
        break;
      case 1:  // any bits of a moderate double
        // Dividing 53 random bits by 2^53 gives a fraction in [0, 1) with any low bits set.
        value = (double)(next() % 8192) + (double)next() / 9007199254740992.0;
        break;
      case 2:  // near halves of the twelfth place
        // The added 0.5 puts the fraction halfway between two steps of the twelfth place, before
        // binary rounding, so ties are tested.
        value = (double)(next() % 5000) + ((double)(next() % 1000000000000ULL) + 0.5) / 1e12;
        break;
      default:  // tiny and huge
        // Mantissas from 1 to 1000000 scaled by 2^-60 up to 2^19.
        value = std::ldexp((double)(next() % 1000000) + 1, (int)(next() % 80) - 60);
        break;
    }
    if (next() % 2) value = -value;
    int n = format_object_real(value, out, sizeof out);
    // n is the written length, so only that many characters are compared.
    ASSERT_EQ(reference(value), std::string(out, (size_t)n)) << value;
  }
}
