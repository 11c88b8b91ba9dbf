// The reading core (poppler) as the program opens a file: the input on
// disk opened as a document (with the empty password when encrypted), the
// geometry of its pages and every object of its cross-reference data read,
// and the document closed.
#include <Object.h>

#include "app/document/document_handle.h"
#include "app/reading/parsed_document.h"
#include "fuzz/fuzz_support.h"

namespace {

const int kMostPages = 64;
const int kMostObjects = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = sheaf_test::write_input("input.pdf", data, size);
  DocumentHandle handle;
  if (handle.open(path.c_str(), "", "") != 1) return 0;
  ParsedDocument* document = handle.document();
  int pages = handle.page_count();
  for (int page = 1; page <= pages && page <= kMostPages; page++) {
    PageSpec* spec = handle.select_page(page);
    if (!spec) continue;
    spec->width(0);
    spec->height(0);
    double x1, y1, x2, y2;
    document->page_box(page, &x1, &y1, &x2, &y2);
    document->page_rotation(page);
    int number = 0, generation = 0;
    if (document->page_ref(page, &number, &generation)) document->fetch(number, generation);
  }
  int last = document->last_entry_number();
  for (int number = 0; number <= last && number < kMostObjects; number++) {
    long long offset = 0;
    int generation = 0, type = 0;
    if (!document->entry(number, &offset, &generation, &type)) continue;
    if (type == ParsedDocument::kEntryFree) continue;
    Object object = document->fetch(number, type == ParsedDocument::kEntryInUse ? generation : 0);
    if (object.isStream()) {
      std::vector<unsigned char> raw;
      document->read_raw_stream(&object, &raw);
    }
  }
  handle.close();
  return 0;
}
