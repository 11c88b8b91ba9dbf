// Encryption values of a parsed document, taken once the reading core has
// authorised a password.
#ifndef SHEAF_APP_READING_PARSED_ENCRYPTION_H
#define SHEAF_APP_READING_PARSED_ENCRYPTION_H

#include <string>

class PDFDoc;

struct ParsedEncryption {
  // Ciphers of the file's streams and strings.
  enum { kNone = -1, kRc4 = 0, kAes128 = 1, kAes256 = 2 };

  int encrypted = 0;    // 1 when the file is encrypted (and a password fitted)
  int permissions = 0;  // permission flags as the core keeps them
  int owner_password_ok =
      0;                  // 1 when the owner password was recognised (see read_encryption_values)
  int algorithm = kNone;  // kRc4, kAes128, kAes256; kNone when not encrypted
  unsigned char key[32] = {};  // the file key
  int key_length = 0;          // bytes of key in use
  int version = 0;             // /V of the encryption dictionary
  int revision = 0;            // /R
  int length_bits = 0;         // /Length (bits); 0 when absent
  int has_length = 0;          // 1 when /Length is present
  long long p = 0;             // /P
  int has_p = 0;               // 1 when /P is present
  std::string owner_key;       // /O, the raw bytes of the file
  std::string user_key;        // /U, the raw bytes of the file
  std::string file_id;         // the first /ID element of the trailer, raw bytes
  std::string filter;          // /Filter, the security handler's name
  int encrypt_metadata = 1;    // 0 when /EncryptMetadata is false
  // From /V 4 on: the /CFM of the crypt filters that /StmF and /StrF name
  // ("Identity" for the identity filter, "" when there is none).
  std::string stream_method;
  std::string string_method;
};

// Fills *values from an opened document. Reads the encryption dictionary
// after marking it unencrypted, so that O and U come back as stored in the file.
void read_encryption_values(PDFDoc* document, ParsedEncryption* values);

#endif  // SHEAF_APP_READING_PARSED_ENCRYPTION_H
