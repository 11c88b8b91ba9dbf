// Page edits of an opened document. The page object is written again from
// its parsed dictionary: /Contents, /Resources and /Parent are replaced as
// entries of that dictionary (never found by a text search, which could hit
// an inline annotation or a string), and the page's links are merged into
// its top-level /Annots.
#include "app/document/page_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/copy/object_text.h"
#include "app/copy/serialize_object.h"
#include "app/reading/page_inheritance.h"
#include "app/reading/parsed_document.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

#include <Array.h>
#include <Dict.h>

namespace {

// The resource kinds whose entries a drawing adds: an indirect value of
// one of them is brought inline so that the entries can be merged.
const char* const kMergedResourceKeys[] = {"ProcSet", "Font", "ColorSpace", "Pattern", "XObject"};

// An object text with the serializations the page edit needs.
class TextBuffer {
 public:
  explicit TextBuffer(PdwContext* writer) : text_(writer) {}

  // Appends the PDF text of value (references as they are, strings
  // encrypted for the writer's current object).
  bool append_value(ParsedDocument* document, PdwContext* writer, Object* value) {
    if (text_.ok() &&
        !serialize_object(document, writer, nullptr, value, &text_, kSerializeAsIs, 0))
      text_.fail();
    return text_.ok();
  }
  // A dictionary with some of its entries replaced or added.
  bool append_dictionary(ParsedDocument* document, PdwContext* writer, Object* dictionary, int mode,
                         const std::vector<EntryReplacement>& replacements) {
    if (text_.ok() && !serialize_dictionary_replacing(document, writer, nullptr, dictionary, &text_,
                                                      mode, replacements.data(),
                                                      static_cast<int>(replacements.size()), 1))
      text_.fail();
    return text_.ok();
  }
  bool ok() const { return text_.ok(); }
  std::string str() const {
    return ok() ? std::string(text_.data(), text_.length()) : std::string();
  }

