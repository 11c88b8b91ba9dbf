// The JPEG reader. It does not decode the image: it reads the whole file,
// walks its markers far enough to learn the frame's size, precision and
// components, the resolution and whether an Adobe segment marks inverted
// CMYK, checks that a scan follows the frame, and has the file's own bytes
// from the start-of-image marker on written under the DCT filter.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// Marker codes (the byte after 0xFF).
#define PDW_JPEG_NO_LENGTH 0x01
#define PDW_JPEG_SOF_BASELINE 0xC0
#define PDW_JPEG_SOF_EXTENDED 0xC1
#define PDW_JPEG_SOF_PROGRESSIVE 0xC2
#define PDW_JPEG_RESTART_FIRST 0xD0
#define PDW_JPEG_SOI 0xD8
#define PDW_JPEG_EOI 0xD9
#define PDW_JPEG_SOS 0xDA
#define PDW_JPEG_APP0 0xE0
#define PDW_JPEG_APP13 0xED
#define PDW_JPEG_APP14 0xEE
#define PDW_JPEG_END_OF_DATA 256

namespace {

// The start-of-image marker must begin within this many bytes of the file
// start, so that a short header before the JPEG data is skipped.
const size_t kSoiScanLimit = 768;
// Segment identifiers and the Photoshop resource block layout.
const char kJfifId[] = "JFIF";
const char kPhotoshopId[] = "Photoshop";
const char kResourceId[] = "8BIM";
const char kAdobeId[] = "Adobe";
const size_t kPhotoshopResourcesAt = 14;  // after "Photoshop 3.0" and its NUL
const unsigned kResolutionInfo = 0x3ED;

// A file read whole, and the walk's position in it.
struct PdwJpegData {
  unsigned char* bytes;
  size_t size;
  size_t at;
};

// What the walk learnt.
struct PdwJpegFrame {
  int32_t precision;
  int32_t height;
  int32_t width;
  int32_t components;
  int32_t adobe;
  float x_resolution;
  float y_resolution;
};

unsigned jpeg_be16(const unsigned char* p) {
  return (unsigned)p[0] << 8 | p[1];
}

uint32_t jpeg_be32(const unsigned char* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The offset of the first 0xFF 0xD8 pair (the last of a run of fill bytes
// before D8) when it starts within the scan limit; else -1.
long jpeg_find_soi(const PdwJpegData* data) {
  for (size_t i = 0; i <= kSoiScanLimit && i + 1 < data->size; i++)
    if (data->bytes[i] == 0xFF && data->bytes[i + 1] == PDW_JPEG_SOI) return (long)i;
  return -1;
}

// The next marker code: bytes up to a 0xFF are passed over, so are fill
// bytes; a stuffed 0x00 lets the search go on. PDW_JPEG_END_OF_DATA at the
// end of the data.
int jpeg_next_marker(PdwJpegData* data) {
  const unsigned char* b = data->bytes;
  while (data->at < data->size) {
    if (b[data->at++] != 0xFF) continue;
    while (data->at < data->size && b[data->at] == 0xFF) data->at++;
    if (data->at >= data->size) break;
    int code = b[data->at++];
    if (code != 0) return code;
  }
  return PDW_JPEG_END_OF_DATA;
}

// The payload of the segment at the walk's position (after its 16-bit
// length, which counts itself); the walk moves past the segment. Result 1,
// or 0 when the length is below 2 or the segment runs past the data.
int jpeg_segment(PdwJpegData* data, const unsigned char** payload, size_t* length) {
  if (data->size - data->at < 2) return 0;
  size_t total = jpeg_be16(data->bytes + data->at);
  if (total < 2 || total > data->size - data->at) return 0;
  *payload = data->bytes + data->at + 2;
  *length = total - 2;
  data->at += total;
  return 1;
}

// JFIF segment: densities and their unit (0: an aspect ratio only, stored
// negated; 2: dots per centimetre).
void jpeg_jfif(const unsigned char* p, size_t n, PdwJpegFrame* frame) {
  if (n < 12 || memcmp(p, kJfifId, 4) != 0) return;
  float x = (float)jpeg_be16(p + 8);
  float y = (float)jpeg_be16(p + 10);
  int unit = p[7];
  if (!(x > 0) || !(y > 0)) {
    x = 0;
    y = 0;
  } else if (unit == 0) {
    x = -x;
    y = -y;
  } else if (unit == 2) {
    x *= 2.54f;
    y *= 2.54f;
  }
  frame->x_resolution = x;
  frame->y_resolution = y;
}

// Photoshop segment: its resolution resource (16.16 fixed-point dots per
// inch). A resource whose fields run past the segment ends the search.
void jpeg_photoshop(const unsigned char* p, size_t n, PdwJpegFrame* frame) {
  if (n < 9 || memcmp(p, kPhotoshopId, 9) != 0) return;
  size_t at = kPhotoshopResourcesAt;
  while (at <= n && n - at >= 7 && memcmp(p + at, kResourceId, 4) == 0) {
    unsigned id = jpeg_be16(p + at + 4);
    size_t name = 1 + (size_t)p[at + 6];  // length byte and name, padded to even
    name += name & 1;
    size_t size_at = at + 6 + name;
    if (size_at > n || n - size_at < 4) return;
    size_t size = jpeg_be32(p + size_at);
    size_t data_at = size_at + 4;
    if (size > n - data_at) return;
    const unsigned char* d = p + data_at;
    if (id == kResolutionInfo && size >= 16) {
      frame->x_resolution = (float)jpeg_be16(d) + (float)jpeg_be16(d + 2) / 65536.0f;
      frame->y_resolution = (float)jpeg_be16(d + 8) + (float)jpeg_be16(d + 10) / 65536.0f;
      return;
    }
    at = data_at + size + (size & 1);
  }
}

// Frame header: precision, height, width, components.
int jpeg_frame_header(const unsigned char* p, size_t n, PdwJpegFrame* frame) {
  if (n < 6) return 0;
  frame->precision = p[0];
  frame->height = (int32_t)jpeg_be16(p + 1);
  frame->width = (int32_t)jpeg_be16(p + 3);
  frame->components = p[5];
  return n >= 6 + 3 * (size_t)frame->components;
}

// 1 for the frame types that DCT decoding in PDF does not know: lossless,
// differential and arithmetic-coded frames.
int jpeg_refused_frame(int code) {
  return code == 0xC3 || (code >= 0xC5 && code <= 0xC7) || (code >= 0xC9 && code <= 0xCB) ||
         (code >= 0xCD && code <= 0xCF);
}

// Reports a JPEG that this reader refuses: "image <file>: " and why.
// Result 0.
int jpeg_refuse(PdwContext* ctx, PdwImageEntry* e, const char* why) {
  return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT, "image %s: %s", e->file_name, why);
}

// A progressive JPEG is PDF 1.3's: the document's version rises to it.
// Result 1, or 0 (reported) when the header can no longer say it.
int jpeg_progressive_version(PdwContext* ctx, PdwImageEntry* e) {
  PdwText what;
  pdw_text_init(&what);
  pdw_text_printf(ctx, &what, "image %s: a progressive JPEG", e->file_name);
  int ok = pdw_need_version(ctx, 13, what.data ? what.data : "a progressive JPEG");
  pdw_text_free(ctx, &what);
  if (!ok) e->reported = 1;
  return ok;
}

// Walks the markers after the start of image: application segments up to
// the frame header, then segments up to the first scan. Result 1 when a
// frame and a scan were found, else 0 (reported).
int jpeg_walk(PdwContext* ctx, PdwImageEntry* e, PdwJpegData* data, PdwJpegFrame* frame) {
  int have_frame = 0;
  for (;;) {
    int code = jpeg_next_marker(data);
    if (code == PDW_JPEG_EOI) return jpeg_refuse(ctx, e, "a JPEG that ends before its first scan");
    if (code == PDW_JPEG_END_OF_DATA)
      return jpeg_refuse(ctx, e, "a JPEG cut short before its first scan");
    if (jpeg_refused_frame(code))
      return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                              "image %s: a JPEG of frame type 0x%X (lossless, differential or "
                              "arithmetic coding), which the DCT filter does not read",
                              e->file_name, code);
    if (code == PDW_JPEG_NO_LENGTH || (code >= PDW_JPEG_RESTART_FIRST && code <= PDW_JPEG_SOI))
      continue;
    const unsigned char* p = NULL;
    size_t n = 0;
    if (!jpeg_segment(data, &p, &n))
      return jpeg_refuse(ctx, e, "a JPEG segment that runs past the end of the file");
    if (code == PDW_JPEG_SOS)
      return have_frame || jpeg_refuse(ctx, e, "a JPEG scan before any frame header");
    if (code == PDW_JPEG_SOF_PROGRESSIVE && !jpeg_progressive_version(ctx, e)) return 0;
    if (code == PDW_JPEG_SOF_BASELINE || code == PDW_JPEG_SOF_EXTENDED ||
        code == PDW_JPEG_SOF_PROGRESSIVE) {
      if (have_frame) return jpeg_refuse(ctx, e, "a JPEG of two frame headers before its scan");
      if (!jpeg_frame_header(p, n, frame))
        return jpeg_refuse(ctx, e, "a damaged JPEG frame header");
      have_frame = 1;
    } else if (have_frame) {
      // Segments between the frame and the scan are only passed over.
    } else if (code == PDW_JPEG_APP0) {
      jpeg_jfif(p, n, frame);
    } else if (code == PDW_JPEG_APP13) {
      jpeg_photoshop(p, n, frame);
    } else if (code == PDW_JPEG_APP14 && n >= 10 && memcmp(p, kAdobeId, 5) == 0) {
      frame->adobe = 1;
    }
  }
}

// The options this reader takes. Result 1, or 0 (reported) when they are
// refused.
int jpeg_options(PdwContext* ctx, PdwImageEntry* e, const char* options, int32_t page) {
  if (!options || !*options || strcmp(options, PDW_IMAGE_OPTION_MASKED) == 0) return 1;
  if (strcmp(options, PDW_IMAGE_OPTION_SEPARATION) == 0)
    return pdw_image_take_separation(ctx, e, page);
  if (strcmp(options, PDW_IMAGE_OPTION_MASK) == 0) return pdw_image_take_mask(ctx, e, page);
  return pdw_image_refuse(ctx, e, PDW_ERR_RANGE, "%s", options);
}

// Fills the entry from the walked frame. Result 1, or 0 (reported) when the
// frame cannot be written under DCT.
int jpeg_fill_entry(PdwContext* ctx, PdwImageEntry* e, const PdwJpegFrame* frame,
                    const char* options, int32_t page) {
  if (frame->height <= 0 || frame->width <= 0)
    return jpeg_refuse(ctx, e, "a JPEG frame of no pixels");
  if (frame->precision != 8)
    return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                            "image %s: a JPEG of %d-bit precision; only 8 is taken", e->file_name,
                            frame->precision);
  e->width = (float)frame->width;
  e->height = (float)frame->height;
  e->bits = frame->precision;
  e->components = frame->components;
  e->x_resolution = frame->x_resolution;
  e->y_resolution = frame->y_resolution;
  e->filter = PDW_FILTER_DCT;
  e->pass_through = 1;
  e->mask_image = -1;
  if (frame->components == 1) {
    e->color_kind = PDW_IMAGE_GRAY;
  } else if (frame->components == 3) {
    e->color_kind = PDW_IMAGE_RGB;
  } else if (frame->components == 4) {
    e->color_kind = PDW_IMAGE_CMYK;
    // Adobe applications store CMYK inverted.
    e->invert = frame->adobe;
  } else {
    return pdw_image_refuse(ctx, e, PDW_ERR_FORMAT,
                            "image %s: a JPEG of %d components; only 1, 3 and 4 are taken",
                            e->file_name, frame->components);
  }
  return jpeg_options(ctx, e, options, page);
}

