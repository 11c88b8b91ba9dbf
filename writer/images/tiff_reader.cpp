// The TIFF reader, through libtiff. Data compressed with CCITT fax coding,
// LZW, Deflate or PackBits in strips are passed through: every strip is
// read raw before anything is written, and each becomes one band (an image
// XObject of its own) under the filter that decodes it, with the decode
// parameters it needs. Everything else is decoded by libtiff into 8-bit
// gray, RGB or CMYK samples, which the writer compresses.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The largest bound of libtiff's blocks, and the largest decoded image this
// reader holds, in bytes.
const tmsize_t kTiffMemoryLimit = (tmsize_t)1 << 30;
// The least bound of libtiff's blocks: its tables for decoding (a codec's
// state, the maps of its RGBA reading) and a fax codec's runs for a row of
// 250 000 pixels fit in it.
const tmsize_t kTiffLeastBound = (tmsize_t)4 << 20;
// The largest width or height: a float holds every whole number up to it.
const uint32_t kTiffLargestSide = (uint32_t)1 << 24;

// Decode parameters of CCITT data: rows of modified Huffman coding begin on
// a byte boundary and end without a closing code; min-is-black data; mixed
// one- and two-dimensional coding (T.4 two-dimensional); pure
// two-dimensional coding (T.6).
const char kEndOfBlockFalse[] = "/EndOfBlock false ";
const char kByteAligned[] = "/EncodedByteAlign true ";
const char kBlackIs1[] = "/BlackIs1 true ";
const char kMixedCoding[] = "/K 1 ";
const char kGroup4Coding[] = "/K -1 ";

// T4Options bits: two-dimensional coding; fill bits that end each EOL on a
// byte boundary.
#define PDW_T4_TWO_DIMENSIONAL 1u
#define PDW_T4_FILL_BITS 4u

// Results of the plan for the image data.
#define PDW_TIFF_REFUSE -1
#define PDW_TIFF_DECODE 0
#define PDW_TIFF_PASS 1

// What the directory says about the image.
struct PdwTiffInfo {
  uint32_t width;
  uint32_t height;
  uint16_t bits;
  uint16_t samples;
  uint16_t compression;
  uint16_t photometric;
  uint16_t planar;
  uint16_t extra_count;
  int tiled;
  uint64_t file_size;
};

// libtiff's reason for its first error about the file (cut to fit).
struct PdwTiffReason {
  char text[128];
};

// The image file: the descriptor that the reader opened (each libtiff handle
// reads a duplicate of it, which the handle closes), its size (0 when it has
// none), the libtiff handle, the bound of that handle's blocks, and libtiff's
// reason for its first error through the handle.
struct PdwTiffFile {
  int fd;
  uint64_t size;
  TIFF* tif;
  tmsize_t bound;
  PdwTiffReason reason;
};

// The image data, read whole before the first object is written: the
// decoded samples (top row first), or the raw strips one after the other,
// strip i from starts[i] to starts[i + 1].
struct PdwTiffData {
  unsigned char* bytes;
  size_t size;
  size_t* starts;
};

// libtiff's errors about our files: the first one's text is kept for the
// report, and the library prints nothing. Warnings are dropped.
int tiff_error(TIFF*, void* user, const char*, const char* format, va_list args) {
  PdwTiffReason* reason = (PdwTiffReason*)user;
  if (reason && !reason->text[0]) vsnprintf(reason->text, sizeof reason->text, format, args);
  return 1;
}

int tiff_warning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// need bytes as a bound of libtiff's blocks: no less than kTiffLeastBound,
// no more than kTiffMemoryLimit.
tmsize_t tiff_bound(uint64_t need) {
  if (need < (uint64_t)kTiffLeastBound) return kTiffLeastBound;
  return need > (uint64_t)kTiffMemoryLimit ? kTiffMemoryLimit : (tmsize_t)need;
}

