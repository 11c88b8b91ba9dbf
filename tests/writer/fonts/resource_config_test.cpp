// The resource configuration: file format, lookups with and without
// loading, the file's location, and malformed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/damage.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"

using sheaf_test::ScopedEnvironment;
using sheaf_test::TempFolder;
using sheaf_test::WriterErrors;

namespace {

struct Context {
  PdwContext* ctx = pdw_new();
  ~Context() { pdw_delete(ctx); }
  // The value or "<none>".
  std::string lookup(const char* category, const std::string& key, int load = 1) {
    const char* value = pdw_lookup_resource(ctx, category, key.c_str(), load);
    return value ? value : "<none>";
  }
};

// A configuration written to a file and named by the environment variable.
struct ConfigFile {
  TempFolder dir;
  std::string path = dir / "fonts.res";
  ScopedEnvironment env{PDW_RESOURCE_ENV, path.c_str()};
  explicit ConfigFile(const std::string& text) { sheaf_test::write_file(path, text); }
};

struct Case {
  const char* what;
  const char* text;
  const char* category;
  std::string key;
  std::string value;  // "<none>" when the lookup finds nothing
};

// Each case gets a fresh file and context. A header runs up to the first line that starts with
// ".". A line starting with "/" right after it sets a directory, without its first slash, for
// every later section. "==" skips the directory. "%" starts a comment, and "\" before "%" or "="
// stays in the text. A trailing "\" joins the next line with its leading blanks kept. The first of
// two equal keys wins.
TEST(ResourceConfig, FileFormat) {
  const std::string long_value(1021, 'x');
  const Case cases[] = {
      {"header skipped", "FontAFM\nA=header.afm\n.\nFontAFM\nB=b.afm\n.\n", "FontAFM", "A",
       "<none>"},
      {"header up to the first dot line", "% a header\nA=b\n.x\nFontAFM\nB=b.afm\n", "FontAFM", "B",
       "b.afm"},
      {"directory", ".\n/fonts\nFontAFM\nA=a.afm\n.\n", "FontAFM", "A", "fonts/a.afm"},
      {"absolute directory", ".\n//usr/share/fonts\nFontAFM\nA=a.afm\n.\n", "FontAFM", "A",
       "/usr/share/fonts/a.afm"},
      {"directory with ./", ".\n/./rel\nFontAFM\nA=a.afm\n.\n", "FontAFM", "A", "rel/a.afm"},
      {"lone slash keeps the value", ".\n/\nFontAFM\nA=./a.afm\n.\n", "FontAFM", "A", "./a.afm"},
      {"no directory drops ./", ".\nFontAFM\nA=./a.afm\n.\n", "FontAFM", "A", "a.afm"},
      {"directory stays in force", ".\n/d\nFontAFM\nA=a\n.\nFontPFM\nB=b\n.\n", "FontPFM", "B",
       "d/b"},
      {"doubled = ignores the directory", ".\n/fonts\nFontAFM\nA==./a.afm\n.\n", "FontAFM", "A",
       "a.afm"},
      {"doubled = keeps other values", ".\n/fonts\nFontAFM\nA==/x/a.afm\n.\n", "FontAFM", "A",
       "/x/a.afm"},
      {"escaped = stays in the key", ".\nFontAFM\na\\=b=c\n.\n", "FontAFM", "a\\=b", "c"},
      {"= as first character", ".\nFontAFM\n=x=y\n.\n", "FontAFM", "=x", "y"},
      {"line without =", ".\nFontAFM\nnothing\nA=a\n.\n", "FontAFM", "nothing", "<none>"},
      {"comment ends the value", ".\nFontAFM\nA=a.afm % note\n.\n", "FontAFM", "A", "a.afm"},
      {"escaped % stays", ".\nFontAFM\nA=a\\%b.afm%note\n.\n", "FontAFM", "A", "a\\%b.afm"},
      {"trailing blanks and CR", ".\r\nFontAFM\r\nA=a.afm \t\r\n.\r\n", "FontAFM", "A", "a.afm"},
      {"continuation", ".\nFontAFM\nA=long\\\n  part % c\n.\n", "FontAFM", "A", "long  part"},
      {"continuation over three lines", ".\nFontAFM\nA=a\\\nb\\\nc\n.\n", "FontAFM", "A", "abc"},
      {"empty line ends a continuation", ".\nFontAFM\nA=a\\\n\nB=b\n.\n", "FontAFM", "B", "b"},
      {"value before the empty line", ".\nFontAFM\nA=a\\\n\nB=b\n.\n", "FontAFM", "A", "a"},
      {"first of two keys", ".\nFontAFM\nA=first\nA=second\n.\n", "FontAFM", "A", "first"},
      {"unknown category dropped", ".\nFonts\nA=a\n.\n", "Fonts", "A", "<none>"},
      {"categories are case-sensitive", ".\nfontafm\nA=a\n.\n", "FontAFM", "A", "<none>"},
      {"keys are case-sensitive", ".\nFontAFM\nA=a\n.\n", "FontAFM", "a", "<none>"},
      {"end of file inside a section", ".\nEncoding\nE=e.enc", "Encoding", "E", "e.enc"},
      {"outline category", ".\nFontOutline\nF=f.pfb\n.\n", "FontOutline", "F", "f.pfb"},
      {"long line in pieces", nullptr, "FontAFM", "K", long_value},
  };
  for (const Case& c : cases) {
    // The generated value has 1498 characters, yet the expected value has only the first 1021.
    // Whatever the line reader accepts, a stored value comes back no longer than that.
    std::string text = c.text ? c.text : ".\nFontAFM\nK=" + std::string(1498, 'x') + "\n.\n";
    ConfigFile file(text);
    // A new context per case matters, because a context reads its file once, as a later test
    // shows.
    Context context;
    EXPECT_EQ(context.lookup(c.category, c.key), c.value) << c.what;
  }
}

// A lookup without loading neither reads the file nor sets loaded. After one loading lookup,
// non-loading lookups see the stored entries.
TEST(ResourceConfig, LoadsOnlyOnLookupWithLoading) {
  ConfigFile file(".\nFontAFM\nA=a.afm\n.\n");
  Context context;
  EXPECT_EQ(context.lookup(PDW_RESOURCE_AFM, "A", 0), "<none>");
  EXPECT_EQ(context.ctx->resources.loaded, 0);
  EXPECT_EQ(context.lookup(PDW_RESOURCE_AFM, "A", 1), "a.afm");
  EXPECT_EQ(context.lookup(PDW_RESOURCE_AFM, "A", 0), "a.afm");
}

TEST(ResourceConfig, ReportsWhatItCannotFind) {
  ConfigFile file(".\nFontAFM\nA=a.afm\n.\n");
  Context context;
  WriterErrors errors;
  // A known category without the key: nothing reported.
  EXPECT_EQ(context.lookup(PDW_RESOURCE_AFM, "B"), "<none>");
  EXPECT_TRUE(errors.reports().empty());
  // A category the file does not have: code 10 with the category.
  EXPECT_EQ(context.lookup(PDW_RESOURCE_PFM, "B"), "<none>");
  EXPECT_TRUE(errors.has(PDW_ERR_FORMAT, "FontPFM"));
  // Without loading, nothing is reported.
  errors.clear();
  EXPECT_EQ(context.lookup(PDW_RESOURCE_ENCODING, "B", 0), "<none>");
  EXPECT_TRUE(errors.reports().empty());
}

// The first loading lookup tries the missing file and reports IO with its path. The same context
// never tries again, even after the file appears: the count stays at 1 and the lookup stays empty.
TEST(ResourceConfig, MissingFileLeavesEveryLookupEmptyAndIsTriedOnce) {
  TempFolder dir;
  std::string path = dir / "absent.res";
  ScopedEnvironment env(PDW_RESOURCE_ENV, path.c_str());
  Context context;
  WriterErrors errors;
  EXPECT_EQ(context.lookup(PDW_RESOURCE_AFM, "A"), "<none>");
  EXPECT_TRUE(errors.has(PDW_ERR_IO, path));
  sheaf_test::write_file(path, ".\nFontAFM\nA=a.afm\n.\n");
  EXPECT_EQ(context.lookup(PDW_RESOURCE_AFM, "A"), "<none>");
  EXPECT_EQ(errors.count(PDW_ERR_IO), 1);
  // A new context reads the file that now exists.
  Context later;
  EXPECT_EQ(later.lookup(PDW_RESOURCE_AFM, "A"), "a.afm");
}

TEST(ResourceConfig, DefaultFileBesideTheProgramListsTheInstalledFonts) {
  // An unset variable and an empty one both fall back to the default file. Its entries are checked
  // against fonts installed under the usual Debian paths.
  for (const char* value : {(const char*)nullptr, ""}) {
    ScopedEnvironment env(PDW_RESOURCE_ENV, value);
    Context context;
    EXPECT_EQ(context.lookup(PDW_RESOURCE_AFM, "NimbusMonoPS-Bold"),
              "/usr/share/fonts/type1/urw-base35/NimbusMonoPS-Bold.afm");
    EXPECT_EQ(context.lookup(PDW_RESOURCE_OUTLINE, "NimbusMonoPS-Bold"),
              "/usr/share/fonts/type1/urw-base35/NimbusMonoPS-Bold.t1");
    EXPECT_EQ(context.lookup(PDW_RESOURCE_OUTLINE, "DejaVuSans"),
              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_EQ(context.lookup(PDW_RESOURCE_OUTLINE, "LiberationSans"),
              "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  }
}

TEST(ResourceConfig, LinesJoinAndSplitWithoutLimits) {
  TempFolder dir;
  std::string path = dir / "lines.txt";
  // 40 continued pieces of 1000 characters make one logical line.
  std::string text;
  // 40 pieces of 1000 characters plus "end" make 40003 characters. The last piece uses 'a' + 39 %
  // 26 = 'a' + 13 = 'n'.
  for (int i = 0; i < 40; i++) text += std::string(1000, 'a' + i % 26) + "\\\n";
  // Empty lines and a line holding only a comment produce no line. The final line, which has no
  // newline, is still returned.
  text += "end\n\n  % only a comment\n\n  lead % comment\nlast";
  sheaf_test::write_file(path, text);
  Context context;
  FILE* file = fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  std::vector<std::string> lines;
  // Starting at -1 shows that the reader wrote the flag, since the test expects 0 after the loop.
  int no_memory = -1;
  while (char* line = pdw_read_resource_line(context.ctx, file, &no_memory)) {
    lines.push_back(line);
    // Each line is freed with the same context that the reader allocated it from.
    pdw_free(context.ctx, line);
  }
  fclose(file);
  EXPECT_EQ(no_memory, 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 40003u);
  EXPECT_EQ(lines[0].substr(39000), std::string(1000, 'a' + 39 % 26) + "end");
  EXPECT_EQ(lines[1], "  lead");  // leading blanks stay; comments and trailing blanks go
  EXPECT_EQ(lines[2], "last");
}

// What a configuration holds is whole: every category is one of the four,
// every entry has its key and its value.
void expect_whole_entries(const PdwContext* ctx) {
  const std::vector<std::string> known = {PDW_RESOURCE_AFM, PDW_RESOURCE_OUTLINE,
                                          PDW_RESOURCE_ENCODING, PDW_RESOURCE_PFM};
  for (const PdwResourceCategory* c = ctx->resources.first; c; c = c->next) {
    ASSERT_NE(c->name, nullptr);
    EXPECT_NE(std::find(known.begin(), known.end(), c->name), known.end()) << c->name;
    for (const PdwResourceEntry* e = c->first; e; e = e->next) {
      EXPECT_NE(e->key, nullptr);
      EXPECT_NE(e->value, nullptr);
    }
  }
}

// A file cut anywhere gives every entry whose line it holds whole, and none
// that it holds nothing of; cut or corrupted, what it holds is whole.
TEST(ResourceConfig, TruncatedAndCorruptedFilesReadCleanly) {
  const std::string good =
      "header\n.\n/fonts\nFontAFM\nA=a.afm\nB==./b.afm % c\nC=c\\\nd\n.\n//abs\n"
      "FontOutline\nD\\=x=d.pfb\n.\nEncoding\nE=e.enc\n";
  const struct {
    const char* category;
    const char* key;
    const char* value;
    const char* lines;  // the entry's lines in the file
  } kEntries[] = {
      {PDW_RESOURCE_AFM, "A", "fonts/a.afm", "A=a.afm\n"},
      {PDW_RESOURCE_AFM, "B", "b.afm", "B==./b.afm % c\n"},
      {PDW_RESOURCE_AFM, "C", "fonts/cd", "C=c\\\nd\n"},
      {PDW_RESOURCE_OUTLINE, "D\\=x", "/abs/d.pfb", "D\\=x=d.pfb\n"},
      {PDW_RESOURCE_ENCODING, "E", "/abs/e.enc", "E=e.enc\n"},
  };
  TempFolder dir;
  std::string path = dir / "bad.res";
  ScopedEnvironment env(PDW_RESOURCE_ENV, path.c_str());
  unsigned seed = 7;
  for (size_t i = 0; i <= good.size(); i++) {
    // Every even i and the last one cut the file; every other i corrupts a copy instead, as the
    // next line shows.
    const bool cut = i % 2 == 0 || i == good.size();
    std::string text = good.substr(0, i);
    if (!cut) {  // corrupt a few bytes instead
      text = good;
      sheaf_test::corrupt_bytes(text, seed, 4);
    }
    SCOPED_TRACE((cut ? "cut at " : "corrupted, round ") + std::to_string(i));
    sheaf_test::write_file(path, text);
    Context context;
    for (const auto& entry : kEntries) {
      // The entry's lines occupy [start, end) in the good file.
      const size_t start = good.find(entry.lines), end = start + strlen(entry.lines);
      for (const char* category :
           {PDW_RESOURCE_AFM, PDW_RESOURCE_OUTLINE, PDW_RESOURCE_ENCODING, PDW_RESOURCE_PFM}) {
        const std::string value = context.lookup(category, entry.key);
        // In corrupted rounds the lookups still run, to exercise the reader, but their results are
        // not checked.
        if (!cut) continue;
        // A cut that ends strictly inside an entry's lines is left unchecked, since either outcome
        // is allowed. For example, a cut just after "C=c\" can keep a partial C or none at all.
        if (strcmp(category, entry.category) == 0 && i >= end) {
          EXPECT_EQ(value, entry.value) << entry.key;
        } else if (strcmp(category, entry.category) != 0 || i <= start) {
          EXPECT_EQ(value, "<none>") << category << " " << entry.key;
        }
      }
    }
    // Even where values were not checked, every stored category and entry must be whole.
    expect_whole_entries(context.ctx);
  }
}

}  // namespace
