#include "app/reading/parsed_encryption.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include <goo/GooString.h>
#include <Object.h>
#include <PDFDoc.h>
#include <XRef.h>

namespace {

std::string raw_bytes(const Object& value) {
  const GooString* text = nullptr;
  if (value.isString())
    text = value.getString();
  else if (value.isHexString())
    text = value.getHexString();
  if (!text) return std::string();
  return std::string(text->c_str(), (size_t)text->getLength());
}

// A whole number of the encryption dictionary within [low, high]: an
// integer, or a real whose whole part lies there (the core reads numbers too
// large for an integer as reals). 0 for anything else, which is then taken
// as absent.
int read_integer(const Object& value, long long low, long long high, long long* out) {
  long long number = 0;
  if (value.isInt()) {
    number = value.getInt();
  } else if (value.isInt64()) {
    number = value.getInt64();
  } else if (value.isReal()) {
    double real = value.getReal();
    // Also false for a real that is not a number.
    if (!(real > (double)low - 1.0 && real < (double)high + 1.0)) return 0;
    number = (long long)real;
  } else {
    return 0;
  }
  if (number < low || number > high) return 0;
  *out = number;
  return 1;
}

// The core keeps whether the owner password fitted but has no accessor for it;
// it shows in the permission checks, which grant everything to the owner.
int owner_password_recognised(XRef* xref) {
  return (xref->okToPrint(false) && !xref->okToPrint(true)) ||
         (xref->okToPrintHighRes(false) && !xref->okToPrintHighRes(true)) ||
         (xref->okToChange(false) && !xref->okToChange(true)) ||
         (xref->okToCopy(false) && !xref->okToCopy(true)) ||
         (xref->okToAddNotes(false) && !xref->okToAddNotes(true)) ||
         (xref->okToFillForm(false) && !xref->okToFillForm(true)) ||
         (xref->okToAccessibility(false) && !xref->okToAccessibility(true)) ||
         (xref->okToAssemble(false) && !xref->okToAssemble(true));
}

// The /CFM of the crypt filter that name picks from the /CF dictionary:
// "Identity" for the identity filter, "" when there is no such filter.
std::string crypt_method(const Object& crypt_filters, const Object& name) {
  if (!name.isName()) return std::string();
  if (name.isName("Identity")) return "Identity";
  if (!crypt_filters.isDict()) return std::string();
  Object filter = crypt_filters.dictLookup(name.getName());
  if (!filter.isDict()) return std::string();
  Object method = filter.dictLookup("CFM");
  return method.isName() ? std::string(method.getName()) : std::string();
}

}  // namespace

void read_encryption_values(PDFDoc* document, ParsedEncryption* values) {
  *values = ParsedEncryption();
  if (!document || !document->isOk()) return;
  XRef* xref = document->getXRef();
  Object* trailer = xref->getTrailerDict();
  if (trailer && trailer->isDict()) {
    Object id = trailer->dictLookup("ID");
    if (id.isArray() && id.arrayGetLength() > 0) values->file_id = raw_bytes(id.arrayGet(0));
  }
  if (!xref->isEncrypted()) return;

  values->encrypted = 1;
  values->permissions = xref->getPermFlags();
  values->owner_password_ok = owner_password_recognised(xref);

  unsigned char* key = nullptr;
  CryptAlgorithm algorithm = cryptRC4;
  int key_length = 0;
  xref->getEncryptionParameters(&key, &algorithm, &key_length);
  switch (algorithm) {
    case cryptRC4:
      values->algorithm = ParsedEncryption::kRc4;
      break;
    case cryptAES:
      values->algorithm = ParsedEncryption::kAes128;
      break;
    case cryptAES256:
      values->algorithm = ParsedEncryption::kAes256;
      break;
    default:
      values->algorithm = ParsedEncryption::kNone;
      break;
  }
  if (key_length < 0) key_length = 0;
  if (key_length > (int)sizeof(values->key)) key_length = (int)sizeof(values->key);
  if (key && key_length > 0) memcpy(values->key, key, (size_t)key_length);
  values->key_length = key_length;

  // Fetched without this mark, the dictionary's strings would be "decrypted"
  // like any other object's.
  xref->markUnencrypted();
  if (!trailer || !trailer->isDict()) return;
  Object encrypt = trailer->dictLookup("Encrypt");
  if (!encrypt.isDict()) return;
  long long number = 0;
  if (read_integer(encrypt.dictLookup("V"), INT_MIN, INT_MAX, &number))
    values->version = (int)number;
  if (read_integer(encrypt.dictLookup("R"), INT_MIN, INT_MAX, &number))
    values->revision = (int)number;
  if (read_integer(encrypt.dictLookup("Length"), INT_MIN, INT_MAX, &number)) {
    values->length_bits = (int)number;
    values->has_length = 1;
  }
  // /P holds 32 flag bits, written signed or unsigned.
  if (read_integer(encrypt.dictLookup("P"), INT32_MIN, UINT32_MAX, &number)) {
    values->p = number;
    values->has_p = 1;
  }
  values->owner_key = raw_bytes(encrypt.dictLookup("O"));
  values->user_key = raw_bytes(encrypt.dictLookup("U"));
  Object filter = encrypt.dictLookup("Filter");
  if (filter.isName()) values->filter = filter.getName();
  Object metadata = encrypt.dictLookup("EncryptMetadata");
  if (metadata.isBool() && !metadata.getBool()) values->encrypt_metadata = 0;
  Object crypt_filters = encrypt.dictLookup("CF");
  values->stream_method = crypt_method(crypt_filters, encrypt.dictLookup("StmF"));
  values->string_method = crypt_method(crypt_filters, encrypt.dictLookup("StrF"));
}