// The bound for reading a directory of a file of size bytes: 8 times the
// file, since each value of a tag lies in the file and none takes more than
// 8 times its bytes in memory.
tmsize_t tiff_directory_bound(uint64_t size) {
  return tiff_bound(size > UINT64_MAX / 8 ? UINT64_MAX : size * 8);
}

// libtiff's blocks do not come through the context's callbacks. When the
// system refused one in a libtiff call (out_of_memory: errno was ENOMEM
// after it, cleared before it; a block that libtiff's own bound refuses
// leaves errno alone, and is the file's fault), it counts as an allocation
// refused, so that the failure is reported as memory that cannot be had.
// libtiff goes on without some blocks and says nothing of them (a tag's
// value): a call that went well counts as well. Result 1 when counted.
int tiff_memory_refused(PdwContext* ctx, int out_of_memory) {
  if (!out_of_memory) return 0;
  ctx->mem.refused++;
  return 1;
}

// Closes the file's libtiff handle, when it has one.
void tiff_close(PdwTiffFile* file) {
  if (file->tif) TIFFClose(file->tif);
  file->tif = NULL;
}

// Opens a libtiff handle on a duplicate of the file's descriptor, whose
// blocks libtiff refuses above bound, with the quiet handlers (libtiff's
// errors into the file's reason). libtiff reads the header from where the
// descriptor stands, which an earlier handle's reads moved (a duplicate
// shares the position): it is put back at the start. A handle during whose
// open the system refused libtiff memory is closed unread: libtiff goes on
// without what it could not store (a codec's state, a tag's value) and would
// read through the pointer it lacks when asked for it. Result 1; 0 when the
// open failed, reported only when the descriptor could not be duplicated or
// put back at the start, counted when memory was refused.
int tiff_open(PdwContext* ctx, PdwImageEntry* e, PdwTiffFile* file, tmsize_t bound) {
  file->bound = bound;
  memset(&file->reason, 0, sizeof file->reason);
  errno = 0;
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  int out_of_memory = !opts && errno == ENOMEM;
  int fd = opts ? fcntl(file->fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (fd >= 0 && lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    fd = -1;
  }
  if (fd >= 0) {
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, bound);
    TIFFOpenOptionsSetErrorHandlerExtR(opts, tiff_error, &file->reason);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiff_warning, NULL);
    // Read, never mapped: a mapping the system refuses leaves ENOMEM
    // behind although libtiff reads the file all the same.
    errno = 0;
    file->tif = TIFFFdOpenExt(fd, e->file_name, "rm", opts);
    out_of_memory = errno == ENOMEM;
    if (!file->tif) close(fd);
  }
  TIFFOpenOptionsFree(opts);
  if (tiff_memory_refused(ctx, out_of_memory)) {
    tiff_close(file);
    return 0;
  }
  if (opts && fd < 0)
    return pdw_image_refuse(ctx, e, PDW_ERR_IO, "image %s cannot be read", e->file_name);
  return file->tif != NULL;
}

// Selects the directory of the page that the options name (from 1). Result
// 1, or 0: the file has no such page (reported), or the system refused
// libtiff memory while it read the directory (counted).
int tiff_select_page(PdwContext* ctx, PdwImageEntry* e, PdwTiffFile* file, const char* options,
                     int32_t page) {
  if (!options || strcmp(options, PDW_IMAGE_OPTION_PAGE) != 0) return 1;
  errno = 0;
  int selected = page >= 1 && TIFFSetDirectory(file->tif, (tdir_t)(page - 1)) == 1;
  if (tiff_memory_refused(ctx, errno == ENOMEM)) return 0;
  if (!selected)
    return pdw_image_refuse(ctx, e, PDW_ERR_RANGE, "image %s has no page %d", e->file_name, page);
  return 1;
}

// 1 when the descriptor's file begins as a TIFF.
int tiff_signature(int fd) {
  unsigned char head[4];
  ssize_t got = pread(fd, head, sizeof head, 0);
  const PdwImageFormat* format = got > 0 ? pdw_image_format_of_head(head, (size_t)got) : NULL;
  return format && format->type == PDW_IMAGE_TYPE_TIFF;
}

