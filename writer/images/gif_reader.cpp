// The GIF reader. It takes the first image of the file as an indexed image
// over the file's colour table. Its LZW codes are decoded in memory first,
// which checks them and counts the pixels they give; GIF packs codes from
// the least significant bit and splits them into sub-blocks, PDF's LZW
// filter reads them from the most significant bit in one stream, so the
// codes are repacked one by one, keeping their values and widths, and the
// filter's early change is set to 0 (GIF widens its codes one code later
// than PDF does by default). A code stream that goes on after its table is
// full without clearing it (a deferred clear) cannot be read that way: its
// pixels are written as decoded samples instead.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

const char kGifSignature[] = "GIF";
const char* const kGifVersions[2] = {"87a", "89a"};
// Decode parameters of the repacked codes.
const char kEarlyChange[] = "/EarlyChange 0 ";

// Block introducers and extension labels.
#define PDW_GIF_EXTENSION 0x21
#define PDW_GIF_IMAGE 0x2C
#define PDW_GIF_TRAILER 0x3B
#define PDW_GIF_GRAPHIC_CONTROL 0xF9

// Packed-field bits: a colour table follows (its size in the low 3 bits);
// the image is interlaced.
#define PDW_GIF_HAS_TABLE 0x80
#define PDW_GIF_INTERLACED 0x40
#define PDW_GIF_TABLE_SIZE 0x07
// Graphic control: a transparent colour index is given; the block's size.
#define PDW_GIF_TRANSPARENT 0x01
#define PDW_GIF_CONTROL_SIZE 4

// The one LZW minimum code size accepted: codes of 8-bit indexes, whose
// clear and end codes are those of PDF's LZW filter.
#define PDW_GIF_CODE_SIZE 8
#define PDW_LZW_CLEAR 256
#define PDW_LZW_END 257
#define PDW_LZW_FIRST_FREE 258
#define PDW_LZW_TABLE_SIZE 4096
#define PDW_LZW_WIDEST 12

// The largest decoded image written as samples, in bytes.
const size_t kGifLargestSamples = (size_t)1 << 30;

// The LZW table: entry c is entry prefix[c] followed by byte suffix[c];
// first[c] is its first byte and length[c] its length.
struct PdwLzwTable {
  uint16_t prefix[PDW_LZW_TABLE_SIZE];
  uint8_t suffix[PDW_LZW_TABLE_SIZE];
  uint8_t first[PDW_LZW_TABLE_SIZE];
  uint16_t length[PDW_LZW_TABLE_SIZE];
};

// The GIF's codes, read from the least significant bit of each byte.
struct PdwGifCodes {
  const unsigned char* data;
  size_t size;
  size_t at;
  uint32_t bits;  // bits not yet taken, lowest first
  int count;      // how many
};

// The repacked codes, written from the most significant bit.
struct PdwLzwOutput {
  PdwText* text;
  uint32_t pending;  // bits not yet written, in the low pending_count bits
  int pending_count;
};

// What decoding found.
struct PdwGifDecoded {
  uint64_t pixels;  // pixels the codes give
  int deferred;     // 1: codes went on after the table was full
};

// Reads n bytes. Result 1, or 0 on a short read.
int gif_read(FILE* file, void* bytes, size_t n) {
  return fread(bytes, 1, n, file) == n;
}

// Reads a colour table of count RGB triples into the palette. Result 1, or
// 0 on a short read.
int read_gif_color_table(FILE* file, int32_t count, unsigned char* palette) {
  return gif_read(file, palette, (size_t)count * 3);
}

// Reads one data sub-block into buffer (256 bytes). Result its length (0
// for the terminator), or -1 on a short read (reported).
int read_gif_sub_block(PdwContext* ctx, PdwImageEntry* e, FILE* file, unsigned char* buffer) {
  unsigned char length = 0;
  if (gif_read(file, &length, 1) && gif_read(file, buffer, length)) return length;
  pdw_image_refuse(ctx, e, PDW_ERR_IO, "%s", e->file_name);
  return -1;
}

