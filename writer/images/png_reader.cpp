// The PNG reader, through libpng. The file is read whole into memory, and
// libpng reads it from there. An image whose own compressed data a PDF
// reader can decode (bit depth up to 8, gray, RGB or palette colour, not
// interlaced) is passed through: the data of its IDAT chunks, one zlib
// stream of filtered rows, are collected and written unchanged under the
// Flate filter with the PNG predictor. libpng still reads every row of such
// an image into a scratch row, so that damaged or short data fail the open
// before anything is written. Every other image is decoded by libpng
// (16-bit samples reduced to their high byte, alpha dropped, interlacing
// undone) into rows that the writer compresses. A tRNS chunk becomes a
// colour-key mask, reduced like the samples; pHYs gives the resolution.
//
// libpng returns to the reader on errors with longjmp: the functions that
// call setjmp hold no C++ object with a destructor, and everything they
// allocate is kept in the PdwPngRead record of their caller, which frees it.
#include <png.h>
#include <setjmp.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The largest decoded image this reader holds, in bytes.
const size_t kPngLargestImage = (size_t)1 << 30;
// Chunk layout: length and type before the data, the CRC after them; the
// largest length the format allows.
const size_t kPngSignatureSize = 8;
const size_t kPngChunkHeader = 8;
const size_t kPngChunkCrc = 4;
const uint32_t kPngLargestChunk = 0x7FFFFFFFu;
const unsigned char kIdatType[4] = {'I', 'D', 'A', 'T'};
// The ancillary chunks that libpng knows and this reader does not use (it
// reads the header, the palette, tRNS and pHYs): libpng skips them, and
// every unknown chunk, without holding their data, whose length the file
// may give far beyond its own size.
const png_byte kPngSkippedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0"
    "pCAL\0sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
// Each name is four letters and a NUL.
const int kPngSkippedChunkCount = (int)(sizeof kPngSkippedChunks / 5);
// Palette entries at least this opaque stay visible; the first one below
// becomes the colour key.
const png_byte kPngOpaqueEnough = 0x80;
// Inches per metre, for pHYs values in pixels per metre.
const float kInchesPerMetre = 0.0254f;
// The predictor that names PNG row filters, chosen per row.
const int32_t kPngPredictor = 15;

// The file in memory and libpng's position in it.
struct PdwPngFile {
  const unsigned char* bytes;
  size_t size;
  size_t at;
};

// The longest text kept of libpng's reason for an error.
const size_t kPngReasonSize = 128;

// One read of a file through libpng, with what it allocated.
struct PdwPngRead {
  PdwContext* ctx;
  PdwImageEntry* entry;
  PdwPngFile file;
  png_structp png;
  png_infop info;
  png_uint_32 width;
  png_uint_32 height;
  int depth;
  int color_type;
  int interlace;
  // The decoded image (rows one after the other), or the scratch row of a
  // passed-through image, and its size.
  unsigned char* rows;
  size_t rows_size;
  size_t row_bytes;
  png_bytep* row_pointers;
  // libpng's reason for its last error (cut to fit), whether the rows
  // would have been larger than this reader holds, and whether an
  // allocation of libpng's or of the rows failed.
  char reason[kPngReasonSize];
  int too_large;
  int out_of_memory;
};

