// The standard security handler: encrypted documents judged by qpdf and
// poppler (also with embedded fonts and a link), password checks against
// files that qpdf encrypted, permissions and file identifiers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <regex>
#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/hex.h"
#include "support/memory_doc.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/pdf_string.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/core/test_hooks.h"
#include "writer/security/standard_security.h"

using namespace sheaf_test;

namespace {

// Tests the standard security handler end to end. write_encrypted and write_fonts_and_link build
// documents through the pdw calls, setting up encryption before the first page, and qpdf and
// poppler tools then judge the files. kContent and kTitle carry "secret" and "Secret" so the raw
// bytes can be searched for clear text. The password tests run the other way: load_block reads a
// file that qpdf encrypted into a PdwEncryptionState, passwords are stored into it, and the check
// functions must recover the key qpdf reports.
const char kContent[] = "0 0 m 150 150 l S % secret drawing\n";
const char kTitle[] = "Secret title";

// Each cipher under test: the encryption kind, the file key length in bytes, and the revision qpdf
// must report as R.
struct Cipher {
  const char* name;
  int32_t kind;
  int32_t key_length;
  int revision;
};
// RC4 with a 5-byte key is expected as revision 2, RC4 with a 16-byte key as revision 3, and AES
// as revision 4.
const Cipher kCiphers[] = {
    {"RC4-40", PDW_ENCRYPTION_RC4, 5, 2},
    {"RC4-128", PDW_ENCRYPTION_RC4, 16, 3},
    {"AES-128", PDW_ENCRYPTION_AES, 16, 4},
};

// Writes an encrypted two-page document with a title (and the JPEG image
// on its first page when given); the file key in *key.
int write_encrypted(const std::string& path, const Cipher& c, const std::string& owner,
                    const std::string& user, int32_t permissions = 0, int deflate_level = 6,
                    std::string* key = nullptr, const std::string& image = "") {
  PdwContext* ctx = pdw_create_file(path.c_str(), 14);
  if (!ctx) return 0;
  pdw_set_deflate_level(ctx, deflate_level);
  pdw_set_info_text(ctx, PDW_INFO_TITLE, kTitle);
  // Setup has to come before the first page; its result is kept in ok rather than returned at
  // once, so the file is still written and finished.
  int ok = pdw_setup_encryption(ctx, c.kind, permissions, c.key_length, owner.data(), owner.size(),
                                user.data(), user.size());
  // The file key is copied from the context right after setup, so it can be compared with the key
  // qpdf reports.
  if (key) key->assign((const char*)ctx->encryption.key, (size_t)ctx->encryption.key_length);
  for (int page = 0; page < 2; page++) {
    pdw_begin_page(ctx, 200, 200, 0);
    pdw_write_string(ctx, kContent);
    if (page == 0 && !image.empty()) {
      int32_t index = pdw_open_image_file(ctx, PDW_IMAGE_TYPE_JPEG, image.c_str());
      if (index < 0) ok = 0;
      pdw_place_image(ctx, index, 10, 10, 1);
    }
    pdw_end_page(ctx);
  }
  // pdw_finish_file is the left operand, so it runs even when an earlier step set ok to 0.
  return pdw_finish_file(ctx) && ok;
}

std::string qpdf(const std::vector<std::string>& args, const std::string& file,
                 int* status = nullptr) {
  // The file goes last, after all options; status is filled only when a pointer is given.
  std::vector<std::string> argv = {"qpdf"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(file);
  ProgramResult run = run_program(argv);
  if (status) *status = run.exit_status;
  return run.messages();
}

int qpdf_status(const std::vector<std::string>& args, const std::string& file) {
  int status = 0;
  qpdf(args, file, &status);
  return status;
}

std::string password_arg(const std::string& password) {
  return "--password=" + password;
}

// The value of a "key = value" line of qpdf's encryption report.
std::string report_value(const std::string& report, const std::string& key) {
  // The value runs from after "key = " to the end of the line: for "R = 4" and key "R", the start
  // moves 1 + 3 characters to the 4. An absent key gives an empty string, and with no newline
  // after the value, the npos length takes the rest.
  size_t at = report.find(key + " = ");
  if (at == std::string::npos) return "";
  at += key.size() + 3;
  return report.substr(at, report.find('\n', at) - at);
}

class StandardSecurity : public FolderTest {};

TEST_F(StandardSecurity, EncryptedDocumentsOpenWithEitherPassword) {
  // The 40-character pair exercises truncation to 32 characters; reversing the owner password
  // gives a distinct user password of the same length.
  const std::string p32 = "abcdefghijklmnopqrstuvwxyz012345";
  const std::string p40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-+*/";
  struct Passwords {
    const char* name;
    std::string owner, user;
  } passwords[] = {
      {"owner and user", "owner", "user"},
      {"empty user", "owner", ""},
      {"empty owner", "", "user"},
      {"32 characters", p32, std::string(p32.rbegin(), p32.rend())},
      {"40 characters", p40, std::string(p40.rbegin(), p40.rend())},
  };
  for (const Cipher& c : kCiphers) {
    for (const Passwords& p : passwords) {
      SCOPED_TRACE(std::string(c.name) + ", " + p.name);
      std::string file = path("enc.pdf");
      std::string key;
      // Permissions 0 and level 6 are spelt out only to reach the key argument.
      ASSERT_EQ(write_encrypted(file, c, p.owner, p.user, 0, 6, &key), 1);
      // The owner password that counts: an empty one is the user password.
      std::string owner = p.owner.empty() ? p.user : p.owner;
      std::string wrong = "wrong";

      // qpdf: both passwords pass the check and give the same key.
      int owner_status = -1, user_status = -1;
      // --check exits 0 only when the password opens the file, and --show-encryption-key adds the
      // key to the report.
      std::string as_owner =
          qpdf({password_arg(owner), "--show-encryption-key", "--check"}, file, &owner_status);
      std::string as_user =
          qpdf({password_arg(p.user), "--show-encryption-key", "--check"}, file, &user_status);
      EXPECT_EQ(owner_status, 0) << as_owner;
      EXPECT_EQ(user_status, 0) << as_user;
      // qpdf exits with status 2 when the password is wrong.
      EXPECT_EQ(qpdf_status({password_arg(wrong), "--check"}, file), 2);
      EXPECT_EQ(report_value(as_owner, "R"), std::to_string(c.revision));
      // Permissions 0 are written as -3904, the word that pdw_setup_encryption makes of 0 (see
      // PermissionWord).
      EXPECT_EQ(report_value(as_owner, "P"), "-3904");
      EXPECT_NE(as_owner.find("Supplied password is owner password"), std::string::npos)
          << as_owner;
      // The key qpdf derives must equal the key the writer used, both in lower-case hex.
      EXPECT_EQ(report_value(as_owner, "Encryption key"),
                sheaf_test::to_hex((const unsigned char*)key.data(), key.size()));
      EXPECT_EQ(report_value(as_user, "Encryption key"), report_value(as_owner, "Encryption key"));
      // A 40-character password counts by its first 32 characters.
      if (p.owner.size() > 32) {
        EXPECT_EQ(qpdf_status({password_arg(p.owner.substr(0, 32)), "--check"}, file), 0);
      }

      // poppler: the user and the owner password open it, a wrong one not.
      EXPECT_EQ(title_with(file, "-upw", p.user), kTitle);
      EXPECT_EQ(title_with(file, "-opw", owner), kTitle);
      EXPECT_EQ(title_with(file, "-upw", wrong), "<refused>");

      if (p.owner.empty()) {
        // The padding string alone (the empty password) gives no owner rights.
        std::string as_empty = qpdf({password_arg(""), "--show-encryption"}, file);
        EXPECT_EQ(as_empty.find("Supplied password is owner password"), std::string::npos);
      }
    }
  }
}

TEST_F(StandardSecurity, StreamsAndStringsAreNeverClear) {
  // Compressed or not (deflate level 0), the content, the image and the
  // title are encrypted; qpdf and poppler decrypt them back.
  std::string jpeg = path("gray.jpg");
  // ImageMagick draws a 24 x 16 grayscale gradient JPEG for the first page.
  ASSERT_EQ(
      run_program({"convert", "-size", "24x16", "gradient:white-black", "-type", "Grayscale", jpeg})
          .exit_status,
      0);
  for (const Cipher& c : kCiphers) {
    // Level 0 writes streams uncompressed, so encryption is checked on raw bytes as well as on
    // deflated ones.
    for (int level : {6, 0}) {
      SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
      std::string file = path("enc.pdf");
      ASSERT_EQ(write_encrypted(file, c, "o", "u", 0, level, nullptr, jpeg), 1);
      std::string extracted = path("image");
      // pdfimages -j saves JPEG data as stored, so a byte-for-byte match with the source shows the
      // image stream decrypts back exactly.
      ASSERT_EQ(run_program({"pdfimages", "-upw", "u", "-j", file, extracted}).exit_status, 0);
      EXPECT_EQ(read_file(extracted + "-000.jpg"), read_file(jpeg));
      std::string bytes = read_file(file);
      // Neither word may appear anywhere in the raw file.
      EXPECT_EQ(bytes.find("secret"), std::string::npos);
      EXPECT_EQ(bytes.find("Secret"), std::string::npos);
      EXPECT_NE(bytes.find("/Encrypt"), std::string::npos);
      // A FlateDecode filter appears exactly when the level is not 0.
      EXPECT_EQ(bytes.find("/FlateDecode") != std::string::npos, level != 0);
      EXPECT_EQ(qpdf_status({"--password=u", "--check"}, file), 0);
      std::string clear = path("clear.pdf");
      // --qdf with object streams off leaves the decrypted content and title as searchable text.
      ASSERT_EQ(run_program({"qpdf", "--password=u", "--decrypt", "--qdf",
                             "--object-streams=disable", file, clear})
                    .exit_status,
                0);
      std::string decrypted = read_file(clear);
      EXPECT_NE(decrypted.find("secret drawing"), std::string::npos);
      EXPECT_NE(decrypted.find(kTitle), std::string::npos);
    }
  }
}

// Writes a page with a line in an embedded Type 1 font and one in a
// TrueType subset (UTF-8 text) under a web link, encrypted with passwords
// "owner" and "user".
int write_fonts_and_link(const std::string& path, const Cipher& c) {
  // Same order as write_encrypted: file, then encryption, then the page; a font or link failure
  // only clears ok, so the file is still finished.
  PdwContext* ctx = pdw_create_file(path.c_str(), 16);
  if (!ctx) return 0;
  int ok = pdw_setup_encryption(ctx, c.kind, 0, c.key_length, "owner", 5, "user", 4);
  pdw_begin_page(ctx, 400, 200, 0);
  int type1 = pdw_find_font(ctx, "NimbusRoman-Regular", "WinAnsi", 1);
  int subset = pdw_find_font(ctx, "DejaVuSans", "Identity-H", 1);
  if (type1 < 0 || subset < 0) ok = 0;
  pdw_set_font(ctx, type1, 14);
  // Byte 0xE9 is é in WinAnsi; pdftotext gives it back as UTF-8 C3 A9.
  pdw_show_text_at(ctx, "Type 1 words: caf\xE9", 20, 150);
  pdw_set_font(ctx, subset, 14);
  // This line is UTF-8 set in the Identity-H font and must come back byte for byte.
  pdw_show_text_at(ctx, "Subset words: \xCE\xB1\xCE\xB2\xCE\xB3 \xE2\x82\xAC", 20, 100);
  if (pdw_add_web_link(ctx, 20, 95, 220, 115, "https://example.org/secret?a=1") != 1) ok = 0;
  pdw_end_page(ctx);
  return pdw_finish_file(ctx) && ok;
}

TEST_F(StandardSecurity, FontsTextAndLinksReadBackWithThePassword) {
  for (const Cipher& c : kCiphers) {
    SCOPED_TRACE(c.name);
    // Two files are written per cipher to show that /ID differs between runs; each must be a
    // 16-byte string.
    std::vector<std::string> ids;
    for (int i = 0; i < 2; i++) {
      std::string file = path("run" + std::to_string(i) + ".pdf");
      ASSERT_EQ(write_fonts_and_link(file, c), 1);
      std::string trailer = qpdf({"--password=user", "--show-object=trailer"}, file);
      ids.push_back(sheaf_test::pdf_string_after(trailer, "/ID"));
      ASSERT_EQ(ids.back().size(), 16u) << trailer;
    }
    EXPECT_NE(ids[0], ids[1]);
    std::string file = path("run0.pdf");
    EXPECT_EQ(qpdf_status({"--password=user", "--check"}, file), 0);
    // Nothing of the text, the programs or the address is in clear.
    std::string bytes = read_file(file);
    // "words" comes from the text, "eexec" from a Type 1 font program, and "example.org" from the
    // link's address.
    for (const char* clear : {"words", "eexec", "example.org"})
      EXPECT_EQ(bytes.find(clear), std::string::npos) << clear;

    auto text = sheaf_test::run_program({"pdftotext", "-upw", "user", file, "-"});
    EXPECT_EQ(text.exit_status, 0) << text.err;
    EXPECT_NE(text.out.find("Type 1 words: caf\xC3\xA9"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Subset words: \xCE\xB1\xCE\xB2\xCE\xB3 \xE2\x82\xAC"),
              std::string::npos)
        << text.out;

    auto fonts = sheaf_test::run_program({"pdffonts", "-upw", "user", file});
    EXPECT_EQ(fonts.exit_status, 0) << fonts.err;
    // The Type 1 font must be listed as embedded and not a subset.
    EXPECT_NE(fonts.out.find(
                  "NimbusRoman-Regular                  Type 1            WinAnsi          yes no"),
              std::string::npos)
        << fonts.out;
    // The subset name carries a six-letter upper-case tag and a plus sign, and is listed as
    // embedded, a subset and with a Unicode map.
    EXPECT_TRUE(std::regex_search(
        fonts.out, std::regex("\\n[A-Z]{6}\\+DejaVuSans +CID TrueType +Identity-H +yes yes yes ")))
        << fonts.out;

    auto links = sheaf_test::run_program({"pdfinfo", "-upw", "user", "-url", file});
    EXPECT_EQ(links.exit_status, 0) << links.err;
    // pdfinfo -url lists page 1, the kind Annotation and the address, which must decrypt intact
    // including ? and =.
    EXPECT_TRUE(std::regex_search(
        links.out, std::regex("\\n +1 +Annotation +https://example\\.org/secret\\?a=1\\n")))
        << links.out;

    // A wrong password opens nothing.
    for (const char* tool : {"pdftotext", "pdffonts", "pdfinfo"})
      EXPECT_NE(sheaf_test::run_program({tool, "-upw", "wrong", file}).exit_status, 0) << tool;
  }
}

TEST_F(StandardSecurity, PermissionWord) {
  int32_t word = 0;
  // Bit numbers count from 1: bit 3 is the value 4, and bit 12 adds 2048 to give 2052; bits 0 and
  // 33 fall outside 1 to 32 and change nothing. The call returns the word's address.
  EXPECT_EQ(*pdw_add_permission_bit(&word, 3), 4);
  // A bit given twice is set once.
  EXPECT_EQ(*pdw_add_permission_bit(&word, 3), 4);
  EXPECT_EQ(*pdw_add_permission_bit(&word, 12), 2052);
  EXPECT_EQ(*pdw_add_permission_bit(&word, 0), 2052);
  EXPECT_EQ(*pdw_add_permission_bit(&word, 33), 2052);

  struct Case {
    int32_t given, written;
  } cases[] = {{0, -3904}, {4, -3900}, {4 | 1 | 2, -3900}, {-1, -4}};
  for (const Case& k : cases) {
    PdwContext* ctx = pdw_new();
    // A null output path still opens a document, which setup needs; the document is abandoned
    // before the context is deleted.
    ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
    ASSERT_EQ(pdw_setup_encryption(ctx, PDW_ENCRYPTION_AES, k.given, 16, "o", 1, "u", 1), 1);
    EXPECT_EQ(ctx->encryption.permissions, k.written) << k.given;
    pdw_abandon_document(ctx);
    pdw_delete(ctx);
  }

  // Print only, as qpdf reads it.
  std::string file = path("print.pdf");
  int32_t print = 0;
  pdw_add_permission_bit(&print, PDW_PERMISSION_PRINT);
  // kCiphers[2] is AES-128; the print bit alone turns -3904 into -3900.
  ASSERT_EQ(write_encrypted(file, kCiphers[2], "o", "u", print), 1);
  std::string report = qpdf({"--password=u", "--show-encryption"}, file);
  EXPECT_EQ(report_value(report, "P"), "-3900");
  EXPECT_NE(report.find("print low resolution: allowed"), std::string::npos) << report;
  EXPECT_NE(report.find("modify anything: not allowed"), std::string::npos) << report;
  EXPECT_NE(report.find("extract for any purpose: not allowed"), std::string::npos) << report;
}

TEST_F(StandardSecurity, EveryDocumentGetsItsOwnIdentifierAndKey) {
  std::vector<std::string> ids, users;
  for (int i = 0; i < 2; i++) {
    std::string file = path("run" + std::to_string(i) + ".pdf");
    // The passwords and permissions are the same both times, so any difference in identifier or
    // key comes from the writer's per-document choice.
    ASSERT_EQ(write_encrypted(file, kCiphers[1], "owner", "user"), 1);
    std::string trailer = qpdf({"--password=user", "--show-object=trailer"}, file);
    std::string id = sheaf_test::pdf_string_after(trailer, "/ID");
    ASSERT_EQ(id.size(), 16u) << trailer;
    // Both elements are the identifier the keys were made with.
    EXPECT_EQ(sheaf_test::pdf_string_after(trailer, "/ID", 1), id);
    ids.push_back(id);
    users.push_back(qpdf({"--password=user", "--show-encryption-key", "--show-encryption"}, file));
  }
  EXPECT_NE(ids[0], ids[1]);
  // The key is made from the first identifier element, so distinct identifiers with equal
  // passwords give distinct keys.
  EXPECT_NE(report_value(users[0], "Encryption key"), report_value(users[1], "Encryption key"));
}

TEST_F(StandardSecurity, SetupIsRefusedWhereItCannotHold) {
  sheaf_test::WriterErrors errors;
  // No document yet.
  PdwContext* idle = pdw_new();
  // A context with no open document refuses setup with a state error.
  EXPECT_EQ(pdw_setup_encryption(idle, PDW_ENCRYPTION_RC4, 0, 5, "o", 1, "u", 1), 0);
  pdw_delete(idle);
  sheaf_test::MemoryDoc doc;
  PdwContext* ctx = doc.ctx;
  // Unsupported key lengths.
  EXPECT_EQ(pdw_setup_encryption(ctx, PDW_ENCRYPTION_RC4, 0, 7, "o", 1, "u", 1), 0);
  EXPECT_EQ(pdw_setup_encryption(ctx, PDW_ENCRYPTION_AES, 0, 5, "o", 1, "u", 1), 0);
  // A refused setup leaves encryption off.
  EXPECT_EQ(ctx->encryption.kind, PDW_ENCRYPTION_NONE);
  // Kind 0 switches encryption off again.
  ASSERT_EQ(pdw_setup_encryption(ctx, PDW_ENCRYPTION_RC4, 0, 16, "o", 1, "u", 1), 1);
  EXPECT_EQ(ctx->encryption.kind, PDW_ENCRYPTION_RC4);
  // The passwords are not kept once the values are made.
  EXPECT_EQ(ctx->encryption.owner_password_length, 0u);
  EXPECT_EQ(ctx->encryption.user_password_length, 0u);
  ASSERT_EQ(pdw_setup_encryption(ctx, PDW_ENCRYPTION_NONE, 0, 0, nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(ctx->encryption.kind, PDW_ENCRYPTION_NONE);
  // After the first object it would leave clear text behind.
  pdw_begin_page(ctx, 100, 100, 0);
  EXPECT_EQ(pdw_setup_encryption(ctx, PDW_ENCRYPTION_RC4, 0, 16, "o", 1, "u", 1), 0);
  EXPECT_EQ(ctx->encryption.kind, PDW_ENCRYPTION_NONE);
  // The idle context and the late setup each raise a state error; the two bad key lengths give
  // exactly two range errors.
  EXPECT_GE(errors.count(PDW_ERR_STATE), 2);
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 2);
  pdw_end_page(ctx);
  // The refused setup leaves the document writable, and it finishes unencrypted.
  EXPECT_EQ(pdw_end_document(ctx), 1);
}

// The values of a file that qpdf encrypted, read from its encryption
// dictionary and trailer into a block.
void load_block(const std::string& file, PdwEncryptionState* block) {
  // The block starts zeroed, so fields not read here, such as the key, are 0.
  memset(block, 0, sizeof *block);
  std::string trailer = qpdf({"--password=u", "--show-object=trailer"}, file);
  size_t at = trailer.find("/Encrypt ");
  ASSERT_NE(at, std::string::npos) << trailer;
  // The trailer holds "/Encrypt N 0 R"; atoi reads N from just after the 9-character "/Encrypt ".
  int number = atoi(trailer.c_str() + at + 9);
  std::string dict = qpdf({"--password=u", "--show-object=" + std::to_string(number)}, file);
  std::string id = sheaf_test::pdf_string_after(trailer, "/ID");
  std::string o = sheaf_test::pdf_string_after(dict, "/O");
  std::string u = sheaf_test::pdf_string_after(dict, "/U");
  // A first identifier of 16 bytes and /O and /U values of 32 bytes are required; an ASSERT
  // failing here only leaves this helper, which is why the caller wraps it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(id.size(), 16u);
  ASSERT_EQ(o.size(), 32u);
  ASSERT_EQ(u.size(), 32u);
  memcpy(block->id_first, id.data(), 16);
  memcpy(block->owner_value, o.data(), 32);
  memcpy(block->user_value, u.data(), 32);
  block->permissions = atoi(dict.c_str() + dict.find("/P ") + 3);
  block->revision = atoi(dict.c_str() + dict.find("/R ") + 3);
  // The top-level /Length (qpdf sorts the keys: /CF and its own /Length
  // come before /Filter).
  size_t length = dict.find("/Length ", dict.find("/Filter"));
  // Without /Length the key is 5 bytes; otherwise bits become bytes, so 128 gives 16.
  block->key_length = length == std::string::npos ? 5 : atoi(dict.c_str() + length + 8) / 8;
}

TEST_F(StandardSecurity, PasswordChecksAgainstFilesOfQpdf) {
  std::string plain = path("plain.pdf");
  ASSERT_TRUE(write_text_document(plain, TextDocOptions()));
  // --allow-weak-crypto lets qpdf write the two RC4 variants; the permission options vary /P
  // between cases.
  const struct {
    const char* args;
    int revision;
    int key_length;
  } cases[] = {
      {"--allow-weak-crypto --encrypt u o 40 --print=n --", 2, 5},
      {"--allow-weak-crypto --encrypt u o 128 --use-aes=n --extract=n --", 3, 16},
      {"--encrypt u o 128 --use-aes=y --", 4, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string file = path("qpdf.pdf");
    ASSERT_EQ(run_program(command_line({"qpdf"}, c.args, {plain, file})).exit_status, 0);
    // The key qpdf reports with the user password is what every successful check must reproduce.
    std::string expected =
        report_value(qpdf({"--password=u", "--show-encryption-key", "--show-encryption"}, file),
                     "Encryption key");
    PdwEncryptionState block;
    ASSERT_NO_FATAL_FAILURE(load_block(file, &block));
    EXPECT_EQ(block.revision, c.revision);
    EXPECT_EQ(block.key_length, c.key_length);

    // Slot 0 takes the owner password and slot 1 the user password. A try fits when either
    // password is right, so "o" with a wrong user still fits, while swapped or empty passwords do
    // not.
    struct Try {
      const char *owner, *user;
      int fits;
    } tries[] = {{"", "u", 1}, {"o", "", 1}, {"o", "wrong", 1}, {"u", "o", 0}, {"", "", 0}};
    for (const Try& t : tries) {
      PdwEncryptionState b = block;
      pdw_store_password(&b, 0, t.owner, strlen(t.owner));
      pdw_store_password(&b, 1, t.user, strlen(t.user));
      PdwContext* ctx = pdw_new();
      // Each try gets a fresh context holding a copy of the block, so no key carries over from one
      // try to the next.
      pdw_set_encryption_state(ctx, &b);
      EXPECT_EQ(pdw_check_password(ctx), t.fits) << t.owner << "/" << t.user;
      std::string key = sheaf_test::to_hex(ctx->encryption.key, (size_t)c.key_length);
      // A refused check must leave the fresh context's key at zero, shown as 2 * key_length '0'
      // digits.
      if (t.fits)
        EXPECT_EQ(key, expected);
      else
        EXPECT_EQ(key, std::string(2 * c.key_length, '0'));  // unchanged
      pdw_delete(ctx);
    }
    // Each check alone.
    PdwEncryptionState b = block;
    // With the passwords in the wrong slots both single checks fail; in the right slots both pass.
    pdw_store_password(&b, 0, "u", 1);
    pdw_store_password(&b, 1, "o", 1);
    EXPECT_EQ(pdw_check_user_password(&b), 0);
    EXPECT_EQ(pdw_check_owner_password(&b), 0);
    pdw_store_password(&b, 0, "o", 1);
    pdw_store_password(&b, 1, "u", 1);
    EXPECT_EQ(pdw_check_owner_password(&b), 1);
    EXPECT_EQ(pdw_check_user_password(&b), 1);
    // The revision counts, not the key length.
    b.revision = c.revision == 2 ? 3 : 2;
    EXPECT_EQ(pdw_check_user_password(&b), 0);
  }
}

TEST_F(StandardSecurity, OwnValuesCheckBackAndEmptyOwnerFollowsTheUser) {
  for (const Cipher& c : kCiphers) {
    SCOPED_TRACE(c.name);
    PdwContext* ctx = pdw_new();
    ASSERT_EQ(pdw_open_output(ctx, nullptr), 1);
    // The owner password is empty and the user password is "user", so the owner value is built
    // from the user password, as the check below confirms.
    ASSERT_EQ(pdw_setup_encryption(ctx, c.kind, 0, c.key_length, "", 0, "user", 4), 1);
    PdwEncryptionState made = ctx->encryption;
    EXPECT_EQ(made.revision, c.revision);
    // From revision 3 on, the last 16 bytes of the user value are written as zeros.
    if (c.revision >= 3) {
      for (int i = 16; i < 32; i++) EXPECT_EQ(made.user_value[i], 0) << i;
    }
    PdwEncryptionState b = made;
    // The key is cleared so that the owner check must rebuild it; the memcmp then shows it rebuilt
    // the same bytes.
    memset(b.key, 0, sizeof b.key);
    // The user password opens it as owner; the empty owner password not.
    pdw_store_password(&b, 0, "user", 4);
    EXPECT_EQ(pdw_check_owner_password(&b), 1);
    EXPECT_EQ(memcmp(b.key, made.key, (size_t)c.key_length), 0);
    pdw_store_password(&b, 0, "", 0);
    pdw_store_password(&b, 1, "", 0);
    // Empty passwords fit neither check, because the user password is not empty.
    EXPECT_EQ(pdw_check_owner_password(&b), 0);
    EXPECT_EQ(pdw_check_user_password(&b), 0);
    pdw_abandon_document(ctx);
    pdw_delete(ctx);
  }
}

}  // namespace
