// The image table, the XObject list and placing, driven by a fake format
// reader whose images are plain samples: growth of the table, bands and
// their matrices, resource names, closed indexes, the one-shot mask flag,
// indexed images and the entries that cannot be written.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/memory_doc.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/core/test_hooks.h"

using sheaf_test::MemoryDoc;
using sheaf_test::WriterErrors;

namespace {

// What the fake reader makes of the next image.
struct FakeImage {
  // The fields the fake reader copies into the table entry or uses to split the rows; each test
  // sets them after its FakeDoc has reset them.
  int32_t width = 4;
  int32_t height = 3;
  // With height 250 and band_rows 100 the reader makes (250 + 99) / 100 = 3 bands.
  int32_t band_rows = 0;  // 0: one band; -1: two bands of 0 rows
  int32_t kind = PDW_IMAGE_GRAY;
  int32_t components = 1;
  int32_t bits = 8;
  int32_t palette_count = 0;
  int32_t invert = 0;
  int32_t separation = -1;  // the separation option's index when >= 0
  // Makes the reader return -1 after it records its options but before it touches the entry.
  bool fail = false;
};
// Shared by fake_reader and every test: FakeDoc's constructor resets it, so changes must come
// after the document is made.
FakeImage fake;
// One text per reader call, in call order, with "(null)" for a null options pointer; an open that
// never reaches the reader adds nothing.
std::vector<std::string> options_seen;
// Each band reads rows * width * components bytes from the start of this buffer, so that product
// has to stay within its 65536 bytes.
std::vector<unsigned char> samples(1 << 16, 0x80);

// A reader of the contract: fills the entry and writes each band from
// memory.
int32_t fake_reader(PdwContext* ctx, int32_t index, const char* file_name, const char* options,
                    int32_t page) {
  // Recorded before the fail check so that failed opens still show which options they were given.
  options_seen.push_back(options ? options : "(null)");
  if (fake.fail) return -1;
  PdwImageEntry* e = &ctx->images.entries[index];
  e->width = (float)fake.width;
  e->bits = fake.bits;
  e->components = fake.components;
  e->color_kind = fake.kind;
  e->invert = fake.invert;
  e->palette_count = fake.palette_count;
  // All 768 palette bytes are filled whatever palette_count says.
  for (int i = 0; i < 768; i++) e->palette[i] = (unsigned char)i;
  if (fake.band_rows > 0) {
    e->band_rows = fake.band_rows;
    e->band_count = (fake.height + fake.band_rows - 1) / fake.band_rows;
  } else {
    // A band_rows of -1 gives band_rows 0 with two bands, so the loop below writes two bands of 0
    // rows each.
    e->band_rows = fake.band_rows < 0 ? 0 : fake.height;
    e->band_count = fake.band_rows < 0 ? 2 : 1;
  }
  // A separation or mask refused here returns before file_name and in_use are set.
  if (fake.separation >= 0 && !pdw_image_take_separation(ctx, e, fake.separation)) return -1;
  if (options && std::string(options) == PDW_IMAGE_OPTION_MASK &&
      !pdw_image_take_mask(ctx, e, page))
    return -1;
  e->file_name = pdw_strdup(ctx, file_name);
  e->in_use = 1;
  int32_t done = 0;
  for (int32_t band = 0; band < e->band_count; band++) {
    // Each band takes band_rows rows and the last takes what remains: 250 rows in bands of 100
    // give 100, 100 and 250 - 200 = 50.
    int32_t rows =
        e->band_count == 1 || fake.height - done < e->band_rows ? fake.height - done : e->band_rows;
    // The entry holds the band's height while the band is written and the whole image's height
    // afterwards, which is what pdw_get_image_size reports.
    e->height = (float)rows;
    pdw_memory_source_init(&e->source, samples.data(),
                           (size_t)(rows * fake.width * fake.components));
    // The last argument is true only for the first band.
    if (!pdw_write_image_object(ctx, index, band == 0)) return -1;
    done += rows;
  }
  e->height = (float)fake.height;
  return index;
}

// A document whose PNG and GIF types use the fake reader.
struct FakeDoc : MemoryDoc {
  std::string tag;
  FakeDoc() {
    fake = FakeImage();
    options_seen.clear();
    pdw_set_image_reader(ctx, PDW_IMAGE_TYPE_PNG, fake_reader);
    pdw_set_image_reader(ctx, PDW_IMAGE_TYPE_GIF, fake_reader);
    // Resource names in page content are "/I" + this tag + the XObject's position in the list.
    tag = ctx->doc_layer.resource_tag;
  }
  int32_t open() { return pdw_open_image_file(ctx, PDW_IMAGE_TYPE_PNG, "fake.png"); }
};

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  // The search restarts one byte past each match, so overlapping matches are counted too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

}  // namespace