// The name of the data that LZW and Deflate pass through, for reports.
const char* tiff_coding(const PdwTiffInfo* info) {
  return info->compression == COMPRESSION_LZW ? "LZW" : "Deflate";
}

// Reports damaged TIFF data: "image <file>: " and what is wrong. Result 0.
int tiff_damaged(PdwContext* ctx, PdwImageEntry* e, const char* what) {
  return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "image %s: a damaged TIFF: %s", e->file_name,
                          what);
}

// Data that could not be read: damaged, unless memory was refused since
// mark, or the system refused libtiff memory since errno was cleared (the
// open reports that). Result 0.
int tiff_unread(PdwContext* ctx, PdwImageEntry* e, uint32_t mark, const char* what) {
  tiff_memory_refused(ctx, errno == ENOMEM);
  return pdw_memory_refused_since(ctx, mark) ? 0 : tiff_damaged(ctx, e, what);
}

// Reads the tags that decide how the image is written. Result 1, or 0
// (reported) for an image this reader refuses.
int tiff_read_info(PdwContext* ctx, TIFF* tif, PdwImageEntry* e, uint64_t file_size,
                   PdwTiffInfo* info) {
  memset(info, 0, sizeof *info);
  info->photometric = 255;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &info->photometric);
  if (info->photometric == PHOTOMETRIC_MASK || info->photometric == PHOTOMETRIC_YCBCR ||
      info->photometric == PHOTOMETRIC_CIELAB)
    return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                            "image %s: a TIFF of photometric interpretation %d (a mask, YCbCr or "
                            "CIE L*a*b*) is not taken",
                            e->file_name, (int)info->photometric);
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &info->width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &info->height))
    return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "image %s: a TIFF without its width or length",
                            e->file_name);
  if (info->width < 1 || info->height < 1 || info->width > kTiffLargestSide ||
      info->height > kTiffLargestSide)
    return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                            "image %s: a TIFF of a width or length outside 1 to %d pixels",
                            e->file_name, (int)kTiffLargestSide);
  uint16_t* extra = NULL;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &info->bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &info->samples);
  info->compression = COMPRESSION_NONE;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &info->compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &info->extra_count, &extra);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &info->planar);
  if (info->bits != 1 && info->bits != 2 && info->bits != 4 && info->bits != 8)
    return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                            "image %s: a TIFF of %d bits per sample; 1, 2, 4 and 8 are taken",
                            e->file_name, (int)info->bits);
  info->tiled = TIFFIsTiled(tif);
  if (file_size == 0)
    return pdw_image_refuse(ctx, e, PDW_ERR_IO, "image %s cannot be read", e->file_name);
  info->file_size = file_size;
  return 1;
}

// The resolution in dots per inch (centimetres converted; without a unit
// only the aspect ratio, negated); left at 0 when the file gives none.
void tiff_resolution(TIFF* tif, PdwImageEntry* e) {
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y))
    return;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (!(x > 0) || !(y > 0)) return;
  if (unit == RESUNIT_INCH) {
    e->x_resolution = x;
    e->y_resolution = y;
  } else if (unit == RESUNIT_CENTIMETER) {
    e->x_resolution = x * 2.54f;
    e->y_resolution = y * 2.54f;
  } else if (unit == RESUNIT_NONE) {
    e->x_resolution = -x;
    e->y_resolution = -y;
  }
}

// Appends a literal to the entry's decode parameters.
int tiff_decode_text(PdwContext* ctx, PdwImageEntry* e, const char* text) {
  return pdw_text_append_str(ctx, &e->decode_text, text);
}

