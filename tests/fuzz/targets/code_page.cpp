// The code page chosen from the input: its first line names SHEAF_CODEPAGE,
// the rest is text given in UTF-8. The text is converted both ways, drawn
// in a standard font in the code page's encoding and named as the output
// file that a stamp's \f shows.
#include <algorithm>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/code_page.h"
#include "writer/pdw.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = std::min(input.find('\n'), input.size());
  const std::string name = input.substr(0, line_end);
  const std::string text = input.substr(std::min(line_end + 1, input.size()));
  if (name.find('\0') != std::string::npos) return 0;
  if (setenv(kCodePageVariable, name.c_str(), 1) != 0) sheaf_test::fail("cannot set the code page");

  std::string converted, back;
  utf8_to_system_code_page(text, converted);
  system_code_page_to_utf8(converted, back);
  system_code_page_to_utf16be(text, back);
  text_to_system_code_page(text, "UTF-16LE", back);
  // Printable ASCII stays itself in every code page that is taken.
  if (code_page_keeps_ascii(name.c_str()) == 1 &&
      (utf8_to_system_code_page(" AZaz09~", back) != 1 || back != " AZaz09~"))
    sheaf_test::fail("printable ASCII changed in a code page that is taken");

  sheaf_test::MemoryDocument document;
  PdwContext* ctx = document.ctx();
  pdw_set_output_name(ctx, converted.c_str());
  pdw_reset_page_defaults(ctx, 0);
  // Fonts follow the code page the text is in, whatever the length of its name.
  const std::string for_fonts = system_code_page_for_fonts();
  if (pdw_default_encoding(ctx) !=
      (for_fonts.empty() ? std::string(PDW_ENCODING_ALIAS) : for_fonts))
    sheaf_test::fail("the fonts' encoding is not the code page of the text");
  pdw_begin_page(ctx, 612, 792, 0);
  int font = pdw_find_font(ctx, "Times-Roman", pdw_default_encoding(ctx), 0);
  if (font >= 0 && pdw_set_font(ctx, font, 12)) {
    pdw_show_text_at_n(ctx, converted.data(), converted.size(), 72, 72);
    size_t length = 0;
    char* expanded = pdw_expand_stamp_macros(ctx, "\\f in \\F", &length);
    if (expanded) pdw_show_text_at_n(ctx, expanded, length, 72, 100);
    pdw_free(ctx, expanded);
  }
  pdw_end_page(ctx);
  return 0;
}
