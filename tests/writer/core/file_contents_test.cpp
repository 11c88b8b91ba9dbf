// Files read by name: only regular files are read. A folder or a FIFO given
// as an image, a font file, an encoding file or the resource configuration
// is reported as not a file; nothing waits for a FIFO's writer, and no
// allocation is asked for the size that a folder's stream seems to have.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "support/folder_test.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"
#include "writer/fonts/resource_config.h"
#include "writer/pdw_bridge.h"

namespace {

// A caller's allocator that notes the largest request and refuses any above
// a limit that no file of these tests needs.
size_t largest_request = 0;
const size_t kRefusedAbove = (size_t)1 << 28;

void* noting_alloc(PdwContext*, size_t size, const char*) {
  if (size > largest_request) largest_request = size;
  return size > kRefusedAbove ? nullptr : std::calloc(1, size ? size : 1);
}

void* noting_realloc(PdwContext*, void* block, size_t size, const char*) {
  if (size > largest_request) largest_request = size;
  return size > kRefusedAbove ? nullptr : std::realloc(block, size ? size : 1);
}

const char* const kUrwAfm = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";

}  // namespace

using FileContents = sheaf_test::FolderTest;

TEST_F(FileContents, OnlyRegularFilesAreRead) {
  const std::string folder = path("folder");
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string res = path("fonts.res");
  struct Case {
    const char* role;
    // The resource configuration's text for the file (%F), when the role
    // is reached through it.
    std::string config;
    // The call that reads the file: result as expected.
    std::function<bool(PdwContext*, const std::string&)> read;
  };
  auto open_image = [](const char* type) {
    return [type](PdwContext* ctx, const std::string& file) {
      return pdw_open_image(ctx, type, file.c_str(), "", 0) == PDW_NO_INDEX;
    };
  };
  auto font_refused = [](PdwContext* ctx, const std::string&) {
    return pdw_find_font(ctx, "Face", "WinAnsi", 0) == -1;
  };
  const Case kCases[] = {
      {"png image", "", open_image("png")},
      {"jpeg image", "", open_image("jpeg")},
      {"gif image", "", open_image("gif")},
      {"tiff image", "", open_image("tiff")},
      {"TrueType font", ".\nFontOutline\nFace=%F\n.\n", font_refused},
      {"PFM metrics", ".\nFontPFM\nFace=%F\n.\n", font_refused},
      {"AFM metrics", ".\nFontAFM\nFace=%F\n.\n", font_refused},
      {"encoding file", ".\nEncoding\nMine=%F\n.\n",
       [](PdwContext* ctx, const std::string&) {
         return pdw_find_font(ctx, "Helvetica", "Mine", 0) == -1;
       }},
      // The metrics are found, the program is read when the document ends:
      // the font is written without it.
      {"Type 1 program",
       ".\nFontAFM\nFace=" + std::string(kUrwAfm) + "\n.\nFontOutline\nFace=%F\n.\n",
       [](PdwContext* ctx, const std::string&) {
         int32_t font = pdw_find_font(ctx, "Face", "WinAnsi", 1);
         if (font < 0) return false;
         pdw_begin_page(ctx, 100, 100, 0);
         pdw_set_font(ctx, font, 12);
         pdw_show_text_at(ctx, "Face", 10, 10);
         pdw_end_page(ctx);
         return pdw_end_document(ctx) == 1;
       }},
      {"resource configuration", "",
       [](PdwContext* ctx, const std::string& file) {
         sheaf_test::ScopedEnvironment env(PDW_RESOURCE_ENV, file.c_str());
         return pdw_lookup_resource(ctx, PDW_RESOURCE_AFM, "Face", 1) == nullptr;
       }},
  };
  for (const Case& c : kCases) {
    for (const std::string& file : {folder, fifo}) {
      SCOPED_TRACE(std::string(c.role) + " " + file);
      std::string config = c.config;
      size_t at = config.find("%F");
      if (at != std::string::npos) config.replace(at, 2, file);
      sheaf_test::write_file(res, config);
      sheaf_test::ScopedEnvironment env(PDW_RESOURCE_ENV, res.c_str());
      largest_request = 0;
      PdwContext* ctx =
          pdw_new_ex(nullptr, noting_alloc, noting_realloc, pdw_default_free, nullptr);
      ASSERT_NE(ctx, nullptr);
      ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
      sheaf_test::WriterErrors errors;
      EXPECT_TRUE(c.read(ctx, file));
      EXPECT_TRUE(errors.has(PDW_ERR_IO, file + " is not a file"));
      EXPECT_LT(largest_request, (size_t)1 << 20);
      size_t n = 0;
      pdw_output_data(ctx, &n);
      pdw_output_consume(ctx, n);
      pdw_delete(ctx);
    }
  }
}
