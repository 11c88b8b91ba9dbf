// PDF text of reading-core objects, appended to an object text
// (object_text.h). Used for the catalog and page objects written again in an
// update, for copied objects and for edited pages.
#ifndef SHEAF_APP_COPY_SERIALIZE_OBJECT_H
#define SHEAF_APP_COPY_SERIALIZE_OBJECT_H

#include <cstddef>

#include <Object.h>

class ObjectText;
class ParsedDocument;
struct PdwContext;

// The highest generation an object can have; a reference with a higher (or
// a negative) generation leads to no object.
const int kMaxObjectGeneration = 65535;

// How references are renumbered: map gives the output's local number of
// source object `number` (the writer's object-number base is added to it),
// or 0 when none could be had (the reference is then written as null).
struct ObjectRenumbering {
  int (*map)(void* context, int number, int generation);
  void* context;
};

// Modes of serialize_object; passed unchanged to nested values.
enum {
  kSerializeAsIs = 0,  // references unchanged
  kSerializeInlineArrays =
      -1,                  // a dictionary value that references an array is written as the array
  kSerializeCatalog = -2,  // references renumbered, "Pages" entries left out
  kSerializeRenumber = 1,  // references renumbered
                           // n > 1: references renumbered except those to source object n - 1
};

// Appends the PDF text of one object at the end of text; every value ends with one blank. Strings
// are encrypted for the output's current object when the writer's document is encrypted. A stream
// gives its dictionary only. length_entry k > 0 selects the k-th entry of a stream dictionary,
// whose value is written with length_entry -1: an integer written with -1 becomes (value / 16 + 2)
// * 16, its size after AES encryption. The modes that renumber go through renumbering; the
// generation of a reference is kept. writer may be null (no encryption, no
// renumbering), and so may renumbering (references then stay as they are);
// a renumbered reference whose generation no object can have is null;
// document may be null (mode -1 then inlines nothing).
// Gives 1, or 0 when the text could not be completed (out of memory, or a
// string that could not be encrypted).
int serialize_object(ParsedDocument* document, PdwContext* writer,
                     const ObjectRenumbering* renumbering, Object* object, ObjectText* text,
                     int mode, int length_entry);

// A top-level dictionary entry to be written differently: value is the PDF
// text written after the key (a blank is added), or null to leave the entry
// out. Replacements whose key the dictionary lacks are appended at its end
// when add_missing is 1.
struct EntryReplacement {
  const char* key;
  const char* value;
};

// serialize_object for a dictionary (or a stream's dictionary) whose own
// entries named in replacements are replaced; nested dictionaries, arrays and
// strings are never touched. Gives 1, or 0 as serialize_object.
int serialize_dictionary_replacing(ParsedDocument* document, PdwContext* writer,
                                   const ObjectRenumbering* renumbering, Object* dictionary,
                                   ObjectText* text, int mode, const EntryReplacement* replacements,
                                   int count, int add_missing);

// The real-number text of object texts: rounded to 12 decimals, no exponent,
// trailing zeros cut but at least one decimal ("612.0", "0.5", "-0.00125").
// Writes at most size - 1 characters and a NUL; gives the length, or 0 when
// size is too small.
int format_object_real(double value, char* out, size_t size);

#endif  // SHEAF_APP_COPY_SERIALIZE_OBJECT_H
