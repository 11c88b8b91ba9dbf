// Samples of image files and of a PDF's images, through convert and
// pdfimages.
#include "support/image_samples.h"

#include <glob.h>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace sheaf_test {

std::string file_samples(const std::vector<std::string>& images, const std::string& kind,
                         const std::string& raw) {
  std::vector<std::string> argv = {"convert"};
  argv.insert(argv.end(), images.begin(), images.end());
  // -depth 8 makes each sample one byte, and the kind:raw output name picks convert's headerless
  // raw format, so the file holds only samples, image after image in argument order.
  argv.insert(argv.end(), {"-depth", "8", kind + ":" + raw});
  // The emptiness test runs first, so no images gives "" without running convert; a nonzero exit
  // also gives "".
  if (images.empty() || run_program(argv).exit_status != 0) return "";
  return read_file(raw);
}

std::string pdf_image_samples(const std::string& pdf, int first, int last,
                              const std::string& folder, const std::string& kind) {
  std::string root = folder + "/pages" + std::to_string(first) + "-" + std::to_string(last);
  std::string format = kind == "cmyk" ? "-tiff" : "-png";
  if (run_program(
          {"pdfimages", format, "-f", std::to_string(first), "-l", std::to_string(last), pdf, root})
          .exit_status != 0)
    return "";
  glob_t found;
  std::vector<std::string> images;
  // With flags 0, glob sorts its matches, so the images follow pdfimages' file names in name
  // order. When nothing matches, images stays empty and file_samples returns "".
  if (glob((root + "-*").c_str(), 0, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; i++) images.push_back(found.gl_pathv[i]);
  globfree(&found);
  return file_samples(images, kind, root + ".raw");
}

std::string pixel_colour(const std::string& image, int x, int y) {
  // %[pixel:p{x,y}] is convert's format escape for that pixel's colour; the info: output prints
  // only the formatted text.
  std::string at = "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]";
  return output_of({"convert", image, "-format", at, "info:"});
}

}  // namespace sheaf_test