uint32_t chunk_be32(const unsigned char* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// libpng's memory through the context's allocator (the memory pointer is
// the context); a failure is noted in the read (the error pointer).
png_voidp allocate_for_png(png_structp png, png_alloc_size_t size) {
  png_voidp block = pdw_alloc((PdwContext*)png_get_mem_ptr(png), size);
  PdwPngRead* r = (PdwPngRead*)png_get_error_ptr(png);
  if (!block && r) r->out_of_memory = 1;
  return block;
}

// Frees a block of libpng's.
void free_for_png(png_structp png, png_voidp block) {
  pdw_free((PdwContext*)png_get_mem_ptr(png), block);
}

// libpng's errors return to the reader's jump point, their reason kept for
// the report; nothing is printed.
void on_png_error(png_structp png, png_const_charp message) {
  PdwPngRead* r = (PdwPngRead*)png_get_error_ptr(png);
  if (r) snprintf(r->reason, sizeof r->reason, "%s", message ? message : "");
  png_longjmp(png, 1);
}

// libpng's warnings are dropped.
void on_png_warning(png_structp, png_const_charp) {}

// libpng's input: the next length bytes of the file in memory; a read past
// its end is an error.
void read_png_bytes(png_structp png, png_bytep out, size_t length) {
  PdwPngFile* file = (PdwPngFile*)png_get_io_ptr(png);
  if (length > file->size - file->at) png_error(png, "short file");
  memcpy(out, file->bytes + file->at, length);
  file->at += length;
}

// One chunk of the file in memory: its type and data.
struct PngChunk {
  const unsigned char* type;
  const unsigned char* data;
  uint32_t length;
};

// The chunk at *at, which then moves past it. Result 1, or 0 at the end of
// the file or when the chunk runs past it.
int next_chunk(const unsigned char* bytes, size_t size, size_t* at, PngChunk* chunk) {
  if (size - *at < kPngChunkHeader) return 0;
  uint32_t length = chunk_be32(bytes + *at);
  size_t left = size - *at - kPngChunkHeader;
  if (length > kPngLargestChunk || length > left || left - length < kPngChunkCrc) return 0;
  chunk->type = bytes + *at + 4;
  chunk->data = bytes + *at + kPngChunkHeader;
  chunk->length = length;
  *at += kPngChunkHeader + length + kPngChunkCrc;
  return 1;
}

int is_idat(const PngChunk* chunk) {
  return memcmp(chunk->type, kIdatType, 4) == 0;
}

// 1 when the file's IDAT chunks follow one another (up to a chunk that runs
// past the file, which libpng finds); 0 (reported) when a chunk of another
// type lies between two of them, which PNG does not allow.
int check_idat_order(PdwContext* ctx, PdwImageEntry* e, const unsigned char* bytes, size_t size) {
  size_t at = kPngSignatureSize;
  PngChunk chunk;
  int seen = 0, ended = 0;
  while (next_chunk(bytes, size, &at, &chunk)) {
    if (!is_idat(&chunk)) {
      ended = seen;
    } else if (ended) {
      return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "a PNG chunk between two IDAT chunks: %s",
                              e->file_name);
    } else {
      seen = 1;
    }
  }
  return 1;
}

// Collects the data of the image's IDAT chunks, in their order and without
// their headers and CRCs, into data (a chunk of no data included). Result
// 1, or 0 when a chunk runs past the file or the file has no IDAT chunk.
int collect_idat(PdwContext* ctx, const unsigned char* bytes, size_t size, PdwText* data) {
  int seen = 0;
  size_t at = kPngSignatureSize;
  PngChunk chunk;
  while (size - at >= kPngChunkHeader) {
    if (!next_chunk(bytes, size, &at, &chunk)) return 0;
    if (is_idat(&chunk)) {
      if (!pdw_text_append(ctx, data, chunk.data, chunk.length)) return 0;
      seen = 1;
    } else if (seen) {
      break;
    }
  }
  return seen;
}

// Creates libpng's structures over the file in memory, its memory through
// the context. Result 1, or 0 (code 1).
int create_png_reader(PdwPngRead* r) {
  r->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, r, on_png_error, on_png_warning, r->ctx,
                                    allocate_for_png, free_for_png);
  if (r->png) r->info = png_create_info_struct(r->png);
  if (!r->png || !r->info)
    return pdw_image_refuse(r->ctx, r->entry, PDW_ERR_RESOURCE, "cannot create the PNG reader");
  // The lists of chunks to skip take memory of libpng's, whose refusal is
  // an error of libpng's and jumps back here.
  if (setjmp(png_jmpbuf(r->png)))
    return pdw_image_refuse(r->ctx, r->entry, PDW_ERR_RESOURCE, "cannot create the PNG reader");
  png_set_read_fn(r->png, &r->file, read_png_bytes);
  png_set_keep_unknown_chunks(r->png, PNG_HANDLE_CHUNK_NEVER, NULL, 0);
  png_set_keep_unknown_chunks(r->png, PNG_HANDLE_CHUNK_NEVER, kPngSkippedChunks,
                              kPngSkippedChunkCount);
  return 1;
}

