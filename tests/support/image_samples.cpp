// Samples of image files and of a PDF's images, through convert and
// pdfimages.
#include "support/image_samples.h"

#include <glob.h>

#include "support/pdf_fixture.h"

using pdf_fixture::quote;
using pdf_fixture::run;

namespace sheaf_test {

std::string file_samples(const std::vector<std::string>& images, const std::string& kind,
                         const std::string& raw) {
  std::string args;
  for (const std::string& image : images) args += " " + quote(image);
  if (images.empty() ||
      run("convert" + args + " -depth 8 " + kind + ":" + quote(raw) + " 2>/dev/null") != 0)
    return "";
  return pdf_fixture::read_file(raw);
}

std::string pdf_image_samples(const std::string& pdf, int first, int last,
                              const std::string& folder, const std::string& kind) {
  std::string root = folder + "/pages" + std::to_string(first) + "-" + std::to_string(last);
  std::string format = kind == "cmyk" ? "-tiff" : "-png";
  if (run("pdfimages " + format + " -f " + std::to_string(first) + " -l " + std::to_string(last) +
          " " + quote(pdf) + " " + quote(root) + " 2>/dev/null") != 0)
    return "";
  glob_t found;
  std::vector<std::string> images;
  if (glob((root + "-*").c_str(), 0, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; i++) images.push_back(found.gl_pathv[i]);
  globfree(&found);
  return file_samples(images, kind, root + ".raw");
}

}  // namespace sheaf_test