TEST(ImageTable, TableDoublesAndEntriesAreReusedFirstFree) {
  FakeDoc doc;
  // 128 opens fill the first table; the 129th doubles it to 256.
  for (int32_t i = 0; i < 128; i++) ASSERT_EQ(doc.open(), i);
  EXPECT_EQ(doc.ctx->images.capacity, 128);
  EXPECT_EQ(doc.open(), 128);
  EXPECT_EQ(doc.ctx->images.capacity, 256);
  pdw_close_image(doc.ctx, 5);
  EXPECT_EQ(doc.open(), 5);
  EXPECT_EQ(doc.open(), 129);
  // The XObject list grew past its 128 entries as well.
  EXPECT_EQ(doc.ctx->images.xobject_count, 131);
}

TEST(ImageTable, BandsAreWrittenAndPlacedTopDown) {
  FakeDoc doc;
  pdw_set_deflate_level(doc.ctx, 0);
  // Procedure sets are written up to PDF 1.3 (obsolete from 1.4 on).
  pdw_set_version(doc.ctx, 13);
  pdw_begin_page(doc.ctx, 200, 300, 0);
  ASSERT_EQ(doc.ctx->page.content_count, 1);
  fake.height = 250;
  fake.band_rows = 100;
  size_t mark = doc.mark();
  int32_t bands = doc.open();
  ASSERT_EQ(bands, 0);
  std::string objects = doc.since(mark);
  // Three XObjects of 100, 100 and 50 rows, each outside the page's content
  // streams: the open one ended before each band and a new one begun after.
  EXPECT_EQ(count_of(objects, "/Subtype/Image"), 3);
  EXPECT_EQ(count_of(objects, "/Height 100/"), 2);
  EXPECT_EQ(count_of(objects, "/Height 50/"), 1);
  // The one content stream becomes four: one more after each of the three bands.
  EXPECT_EQ(doc.ctx->page.content_count, 4);

  fake = FakeImage();
  int32_t next = doc.open();
  ASSERT_EQ(next, 1);
  mark = doc.mark();
  pdw_place_image(doc.ctx, bands, 10, 20, 1);
  pdw_place_image(doc.ctx, next, 0, 0, 2);
  pdw_end_page(doc.ctx);
  std::string page = doc.since(mark);
  std::string t = doc.tag;
  // Bands go top down from the image's origin: the first band's bottom is at 20 + 50 + 100 = 170,
  // the second's at 20 + 50 = 70, the 50-row band's at 20.
  EXPECT_NE(page.find("4 0 0 100 10 170 cm\n/I" + t + "0 Do Q"), std::string::npos) << page;
  EXPECT_NE(page.find("4 0 0 100 10 70 cm\n/I" + t + "1 Do Q"), std::string::npos) << page;
  EXPECT_NE(page.find("4 0 0 50 10 20 cm\n/I" + t + "2 Do Q"), std::string::npos) << page;
  // The next image's resource name follows the XObject list, not its index.
  EXPECT_NE(page.find("8 0 0 6 0 0 cm\n/I" + t + "3 Do Q"), std::string::npos) << page;
  // The page's resources go into its page object.
  std::string resources(doc.ctx->page.last_resources.data);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(resources, m, std::regex("/XObject <<([^>]*)>> ")));
  // Exactly four entries: the three bands and the second image.
  EXPECT_TRUE(std::regex_match(std::string(m[1]), std::regex("(/I" + t + "[0-3] \\d+ 0 R ){4}")))
      << m[1];
  // Only the gray procedure set is listed, as both images are gray.
  EXPECT_NE(resources.find("/ProcSet [/PDF/ImageB]"), std::string::npos);
}

class ImageFile : public sheaf_test::FolderTest {};