// Plans CCITT data: passed through in strips under the fax filter, with
// the coding's parameters. Tiled data are decoded; word-aligned modified
// Huffman rows are too, since the fax filter aligns rows on bytes only.
int tiff_plan_ccitt(PdwContext* ctx, TIFF* tif, PdwImageEntry* e, const PdwTiffInfo* info) {
  if (info->samples != 1 || info->bits != 1) {
    pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                     "image %s: a CCITT-coded TIFF of %d samples of %d bits; one sample of 1 bit "
                     "is taken",
                     e->file_name, (int)info->samples, (int)info->bits);
    return PDW_TIFF_REFUSE;
  }
  if (info->tiled || info->compression == COMPRESSION_CCITTRLEW) return PDW_TIFF_DECODE;
  int ok = 1;
  if (info->compression == COMPRESSION_CCITTRLE) {
    ok = tiff_decode_text(ctx, e, kEndOfBlockFalse) && tiff_decode_text(ctx, e, kByteAligned);
  } else if (info->compression == COMPRESSION_CCITTFAX3) {
    uint32_t options = 0;
    TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options);
    if (options & PDW_T4_TWO_DIMENSIONAL) ok = tiff_decode_text(ctx, e, kMixedCoding);
    if (ok && (options & PDW_T4_FILL_BITS)) ok = tiff_decode_text(ctx, e, kByteAligned);
  } else {
    ok = tiff_decode_text(ctx, e, kGroup4Coding);
  }
  // The fax codes name white and black runs; min-is-black data store the
  // black runs' pixels as 1 bits.
  if (ok && info->photometric == PHOTOMETRIC_MINISBLACK) ok = tiff_decode_text(ctx, e, kBlackIs1);
  if (!ok) return PDW_TIFF_REFUSE;
  e->filter = PDW_FILTER_CCITT_FAX;
  return PDW_TIFF_PASS;
}

// 1 when the first strip begins like LZW data of the old, incompatible
// bit order, which no PDF filter reads.
int tiff_old_lzw(TIFF* tif) {
  unsigned char head[2] = {0, 0};
  return TIFFReadRawStrip(tif, 0, head, 2) == 2 && head[0] == 0 && (head[1] & 1);
}

// Plans LZW and Deflate data: passed through with their predictor, in
// strips of one plane without extra samples.
int tiff_plan_predicted(PdwContext* ctx, TIFF* tif, PdwImageEntry* e, const PdwTiffInfo* info) {
  uint16_t predictor = PREDICTOR_NONE;
  const char* refused = NULL;
  if (TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor) && predictor != PREDICTOR_NONE &&
      predictor != PREDICTOR_HORIZONTAL)
    refused = "of a predictor other than horizontal differencing";
  else if (info->tiled)
    refused = "in tiles";
  else if (info->planar == PLANARCONFIG_SEPARATE && info->samples > 1)
    refused = "in separate planes";
  else if (info->extra_count)
    refused = "with an extra (alpha) sample";
  if (refused) {
    pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "image %s: a TIFF of %s data %s is not taken",
                     e->file_name, tiff_coding(info), refused);
    return PDW_TIFF_REFUSE;
  }
  if (info->compression == COMPRESSION_LZW && tiff_old_lzw(tif)) return PDW_TIFF_DECODE;
  e->predictor = predictor;
  e->filter = info->compression == COMPRESSION_LZW ? PDW_FILTER_LZW : PDW_FILTER_FLATE;
  return PDW_TIFF_PASS;
}

// Chooses between passing the strips through and decoding; fills the
// filter, decode parameters and predictor of passed-through data.
int tiff_plan(PdwContext* ctx, TIFF* tif, PdwImageEntry* e, const PdwTiffInfo* info) {
  switch (info->compression) {
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      return tiff_plan_ccitt(ctx, tif, e, info);
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return tiff_plan_predicted(ctx, tif, e, info);
    case COMPRESSION_PACKBITS:
      if (info->tiled || (info->planar == PLANARCONFIG_SEPARATE && info->samples > 1) ||
          info->extra_count)
        return PDW_TIFF_DECODE;
      e->filter = PDW_FILTER_RUN_LENGTH;
      return PDW_TIFF_PASS;
    case COMPRESSION_JPEG:
      pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "image %s: a JPEG-compressed TIFF is not taken",
                       e->file_name);
      return PDW_TIFF_REFUSE;
    default:
      return PDW_TIFF_DECODE;
  }
}

