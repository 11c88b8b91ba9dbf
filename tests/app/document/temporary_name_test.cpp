// Five-letter names for temporary copies.
#include <gtest/gtest.h>

#include <cstring>

#include "app/document/temporary_name.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

TEST(TemporaryName, LettersFromTheLastDigits) {
  struct Case {
    unsigned long tick;
    const char* name;
  } cases[] = {
      {1234567UL, "REWQM"},
      {42UL, "NQQQQ"},  // fewer than five digits: code 0 for the rest
      {0UL, "VQQQQ"},
  };
  for (const Case& c : cases) {
    char name[6];
    make_temporary_name_from(c.tick, name);
    EXPECT_STREQ(c.name, name) << c.tick;
  }
  char name[6];
  make_temporary_name(name);
  EXPECT_EQ(5u, strlen(name));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(name[i] >= 'A' && name[i] <= 'Z');
}

// Temporary names and resource tags share one permutation of A to Z.
TEST(TemporaryName, LettersOfTheWriterTags) {
  const unsigned char codes[5] = {0, 1, 25, 26, 255};
  char letters[6];
  pdw_tag_letters(codes, letters);
  EXPECT_STREQ("QWMQC", letters);
}
