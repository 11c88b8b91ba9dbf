// encrypted_document OUT.pdf: writes a one-page document encrypted with
// AES-128 (user password "user", owner password "owner"; printing allowed,
// nothing else): a title, lines in an embedded Type 1 font and in an
// embedded TrueType subset found through the resource configuration, a
// colour image (a PNG made here with libpng in a temporary folder and
// removed again), and a link to a web address.
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "writer/pdw.h"

namespace {

const float kLeft = 56;
const float kPageWidth = 595, kPageHeight = 842;
const int kImageWidth = 160, kImageHeight = 100;
const char kAddress[] = "https://www.example.org/encrypted";

// Writes an RGB PNG of a colour gradient with a white ring to path.
bool write_png(const std::string& path) {
  std::vector<png_byte> pixels((size_t)kImageWidth * kImageHeight * 3);
  for (int y = 0; y < kImageHeight; y++) {
    for (int x = 0; x < kImageWidth; x++) {
      png_byte* p = &pixels[((size_t)y * kImageWidth + (size_t)x) * 3];
      int dx = x - kImageWidth / 2, dy = y - kImageHeight / 2;
      int r2 = dx * dx + dy * dy;
      bool ring = r2 >= 30 * 30 && r2 <= 38 * 38;
      p[0] = ring ? 255 : (png_byte)(255 * x / kImageWidth);
      p[1] = ring ? 255 : (png_byte)(255 * y / kImageHeight);
      p[2] = ring ? 255 : 160;
    }
  }
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kImageWidth;
  image.height = kImageHeight;
  image.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// Shows a line at (kLeft, y) in a font found by name; false when the font
// is not found.
bool show_line(PdwContext* ctx, const char* font, const char* encoding, float size,
               const char* text, float y) {
  int index = pdw_find_font(ctx, font, encoding, 1);
  if (index < 0) {
    fprintf(stderr, "encrypted_document: no font %s to embed\n", font);
    return false;
  }
  pdw_set_font(ctx, index, size);
  pdw_show_text_at(ctx, text, kLeft, y);
  return true;
}

// Places the PNG made in a temporary folder at (x, y); false when it
// cannot be made or opened.
bool place_image(PdwContext* ctx, float x, float y) {
  char folder[] = "/tmp/encrypted_document-XXXXXX";
  if (!mkdtemp(folder)) return false;
  std::string path = std::string(folder) + "/gradient.png";
  int32_t index = write_png(path) ? pdw_open_image_file(ctx, PDW_IMAGE_TYPE_PNG, path.c_str()) : -1;
  unlink(path.c_str());
  rmdir(folder);
  if (index < 0) {
    fprintf(stderr, "encrypted_document: the image could not be made\n");
    return false;
  }
  pdw_place_image(ctx, index, x, y, 1.5f);
  pdw_close_image(ctx, index);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: encrypted_document OUT.pdf\n");
    return 2;
  }
  PdwContext* ctx = pdw_create_file(argv[1], 16);
  if (!ctx) {
    fprintf(stderr, "encrypted_document: cannot write %s\n", argv[1]);
    return 1;
  }
  int32_t permissions = 0;
  pdw_add_permission_bit(&permissions, PDW_PERMISSION_PRINT);
  pdw_add_permission_bit(&permissions, PDW_PERMISSION_PRINT_HIGH);
  bool ok =
      pdw_setup_encryption(ctx, PDW_ENCRYPTION_AES, permissions, 16, "owner", 5, "user", 4) == 1;
  pdw_set_info_text(ctx, PDW_INFO_TITLE, "An encrypted document");

  pdw_begin_page(ctx, kPageWidth, kPageHeight, 0);
  int title = pdw_find_font(ctx, "Helvetica-Bold", "WinAnsi", 0);
  pdw_set_font(ctx, title, 22);
  pdw_show_text_at(ctx, "An encrypted document", kLeft, 760);
  ok &= show_line(ctx, "NimbusRoman-Regular", "WinAnsi", 14,
                  "This line is in NimbusRoman-Regular, its Type 1 program embedded.", 720);
  ok &= show_line(ctx, "DejaVuSans", "Identity-H", 14,
                  "DejaVuSans subset: \xCE\xB1\xCE\xB2\xCE\xB3, \xC3\xA5 \xE2\x82\xAC, "
                  "\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C",
                  696);
  ok &= place_image(ctx, kLeft, 520);

  // The link: an underlined blue line with a link over it.
  pdw_set_rgb(ctx, "fill", 0, 0, 0.8f);
  pdw_set_font(ctx, title, 12);
  pdw_set_underline(ctx, 1);
  pdw_show_text_at(ctx, kAddress, kLeft, 490);
  pdw_set_underline(ctx, 0);
  float width = pdw_string_width(ctx, kAddress, title, 12);
  pdw_set_border_style(ctx, nullptr, 0);
  ok &= pdw_add_web_link(ctx, kLeft, 486, kLeft + width, 502, kAddress) == 1;
  pdw_end_page(ctx);

  if (!pdw_finish_file(ctx)) {
    fprintf(stderr, "encrypted_document: writing %s failed\n", argv[1]);
    return 1;
  }
  return ok ? 0 : 1;
}