// Makes the entry one of decoded 8-bit samples, forgetting what a plan to
// pass the data through had set.
void tiff_set_decoded(PdwImageEntry* e) {
  e->pass_through = 0;
  e->bits = 8;
  e->filter = PDW_FILTER_NONE;
  e->predictor = 1;
  pdw_text_clear(&e->decode_text);
}

// The components and colour kind of the written data. An RGB image with an
// extra sample is decoded (its strips hold four samples a pixel). Result
// the kind, or -1 (reported) for an image this reader refuses.
int32_t tiff_color_kind(PdwContext* ctx, TIFF* tif, PdwImageEntry* e, const PdwTiffInfo* info) {
  int32_t components = info->samples;
  // libtiff expands a decoded palette image into RGB.
  if (!e->pass_through && components == 1 && info->photometric == PHOTOMETRIC_PALETTE)
    components = 3;
  e->components = components;
  if (components == 1)
    return e->pass_through && info->photometric == PHOTOMETRIC_PALETTE ? PDW_IMAGE_INDEXED
                                                                       : PDW_IMAGE_GRAY;
  if (components == 3) return PDW_IMAGE_RGB;
  const char* refused = NULL;
  uint16_t inks = INKSET_CMYK;
  if (components != 4) {
    refused = "samples per pixel other than 1, 3 and 4";
  } else if (info->photometric == PHOTOMETRIC_SEPARATED) {
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
    if (inks == INKSET_CMYK) return PDW_IMAGE_CMYK;
    refused = "four inks other than CMYK";
  } else if (info->photometric != PHOTOMETRIC_RGB) {
    refused = "four samples neither RGB nor CMYK";
  }
  if (refused) {
    pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "image %s: a TIFF of %s is not taken", e->file_name,
                     refused);
    return -1;
  }
  tiff_set_decoded(e);
  e->components = 3;
  return PDW_IMAGE_RGB;
}

// The palette of passed-through index data: 2 to the power of the bits
// entries, 16-bit values scaled to bytes unless every value is below 256.
int tiff_palette(TIFF* tif, PdwImageEntry* e) {
  uint16_t *red = NULL, *green = NULL, *blue = NULL;
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
    return 0;
  int32_t count = 1 << e->bits;
  int wide = 0;
  for (int32_t i = 0; i < count; i++)
    if (red[i] > 255 || green[i] > 255 || blue[i] > 255) wide = 1;
  for (int32_t i = 0; i < count; i++) {
    const uint16_t v[3] = {red[i], green[i], blue[i]};
    for (int c = 0; c < 3; c++)
      e->palette[3 * i + c] = (unsigned char)(wide ? (uint32_t)v[c] * 255 / 65535 : v[c]);
  }
  e->palette_count = count;
  return 1;
}

// Bands of passed-through data: one a strip, of RowsPerStrip rows (the last
// one shorter). The file must hold that many strips.
int tiff_bands(TIFF* tif, PdwImageEntry* e, const PdwTiffInfo* info) {
  uint32_t rows = info->height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
  if (rows < 1 || rows > info->height) rows = info->height;
  uint32_t count = info->height / rows + (info->height % rows != 0);
  if (TIFFNumberOfStrips(tif) < count) return 0;
  e->band_rows = (int32_t)rows;
  e->band_count = (int32_t)count;
  return 1;
}

