// The TrueType and OpenType reader: a font file that the resource
// configuration names, in an 8-bit encoding and embedded, not embedded, and
// shown through two-byte codes with an embedded subset.
#include "fuzz/fuzz_support.h"

namespace {

const char* const kEightBit[] = {"WinAnsi", "builtin"};
const char* const kIdentity[] = {"Identity-H"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = sheaf_test::write_input("input.ttf", data, size);
  sheaf_test::use_resources("FontOutline\nFuzzFont==" + path + "\n.\n");
  sheaf_test::draw_with_font("FuzzFont", kEightBit, 2, 1, "Fuzz \xE9 text");
  sheaf_test::draw_with_font("FuzzFont", kEightBit, 1, 0, "Fuzz \xE9 text");
  sheaf_test::draw_with_font("FuzzFont", kIdentity, 1, 1, "Fuzz \xC3\xA9 \xE2\x82\xAC text");
  return 0;
}
