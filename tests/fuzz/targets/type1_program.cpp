// The Type 1 program reader (PFA, PFB and the plain binary form): a font
// whose metrics come from a good AFM file and whose program is the input,
// embedded in a document.
#include "fuzz/fuzz_support.h"

namespace {

const char* const kEncodings[] = {"builtin", "WinAnsi"};
const char* const kMetrics = "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.afm";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = sheaf_test::write_input("input.pfb", data, size);
  sheaf_test::use_resources("FontAFM\nFuzzFont==" + std::string(kMetrics) +
                            "\n.\nFontOutline\nFuzzFont==" + path + "\n.\n");
  sheaf_test::draw_with_font("FuzzFont", kEncodings, 2, 1, "abc");
  return 0;
}