 private:
  ObjectText text_;
};

// The object a value names: the referenced object for a reference, a copy
// of the value otherwise.
Object resolved(ParsedDocument* document, const Object& value) {
  if (value.isRef()) return document->fetch(value.getRefNum(), value.getRefGen());
  return value.copy();
}

// The PDF text of a value; false when it could not be made.
bool value_text(ParsedDocument* document, PdwContext* writer, Object* value, std::string* out) {
  TextBuffer buffer(writer);
  if (!buffer.append_value(document, writer, value)) return false;
  *out = buffer.str();
  return true;
}

// " n 0 R" for each content stream of the open page in the layer.
void append_stream_references(PdwContext* writer, int layer, std::string* out) {
  const int count = pdw_page_content_count(writer);
  for (int i = 0; i < count; ++i) {
    int32_t stream_layer = 0;
    const int32_t number = pdw_page_content_stream(writer, i, &stream_layer);
    if (!number || (stream_layer == PDW_LAYER_BENEATH) != (layer == PDW_LAYER_BENEATH)) continue;
    *out += std::to_string(number);
    *out += " 0 R ";
  }
}

// Whether value is a reference that cannot name an object of the file:
// object 0, or a number at or beyond the end of its cross-reference table.
bool impossible_reference(ParsedDocument* document, const Object& value) {
  return value.isRef() &&
         (value.getRefNum() <= 0 || value.getRefNum() > document->last_entry_number());
}

// The new /Contents array: the streams beneath the old content, the old
// content (one stream, or the elements of its array, referenced or inline;
// references that cannot name an object left out), then the streams above
// it.
bool contents_value(ParsedDocument* document, PdwContext* writer, Dict* page, std::string* out) {
  *out = "[ ";
  append_stream_references(writer, PDW_LAYER_BENEATH, out);
  const Object& own = page->lookupNF("Contents");
  Object array = own.isArray() ? own.copy() : Object(objNull);
  if (own.isRef() && !impossible_reference(document, own)) {
    Object target = resolved(document, own);
    if (target.isArray())
      array = std::move(target);
    else
      *out += std::to_string(own.getRefNum()) + " " + std::to_string(own.getRefGen()) + " R ";
  }
  if (array.isArray()) {
    for (int i = 0; i < array.arrayGetLength(); ++i) {
      if (impossible_reference(document, array.arrayGetNF(i))) continue;
      Object element = array.arrayGetNF(i).copy();
      std::string text;
      if (!value_text(document, writer, &element, &text)) return false;
      *out += text;
    }
  }
  append_stream_references(writer, PDW_LAYER_ABOVE, out);
  *out += "]";
  return true;
}

// The page's resource dictionary (its own, else the inherited one, else an
// empty one) with the resource kinds a drawing adds to brought inline and
// the drawing's resources merged in.
bool resources_value(ParsedDocument* document, PdwContext* writer, Dict* page,
                     const Object& inherited, std::string* out) {
  Object resources = resolved(document, page->lookupNF("Resources"));
  if (!resources.isDict() && (inherited.isRef() || inherited.isDict()))
    resources = resolved(document, inherited);
  std::string text = "<< >>";
  if (resources.isDict()) {
    std::vector<std::string> inline_values;
    std::vector<EntryReplacement> replacements;
    inline_values.reserve(sizeof kMergedResourceKeys / sizeof *kMergedResourceKeys);
    for (const char* key : kMergedResourceKeys) {
      const Object& value = resources.dictLookupNF(key);
      if (!value.isRef()) continue;
      Object target = resolved(document, value);
      std::string value_string;
      if (!value_text(document, writer, &target, &value_string)) return false;
      inline_values.push_back(value_string);
      replacements.push_back({key, inline_values.back().c_str()});
    }
    TextBuffer buffer(writer);
    if (!buffer.append_dictionary(document, writer, &resources, kSerializeAsIs, replacements))
      return false;
    text = buffer.str();
  }
  size_t merged_length = 0;
  char* merged = pdw_merge_page_resources(writer, text.data(), text.size(), &merged_length);
  if (!merged) return false;
  const WriterBlock held(writer, merged);
  out->assign(merged, merged_length);
  return true;
}

// The document whose objects the link merge asks for. Memory that cannot
// be had while one is given is noted and the object is not given: the
// exception goes on once the writer has returned, never through its code.
struct MergeSource {
  ParsedDocument* document;
  bool no_memory;
};

// The value of an indirect object as text for the link merge.
char* object_value_text(PdwContext* writer, void* user, int32_t number, int32_t generation,
                        size_t* length) {
  MergeSource* source = static_cast<MergeSource*>(user);
  try {
    Object value = source->document->fetch(number, generation);
    std::string text;
    if (value.isNull() || !value_text(source->document, writer, &value, &text)) return nullptr;
    char* block = static_cast<char*>(pdw_alloc(writer, text.size() + 1));
    if (!block) return nullptr;
    memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    *length = text.size();
    return block;
  } catch (const std::bad_alloc&) {
    source->no_memory = true;
    return nullptr;
  }
}

// A box as PDF text.
std::string box_text(double x1, double y1, double x2, double y2) {
  std::string out = "[";
  for (double v : {x1, y1, x2, y2}) {
    char number[64];
    if (format_object_real(v, number, sizeof number) == 0) snprintf(number, sizeof number, "0");
    out += number;
    out += " ";
  }
  out += "]";
  return out;
}

// The page object's new text, "N G obj << ... >> endobj ", into *out.
bool page_object_text(ParsedDocument* document, PdwContext* writer, int page, int number,
                      int generation, Object* object, std::string* out) {
  Dict* dict = object->getDict();
  Object inherited[kInheritedPageKeyCount];
  find_inherited_page_values(document, *object, inherited);

  std::string contents, resources, parent, media_box, crop_box, rotate;
  if (!contents_value(document, writer, dict, &contents) ||
      !resources_value(document, writer, dict, inherited[kInheritedResources], &resources))
    return false;
  std::vector<EntryReplacement> replacements = {{"Contents", contents.c_str()},
                                                {"Resources", resources.c_str()}};
  const int32_t* leaves = pdw_leaf_table(writer);
  if (leaves) {
    parent = std::to_string(leaves[(page - 1) / 10] + pdw_object_base(writer)) + " 0 R";
    replacements.push_back({"Parent", parent.c_str()});
  }
  // The new leaf has no entries to inherit: the page keeps what it had
  // from its ancestors under its own keys.
  if (!dict->hasKey("MediaBox")) {
    Object box = resolved(document, inherited[kInheritedMediaBox]);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (box.isArray()) {
      if (!value_text(document, writer, &box, &media_box)) return false;
    } else if (document->page_box(page, &x1, &y1, &x2, &y2)) {
      media_box = box_text(x1, y1, x2, y2);
    }
    if (!media_box.empty()) replacements.push_back({"MediaBox", media_box.c_str()});
  }
  Object crop = resolved(document, inherited[kInheritedCropBox]);
  if (!dict->hasKey("CropBox") && crop.isArray()) {
    if (!value_text(document, writer, &crop, &crop_box)) return false;
    replacements.push_back({"CropBox", crop_box.c_str()});
  }
  Object rotation = resolved(document, inherited[kInheritedRotate]);
  if (!dict->hasKey("Rotate") && rotation.isInt()) {
    rotate = std::to_string(rotation.getInt());
    replacements.push_back({"Rotate", rotate.c_str()});
  }

  TextBuffer buffer(writer);
  // Mode "inline arrays": an /Annots that references an array comes inline,
  // where the links are added to it.
  if (!buffer.append_dictionary(document, writer, object, kSerializeInlineArrays, replacements))
    return false;
  const std::string dictionary = buffer.str();
  size_t merged_length = 0;
  MergeSource source = {document, false};
  char* merged = pdw_merge_annots_parsed(writer, dictionary.data(), dictionary.size(),
                                         object_value_text, &source, &merged_length);
  const WriterBlock held(writer, merged);
  if (source.no_memory) throw std::bad_alloc();
  if (!merged) return false;
  *out = std::to_string(number) + " " + std::to_string(generation) + " obj ";
  out->append(merged, merged_length);
  out->append("endobj ");
  return true;
}

}  // namespace

