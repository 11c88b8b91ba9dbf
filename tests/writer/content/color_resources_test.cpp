// Colour-space and pattern entries merged into the resources of existing
// pages held as text: inline, indirect and absent dictionaries, with
// nested dictionaries and strings that hold ">>".
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "support/existing_file.h"
#include "writer/core/context.h"
#include "writer/core/test_hooks.h"

namespace {

// A document over an existing file whose highest object number is 20,
// with two separations (objects 21 and 22) and one pattern (23) used on
// the page.
struct Doc {
  PdwContext* ctx = pdw_new();
  std::string tag;
  Doc() {
    sheaf_test::reset_existing_file();
    EXPECT_EQ(pdw_open_output(ctx, nullptr), 1);
    sheaf_test::serve_existing_file(ctx);
    pdw_set_update_trailer(ctx, 20, 0, 0, 0, 0);
    tag = ctx->doc_layer.resource_tag;
    EXPECT_EQ(pdw_add_colorspace(ctx, PDW_COLORSPACE_SEPARATION, "Gold"), 0);
    EXPECT_EQ(pdw_add_colorspace(ctx, PDW_COLORSPACE_SEPARATION, "Silver"), 1);
    EXPECT_EQ(pdw_add_pattern_entry(ctx, PDW_PATTERN_COLORED), 0);
    pdw_set_pattern_used(ctx, 0, 1);
  }
  ~Doc() {
    size_t n = 0;
    pdw_output_data(ctx, &n);
    pdw_output_consume(ctx, n);
    pdw_delete(ctx);
  }
  // text with "{CS}" and "{P}" replaced by the entries this document adds.
  std::string expand(std::string text) const {
    const std::pair<std::string, std::string> names[] = {
        {"{CS}", "/CS" + tag + "0 21 0 R /CS" + tag + "1 22 0 R "},
        {"{P}", "/P" + tag + "0 23 0 R "}};
    for (const auto& [from, to] : names)
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to);
    return text;
  }
  int used(int pattern) const {
    const PdwColorTables* t = &ctx->colors;
    return pattern ? t->patterns[0].used : t->spaces[0].used + t->spaces[1].used;
  }
};

struct MergeCase {
  const char* name;
  std::string resources;
  std::string merged;  // "" when the merge fails and leaves the text as it was
};

// Runs merge over a copy of resources; checks the result, the text and
// the used flags (cleared only by a merge that succeeded).
void check_merges(int pattern, const MergeCase* cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const MergeCase& c = cases[i];
    Doc doc;
    PdwText text;
    pdw_text_init(&text);
    pdw_text_append_str(doc.ctx, &text, c.resources.c_str());
    int ok = pattern ? pdw_merge_pattern_resources(doc.ctx, &text)
                     : pdw_merge_colorspace_resources(doc.ctx, &text);
    std::string expected = c.merged.empty() ? c.resources : doc.expand(c.merged);
    EXPECT_EQ(ok, c.merged.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(std::string(text.data, text.length), expected) << c.name;
    EXPECT_EQ(doc.used(pattern) != 0, c.merged.empty()) << c.name;
    pdw_text_free(doc.ctx, &text);
  }
}

}  // namespace

TEST(ColorResources, ColorSpaceMerges) {
  const MergeCase cases[] = {
      {"inline", "<< /ProcSet [/PDF] /ColorSpace << /CS0 5 0 R >> >>",
       "<< /ProcSet [/PDF] /ColorSpace << /CS0 5 0 R  {CS}>> >>"},
      {"inline with nested dictionaries and a string holding >>",
       "<</ColorSpace<</Ix [/Indexed /DeviceRGB 1 (a>>b\\) >>)] /Sub <</X 1>> >>/Font<<>>>>",
       "<</ColorSpace<</Ix [/Indexed /DeviceRGB 1 (a>>b\\) >>)] /Sub <</X 1>>  {CS}>>/Font<<>>>>"},
      {"inline after an object header, with a hex string and a comment",
       "/Resources 7 0 obj <</A <3E3E> % >>\n/ColorSpace <<>> >> endobj",
       "/Resources 7 0 obj <</A <3E3E> % >>\n/ColorSpace << {CS}>> >> endobj"},
      {"absent", "<< /Font << /F1 2 0 R >> >>",
       "<</ColorSpace << {CS} >>  /Font << /F1 2 0 R >> >>"},
      {"absent at the top level, present deeper and in a string",
       "<</Font <</ColorSpace 1>> /Name (/ColorSpace <<) >>",
       "<</ColorSpace << {CS} >> /Font <</ColorSpace 1>> /Name (/ColorSpace <<) >>"},
      {"an unclosed dictionary", "<< /ColorSpace << /CS0 5 0 R (>>) ", ""},
      {"a value that is no dictionary", "<< /ColorSpace /DeviceRGB >>", ""},
      {"no dictionary at all", "/ColorSpace", ""},
      {"a reference to an object the file does not have", "<< /ColorSpace 30 0 R >>", ""},
  };
  check_merges(0, cases, sizeof cases / sizeof cases[0]);
}