// The options this reader takes; kind may become a stencil mask or a
// separation. Result 1, or 0 (reported) when they are refused.
int tiff_options(PdwContext* ctx, PdwImageEntry* e, const char* options, int32_t page,
                 int32_t* kind) {
  if (!options || !*options || strcmp(options, PDW_IMAGE_OPTION_MASKED) == 0 ||
      strcmp(options, PDW_IMAGE_OPTION_PAGE) == 0)
    return 1;
  if (strcmp(options, PDW_IMAGE_OPTION_SEPARATION) == 0) {
    if (!pdw_image_take_separation(ctx, e, page)) return 0;
    *kind = e->color_kind;
    return 1;
  }
  if (strcmp(options, PDW_IMAGE_OPTION_STENCIL) == 0) {
    if (e->components != 1 || e->bits != 1)
      return pdw_image_refuse(ctx, e, PDW_ERR_RANGE,
                              "a stencil mask of %d components of %d bits: %s", e->components,
                              e->bits, e->file_name);
    *kind = PDW_IMAGE_STENCIL;
    return 1;
  }
  if (strcmp(options, PDW_IMAGE_OPTION_MASK) == 0) {
    if (!pdw_image_take_mask(ctx, e, page)) return 0;
    if (e->mask_image >= 0 && e->band_count != 1)
      return pdw_image_refuse(ctx, e, PDW_ERR_RANGE, "a masked image of %d strips: %s",
                              e->band_count, e->file_name);
    return 1;
  }
  if (strcmp(options, PDW_IMAGE_OPTION_INVERT) == 0) {
    e->invert = !e->invert;
    return 1;
  }
  return pdw_image_refuse(ctx, e, PDW_ERR_RANGE, "%s", options);
}

// Reads the bands' strips raw, one after the other, bit-reversed when the
// file stores them least significant bit first. Result 1, or 0 when a strip
// is empty, runs past the file, or cannot be read.
int tiff_read_strips(PdwContext* ctx, TIFF* tif, const PdwImageEntry* e, const PdwTiffInfo* info,
                     PdwTiffData* data) {
  uint64_t* counts = NULL;
  if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) return 0;
  size_t bands = (size_t)e->band_count;
  data->starts = (size_t*)pdw_alloc_array(ctx, bands + 1, sizeof(size_t));
  if (!data->starts) return 0;
  uint64_t total = 0;
  for (size_t i = 0; i < bands; i++) {
    if (counts[i] < 1 || counts[i] > info->file_size - total) return 0;
    data->starts[i] = (size_t)total;
    total += counts[i];
  }
  data->starts[bands] = (size_t)total;
  data->size = (size_t)total;
  data->bytes = (unsigned char*)pdw_alloc(ctx, data->size);
  if (!data->bytes) return 0;
  for (size_t i = 0; i < bands; i++) {
    tmsize_t n = (tmsize_t)(data->starts[i + 1] - data->starts[i]);
    if (TIFFReadRawStrip(tif, (uint32_t)i, data->bytes + data->starts[i], n) != n) return 0;
  }
  uint16_t fill_order = FILLORDER_MSB2LSB;
  if (TIFFGetField(tif, TIFFTAG_FILLORDER, &fill_order) && fill_order == FILLORDER_LSB2MSB)
    TIFFReverseBits(data->bytes, (tmsize_t)data->size);
  return 1;
}

// Sample i of a row of samples of bits bits each, scaled to 0..255.
unsigned char tiff_sample(const unsigned char* row, size_t i, int bits) {
  if (bits == 8) return row[i];
  size_t bit = i * (size_t)bits;
  unsigned max = (1u << bits) - 1;
  unsigned v = (row[bit >> 3] >> (8 - bits - (int)(bit & 7))) & max;
  return (unsigned char)(v * 255 / max);
}

// Reads the rows of a four-sample image into out, keeping the first
// components samples of each pixel (all of CMYK, the colours of RGB with an
// extra sample) as 8-bit samples, top row first; planar data plane by plane.
int tiff_read_rows(PdwContext* ctx, TIFF* tif, const PdwTiffInfo* info, int32_t components,
                   unsigned char* out) {
  int planar = info->planar == PLANARCONFIG_SEPARATE;
  int planes = planar ? components : 1;
  size_t per_pixel = planar ? 1 : info->samples;
  size_t kept = planar ? 1 : (size_t)components;
  tmsize_t line = TIFFScanlineSize(tif);
  size_t needed = ((size_t)info->width * per_pixel * info->bits + 7) / 8;
  if (line <= 0 || (size_t)line < needed) return 0;
  unsigned char* row = (unsigned char*)pdw_alloc(ctx, (size_t)line);
  if (!row) return 0;
  size_t stride = (size_t)info->width * components;
  int ok = 1;
  for (int plane = 0; ok && plane < planes; plane++) {
    for (uint32_t y = 0; ok && y < info->height; y++) {
      ok = TIFFReadScanline(tif, row, y, (uint16_t)plane) == 1;
      unsigned char* to = out + (size_t)y * stride + plane;
      for (uint32_t x = 0; ok && x < info->width; x++)
        for (size_t s = 0; s < kept; s++)
          to[(size_t)x * components + s] = tiff_sample(row, (size_t)x * per_pixel + s, info->bits);
    }
  }
  pdw_free(ctx, row);
  return ok;
}

