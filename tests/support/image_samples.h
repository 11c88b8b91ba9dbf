// The pixels of images, as independent tools read them: those of a PDF's
// image XObjects as pdfimages extracts them, and those of image files as
// ImageMagick's convert decodes them, both as plain 8-bit samples, so that
// a test can compare them byte for byte. Each call runs a tool once for
// many images: the samples of several images follow one another (and the
// bands of an image, in their order, make up the image's samples).
#ifndef SHEAF_TESTS_SUPPORT_IMAGE_SAMPLES_H
#define SHEAF_TESTS_SUPPORT_IMAGE_SAMPLES_H

#include <string>
#include <vector>

namespace sheaf_test {

// The samples of the image files (each one's first frame unless its name
// selects one, as "file.gif[1]" does) in convert's raw format kind: "rgb",
// "gray" or "cmyk", written to raw. Empty when convert fails.
std::string file_samples(const std::vector<std::string>& images, const std::string& kind,
                         const std::string& raw);

// The samples of every image on pages first to last of the PDF, extracted by
// pdfimages (as PNG, or as TIFF for "cmyk") into folder and read back like
// file_samples. Empty when a tool fails or the pages have no image.
std::string pdf_image_samples(const std::string& pdf, int first, int last,
                              const std::string& folder, const std::string& kind);

// ImageMagick's name of the colour of the pixel at (x, y) of the image file ("srgb(...)" and the
// like), for its -transparent option; empty when convert fails.
std::string pixel_colour(const std::string& image, int x, int y);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_IMAGE_SAMPLES_H