// Reads the chunks before the image data and the header's values. Result 1,
// or 0 when libpng finds an error.
int read_png_header(PdwPngRead* r) {
  if (setjmp(png_jmpbuf(r->png))) return 0;
  png_read_info(r->png, r->info);
  int compression = 0, filter = 0;
  png_get_IHDR(r->png, r->info, &r->width, &r->height, &r->depth, &r->color_type, &r->interlace,
               &compression, &filter);
  return 1;
}

// Allocates the rows of the image's data: the whole image (with a pointer a
// row) when it is decoded, one scratch row when it is passed through. Result
// 1, or 0 when they would be larger than this reader holds or memory runs
// out.
int allocate_png_rows(PdwPngRead* r, int whole) {
  size_t count = whole ? r->height : 1;
  if (r->row_bytes == 0 || count > kPngLargestImage / r->row_bytes) {
    r->too_large = 1;
    return 0;
  }
  r->rows_size = r->row_bytes * count;
  r->rows = (unsigned char*)pdw_alloc(r->ctx, r->rows_size);
  if (r->rows && whole)
    r->row_pointers = (png_bytep*)pdw_alloc_array(r->ctx, count, sizeof(png_bytep));
  if (!r->rows || (whole && !r->row_pointers)) {
    r->out_of_memory = 1;
    return 0;
  }
  if (!whole) return 1;
  for (size_t y = 0; y < count; y++) r->row_pointers[y] = r->rows + y * r->row_bytes;
  return 1;
}

// Reads the image data. Decoded: 16-bit samples reduced to their high byte,
// alpha dropped, interlacing undone, the whole image into its rows. Passed
// through: every row, untransformed, into the scratch row, which checks the
// data. Result 1, or 0 when libpng finds an error or the rows cannot be
// allocated.
int read_png_rows(PdwPngRead* r, int decode) {
  if (setjmp(png_jmpbuf(r->png))) return 0;
  if (decode) {
    if (r->depth == 16) png_set_strip_16(r->png);
    if (r->color_type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(r->png);
    png_set_interlace_handling(r->png);
  }
  png_read_update_info(r->png, r->info);
  r->row_bytes = png_get_rowbytes(r->png, r->info);
  if (!allocate_png_rows(r, decode)) return 0;
  if (decode) {
    png_read_image(r->png, r->row_pointers);
  } else {
    for (png_uint_32 y = 0; y < r->height; y++) png_read_row(r->png, r->rows, NULL);
  }
  return 1;
}

// Frees libpng's structures and the rows (the decoded image when keep is
// 0).
void release_png_reader(PdwPngRead* r, int keep_rows) {
  if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : NULL, NULL);
  r->png = NULL;
  r->info = NULL;
  pdw_free(r->ctx, r->row_pointers);
  r->row_pointers = NULL;
  if (!keep_rows) {
    pdw_free(r->ctx, r->rows);
    r->rows = NULL;
  }
}

// 1 when a PDF reader can decode the file's own data: bit depth up to 8,
// gray, RGB or palette colour, not interlaced.
int can_pass_through(const PdwPngRead* r) {
  return r->depth <= 8 && !(r->color_type & PNG_COLOR_MASK_ALPHA) &&
         r->interlace == PNG_INTERLACE_NONE;
}

// The size, bits, colour and palette of the written data. Result 1, or 0
// (reported) for a palette image without a usable palette.
int fill_png_entry(PdwPngRead* r, PdwImageEntry* e) {
  e->width = (float)r->width;
  e->height = (float)r->height;
  e->bits = r->depth > 8 ? 8 : r->depth;
  if (r->color_type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = NULL;
    int count = 0;
    if (!png_get_PLTE(r->png, r->info, &palette, &count) || count < 1 || count > 256)
      return pdw_image_refuse(r->ctx, e, PDW_ERR_FORMAT,
                              "image %s: a palette PNG without a palette", e->file_name);
    for (int i = 0; i < count; i++) {
      e->palette[3 * i] = palette[i].red;
      e->palette[3 * i + 1] = palette[i].green;
      e->palette[3 * i + 2] = palette[i].blue;
    }
    e->palette_count = count;
    e->color_kind = PDW_IMAGE_INDEXED;
    e->components = 1;
  } else if (r->color_type & PNG_COLOR_MASK_COLOR) {
    e->color_kind = PDW_IMAGE_RGB;
    e->components = 3;
  } else {
    e->color_kind = PDW_IMAGE_GRAY;
    e->components = 1;
  }
  return 1;
}