// Reads an extension after its label. A graphic control block names the
// transparent colour of the image that follows (the latest one counts).
// Result 1, or 0 on a short read or a graphic control block too short.
int read_gif_extension(PdwContext* ctx, PdwImageEntry* e, FILE* file, int label, int* transparent) {
  unsigned char block[256];
  int n = read_gif_sub_block(ctx, e, file, block);
  if (n < 0) return 0;
  if (label == PDW_GIF_GRAPHIC_CONTROL) {
    if (n < PDW_GIF_CONTROL_SIZE)
      return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                              "image %s: a GIF graphic control block of %d bytes", e->file_name, n);
    *transparent = block[0] & PDW_GIF_TRANSPARENT;
    e->key[0] = block[3];
  }
  while (n > 0) n = read_gif_sub_block(ctx, e, file, block);
  return n == 0;
}

// Reads the image's data sub-blocks up to their terminator into codes.
int read_gif_data(PdwContext* ctx, PdwImageEntry* e, FILE* file, PdwText* codes) {
  unsigned char block[256];
  int n;
  while ((n = read_gif_sub_block(ctx, e, file, block)) > 0)
    if (!pdw_text_append(ctx, codes, block, (size_t)n)) return 0;
  return n == 0;
}

// The next code of width bits, or -1 when the data end first.
int gif_next_code(PdwGifCodes* in, int width) {
  while (in->count < width) {
    if (in->at >= in->size) return -1;
    in->bits |= (uint32_t)in->data[in->at++] << in->count;
    in->count += 8;
  }
  int code = (int)(in->bits & ((1u << width) - 1));
  in->bits >>= width;
  in->count -= width;
  return code;
}

// Writes a code of width bits, most significant bit first.
void lzw_put(PdwContext* ctx, PdwLzwOutput* out, int code, int width) {
  out->pending = out->pending << width | (uint32_t)code;
  out->pending_count += width;
  while (out->pending_count >= 8) {
    out->pending_count -= 8;
    unsigned char byte = (unsigned char)(out->pending >> out->pending_count);
    pdw_text_append(ctx, out->text, &byte, 1);
  }
  out->pending &= (1u << out->pending_count) - 1;
}

// Writes the last bits, padded with 0 bits to a whole byte.
void lzw_flush(PdwContext* ctx, PdwLzwOutput* out) {
  if (out->pending_count > 0) lzw_put(ctx, out, 0, 8 - out->pending_count);
}

// Writes entry code's bytes at pixel position at of pixels (count bytes);
// bytes beyond the end are dropped.
void lzw_emit(const PdwLzwTable* table, int code, unsigned char* pixels, uint64_t count,
              uint64_t at) {
  for (uint64_t k = table->length[code]; k-- > 0; code = table->prefix[code])
    if (at + k < count) pixels[at + k] = table->suffix[code];
}

// Decodes the GIF's codes as a GIF decoder does, up to the end code or the
// end of the data. Pixels go to pixels (count bytes) when it is given,
// repacked codes to out when it is given. Result 1, or 0 for a code that no
// decoder could read.
int gif_decode(PdwContext* ctx, PdwLzwTable* table, PdwGifCodes* in, PdwLzwOutput* out,
               unsigned char* pixels, uint64_t count, PdwGifDecoded* found) {
  for (int c = 0; c < PDW_LZW_CLEAR; c++) {
    table->prefix[c] = 0;
    table->suffix[c] = (uint8_t)c;
    table->first[c] = (uint8_t)c;
    table->length[c] = 1;
  }
  int width = PDW_GIF_CODE_SIZE + 1;
  int next = PDW_LZW_FIRST_FREE;
  int previous = -1;
  for (;;) {
    int code = gif_next_code(in, width);
    if (code < 0 || code == PDW_LZW_END) break;
    if (out) lzw_put(ctx, out, code, width);
    if (code == PDW_LZW_CLEAR) {
      width = PDW_GIF_CODE_SIZE + 1;
      next = PDW_LZW_FIRST_FREE;
      previous = -1;
      continue;
    }
    if (previous < 0) {
      if (code >= PDW_LZW_CLEAR) return 0;
    } else if (next == PDW_LZW_TABLE_SIZE) {
      // A full table gains no entries until it is cleared.
      if (code >= next) return 0;
      found->deferred = 1;
    } else {
      if (code > next) return 0;
      int byte = table->first[code == next ? previous : code];
      table->prefix[next] = (uint16_t)previous;
      table->suffix[next] = (uint8_t)byte;
      table->first[next] = table->first[previous];
      table->length[next] = (uint16_t)(table->length[previous] + 1);
      next++;
      if (next == 1 << width && width < PDW_LZW_WIDEST) width++;
    }
    if (pixels) lzw_emit(table, code, pixels, count, found->pixels);
    found->pixels += table->length[code];
    previous = code;
  }
  // The repacked stream always closes with the end code, its last bits
  // padded to a whole byte.
  if (out) {
    lzw_put(ctx, out, PDW_LZW_END, width);
    lzw_flush(ctx, out);
  }
  return 1;
}

