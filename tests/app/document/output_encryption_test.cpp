// Encrypted new files of DocumentHandle: set_option 313 (encrypt the file
// being written) and 177 (repeat an encrypted source's encryption).
#include "app/document/document_handle.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/core/context.h"  // makes a source that qpdf cannot
#include "writer/core/test_hooks.h"
#include "writer/pdw.h"
#include "writer/security/standard_security.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <string>

using namespace sheaf_test;

namespace {

// Fixture whose SetUp writes plain_, a two-page text document labelled "plain" with no encryption;
// each test either copies it directly or uses encrypted() to turn it into an encrypted source
// first.
class OutputEncryption : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    TextDocOptions o;
    o.pages = 2;
    o.label = "plain";
    plain_ = path("plain.pdf");
    ASSERT_TRUE(write_text_document(plain_, o));
  }

  // qpdf's encryption report with a password ("" when it refused), and its
  // --check exit status in *status.
  std::string report(const std::string& file, const std::string& password, int* status = nullptr) {
    // The exit status is that of qpdf's --check; the returned text is what value() and as_owner()
    // search.
    ProgramResult qpdf =
        run_program({"qpdf", "--password=" + password, "--show-encryption-key", "--check", file});
    if (status) *status = qpdf.exit_status;
    return qpdf.messages();
  }
  // Gets the text after "key = " up to the end of that line; with key "R" and a line "R = 3" the
  // result is "3". It is "" when the key is absent, and runs to the end of the report when no
  // newline follows.
  static std::string value(const std::string& report, const std::string& key) {
    size_t at = report.find(key + " = ");
    if (at == std::string::npos) return "";
    at += key.size() + 3;
    return report.substr(at, report.find('\n', at) - at);
  }
  // True only when qpdf reports that the password it was given matched the owner password.
  static bool as_owner(const std::string& report) {
    return report.find("Supplied password is owner password") != std::string::npos;
  }

  // Writes a new file with both pages of source (opened with user), after
  // the options that configure sets. Result of configure.
  template <typename Configure>
  int write_copy(const std::string& out, const std::string& source, const char* user,
                 Configure configure) {
    // The source is opened with the user password so its pages can be read. configure runs on the
    // new handle before any page is added, so its options are in place before page content is
    // written. Pages 1 and 2 are then copied, and close() writes the file.
    DocumentHandle in;
    EXPECT_EQ(in.open(source.c_str(), nullptr, user), 1);
    DocumentHandle h;
    EXPECT_EQ(h.create(out.c_str(), 14), 1);
    int result = configure(h, in);
    for (int page : {1, 2}) EXPECT_EQ(h.add(in.select_page(page), -1, -1), 1);
    EXPECT_EQ(h.close(), 1);
    return result;
  }

  // The args are placed between "qpdf" and the input and output names, so an --encrypt group must
  // be closed with "--" inside args.
  std::string encrypted(const std::string& name, const std::string& args) {
    std::string p = path(name);
    ProgramResult qpdf = run_program(command_line({"qpdf"}, args, {plain_, p}));
    EXPECT_EQ(qpdf.exit_status, 0) << args << qpdf.messages();
    return p;
  }

  std::string plain_;
};

// key_digits counts hex digits of the key qpdf shows: 10 means a 5-byte (40-bit) key and 32 means
// a 16-byte (128-bit) key. In the cases shown, ciphers 40, 5 and 1 all give revision 2 with a
// 40-bit key.
TEST_F(OutputEncryption, Option313ChoosesCipherAndPermissions) {
  struct Case {
    int cipher, flags;
    const char* revision;
    const char* p;
    int key_digits;
  } cases[] = {
      {40, 1, "2", "-1852", 10},   // print: bits 3 and 12
      {3, 2, "4", "-3376", 32},    // copy: bits 5 and 10
      {128, 4, "3", "-2584", 32},  // change: bits 4, 6, 9 and 11
      {5, 7, "2", "-4", 10},      {1, 0, "2", "-3904", 10},
  };
  // Each case writes over out.pdf, so every check reads only the file made by that case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cipher);
    std::string out = path("out.pdf");
    ASSERT_EQ(write_copy(out, plain_, nullptr,
                         [&](DocumentHandle& h, DocumentHandle&) {
                           return h.set_option(DocumentHandle::kOptionEncrypt, c.cipher, c.flags,
                                               "owner", "user");
                         }),
              1);
    // Starts at -1 so that a report that never stored a status cannot pass for 0.
    int status = -1;
    std::string as_user = report(out, "user", &status);
    EXPECT_EQ(status, 0) << as_user;
    EXPECT_EQ(value(as_user, "R"), c.revision);
    EXPECT_EQ(value(as_user, "P"), c.p);
    EXPECT_EQ(value(as_user, "Encryption key").size(), (size_t)c.key_digits);
    EXPECT_FALSE(as_owner(as_user));
    EXPECT_TRUE(as_owner(report(out, "owner")));
    // Without a password the page text cannot be read, which shows the content itself is encrypted
    // and not just marked as such; the pdftotext call below reads it with the user password.
    EXPECT_EQ(page_text(out, 2).find("plain page 2"), std::string::npos);  // no password
    std::string text =
        run_program({"pdftotext", "-upw", "user", "-f", "2", "-l", "2", out, "-"}).messages();
    EXPECT_NE(text.find("plain page 2"), std::string::npos) << text;
  }

  // No arguments: no encryption, also after it was set.
  std::string out = path("clear.pdf");
  // The second call has cipher 0 and null passwords, and must undo the cipher-3 encryption set
  // just before; it also returns 1.
  ASSERT_EQ(write_copy(out, plain_, nullptr,
                       [](DocumentHandle& h, DocumentHandle&) {
                         h.set_option(DocumentHandle::kOptionEncrypt, 3, 0, "o", "u");
                         return h.set_option(DocumentHandle::kOptionEncrypt, 0, 0, nullptr,
                                             nullptr);
                       }),
            1);
  std::string message;
  EXPECT_TRUE(check_pdf(out, 2, &message)) << message;
  // A search of the raw bytes confirms that no /Encrypt entry was written anywhere.
  EXPECT_EQ(read_file(out).find("/Encrypt"), std::string::npos);

  // An opened file keeps its own encryption.
  DocumentHandle opened;
  ASSERT_EQ(opened.open(plain_.c_str(), nullptr, nullptr), 1);
  // Option 313 is refused with 0 on a handle that opened an existing file.
  EXPECT_EQ(opened.set_option(DocumentHandle::kOptionEncrypt, 3, 0, "o", "u"), 0);
}