// 1 when the image's decoded samples fit what this reader holds; else 0,
// reported.
int tiff_decodable(PdwContext* ctx, PdwImageEntry* e, const PdwTiffInfo* info) {
  if ((uint64_t)info->width * info->height <= (uint64_t)kTiffMemoryLimit / 4) return 1;
  return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                          "image %s: a TIFF of %d by %d pixels, too large to decode", e->file_name,
                          (int)info->width, (int)info->height);
}

// Decodes the whole image (tiff_decodable) into 8-bit samples of the
// entry's components, top row first: four-sample images row by row, everything else through
// libtiff's RGBA interface (its raster then packed in place to the
// components kept).
int tiff_decode(PdwContext* ctx, TIFF* tif, PdwImageEntry* e, const PdwTiffInfo* info,
                PdwTiffData* data) {
  size_t pixels = (size_t)info->width * info->height;
  data->bytes = (unsigned char*)pdw_alloc(ctx, pixels * 4);
  if (!data->bytes) return 0;
  size_t components = (size_t)e->components;
  data->size = pixels * components;
  uint32_t mark = pdw_memory_mark(ctx);
  errno = 0;
  if (info->samples == 4)
    return tiff_read_rows(ctx, tif, info, e->components, data->bytes) ||
           tiff_unread(ctx, e, mark, "data that cannot be decoded");
  uint32_t* raster = (uint32_t*)data->bytes;
  if (!TIFFReadRGBAImageOriented(tif, info->width, info->height, raster, ORIENTATION_TOPLEFT, 1))
    return tiff_unread(ctx, e, mark, "data that cannot be decoded");
  for (size_t i = 0; i < pixels; i++) {
    uint32_t abgr = raster[i];
    unsigned char* out = data->bytes + i * components;
    out[0] = (unsigned char)TIFFGetR(abgr);
    if (components == 3) {
      out[1] = (unsigned char)TIFFGetG(abgr);
      out[2] = (unsigned char)TIFFGetB(abgr);
    }
  }
  return 1;
}

// The bound for decoding the page: a strip or tile of it decoded, four times
// over (libtiff's RGBA reading holds every plane of one at once). A tile
// larger than its image is decoded whole all the same, into a block of the
// tile's size.
tmsize_t tiff_decode_bound(TIFF* tif, const PdwTiffInfo* info) {
  uint64_t chunk = info->tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  return tiff_bound(chunk > UINT64_MAX / 4 ? UINT64_MAX : chunk * 4);
}

// Opens the file again for decoding when that needs a bound above the one
// the directory was read under, and selects the page again. Result 1, or 0
// (reported, or memory counted).
int tiff_widen_bound(PdwContext* ctx, PdwTiffFile* file, PdwImageEntry* e, const PdwTiffInfo* info,
                     const char* options, int32_t page) {
  tmsize_t bound = tiff_decode_bound(file->tif, info);
  if (bound <= file->bound) return 1;
  tiff_close(file);
  uint32_t mark = pdw_memory_mark(ctx);
  if (!tiff_open(ctx, e, file, bound))
    return e->reported || pdw_memory_refused_since(ctx, mark)
               ? 0
               : tiff_damaged(ctx, e, "a directory that cannot be read again");
  return tiff_select_page(ctx, e, file, options, page);
}

