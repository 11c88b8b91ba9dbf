// The stamp macros: the first byte gives the page, the second the page
// count of the document; the rest is the stamp text, expanded with the
// document information and the file name set.
#include "fuzz/fuzz_support.h"
#include "writer/pdw.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  sheaf_test::MemoryDocument document;
  PdwContext* ctx = document.ctx();
  pdw_set_info_text(ctx, PDW_INFO_TITLE, "A title");
  pdw_set_info_text(ctx, PDW_INFO_AUTHOR, "An author");
  pdw_set_output_name(ctx, "/data/reports/march.pdf");
  pdw_set_existing_page_count(ctx, data[1]);
  pdw_set_stamp_page(ctx, data[0]);
  std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  size_t length = 0;
  char* expanded = pdw_expand_stamp_macros(ctx, text.c_str(), &length);
  if (expanded && expanded[length] != '\0') sheaf_test::fail("expansion without its NUL");
  pdw_free(ctx, expanded);
  return 0;
}
