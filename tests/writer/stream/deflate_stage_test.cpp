// The deflate stage keeps its state from one stream body to the next: each
// body still inflates to what was written, whatever the level, also after
// the level changes. (The state is freed with the output.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/inflate.h"
#include "support/memory_doc.h"
#include "writer/core/context.h"

namespace {

// The inflated bodies of every content stream of a document, in order.
std::vector<std::string> content_bodies(const std::string& file) {
  std::vector<std::string> bodies;
  for (size_t at = file.find(">> stream\r\n"); at != std::string::npos;
       at = file.find(">> stream\r\n", at + 1)) {
    size_t start = at + 11, end = file.find("\rendstream", start);
    bodies.push_back(inflate_all(file.substr(start, end - start)));
  }
  return bodies;
}

}  // namespace

TEST(DeflateStage, StateCarriesOverBodiesAndLevels) {
  sheaf_test::MemoryDoc doc;
  const int levels[] = {6, 6, 9, 1, 1, 6};
  std::vector<std::string> written;
  for (int page = 0; page < 6; page++) {
    pdw_set_deflate_level(doc.ctx, levels[page]);
    pdw_begin_page(doc.ctx, 100, 100, 0);
    std::string text;
    for (int i = 0; i <= page * 200; i++) text += std::to_string(i * 7919 % 1000) + " 0 m\n";
    pdw_write_string(doc.ctx, text.c_str());
    written.push_back(text);
    pdw_end_page(doc.ctx);
    EXPECT_NE(doc.ctx->out.output->deflate_spare, nullptr);
  }
  ASSERT_EQ(pdw_end_document(doc.ctx), 1);
  size_t n = 0;
  const unsigned char* data = pdw_output_data(doc.ctx, &n);
  EXPECT_EQ(content_bodies(std::string((const char*)data, n)), written);
}
