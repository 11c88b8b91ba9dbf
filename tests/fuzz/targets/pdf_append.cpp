// The raw reader of files opened for appending: the input as a file on
// disk, opened (with the empty password when it is encrypted), its first
// page edited and the update written. A file that is refused stays byte for
// byte as it was.
#include "fuzz/fuzz_support.h"
#include "writer/pdw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = sheaf_test::write_input("input.pdf", data, size);
  PdwContext* ctx = pdw_new();
  int code = pdw_open_for_append(ctx, path.c_str());
  if (code != 1) {
    pdw_delete(ctx);
    std::string after = sheaf_test::read_file(path);
    if (after.size() != size || (size && after.compare(0, size, (const char*)data, size) != 0))
      sheaf_test::fail("a refused file was changed");
    return 0;
  }
  int pages = pdw_existing_page_count(ctx);
  if (pages > 0 && pdw_begin_existing_page(ctx, 0)) {
    int font = pdw_find_font(ctx, "Helvetica", "WinAnsi", 0);
    pdw_set_font(ctx, font, 12);
    pdw_show_text_at(ctx, "Appended", 72, 72);
    pdw_rect(ctx, 10, 10, 50, 50);
    pdw_stroke_path(ctx);
    pdw_end_existing_page(ctx, 0);
  }
  if (pages > 1 && pdw_begin_existing_page(ctx, pages - 1)) pdw_end_existing_page(ctx, pages - 1);
  pdw_finish_file(ctx);
  return 0;
}
