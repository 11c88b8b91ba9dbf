// The encoding-file reader: an encoding that the resource configuration
// names, loaded for a standard font and a font of a metrics file, and text
// of every code shown in it.
#include "fuzz/fuzz_support.h"

namespace {

const char* const kEncodings[] = {"FuzzEncoding"};
const char* const kMetrics = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = sheaf_test::write_input("input.enc", data, size);
  sheaf_test::use_resources("Encoding\nFuzzEncoding==" + path +
                            "\n.\nFontAFM\nNimbusSans==" + kMetrics + "\n.\n");
  std::string every_code;
  for (int code = 1; code < 256; code++) every_code += (char)code;
  sheaf_test::draw_with_font("Helvetica", kEncodings, 1, 0, every_code);
  sheaf_test::draw_with_font("NimbusSans", kEncodings, 1, 0, every_code);
  return 0;
}
