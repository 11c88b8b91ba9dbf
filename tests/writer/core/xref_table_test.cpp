// The one writer of the end of a file: cross-reference entries, the /ID
// array and the startxref tail, as the complete write, the appended update
// and the update of a parsed document all write them.
#include <gtest/gtest.h>

#include <string>

#include "support/memory_doc.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

using sheaf_test::MemoryDoc;

std::string entry(int64_t offset, int32_t generation, char kind) {
  char out[PDW_FORMAT_INTEGER_MAX + 8];
  pdw_format_xref_entry(out, offset, generation, kind);
  return std::string(out, PDW_XREF_ENTRY_LENGTH);
}

// Every entry is 20 bytes, the largest offset included; a generation that
// no entry can hold is written as 0 rather than widening the entry.
TEST(XrefTable, EntriesAreTwentyBytes) {
  struct Case {
    int64_t offset;
    int32_t generation;
    char kind;
    const char* text;
  } cases[] = {
      {0, 0, 'f', "0000000000 00000 f\r\r"},
      {1234, 7, 'n', "0000001234 00007 n\r\r"},
      {2147483648LL, 65535, 'n', "2147483648 65535 n\r\r"},
      {PDW_XREF_MAX_OFFSET, 1, 'n', "9999999999 00001 n\r\r"},
      {15, 65536, 'n', "0000000015 00000 n\r\r"},
      {15, 123456, 'n', "0000000015 00000 n\r\r"},
      {15, -2, 'n', "0000000015 00000 n\r\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, entry(c.offset, c.generation, c.kind)) << c.offset;
}

// An offset that ten digits cannot hold fails the output instead of
// writing an entry of another length.
TEST(XrefTable, OffsetOutOfRangeFailsTheOutput) {
  for (int64_t offset : {(int64_t)(PDW_XREF_MAX_OFFSET + 1), (int64_t)-1}) {
    MemoryDoc doc;
    pdw_write_xref_entry(doc.ctx, offset, 0, 'n');
    EXPECT_EQ(0, pdw_output_ok(doc.ctx)) << offset;
  }
  MemoryDoc doc;
  size_t mark = doc.mark();
  pdw_write_xref_entry(doc.ctx, PDW_XREF_MAX_OFFSET, 0, 'n');
  EXPECT_EQ("9999999999 00000 n\r\r", doc.since(mark));
  EXPECT_EQ(1, pdw_output_ok(doc.ctx));
}

// The /ID array in each form the three ends write: two made elements, a kept
// literal first element beside a made one, and the spaced form of the
// parsed update.
TEST(XrefTable, IdArrays) {
  const unsigned char made[2] = {0xAB, 0x01};
  const char kept[] = "a(b";
  const PdwIdElement hex = {made, 2, 0};
  const PdwIdElement literal = {kept, 3, 1};
  struct Case {
    PdwIdElement first, second;
    int spaced;
    const char* text;
  } cases[] = {
      {hex, hex, 0, "/ID[<AB01><AB01>] "},
      {literal, hex, 0, "/ID[(a\\(b)<AB01>] "},
      {hex, hex, 1, "/ID [<AB01><AB01>] "},
  };
  for (const Case& c : cases) {
    MemoryDoc doc;
    size_t mark = doc.mark();
    pdw_write_id_array(doc.ctx, c.first, c.second, c.spaced);
    EXPECT_EQ(c.text, doc.since(mark));
  }
}

// The tail closes the trailer; an update has an empty line between
// "startxref" and the offset, a new file none.
TEST(XrefTable, Tails) {
  struct Case {
    int form;
    int64_t startxref;
    const char* text;
  } cases[] = {
      {PDW_TAIL_NEW_FILE, 1234, ">> \rstartxref\r1234\r%%EOF\r\n"},
      {PDW_TAIL_UPDATE, 98765, ">> \rstartxref\r\r98765\r%%EOF\r\n"},
      {PDW_TAIL_UPDATE, 4294967296LL, ">> \rstartxref\r\r4294967296\r%%EOF\r\n"},
  };
  for (const Case& c : cases) {
    MemoryDoc doc;
    size_t mark = doc.mark();
    pdw_write_file_tail(doc.ctx, c.startxref, c.form);
    EXPECT_EQ(c.text, doc.since(mark));
  }
}

}  // namespace
