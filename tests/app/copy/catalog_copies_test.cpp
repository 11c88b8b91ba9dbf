// The catalog's objects copied into several outputs from one opened source,
// as every part of a split copies them: each output gets them under its own
// numbers, sharing the objects that its pages carry already.
#include "app/document/document_handle.h"
#include "app/reading/parsed_document.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"

#include <Array.h>
#include <Dict.h>
#include <XRef.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace sheaf_test;

namespace {

// Two pages sharing an optional-content group with the catalog, a name tree
// of destinations to both pages, page labels and an outline.
std::string write_source(const std::string& path) {
  Builder b;
  int catalog = b.reserve();
  int pages = b.reserve();
  int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int layer = b.add("<< /Type /OCG /Name (layer) >>");
  std::vector<int> page_numbers;
  for (int k = 1; k <= 2; ++k) {
    std::string text = "BT /F1 20 Tf 50 100 Td (page " + std::to_string(k) + ") Tj ET";
    int contents = b.add_stream("", text);
    page_numbers.push_back(b.add("<< /Type /Page /Parent " + std::to_string(pages) +
                                 " 0 R /MediaBox [0 0 300 200] /Contents " +
                                 std::to_string(contents) + " 0 R /Resources << /Font << /F1 " +
                                 std::to_string(font) + " 0 R >> /Properties << /oc1 " +
                                 std::to_string(layer) + " 0 R >> >> >>"));
  }
  std::string p1 = std::to_string(page_numbers[0]) + " 0 R";
  std::string p2 = std::to_string(page_numbers[1]) + " 0 R";
  int first = b.add("<< /D [" + p1 + " /XYZ 0 200 null] >>");
  int second = b.add("<< /D [" + p2 + " /Fit] >>");
  int dests = b.add("<< /Names [(first) " + std::to_string(first) + " 0 R (second) " +
                    std::to_string(second) + " 0 R] >>");
  int outline_item = b.reserve();
  int outlines = b.add("<< /Type /Outlines /First " + std::to_string(outline_item) + " 0 R /Last " +
                       std::to_string(outline_item) + " 0 R /Count 1 >>");
  b.set(outline_item,
        "<< /Title (One) /Parent " + std::to_string(outlines) + " 0 R /Dest [" + p1 + " /Fit] >>");
  b.set(pages, "<< /Type /Pages /Kids [" + p1 + " " + p2 + "] /Count 2 >>");
  b.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R /Names << /Dests " +
                     std::to_string(dests) + " 0 R >> /OCProperties << /OCGs [" +
                     std::to_string(layer) + " 0 R] /D << /Order [" + std::to_string(layer) +
                     " 0 R] >> >> /PageLabels << /Nums [0 << /S /r >>] >> /Outlines " +
                     std::to_string(outlines) + " 0 R >>");
  EXPECT_TRUE(b.write(path, catalog));
  return path;
}

// The catalog's value at a chain of keys; "#k" takes element k of an array.
Object lookup(ParsedDocument& doc, const std::vector<std::string>& keys) {
  Object value = doc.fetch(doc.root_number(), doc.root_generation());
  for (const std::string& key : keys) {
    if (key[0] == '#') {
      if (!value.isArray()) return Object(objNull);
      value = value.arrayGet(std::stoi(key.substr(1)));
    } else {
      if (!value.isDict()) return Object(objNull);
      value = value.dictLookup(key.c_str());
    }
  }
  return value;
}

// The reference (not resolved) at the end of a chain of keys.
Ref reference_at(ParsedDocument& doc, const std::vector<std::string>& keys) {
  std::vector<std::string> head(keys.begin(), keys.end() - 1);
  Object holder = lookup(doc, head);
  const std::string& last = keys.back();
  if (last[0] == '#' && holder.isArray()) {
    const Object& r = holder.arrayGetNF(std::stoi(last.substr(1)));
    if (r.isRef()) return r.getRef();
  } else if (holder.isDict()) {
    const Object& r = holder.dictLookupNF(last.c_str());
    if (r.isRef()) return r.getRef();
  }
  return Ref::INVALID();
}

class CatalogCopies : public FolderTest {};