TEST_F(ImageFile, WrittenFilePassesTheReaders) {
  std::string out = path("bands.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  pdw_set_image_reader(ctx, PDW_IMAGE_TYPE_PNG, fake_reader);
  fake = FakeImage();
  fake.height = 250;
  fake.band_rows = 100;
  pdw_begin_page(ctx, 200, 300, 0);
  int32_t index = pdw_open_image_file(ctx, PDW_IMAGE_TYPE_PNG, "fake.png");
  pdw_place_image(ctx, index, 10, 20, 1);
  pdw_place_image(ctx, index, 50, 20, 0.5f);
  pdw_end_page(ctx);
  pdw_begin_page(ctx, 200, 300, 0);
  pdw_place_image(ctx, index, 0, 0, 1);
  pdw_end_page(ctx);
  // A page that places nothing lists no XObjects.
  pdw_begin_page(ctx, 200, 300, 0);
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 3, &message)) << message;
  sheaf_test::ProgramResult listed = sheaf_test::run_program({"pdfimages", "-list", out});
  ASSERT_EQ(listed.exit_status, 0);
  const std::string& list = listed.out;
  auto rows = [&list](int height) {
    std::regex row("image +4 +" + std::to_string(height) + " +gray +1 +8 +image ");
    return std::distance(std::sregex_iterator(list.begin(), list.end(), row),
                         std::sregex_iterator());
  };
  // Three placements, two on the first page and one on the second, each draw two 100-row bands and
  // one 50-row band: 6 and 3 rows in the list.
  EXPECT_EQ(rows(100), 6) << list;
  EXPECT_EQ(rows(50), 3) << list;
  // The first two pages use the same XObjects: the first holds its resource
  // dictionary, the second refers to it written as an object; the third has
  // its own, without XObjects. No procedure sets in PDF 1.4.
  EXPECT_EQ(count_of(sheaf_test::read_file(out), "/XObject <<"), 2);
  EXPECT_EQ(count_of(sheaf_test::read_file(out), "/ProcSet"), 0);
}

TEST(ImageTable, ClosedIndexDrawsNothing) {
  FakeDoc doc;
  WriterErrors errors;
  int32_t index = doc.open();
  pdw_begin_page(doc.ctx, 100, 100, 0);
  pdw_close_image(doc.ctx, index);
  size_t mark = doc.mark();
  pdw_place_image(doc.ctx, index, 0, 0, 1);
  pdw_place_image(doc.ctx, 500, 0, 0, 1);
  // Neither a closed index nor one past the table writes anything, and each place reports a range
  // error.
  EXPECT_EQ(doc.since(mark), "");
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 2);
  pdw_close_image(doc.ctx, index);
  // Closing an index that is already closed is the third range error.
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 3);
  pdw_end_page(doc.ctx);
  // Outside a page nothing is drawn either.
  mark = doc.mark();
  index = doc.open();
  size_t after_open = doc.mark();
  pdw_place_image(doc.ctx, index, 0, 0, 1);
  EXPECT_EQ(doc.since(after_open), "");
  // The open still writes its XObject outside a page; only the placing writes nothing.
  EXPECT_GT(after_open, mark);
  EXPECT_EQ(pdw_get_image_size(doc.ctx, 1, index), 4);
  EXPECT_EQ(pdw_get_image_size(doc.ctx, 2, index), 3);
  // Selector 1 gives the width and 2 the height; 3 gives -1, and an index never opened gives 0.
  EXPECT_EQ(pdw_get_image_size(doc.ctx, 3, index), -1);
  EXPECT_EQ(pdw_get_image_size(doc.ctx, 1, index + 1), 0);
}

TEST(ImageTable, MaskFlagServesOneOpenFailedOrNot) {
  FakeDoc doc;
  pdw_set_mask_next_image(doc.ctx, 1);
  doc.open();
  doc.open();
  pdw_set_mask_next_image(doc.ctx, 1);
  fake.fail = true;
  // The failed open still used up the flag, as the third entry of options_seen shows.
  EXPECT_EQ(doc.open(), -1);
  fake.fail = false;
  // The failed open left its entry free.
  EXPECT_EQ(doc.open(), 2);
  // A type code without a reader call clears it too.
  pdw_set_mask_next_image(doc.ctx, 1);
  EXPECT_EQ(pdw_open_image_file(doc.ctx, 5, "fake.png"), -1);
  doc.open();
  // Five reader calls: the open of type code 5 never reached the reader, and the open after it saw
  // no mask option.
  EXPECT_EQ(options_seen, (std::vector<std::string>{"masked", "", "masked", "", ""}));
}

