// The AFM reader: metrics found through the resource configuration, in the
// standard encoding and the font's own, used for text and its width.
#include "fuzz/fuzz_support.h"

namespace {

const char* const kEncodings[] = {"WinAnsi", "builtin"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = sheaf_fuzz::write_input("input.afm", data, size);
  sheaf_fuzz::use_resources("FontAFM\nFuzzFont==" + path + "\n.\n");
  sheaf_fuzz::draw_with_font("FuzzFont", kEncodings, 2, 0, "Fuzz \xE9\x80\xFF text");
  return 0;
}