TEST_F(CatalogCopies, EachPartGetsTheCatalogUnderItsOwnNumbers) {
  std::string source = write_source(path("in.pdf"));
  DocumentHandle input;
  ASSERT_EQ(input.open(source.c_str(), nullptr, nullptr), 1);
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    std::string part = path("part" + std::to_string(k) + ".pdf");
    {
      DocumentHandle out;
      ASSERT_EQ(out.create(part.c_str(), 14), 1);
      ASSERT_EQ(out.add(input.select_page(k), -1, -1), 1);
      ASSERT_EQ(out.copy_document_data_from(&input), 1);
      ASSERT_EQ(out.close(), 1);
    }
    std::string message;
    EXPECT_TRUE(check_pdf(part, 1, &message)) << message;

    ParsedDocument doc;
    ASSERT_EQ(doc.open(part.c_str(), nullptr, nullptr), 1);
    int page = 0, generation = 0;
    ASSERT_EQ(doc.page_ref(1, &page, &generation), 1);
    // The destination to this part's page leads to it; the other to null.
    const char* own = k == 1 ? "#1" : "#3";
    const char* other = k == 1 ? "#3" : "#1";
    Ref to_own = reference_at(doc, {"Names", "Dests", "Names", own, "D", "#0"});
    EXPECT_EQ(to_own.num, page);
    Ref to_other = reference_at(doc, {"Names", "Dests", "Names", other, "D", "#0"});
    ASSERT_NE(to_other, Ref::INVALID());
    EXPECT_TRUE(doc.fetch(to_other.num, to_other.gen).isNull());
    // The group that the page's resources and the catalog share is one object.
    Object page_object = doc.fetch(page, generation);
    ASSERT_TRUE(page_object.isDict());
    Object properties = page_object.dictLookup("Resources").dictLookup("Properties");
    ASSERT_TRUE(properties.isDict());
    const Object& from_page = properties.dictLookupNF("oc1");
    ASSERT_TRUE(from_page.isRef());
    EXPECT_EQ(reference_at(doc, {"OCProperties", "OCGs", "#0"}), from_page.getRef());
    EXPECT_EQ(reference_at(doc, {"OCProperties", "D", "Order", "#0"}), from_page.getRef());
    // Direct values come along; the outline stays out unless asked for.
    EXPECT_TRUE(lookup(doc, {"PageLabels", "Nums", "#1", "S"}).isName("r"));
    EXPECT_TRUE(lookup(doc, {"Outlines"}).isNull());
  }
}

TEST_F(CatalogCopies, CopyOptionsOfEachOutputHold) {
  std::string source = write_source(path("in.pdf"));
  DocumentHandle input;
  ASSERT_EQ(input.open(source.c_str(), nullptr, nullptr), 1);
  // Outlines on, off, on again: each output copies what its options ask.
  const int outlines[] = {1, 0, 1};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    std::string part = path("out" + std::to_string(k) + ".pdf");
    {
      DocumentHandle out;
      ASSERT_EQ(out.create(part.c_str(), 14), 1);
      out.set_option(301, outlines[k], 0, nullptr, nullptr);
      ASSERT_EQ(out.add(input.select_page(1), -1, -1), 1);
      ASSERT_EQ(out.copy_document_data_from(&input), 1);
      ASSERT_EQ(out.close(), 1);
    }
    std::string message;
    EXPECT_TRUE(check_pdf(part, 1, &message)) << message;
    ParsedDocument doc;
    ASSERT_EQ(doc.open(part.c_str(), nullptr, nullptr), 1);
    Object title = lookup(doc, {"Outlines", "First", "Title"});
    if (outlines[k]) {
      ASSERT_TRUE(title.isString());
      EXPECT_EQ(title.getString()->toStr(), "One");
      int page = 0, generation = 0;
      ASSERT_EQ(doc.page_ref(1, &page, &generation), 1);
      EXPECT_EQ(reference_at(doc, {"Outlines", "First", "Dest", "#0"}).num, page);
    } else {
      EXPECT_TRUE(lookup(doc, {"Outlines"}).isNull());
    }
  }
}

}  // namespace