// The resolution: pixels per metre as dots per inch; a pHYs chunk of no
// unit gives only the aspect ratio (the y resolution its negation, the x
// resolution -1); none leaves 0.
void read_png_resolution(PdwPngRead* r, PdwImageEntry* e) {
  png_uint_32 x = png_get_x_pixels_per_meter(r->png, r->info);
  png_uint_32 y = png_get_y_pixels_per_meter(r->png, r->info);
  if (x && y) {
    e->x_resolution = (float)x * kInchesPerMetre;
    e->y_resolution = (float)y * kInchesPerMetre;
    return;
  }
  float ratio = png_get_pixel_aspect_ratio(r->png, r->info);
  e->y_resolution = -ratio;
  e->x_resolution = ratio != 0 ? -1 : 0;
}

// A tRNS sample value as a key of the written samples: 16-bit values reduced
// to their high byte, as the samples are. Result 1, or 0 for a value that no
// sample of the bit depth can have.
int color_key_value(int depth, png_uint_16 value, unsigned char* key) {
  if (depth == 16) {
    *key = (unsigned char)(value >> 8);
    return 1;
  }
  if (value > (1u << depth) - 1) return 0;
  *key = (unsigned char)value;
  return 1;
}

// The tRNS chunk as a colour key: a gray value, an RGB colour, or the first
// palette index less than half opaque. The colour-key flag toggles, so that
// the colour-key keyword (flag set before) turns it round.
void read_png_transparency(PdwPngRead* r, PdwImageEntry* e) {
  png_bytep alpha = NULL;
  int count = 0;
  png_color_16p color = NULL;
  if (!png_get_valid(r->png, r->info, PNG_INFO_tRNS) ||
      !png_get_tRNS(r->png, r->info, &alpha, &count, &color))
    return;
  unsigned char key[3] = {0, 0, 0};
  if (r->color_type == PNG_COLOR_TYPE_GRAY && color) {
    if (!color_key_value(r->depth, color->gray, &key[0])) return;
  } else if (r->color_type == PNG_COLOR_TYPE_RGB && color) {
    if (!color_key_value(r->depth, color->red, &key[0]) ||
        !color_key_value(r->depth, color->green, &key[1]) ||
        !color_key_value(r->depth, color->blue, &key[2]))
      return;
  } else if (r->color_type == PNG_COLOR_TYPE_PALETTE && alpha) {
    int i = 0;
    while (i < count && alpha[i] >= kPngOpaqueEnough) i++;
    if (i == count) return;
    key[0] = (unsigned char)i;
  } else {
    return;
  }
  e->color_key = !e->color_key;
  memcpy(e->key, key, sizeof key);
}

// The options this reader takes: a separation, a stencil mask, a stencil
// mask that masks the image, the colour-key keyword. Result 1, or 0
// (reported) when they are refused.
int take_png_options(PdwContext* ctx, PdwImageEntry* e, const char* options, int32_t page) {
  if (!options || !*options || strcmp(options, PDW_IMAGE_OPTION_MASKED) == 0) return 1;
  if (strcmp(options, PDW_IMAGE_OPTION_SEPARATION) == 0)
    return pdw_image_take_separation(ctx, e, page);
  if (strcmp(options, PDW_IMAGE_OPTION_STENCIL) == 0) {
    if (e->components != 1 || e->bits != 1)
      return pdw_image_refuse(ctx, e, PDW_ERR_RANGE,
                              "a stencil mask of %d components of %d bits: %s", e->components,
                              e->bits, e->file_name);
    e->color_kind = PDW_IMAGE_STENCIL;
    return 1;
  }
  if (strcmp(options, PDW_IMAGE_OPTION_MASK) == 0) return pdw_image_take_mask(ctx, e, page);
  if (strcmp(options, PDW_IMAGE_OPTION_COLOR_KEY) == 0) {
    e->color_key = 1;
    return 1;
  }
  return pdw_image_refuse(ctx, e, PDW_ERR_RANGE, "%s", options);
}

// Reports a read that ran out of memory (code 1). Result 0.
int refuse_png_memory(PdwPngRead* r, PdwImageEntry* e) {
  return pdw_image_refuse(r->ctx, e, PDW_ERR_RESOURCE, "image %s: no memory to read the PNG",
                          e->file_name);
}

