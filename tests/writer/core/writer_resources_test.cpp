// Entries of resource dictionaries held as text, procedure-set merging and
// the catalog text that the document layer leaves for the document end.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/existing_file.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

struct Doc {
  PdwContext* ctx = pdw_new();
  Doc() {
    EXPECT_EQ(pdw_open_output(ctx, nullptr), 1);
    sheaf_test::serve_existing_file(ctx);
  }
  ~Doc() {
    size_t n = 0;
    pdw_output_data(ctx, &n);
    pdw_output_consume(ctx, n);
    pdw_delete(ctx);
  }
  // Places an object of the existing file and records its offset.
  void add_existing(int number, const std::string& text) {
    sheaf_test::add_existing_object(ctx, number, text);
  }
  std::string lookup(const std::string& dict, const std::string& key) {
    PdwText value;
    pdw_text_init(&value);
    std::string out = pdw_get_dict_entry_value(ctx, dict.c_str(), key.c_str(), &value)
                          ? std::string(value.data, value.length)
                          : "<absent>";
    pdw_text_free(ctx, &value);
    return out;
  }
  std::string merge(const std::string& resources, int flags) {
    pdw_set_procset(ctx, flags);
    PdwText text;
    pdw_text_init(&text);
    pdw_text_append_str(ctx, &text, resources.c_str());
    EXPECT_EQ(pdw_merge_procset(ctx, &text), 1) << resources;
    std::string out(text.data, text.length);
    pdw_text_free(ctx, &text);
    return out;
  }
};

// An object of the existing file whose "endobj" the first read of it (4096
// bytes) cuts after the given number of its letters.
std::string object_cut_at_endobj(int number, size_t letters) {
  std::string text = std::to_string(number) + " 0 obj (";
  text.append(4096 - letters - text.size() - 2, 'x');
  return text + ") endobj";
}

}  // namespace

TEST(WriterResources, DictionaryEntryValues) {
  sheaf_test::reset_existing_file();
  Doc doc;
  doc.add_existing(12, "12 0 obj << /Font << /F1 3 0 R >> >> endobj");
  for (int letters = 1; letters <= 5; letters++)
    doc.add_existing(12 + letters, object_cut_at_endobj(12 + letters, (size_t)letters));
  const std::string dict =
      "5 0 obj << /Type /Page /Fonts [1 2] /Font << /F1 4 0 R /Sub << /X 1 >> >> "
      "/T (/XObject (nested) >>) /XObjectX 3 /Rot 90 /Res 12 0 R /A<</B[/C]>> /Cut1 13 0 R "
      "/Cut2 14 0 R /Cut3 15 0 R /Cut4 16 0 R /Cut5 17 0 R >> endobj";
  struct Case {
    const char* key;
    std::string value;
  } cases[] = {
      {"/Font", "<< /F1 4 0 R /Sub << /X 1 >> >>"},
      {"/Fonts", "[1 2]"},
      {"/Type", "/Page"},
      {"/Rot", "90"},
      {"/A", "<</B[/C]>>"},
      {"/Res", "12 0 obj << /Font << /F1 3 0 R >> >> endobj"},
      // The word falls across two reads of the file.
      {"/Cut1", object_cut_at_endobj(13, 1)},
      {"/Cut2", object_cut_at_endobj(14, 2)},
      {"/Cut3", object_cut_at_endobj(15, 3)},
      {"/Cut4", object_cut_at_endobj(16, 4)},
      {"/Cut5", object_cut_at_endobj(17, 5)},
      // Whole keys of the top-level dictionary only, case-sensitively.
      {"/XObject", "<absent>"},
      {"/X", "<absent>"},
      {"/F1", "<absent>"},
      {"/Page", "<absent>"},
      {"/font", "<absent>"},
      {"/Missing", "<absent>"},
  };
  for (const Case& c : cases) EXPECT_EQ(doc.lookup(dict, c.key), c.value) << c.key;
  // A reference to an object the existing file does not hold.
  EXPECT_EQ(doc.lookup("<< /Res 99 0 R >>", "/Res"), "<absent>");
  // A truncated dictionary.
  EXPECT_EQ(doc.lookup("<< /A << /B 1", "/A"), "<absent>");
}

