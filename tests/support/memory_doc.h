// A writer context whose document stays in memory, for tests that look at
// the bytes written.
#ifndef SHEAF_TESTS_SUPPORT_MEMORY_DOC_H
#define SHEAF_TESTS_SUPPORT_MEMORY_DOC_H

#include <gtest/gtest.h>

#include <string>

#include "writer/pdw.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace sheaf_test {

struct MemoryDoc {
  PdwContext* ctx;
  MemoryDoc() : ctx(pdw_new()) { EXPECT_EQ(pdw_open_output(ctx, nullptr), 1); }
  ~MemoryDoc() {
    size_t n = 0;
    pdw_output_data(ctx, &n);
    pdw_output_consume(ctx, n);
    pdw_delete(ctx);
  }
  MemoryDoc(const MemoryDoc&) = delete;
  MemoryDoc& operator=(const MemoryDoc&) = delete;
  // Takes what was written so far, the header with it: the header can no
  // longer be brought up to date.
  void take() const {
    size_t n = 0;
    pdw_output_data(ctx, &n);
    pdw_output_consume(ctx, n);
  }
  // Everything written since the mark.
  size_t mark() const { return (size_t)pdw_output_offset(ctx); }
  std::string since(size_t mark) const {
    size_t n = 0;
    const unsigned char* p = pdw_output_data(ctx, &n);
    return std::string((const char*)p + mark, n - mark);
  }
};

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_MEMORY_DOC_H