// Checks the image's codes and makes its data: the repacked codes, or for
// a deferred clear the decoded samples. Result 1, or 0 when the codes are
// damaged or give fewer pixels than the image has.
int gif_make_data(PdwContext* ctx, PdwImageEntry* e, const PdwText* codes, PdwText* data) {
  PdwLzwTable* table = (PdwLzwTable*)pdw_alloc(ctx, sizeof(PdwLzwTable));
  if (!table) return 0;
  uint64_t count = (uint64_t)e->width * (uint64_t)e->height;
  PdwGifCodes in = {(const unsigned char*)codes->data, codes->length, 0, 0, 0};
  PdwLzwOutput out = {data, 0, 0};
  PdwGifDecoded found = {0, 0};
  int ok = 1;
  if (!gif_decode(ctx, table, &in, &out, NULL, 0, &found)) {
    ok = pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "image %s: damaged GIF image data", e->file_name);
  } else if (found.pixels < count) {
    ok = pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                          "image %s: GIF image data that end before its last pixel", e->file_name);
  }
  ok = ok && !data->failed;
  if (ok && found.deferred) {
    pdw_text_clear(data);
    if (count > kGifLargestSamples) {
      ok = pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                            "image %s: a GIF of %d by %d pixels, too large to decode", e->file_name,
                            (int)e->width, (int)e->height);
    }
    ok = ok && pdw_text_reserve(ctx, data, (size_t)count);
    if (ok) {
      memset(data->data, 0, (size_t)count);
      PdwGifCodes again = {(const unsigned char*)codes->data, codes->length, 0, 0, 0};
      PdwGifDecoded samples = {0, 0};
      gif_decode(ctx, table, &again, NULL, (unsigned char*)data->data, count, &samples);
      data->length = (size_t)count;
      e->pass_through = 0;
      e->filter = PDW_FILTER_NONE;
    }
  } else if (ok) {
    ok = pdw_text_append_str(ctx, &e->decode_text, kEarlyChange);
    e->pass_through = 1;
    e->filter = PDW_FILTER_LZW;
  }
  pdw_free(ctx, table);
  return ok;
}

// The options this reader takes: a stencil mask that masks the image, and
// the colour-key keyword (key_keyword set to 1). Result 1, or 0 (reported)
// when the mask is refused; other texts are reported and passed over.
int gif_options(PdwContext* ctx, PdwImageEntry* e, const char* options, int32_t page,
                int* key_keyword) {
  if (!options || !*options || strcmp(options, PDW_IMAGE_OPTION_MASKED) == 0) return 1;
  if (strcmp(options, PDW_IMAGE_OPTION_MASK) == 0) return pdw_image_take_mask(ctx, e, page);
  if (strcmp(options, PDW_IMAGE_OPTION_COLOR_KEY) == 0) {
    *key_keyword = 1;
    return 1;
  }
  pdw_signal_error(ctx, PDW_ERR_RANGE, "%s", options);
  return 1;
}

// Reports a file that ends before its first image's data. Result 0.
int gif_cut_short(PdwContext* ctx, PdwImageEntry* e) {
  return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "image %s: a GIF cut short before its image data",
                          e->file_name);
}