int begin_page_edit(ParsedDocument* document, PdwContext* writer, int page) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!document || !document->page_box(page, &x1, &y1, &x2, &y2)) return 0;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  return pdw_begin_page_edit(writer, page, static_cast<float>(x1), static_cast<float>(y1),
                             static_cast<float>(x2), static_cast<float>(y2),
                             document->page_rotation(page));
}

int end_page_edit(ParsedDocument* document, PdwContext* writer, int page) {
  if (!pdw_context_valid(writer)) return 0;
  pdw_end_page_edit_drawing(writer);
  int number = 0, generation = 0;
  int ok = document && document->page_ref(page, &number, &generation) && number > 0;
  Object object = ok ? document->fetch(number, generation) : Object(objNull);
  ok = ok && object.isDict();
  std::string text;
  if (ok) {
    // Strings of the page are encrypted for the page's own object.
    pdw_set_current_object(writer, number, generation);
    ok = page_object_text(document, writer, page, number, generation, &object, &text);
  }
  // A page object not written again (memory ran out for its entry) would
  // leave the page without what was drawn on it.
  if (ok) ok = pdw_write_old_object(writer, number, generation, text.data(), text.size());
  if (ok) {
    pdw_write_annotations(writer);
  } else {
    pdw_signal_error(writer, PDW_ERR_FORMAT, "cannot write page %d again", page);
  }
  pdw_free_page_annots(writer);
  pdw_end_page_edit(writer);
  return ok;
}