TEST(ColorResources, PatternMerges) {
  const MergeCase cases[] = {
      {"inline", "<< /Pattern << /Q 4 0 R >> /ColorSpace << >> >>",
       "<< /Pattern << /Q 4 0 R  {P}>> /ColorSpace << >> >>"},
      {"absent; a colour-space entry of the same name is not the key",
       "<< /ColorSpace << /Pattern 3 0 R >> >>",
       "<</Pattern << {P} >>  /ColorSpace << /Pattern 3 0 R >> >>"},
  };
  check_merges(1, cases, sizeof cases / sizeof cases[0]);
}

TEST(ColorResources, IndirectDictionaryWrittenAgain) {
  Doc doc;
  sheaf_test::add_existing_object(
      doc.ctx, 12, "12 0 obj\n<< /CSX [/Separation (s >> t)] /Sub << /A 1 >> >>\nendobj");
  sheaf_test::add_existing_object(doc.ctx, 13, "13 0 obj << /P0 9 0 R >> endobj");
  const std::string resources = "<< /ColorSpace 12 0 R /Pattern 13 0 R >>";
  PdwText text;
  pdw_text_init(&text);
  pdw_text_append_str(doc.ctx, &text, resources.c_str());
  size_t mark = (size_t)pdw_output_offset(doc.ctx);
  EXPECT_EQ(pdw_merge_colorspace_resources(doc.ctx, &text), 1);
  EXPECT_EQ(pdw_merge_pattern_resources(doc.ctx, &text), 1);
  EXPECT_EQ(std::string(text.data, text.length), resources);
  EXPECT_EQ(doc.used(0), 0);
  EXPECT_EQ(doc.used(1), 0);
  size_t n = 0;
  const unsigned char* data = pdw_output_data(doc.ctx, &n);
  std::string written((const char*)data + mark, n - mark);
  EXPECT_EQ(written,
            doc.expand("12 0 obj\n<< /CSX [/Separation (s >> t)] /Sub << /A 1 >>  {CS}>>\nendobj "
                       "13 0 obj << /P0 9 0 R  {P}>> endobj "));
  // Both objects have their new offsets and are listed as changed.
  EXPECT_EQ(doc.ctx->existing.old_offsets[12], (int64_t)mark);
  EXPECT_GT(doc.ctx->existing.old_offsets[13], (int64_t)mark);
  EXPECT_EQ(doc.ctx->append.changed[0], 12);
  EXPECT_EQ(doc.ctx->append.changed[1], 13);
  pdw_text_free(doc.ctx, &text);
}

TEST(ColorResources, EntriesAlreadyPresentOrUnusedAreNotAdded) {
  Doc doc;
  const std::string held = doc.expand("<< /ColorSpace << {CS}>> >>");
  PdwText text;
  pdw_text_init(&text);
  pdw_text_append_str(doc.ctx, &text, held.c_str());
  EXPECT_EQ(pdw_merge_colorspace_resources(doc.ctx, &text), 1);
  EXPECT_EQ(std::string(text.data, text.length), doc.expand("<< /ColorSpace << {CS} >> >>"));
  // Nothing used: the text stays as it is.
  EXPECT_EQ(pdw_merge_colorspace_resources(doc.ctx, &text), 1);
  EXPECT_EQ(pdw_merge_colorspace_dict_entries(doc.ctx, &text), 1);
  EXPECT_EQ(std::string(text.data, text.length), doc.expand("<< /ColorSpace << {CS} >> >>"));
  // The inner step works on a dictionary of its own.
  pdw_set_pattern_used(doc.ctx, 0, 1);
  pdw_text_clear(&text);
  pdw_text_append_str(doc.ctx, &text, "<< /A (>>) >>");
  EXPECT_EQ(pdw_merge_pattern_dict_entries(doc.ctx, &text), 1);
  EXPECT_EQ(std::string(text.data, text.length), doc.expand("<< /A (>>)  {P}>>"));
  pdw_text_free(doc.ctx, &text);
}