// Reads the header and the blocks up to the first image's data; fills the
// entry and reads the data's sub-blocks into codes. Result 1, or 0.
int gif_read_image(PdwContext* ctx, PdwImageEntry* e, FILE* file, PdwText* codes,
                   int* transparent) {
  unsigned char header[6] = {0}, screen[7];
  size_t got = fread(header, 1, sizeof header, file);
  // A file that does not begin as a GIF is left to the open.
  if (got < 3 || memcmp(header, kGifSignature, 3) != 0) return 0;
  if (got < 6 ||
      (memcmp(header + 3, kGifVersions[0], 3) != 0 && memcmp(header + 3, kGifVersions[1], 3) != 0))
    return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                            "image %s: a GIF signature followed by no known version", e->file_name);
  if (!gif_read(file, screen, 7)) return gif_cut_short(ctx, e);
  e->palette_count = 2 << (screen[4] & PDW_GIF_TABLE_SIZE);
  if ((screen[4] & PDW_GIF_HAS_TABLE) && !read_gif_color_table(file, e->palette_count, e->palette))
    return gif_cut_short(ctx, e);
  if (screen[6] != 0) {
    e->y_resolution = -1;
    e->x_resolution = -(float)(screen[6] + 15) / 64;
  }
  for (;;) {
    unsigned char introducer = 0, label = 0;
    if (!gif_read(file, &introducer, 1)) return gif_cut_short(ctx, e);
    if (introducer == PDW_GIF_TRAILER)
      return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "image %s: a GIF without an image",
                              e->file_name);
    if (introducer == PDW_GIF_EXTENSION) {
      if (!gif_read(file, &label, 1)) return gif_cut_short(ctx, e);
      if (!read_gif_extension(ctx, e, file, label, transparent)) return 0;
    } else if (introducer == PDW_GIF_IMAGE) {
      break;
    }
  }
  unsigned char descriptor[9], code_size = 0;
  if (!gif_read(file, descriptor, 9)) return gif_cut_short(ctx, e);
  e->width = (float)(descriptor[4] | descriptor[5] << 8);
  e->height = (float)(descriptor[6] | descriptor[7] << 8);
  if (descriptor[8] & PDW_GIF_INTERLACED)
    return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "image %s: an interlaced GIF is not taken",
                            e->file_name);
  if (descriptor[8] & PDW_GIF_HAS_TABLE) {
    e->palette_count = 2 << (descriptor[8] & PDW_GIF_TABLE_SIZE);
    if (!read_gif_color_table(file, e->palette_count, e->palette)) return gif_cut_short(ctx, e);
  }
  if (!gif_read(file, &code_size, 1)) return gif_cut_short(ctx, e);
  if (code_size != PDW_GIF_CODE_SIZE)
    return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                            "image %s: a GIF of LZW code size %d; only 8 is taken", e->file_name,
                            (int)code_size);
  if (e->width < 1 || e->height < 1)
    return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "image %s: a GIF image of no pixels",
                            e->file_name);
  return read_gif_data(ctx, e, file, codes);
}

// Reads the image's codes and turns them into the data to write.
int prepare_gif(PdwContext* ctx, PdwImageEntry* e, const char* file_name, const char* options,
                int32_t page, PdwImageData* out) {
  e->color_kind = PDW_IMAGE_INDEXED;
  e->components = 1;
  e->bits = 8;
  int key_keyword = 0;
  if (!gif_options(ctx, e, options, page, &key_keyword)) return 0;
  FILE* file = pdw_image_open_file(ctx, e, file_name);
  if (!file) return 0;
  PdwText codes, data;
  pdw_text_init(&codes);
  pdw_text_init(&data);
  int transparent = 0;
  int ok = gif_read_image(ctx, e, file, &codes, &transparent);
  fclose(file);
  ok = ok && gif_make_data(ctx, e, &codes, &data);
  pdw_text_free(ctx, &codes);
  out->bytes = (unsigned char*)data.data;
  out->size = data.length;
  if (!ok) return 0;
  // The keyword turns the file's transparency off, or makes index 0 the
  // transparent one when the file names none.
  e->color_key = transparent != key_keyword;
  if (e->color_key && !transparent) e->key[0] = 0;
  return 1;
}

}  // namespace

int32_t pdw_load_gif_image(PdwContext* ctx, int32_t index, const char* file_name,
                           const char* options, int32_t page) {
  return pdw_load_image(ctx, index, file_name, options, page, prepare_gif);
}
