// The public header is C: the C sample, built from writer/pdw.h alone, writes
// a document that readers accept.
#include <gtest/gtest.h>

#include <string>

#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

using sheaf_test::check_pdf;
using sheaf_test::run_program;
using sheaf_test::TempFolder;

TEST(PublicHeader, CSampleWritesItsDocument) {
  TempFolder dir;
  std::string path = dir / "c.pdf";
  auto r = run_program({std::string(SHEAF_EXAMPLES_DIR) + "/c_api_sample", path});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(check_pdf(path, 2));
  auto info = run_program({"/usr/bin/pdfinfo", path});
  EXPECT_NE(info.out.find("Written through the C interface"), std::string::npos) << info.out;
}

}  // namespace
