// The page-range parser: the first two bytes give the document's page count
// (0 to 65535), the third whether repeated pages are kept, the rest is the
// range text; every page of the list is taken.
#include "app/cli/page_range.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  int page_count = data[0] | data[1] << 8;
  PageRangeParser parser;
  if (parser.parse(std::string(reinterpret_cast<const char*>(data) + 3, size - 3), page_count,
                   data[2] & 1) != 1)
    return 0;
  int listed = 0;
  for (int page = parser.next_page(); page != 0; page = parser.next_page()) {
    if (page < 1 || page > page_count) sheaf_test::fail("page outside the document");
    listed++;
  }
  if (listed != parser.page_count()) sheaf_test::fail("list and count differ");
  return 0;
}
