// The fuzz targets' folder, files, resource configuration and documents.
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "writer/pdw.h"

namespace sheaf_test {

const TempFolder& folder() {
  // The static is made on the first call and destroyed at a normal exit, so every target in the
  // process shares one folder, and a name written again replaces the earlier file.
  static const TempFolder made;
  return made;
}

std::string write_input(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::string path = folder() / name;
  try {
    // Any exception from write_file ends the process through fail, so a caller never gets the path
    // of a file that was not written.
    write_file(path, std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& error) {
    fail(error.what());
  }
  return path;
}

void fail(const std::string& message) {
  std::fprintf(stderr, "sheaf fuzz target: %s\n", message.c_str());
  std::abort();
}

void use_resources(const std::string& sections) {
  // The two head lines come before the sections, and each section ends with a "." line; setenv's
  // last argument replaces any earlier value, so later contexts read the newest file.
  std::string resources = "sheaf fuzz target resources\n.\n" + sections;
  std::string path = write_input(
      "fuzz.res", reinterpret_cast<const std::uint8_t*>(resources.data()), resources.size());
  if (setenv("SHEAF_RESOURCES", path.c_str(), 1) != 0) fail("cannot set SHEAF_RESOURCES");
}

MemoryDocument::MemoryDocument() : ctx_(pdw_new()) {
  // The null output name keeps the document in memory; if making the context or opening its output
  // fails, the process stops, so a live object's ctx() is never null.
  if (!ctx_ || pdw_open_output(ctx_, nullptr) != 1) fail("cannot start a document in memory");
}

MemoryDocument::~MemoryDocument() {
  // The document is ended first, then all the buffered output is consumed by the length the
  // context reports, and only then is the context deleted; the bytes themselves are never looked
  // at.
  pdw_end_document(ctx_);
  size_t length = 0;
  pdw_output_data(ctx_, &length);
  pdw_output_consume(ctx_, length);
  pdw_delete(ctx_);
}

void draw_image_file(const char* type, const std::string& path) {
  MemoryDocument document;
  PdwContext* ctx = document.ctx();
  // The second slot stays -1 unless the type is "tiff" and the first open succeeded, and the loop
  // below skips negative handles.
  std::int32_t images[2] = {pdw_open_image(ctx, type, path.c_str(), "", 0), -1};
  if (images[0] >= 0 && std::string(type) == "tiff")
    images[1] = pdw_open_image_page(ctx, PDW_IMAGE_TYPE_TIFF, path.c_str(), 2);
  pdw_begin_page(ctx, 612, 792, 0);
  for (std::int32_t image : images) {
    if (image < 0) continue;
    float width = pdw_get_image_size(ctx, 1, image);
    float height = pdw_get_image_size(ctx, 2, image);
    // The scale makes each image 100 points wide: a width of 400 gives 0.25. A width or height
    // that is not positive falls back to a scale of 1, so nothing is divided by zero.
    pdw_place_image(ctx, image, 0, 0, width > 0 && height > 0 ? 100 / width : 1);
    pdw_close_image(ctx, image);
  }
  pdw_end_page(ctx);
}

void draw_with_font(const char* name, const char* const* encodings, int count, int embed,
                    const std::string& text) {
  MemoryDocument document;
  PdwContext* ctx = document.ctx();
  pdw_begin_page(ctx, 612, 792, 0);
  // Each encoding whose font is found draws one line, 20 points above the one before (y 72, then
  // 92). The measured width is thrown away; the call only exercises the measuring.
  for (int i = 0; i < count; i++) {
    int font = pdw_find_font(ctx, name, encodings[i], embed);
    if (font < 0) continue;
    pdw_set_font(ctx, font, 12);
    pdw_show_text_at_n(ctx, text.data(), text.size(), 72, 72 + 20 * i);
    pdw_string_width_n(ctx, text.data(), text.size(), font, 12);
  }
  pdw_end_page(ctx);
}

void draw_with_metrics_file(const char* category, const std::string& file_name,
                            const std::uint8_t* data, std::size_t size) {
  static const char* const kEncodings[] = {"WinAnsi", "builtin"};
  std::string path = write_input(file_name, data, size);
  use_resources(std::string(category) + "\nFuzzFont==" + path + "\n.\n");
  draw_with_font("FuzzFont", kEncodings, 2, 0, "Fuzz \xE9\x80\xFF text");
}

}  // namespace sheaf_test