TEST(ImageTable, MaskedInAPdf12DocumentIsReportedAndOpens) {
  FakeDoc doc;
  pdw_set_version(doc.ctx, 12);
  WriterErrors errors;
  pdw_set_mask_next_image(doc.ctx, 1);
  EXPECT_EQ(doc.open(), 0);
  // The mask in a PDF 1.2 document is one state error, yet the open still gives index 0.
  EXPECT_EQ(errors.count(PDW_ERR_STATE), 1);
  // The type name matches without regard to case.
  EXPECT_EQ(pdw_open_image(doc.ctx, "PNG", "fake.png", "", 0), 1);
  EXPECT_EQ(pdw_open_image(doc.ctx, "bmp", "fake.bmp", "", 0), -1);
  EXPECT_TRUE(errors.has(PDW_ERR_RANGE, "bmp fake.bmp"));
  // The unknown type is a range error naming type and file, with no second state error.
  EXPECT_EQ(errors.count(PDW_ERR_STATE), 1);
}

TEST(ImageTable, IndexedImagesShareOnePaletteAndInvertOverTheirIndexes) {
  FakeDoc doc;
  fake.kind = PDW_IMAGE_INDEXED;
  fake.palette_count = 4;
  fake.invert = 1;
  fake.height = 20;
  fake.band_rows = 10;
  size_t mark = doc.mark();
  ASSERT_EQ(doc.open(), 0);
  std::string objects = doc.since(mark);
  std::smatch m;
  // Four palette entries give the highest index 3; the palette is an object of its own that is
  // referred to.
  ASSERT_TRUE(std::regex_search(objects, m, std::regex("/Indexed /DeviceRGB 3 (\\d+) 0 R")));
  // Both 10-row bands refer to the same palette object, which is written once.
  EXPECT_EQ(count_of(objects, m[0]), 2);
  EXPECT_EQ(count_of(objects, std::string(m[1]) + " 0 obj"), 1);
  // Inverting an indexed image runs its Decode from the highest index 3 down to 0.
  EXPECT_EQ(count_of(objects, "/Decode [3 0] "), 2);
}

TEST(ImageTable, EntriesThatCannotBeWrittenAreRefusedBeforeAnyOutput) {
  struct Case {
    const char* name;
    FakeImage image;
  };
  FakeImage zero_rows;
  zero_rows.band_rows = -1;  // two bands of 0 rows
  FakeImage cal_rgb;
  cal_rgb.kind = 4;
  cal_rgb.components = 3;
  FakeImage no_palette;
  no_palette.kind = PDW_IMAGE_INDEXED;
  FakeImage wide_stencil;
  wide_stencil.kind = PDW_IMAGE_STENCIL;
  FakeImage rgb_as_gray;
  rgb_as_gray.components = 3;
  FakeImage no_separation;
  no_separation.kind = PDW_IMAGE_SEPARATION + 2;
  FakeImage empty;
  // A height of 0 with band_rows 0 gives one band of 0 rows.
  empty.height = 0;
  const Case cases[] = {{"bands of 0 rows", zero_rows},
                        {"a colour kind without a writer", cal_rgb},
                        {"an indexed image without a palette", no_palette},
                        {"a stencil mask of 8 bits", wide_stencil},
                        {"components that the kind does not have", rgb_as_gray},
                        {"a separation the table does not have", no_separation},
                        {"no rows", empty}};
  for (const Case& c : cases) {
    FakeDoc doc;
    fake = c.image;
    size_t mark = doc.mark();
    // Each case fails with no bytes written and entry 0 left free, without a file name.
    EXPECT_EQ(doc.open(), -1) << c.name;
    EXPECT_EQ(doc.since(mark), "") << c.name;
    EXPECT_EQ(doc.ctx->images.entries[0].in_use, 0) << c.name;
    EXPECT_EQ(doc.ctx->images.entries[0].file_name, nullptr) << c.name;
  }
}

