// The resource-configuration reader: the input is the file that
// SHEAF_RESOURCES names, read by a lookup and then searched in each category.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "writer/pdw.h"

namespace {

const char* const kCategories[] = {PDW_RESOURCE_OUTLINE, PDW_RESOURCE_AFM, PDW_RESOURCE_ENCODING,
                                   PDW_RESOURCE_PFM};
const char* const kKeys[] = {"A", "B", "Helvetica", "Font", "x", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = sheaf_test::write_input("input.res", data, size);
  if (setenv("SHEAF_RESOURCES", path.c_str(), 1) != 0)
    sheaf_test::fail("cannot set SHEAF_RESOURCES");
  PdwContext* ctx = pdw_new();
  for (const char* category : kCategories)
    for (const char* key : kKeys) pdw_lookup_resource(ctx, category, key, 1);
  pdw_delete(ctx);
  return 0;
}