// A source encrypted with RC4, a 40-bit key and revision 3, which qpdf does
// not make: the writer's own values with the revision changed.
void write_rc4_40_revision_3(const std::string& path) {
  // The RC4 set-up is made first; its state is then copied, given revision 3 and a 5-byte key, and
  // installed again before any page is written, so all content uses the changed values. Under the
  // PDF standard security handler the user value is derived from a key that hashes the owner
  // value, so the owner value is computed first.
  PdwContext* ctx = pdw_create_file(path.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(pdw_setup_encryption(ctx, PDW_ENCRYPTION_RC4, 0, 16, "o", 1, "u", 1), 1);
  PdwEncryptionState e = ctx->encryption;
  e.revision = 3;
  e.key_length = 5;
  pdw_store_password(&e, 0, "o", 1);
  pdw_store_password(&e, 1, "u", 1);
  ASSERT_EQ(pdw_compute_owner_value(&e), 1);
  ASSERT_EQ(pdw_compute_user_value_r3(&e), 1);
  pdw_set_encryption_state(ctx, &e);
  for (int page = 0; page < 2; page++) {
    pdw_begin_page(ctx, 200, 200, 0);
    // Each page holds only a stroked line and no text, which is why the pdftotext check below
    // skips this source.
    pdw_write_string(ctx, "0 0 m 100 100 l S\n");
    pdw_end_page(ctx);
  }
  ASSERT_EQ(pdw_finish_file(ctx), 1);
}

TEST_F(OutputEncryption, Option177RepeatsTheSourceEncryption) {
  std::string r3_40 = path("r3-40.pdf");
  ASSERT_NO_FATAL_FAILURE(write_rc4_40_revision_3(r3_40));
  struct Case {
    const char* name;
    std::string source;
    const char* revision;
  } cases[] = {
      {"RC4-40", encrypted("rc4-40.pdf", "--allow-weak-crypto --encrypt u o 40 --print=n --"), "2"},
      {"RC4-128",
       encrypted("rc4-128.pdf",
                 "--allow-weak-crypto --encrypt u o 128 --use-aes=n --modify=none --"),
       "3"},
      {"AES-128", encrypted("aes-128.pdf", "--encrypt u o 128 --use-aes=y --extract=n --"), "4"},
      {"RC4-40 revision 3", r3_40, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Asserts that the source has the expected revision before copying, so that a mismatch found
    // later points at the copy and not at the source.
    std::string source = report(c.source, "u");
    ASSERT_EQ(value(source, "R"), c.revision) << source;
    std::string out = path("out.pdf");
    // Option 313 is set first to show that option 177 replaces it. The source handle is passed as
    // an integer holding its address, with flags 1.
    ASSERT_EQ(write_copy(out, c.source, "u",
                         [](DocumentHandle& h, DocumentHandle& in) {
                           // Replaces an encryption set before.
                           h.set_option(DocumentHandle::kOptionEncrypt, 3, 0, "x", "y");
                           return h.set_option(DocumentHandle::kOptionTakeEncryption,
                                               reinterpret_cast<intptr_t>(&in), 1, nullptr,
                                               nullptr);
                         }),
              1);
    int status = -1;
    std::string copy = report(out, "u", &status);
    EXPECT_EQ(status, 0) << copy;
    EXPECT_EQ(value(copy, "R"), c.revision);
    // Matching P and the shown encryption key proves the copy reuses the source's permissions and
    // its key, not merely the same cipher.
    EXPECT_EQ(value(copy, "P"), value(source, "P"));
    EXPECT_EQ(value(copy, "Encryption key"), value(source, "Encryption key"));
    EXPECT_TRUE(as_owner(report(out, "o")));
    if (c.source != r3_40) {
      std::string text =
          run_program({"pdftotext", "-upw", "u", "-f", "2", "-l", "2", out, "-"}).messages();
      EXPECT_NE(text.find("plain page 2"), std::string::npos) << text;
    }
  }
}

// AES-256 sources and sources with clear metadata are refused, and the test checks both outcomes
// that follow a refusal.
TEST_F(OutputEncryption, Option177RefusesWhatItCannotRepeat) {
  struct Case {
    const char* name;
    std::string source;
  } cases[] = {
      {"AES-256", encrypted("aes-256.pdf", "--encrypt u o 256 --")},
      {"clear metadata",
       encrypted("clear-metadata.pdf", "--encrypt u o 128 --use-aes=y --cleartext-metadata --")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refused: an output that asked for nothing else is written unencrypted.
    std::string out = path("out.pdf");
    // The refused option returns 0, yet the pages are still copied and close() succeeds, so the
    // output is a valid file with no encryption.
    EXPECT_EQ(write_copy(out, c.source, "u",
                         [](DocumentHandle& h, DocumentHandle& in) {
                           return h.set_option(DocumentHandle::kOptionTakeEncryption,
                                               reinterpret_cast<intptr_t>(&in), 1, nullptr,
                                               nullptr);
                         }),
              0);
    std::string message;
    EXPECT_TRUE(check_pdf(out, 2, &message)) << message;
    EXPECT_EQ(read_file(out).find("/Encrypt"), std::string::npos);
    EXPECT_NE(page_text(out, 2).find("plain page 2"), std::string::npos);

    // An encryption set before stays as it was.
    ASSERT_EQ(
        write_copy(out, c.source, "u",
                   [](DocumentHandle& h, DocumentHandle& in) {
                     // The lambda returns true only if option 177 was refused. Revision 4 then
                     // shows that the cipher-3 encryption from option 313 is still in place, since
                     // cipher 3 gave revision 4 in the first test.
                     EXPECT_EQ(h.set_option(DocumentHandle::kOptionEncrypt, 3, 0, "owner", "user"),
                               1);
                     return h.set_option(DocumentHandle::kOptionTakeEncryption,
                                         reinterpret_cast<intptr_t>(&in), 1, nullptr, nullptr) == 0;
                   }),
        1);
    int status = -1;
    std::string kept = report(out, "user", &status);
    EXPECT_EQ(status, 0) << kept;
    EXPECT_EQ(value(kept, "R"), "4");
  }
}

TEST_F(OutputEncryption, Option177FlagsAndUnencryptedSources) {
  std::string aes = encrypted("aes.pdf", "--encrypt u o 128 --use-aes=y --");
  std::string out = path("out.pdf");
  // Flags 0 keep an encryption set before.
  ASSERT_EQ(write_copy(out, aes, "u",
                       [](DocumentHandle& h, DocumentHandle& in) {
                         // Revision 2 afterwards is the cipher-40 result, which shows that option
                         // 177 with flags 0 did not replace it.
                         h.set_option(DocumentHandle::kOptionEncrypt, 40, 0, "owner", "user");
                         return h.set_option(DocumentHandle::kOptionTakeEncryption,
                                             reinterpret_cast<intptr_t>(&in), 0, nullptr, nullptr);
                       }),
            1);
  EXPECT_EQ(value(report(out, "user"), "R"), "2");
  // An unencrypted source switches encryption off; a null source does nothing.
  ASSERT_EQ(write_copy(out, plain_, nullptr,
                       [](DocumentHandle& h, DocumentHandle& in) {
                         h.set_option(DocumentHandle::kOptionEncrypt, 3, 0, "owner", "user");
                         // A source value of 0 still returns 1 but leaves the cipher-3 setting as
                         // it was. The unencrypted source passed next is what clears it.
                         EXPECT_EQ(h.set_option(DocumentHandle::kOptionTakeEncryption, 0, 1,
                                                nullptr, nullptr),
                                   1);
                         return h.set_option(DocumentHandle::kOptionTakeEncryption,
                                             reinterpret_cast<intptr_t>(&in), 1, nullptr, nullptr);
                       }),
            1);
  EXPECT_EQ(read_file(out).find("/Encrypt"), std::string::npos);
  // Only a new file takes a source's encryption.
  DocumentHandle in, opened;
  ASSERT_EQ(in.open(aes.c_str(), nullptr, "u"), 1);
  ASSERT_EQ(opened.open(plain_.c_str(), nullptr, nullptr), 1);
  // As with option 313, a handle that opened an existing file refuses option 177 with 0.
  EXPECT_EQ(opened.set_option(DocumentHandle::kOptionTakeEncryption,
                              reinterpret_cast<intptr_t>(&in), 1, nullptr, nullptr),
            0);
}

}  // namespace
