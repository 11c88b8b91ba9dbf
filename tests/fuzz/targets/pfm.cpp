// The PFM reader: metrics found through the resource configuration, in the
// standard encoding and the font's own, used for text and its width.
#include "fuzz/fuzz_support.h"
#include "writer/pdw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sheaf_test::draw_with_metrics_file(PDW_RESOURCE_PFM, "input.pfm", data, size);
  return 0;
}