// Reads the whole file, walks its segments from the start of image and
// fills the entry; the data to write begin at the start of image.
int prepare_jpeg(PdwContext* ctx, PdwImageEntry* e, const char* file_name, const char* options,
                 int32_t page, PdwImageData* out) {
  PdwJpegData data = {NULL, 0, 0};
  data.bytes = pdw_image_read_file(ctx, e, file_name, &data.size);
  if (!data.bytes) return 0;
  out->bytes = data.bytes;
  // A file without a start of image where one may begin is left to the
  // open, which says what the file is.
  long soi = jpeg_find_soi(&data);
  if (soi < 0) return 0;
  PdwJpegFrame frame;
  memset(&frame, 0, sizeof frame);
  data.at = (size_t)soi + 2;
  if (!jpeg_walk(ctx, e, &data, &frame) || !jpeg_fill_entry(ctx, e, &frame, options, page))
    return 0;
  e->reader_state[0] = soi;
  out->start = (size_t)soi;
  out->size = data.size - (size_t)soi;
  return 1;
}

}  // namespace

int32_t pdw_load_jpeg_image(PdwContext* ctx, int32_t index, const char* file_name,
                            const char* options, int32_t page) {
  return pdw_load_image(ctx, index, file_name, options, page, prepare_jpeg);
}
