// The TIFF reader: a file opened as an image, placed on a page and closed.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sheaf_test::draw_image_file("tiff", sheaf_test::write_input("input.tif", data, size));
  return 0;
}