TEST(ImageTable, StencilMasksMaskOtherImages) {
  FakeDoc doc;
  fake.kind = PDW_IMAGE_STENCIL;
  fake.bits = 1;
  ASSERT_EQ(doc.open(), 0);
  fake = FakeImage();
  // Only an open stencil mask can mask an image.
  EXPECT_EQ(pdw_open_image(doc.ctx, "png", "fake.png", PDW_IMAGE_OPTION_MASK, 1), -1);
  size_t mark = doc.mark();
  ASSERT_EQ(pdw_open_image(doc.ctx, "png", "fake.png", PDW_IMAGE_OPTION_MASK, 0), 1);
  int32_t stencil = (int32_t)doc.ctx->images.xobjects[0].number;
  // The masked image refers to the stencil's XObject object by number.
  EXPECT_NE(doc.since(mark).find("/Mask " + std::to_string(stencil) + " 0 R "), std::string::npos);
  pdw_begin_page(doc.ctx, 100, 100, 0);
  pdw_place_image(doc.ctx, 1, 0, 0, 1);
  pdw_end_page(doc.ctx);
  std::string t = doc.tag;
  // Placing only image 1 still lists the stencil as /I<tag>0 in the page's resources, before the
  // image itself.
  EXPECT_NE(std::string(doc.ctx->page.last_resources.data)
                .find("/I" + t + "0 " + std::to_string(stencil) + " 0 R /I" + t + "1 "),
            std::string::npos);
}

TEST(ImageTable, SeparationImagesAreTintsOfTheirColorSpace) {
  FakeDoc doc;
  WriterErrors errors;
  ASSERT_EQ(pdw_add_colorspace(doc.ctx, PDW_COLORSPACE_SEPARATION, "Orange"), 0);
  fake.separation = -1;
  PdwImageEntry entry;
  pdw_reset_image_entry(&entry);
  entry.components = 1;
  // Only separation 0 exists, so -1 and 1 are both refused with a range error each.
  EXPECT_EQ(pdw_image_take_separation(doc.ctx, &entry, -1), 0);
  EXPECT_EQ(pdw_image_take_separation(doc.ctx, &entry, 1), 0);
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 2);
  fake.separation = 0;
  size_t mark = doc.mark();
  ASSERT_EQ(doc.open(), 0);
  std::string object = doc.since(mark);
  int32_t number = doc.ctx->colors.spaces[0].number;
  EXPECT_NE(object.find("/ColorSpace " + std::to_string(number) + " 0 R "), std::string::npos)
      << object;
  // The tint image refers to the separation's object, and its Decode runs from 1 down to 0.
  EXPECT_NE(object.find("/Decode [1 0] "), std::string::npos) << object;
}

TEST(ImageTable, DrawnXObjectsMergeIntoExistingResources) {
  struct Case {
    const char* resources;
    const char* merged;  // {X}: the drawn entries
  };
  const Case cases[] = {
      {"<< /XObject << /Im0 4 0 R >> >>", "<< /XObject << /Im0 4 0 R  {X}>> >>"},
      {"<< /Font << /F1 2 0 R >> >>", "<</XObject << {X} >>  /Font << /F1 2 0 R >> >>"},
  };
  for (const Case& c : cases) {
    FakeDoc doc;
    doc.open();
    pdw_begin_page(doc.ctx, 100, 100, 0);
    pdw_place_image(doc.ctx, 0, 0, 0, 1);
    int32_t number = (int32_t)doc.ctx->images.xobjects[0].number;
    PdwText text;
    pdw_text_init(&text);
    pdw_text_append_str(doc.ctx, &text, c.resources);
    EXPECT_EQ(pdw_merge_xobject_resources(doc.ctx, &text), 1);
    std::string expected = c.merged;
    expected.replace(expected.find("{X}"), 3,
                     "/I" + doc.tag + "0 " + std::to_string(number) + " 0 R ");
    EXPECT_EQ(std::string(text.data, text.length), expected);
    // The flag is cleared: the page's own resources list nothing more.
    EXPECT_EQ(doc.ctx->images.xobjects[0].flags, PDW_XOBJECT_USED);
    pdw_text_free(doc.ctx, &text);
    pdw_end_page(doc.ctx);
  }
}
