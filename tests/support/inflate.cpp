/*
 * Inflates a whole zlib stream in 64 KiB output chunks, looping while inflate returns Z_OK. A
 * failed init, or an end other than Z_STREAM_END, is reported as a gtest failure, and the bytes so
 * far are still returned.
 */
#include "support/inflate.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

std::string inflate_all(const std::string& data) {
  z_stream zs;
  memset(&zs, 0, sizeof zs);
  EXPECT_EQ(inflateInit(&zs), Z_OK);
  std::string out;
  std::vector<unsigned char> chunk(1 << 16);
  zs.next_in = (Bytef*)data.data();
  zs.avail_in = (uInt)data.size();
  int rc;
  do {
    zs.next_out = chunk.data();
    zs.avail_out = (uInt)chunk.size();
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append((const char*)chunk.data(), chunk.size() - zs.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&zs);
  return out;
}
