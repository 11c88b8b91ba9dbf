// The GIF reader: a file opened as an image, placed on a page and closed.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sheaf_fuzz::draw_image_file("gif", sheaf_fuzz::write_input("input.gif", data, size));
  return 0;
}