TEST(WriterResources, MergeProcedureSets) {
  sheaf_test::reset_existing_file();
  Doc doc;
  const int text_and_b = PDW_PROCSET_TEXT | PDW_PROCSET_IMAGE_B;
  // No entry: inserted right after "<<".
  EXPECT_EQ(doc.merge("<< /Font 4 0 R >>", text_and_b),
            "<</ProcSet [/PDF /ImageB /Text]  /Font 4 0 R >>");
  // An array: the missing names go before its "]".
  EXPECT_EQ(doc.merge("<< /ProcSet [/PDF /Text] /Font 4 0 R >>", text_and_b),
            "<< /ProcSet [/PDF /Text /ImageB] /Font 4 0 R >>");
  EXPECT_EQ(doc.merge("<< /ProcSet [/PDF /TextX] >>", PDW_PROCSET_TEXT),
            "<< /ProcSet [/PDF /TextX /Text] >>");
  EXPECT_EQ(doc.merge("<< /ProcSet [/PDF /Text /ImageB] >>", text_and_b),
            "<< /ProcSet [/PDF /Text /ImageB] >>");
  // A single name: put in brackets with the missing names.
  EXPECT_EQ(doc.merge("<< /ProcSet /PDF /Font 4 0 R >>", PDW_PROCSET_TEXT),
            "<< /ProcSet [/PDF /Text ]  /Font 4 0 R >>");
  // A reference: the array object is written again, the text stays.
  doc.add_existing(7, "7 0 obj [/PDF /ImageC] endobj");
  int64_t at = pdw_output_offset(doc.ctx);
  EXPECT_EQ(doc.merge("<< /ProcSet 7 0 R >>", text_and_b), "<< /ProcSet 7 0 R >>");
  EXPECT_EQ(doc.ctx->existing.old_offsets[7], at);
  EXPECT_EQ(doc.ctx->append.changed[0], 7);
  EXPECT_EQ(doc.ctx->append.changed[1], -1);
  size_t n = 0;
  const unsigned char* p = pdw_output_data(doc.ctx, &n);
  EXPECT_EQ(std::string((const char*)p + at, n - (size_t)at),
            "7 0 obj [/PDF /ImageC /ImageB /Text] endobj ");
  // The array's object keeps its generation in its new entry.
  doc.add_existing(8, "8 2 obj [/PDF] endobj");
  EXPECT_EQ(doc.merge("<< /ProcSet 8 2 R >>", text_and_b), "<< /ProcSet 8 2 R >>");
  EXPECT_EQ(pdw_old_generation(doc.ctx, 8), 2);

  PdwText array;
  pdw_text_init(&array);
  pdw_text_append_str(doc.ctx, &array, "[/PDF]");
  pdw_set_procset(doc.ctx, PDW_PROCSET_IMAGE_I | PDW_PROCSET_IMAGE_C);
  EXPECT_EQ(pdw_merge_procset_array(doc.ctx, &array), 1);
  EXPECT_STREQ(array.data, "[/PDF /ImageC /ImageI]");
  pdw_text_free(doc.ctx, &array);
}

TEST(WriterResources, StoredCatalogText) {
  PdwContext* ctx = pdw_new();
  ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
  int32_t number = pdw_new_object_number(ctx);
  std::string text =
      std::to_string(number) + " 0 obj <</Type /Catalog /PageLayout /OneColumn>> endobj";
  pdw_set_catalog_text(ctx, text.c_str(), text.size());
  pdw_begin_page(ctx, 100, 100, 0);
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_end_document(ctx), 1);
  size_t n = 0;
  const unsigned char* p = pdw_output_data(ctx, &n);
  std::string out((const char*)p, n);
  std::string expected = std::to_string(number) + " 0 obj << /Pages ";
  EXPECT_NE(out.find(expected), std::string::npos);
  EXPECT_NE(out.find("/Root " + std::to_string(number) + " 0 R"), std::string::npos);
  EXPECT_NE(out.find("/PageLayout /OneColumn>> endobj"), std::string::npos);
  EXPECT_EQ(out.find("/Type /Catalog /Pages"), std::string::npos);  // no second catalog
  pdw_output_consume(ctx, n);
  pdw_delete(ctx);
}

// A page holds its resource dictionary itself; consecutive pages whose
// dictionaries are equal share one object, written for the second of them;
// a page with other resources holds its own again.
TEST(WriterResources, EqualPageResourcesShareAnObject) {
  Doc doc;
  int helvetica = pdw_find_font(doc.ctx, "Helvetica", "WinAnsi", 0);
  int courier = pdw_find_font(doc.ctx, "Courier", "WinAnsi", 0);
  std::vector<int32_t> numbers;
  for (int font : {helvetica, helvetica, helvetica, courier, helvetica}) {
    pdw_begin_page(doc.ctx, 100, 100, 0);
    pdw_set_font(doc.ctx, font, 10);
    pdw_show_text(doc.ctx, "a");
    pdw_end_page(doc.ctx);
    numbers.push_back(doc.ctx->page.resources_number);
  }
  EXPECT_EQ(numbers[0], 0);
  EXPECT_GT(numbers[1], 0);
  EXPECT_EQ(numbers[2], numbers[1]);
  EXPECT_EQ(numbers[3], 0);
  EXPECT_EQ(numbers[4], 0);
  ASSERT_EQ(pdw_end_document(doc.ctx), 1);
  size_t n = 0;
  const unsigned char* data = pdw_output_data(doc.ctx, &n);
  std::string file((const char*)data, n);
  std::string shared = "/Resources " + std::to_string(numbers[1]) + " 0 R";
  size_t at = file.find(shared);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(file.find(shared, at + 1), std::string::npos);
  // Three pages hold a dictionary, one object holds the shared one.
  size_t count = 0;
  for (at = file.find("/Font <<"); at != std::string::npos; at = file.find("/Font <<", at + 1))
    count++;
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(file.find("/ProcSet"), std::string::npos);  // obsolete from PDF 1.4 on
}