// Reads the page's directory and image data into the entry and data. Result
// 1, or 0 (reported) when the image cannot be written.
int tiff_prepare(PdwContext* ctx, PdwTiffFile* file, PdwImageEntry* e, const char* options,
                 int32_t page, PdwTiffData* data) {
  TIFF* tif = file->tif;
  PdwTiffInfo info;
  if (!tiff_read_info(ctx, tif, e, file->size, &info)) return 0;
  e->width = (float)info.width;
  e->height = (float)info.height;
  e->bits = info.bits;
  e->band_count = 1;
  e->band_rows = (int32_t)info.height;
  tiff_resolution(tif, e);
  int plan = tiff_plan(ctx, tif, e, &info);
  if (plan == PDW_TIFF_REFUSE) return 0;
  e->pass_through = 1;
  if (plan == PDW_TIFF_DECODE) tiff_set_decoded(e);
  int32_t kind = tiff_color_kind(ctx, tif, e, &info);
  if (kind < 0) return 0;
  if (e->pass_through) {
    if (!tiff_bands(tif, e, &info)) return tiff_damaged(ctx, e, "fewer strips than its rows need");
    if (kind == PDW_IMAGE_INDEXED && !tiff_palette(tif, e))
      return tiff_damaged(ctx, e, "a palette image without a colour map");
    // White-is-zero gray comes out inverted from every filter but the fax
    // filter, which knows white and black runs.
    if (info.photometric == PHOTOMETRIC_MINISWHITE && e->filter != PDW_FILTER_CCITT_FAX)
      e->invert = 1;
  }
  if (!tiff_options(ctx, e, options, page, &kind)) return 0;
  e->color_kind = kind;
  uint32_t mark = pdw_memory_mark(ctx);
  errno = 0;
  if (e->pass_through)
    return tiff_read_strips(ctx, tif, e, &info, data) ||
           tiff_unread(ctx, e, mark, "a strip that is empty, runs past the end or cannot be read");
  return tiff_decodable(ctx, e, &info) && tiff_widen_bound(ctx, file, e, &info, options, page) &&
         tiff_decode(ctx, file->tif, e, &info, data);
}

// Opens the file through libtiff and reads the page's data: one block, or
// one strip a band when the data pass through. The directory is read under a
// bound from the file's size, and decoding under one from the page's size
// (tiff_widen_bound). A file that begins as a TIFF and that libtiff cannot
// open is reported with libtiff's reason.
int prepare_tiff(PdwContext* ctx, PdwImageEntry* e, const char* file_name, const char* options,
                 int32_t page, PdwImageData* out) {
  PdwTiffFile file;
  memset(&file, 0, sizeof file);
  file.fd = pdw_image_open_fd(ctx, e, file_name);
  if (file.fd < 0) return 0;
  struct stat st;
  if (fstat(file.fd, &st) == 0 && st.st_size > 0) file.size = (uint64_t)st.st_size;
  int is_tiff = tiff_signature(file.fd);
  uint32_t mark = pdw_memory_mark(ctx);
  PdwTiffData data = {NULL, 0, NULL};
  int ok = 0;
  if (tiff_open(ctx, e, &file, tiff_directory_bound(file.size)))
    ok = tiff_select_page(ctx, e, &file, options, page) &&
         tiff_prepare(ctx, &file, e, options, page, &data);
  else if (is_tiff && !e->reported && !pdw_memory_refused_since(ctx, mark))
    pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "image %s: a TIFF that cannot be read (%s)", file_name,
                     file.reason.text);
  tiff_close(&file);
  close(file.fd);
  out->bytes = data.bytes;
  out->size = data.size;
  if (ok && e->pass_through) {
    out->band_starts = data.starts;
  } else {
    pdw_free(ctx, data.starts);
  }
  return ok;
}

}  // namespace

int32_t pdw_load_tiff_image(PdwContext* ctx, int32_t index, const char* file_name,
                            const char* options, int32_t page) {
  return pdw_load_image(ctx, index, file_name, options, page, prepare_tiff);
}