// Reports rows that libpng could not read, that would be larger than this
// reader holds, or that memory could not be found for. Result 0.
int refuse_png_rows(PdwPngRead* r, PdwImageEntry* e) {
  if (r->out_of_memory) return refuse_png_memory(r, e);
  if (r->too_large)
    return pdw_image_refuse(r->ctx, e, PDW_ERR_FORMAT,
                            "image %s: a PNG of %d by %d pixels, too large to read", e->file_name,
                            (int)r->width, (int)r->height);
  return pdw_image_refuse(r->ctx, e, PDW_ERR_FORMAT,
                          "image %s: a PNG whose image data are damaged (%s)", e->file_name,
                          r->reason);
}

// Reads the file in memory into the entry and its data: the IDAT data to
// pass through (idat), or the decoded rows (r->rows). Result 1, or 0
// (reported) when the image cannot be written.
int read_png_image(PdwPngRead* r, PdwImageEntry* e, const char* options, int32_t page,
                   PdwText* idat) {
  if (!check_idat_order(r->ctx, e, r->file.bytes, r->file.size) || !create_png_reader(r)) return 0;
  if (!read_png_header(r)) {
    if (r->out_of_memory) return refuse_png_memory(r, e);
    return pdw_image_refuse(r->ctx, e, PDW_ERR_FORMAT, "image %s: a damaged PNG header (%s)",
                            e->file_name, r->reason);
  }
  if (!fill_png_entry(r, e)) return 0;
  if (!take_png_options(r->ctx, e, options, page)) return 0;
  read_png_resolution(r, e);
  read_png_transparency(r, e);
  e->pass_through = can_pass_through(r) && collect_idat(r->ctx, r->file.bytes, r->file.size, idat);
  // Data that memory cannot be had for are no data to decode instead.
  if (idat->failed) return refuse_png_memory(r, e);
  if (!e->pass_through) {
    // Data that cannot be collected whole are decoded, or fail there.
    pdw_text_clear(idat);
    return read_png_rows(r, 1) || refuse_png_rows(r, e);
  }
  if (!read_png_rows(r, 0)) {
    e->pass_through = 0;
    return refuse_png_rows(r, e);
  }
  e->filter = PDW_FILTER_FLATE;
  e->predictor = kPngPredictor;
  return 1;
}

// 1 when the file begins with the PNG signature. A file that begins as a
// PNG and then differs is reported; any other file is left to the open.
int png_signature(const PdwPngRead* r, PdwImageEntry* e) {
  if (r->file.size >= kPngSignatureSize && png_sig_cmp(r->file.bytes, 0, kPngSignatureSize) == 0)
    return 1;
  const PdwImageFormat* format = pdw_image_format_of_head(r->file.bytes, r->file.size);
  if (!format || format->type != PDW_IMAGE_TYPE_PNG) return 0;
  return pdw_image_refuse(r->ctx, e, PDW_ERR_FORMAT, "image %s: a damaged PNG signature",
                          e->file_name);
}

// Reads the whole file and checks every row through libpng; hands over the
// image data's chunks when they pass through, else the decoded rows.
int prepare_png(PdwContext* ctx, PdwImageEntry* e, const char* file_name, const char* options,
                int32_t page, PdwImageData* out) {
  PdwPngRead r;
  memset(&r, 0, sizeof r);
  r.ctx = ctx;
  r.entry = e;
  unsigned char* bytes = pdw_image_read_file(ctx, e, file_name, &r.file.size);
  if (!bytes) return 0;
  r.file.bytes = bytes;
  PdwText idat;
  pdw_text_init(&idat);
  int ok = png_signature(&r, e) && read_png_image(&r, e, options, page, &idat);
  release_png_reader(&r, ok);
  pdw_free(ctx, bytes);
  if (ok && e->pass_through) {
    out->bytes = (unsigned char*)idat.data;
    out->size = idat.length;
    pdw_free(ctx, r.rows);
  } else {
    out->bytes = r.rows;
    out->size = r.rows_size;
    pdw_text_free(ctx, &idat);
  }
  return ok;
}

}  // namespace

int32_t pdw_load_png_image(PdwContext* ctx, int32_t index, const char* file_name,
                           const char* options, int32_t page) {
  return pdw_load_image(ctx, index, file_name, options, page, prepare_png);
}
