// The AFM reader: result codes of small files, what it keeps, damaged files, and the fonts of
// the installation.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "formatter/afm.h"

namespace {

// Builds font files from text pieces and checks what the reader makes of them. HEAD, WIDTHS,
// kern_pairs and TAIL are joined in file order, and a case leaves out or changes a piece to damage
// the file. Some tests pass the text through read_text to afm_read and see the result code; others
// write it to a temporary directory and call afm_load_font, which answers a font or null. The font
// directory is shared by the whole program, so tests that load by name set it first.
const std::string HEAD =
    "StartFontMetrics 4.1\n"
    "Comment a comment: with FontName inside\n"
    "FontName Test-Bold\n"
    "FullName Test Bold Face\n"
    "FamilyName Test\n"
    "Weight Bold\n"
    "ItalicAngle -12.5\n"
    "IsFixedPitch false\n"
    "FontBBox -168 -341 1000 1000\n"
    "UnderlinePosition -100\n"
    "UnderlineThickness 50\n"
    "Version 001.005\n"
    "Notice Made for the tests\n"
    "EncodingScheme AdobeStandardEncoding\n"
    "CapHeight 676\n"
    "XHeight 461\n"
    "Ascender 683\n"
    "Descender -217\n";

// Three entries the reader has to tell apart: a plain one, one with a ligature, and one with code
// -1, which has no place in arrays indexed by code. The first number after B is the left bearing,
// so A has width 722 and bearing 9.
const std::string WIDTHS =
    "StartCharMetrics 3\n"
    "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;\n"
    "C 65 ; WX 722 ; N A ; B 9 0 689 690 ; L f fi ;\n"
    "C -1 ; WX 500 ; N unencoded ; B 1 2 3 4 ;\n"
    "EndCharMetrics\n";

const std::string TAIL = "EndFontMetrics\n";

std::string kern_pairs(int n) {
  std::ostringstream out;
  out << "StartKernData\nStartKernPairs " << n << "\n";
  for (int i = 0; i < n; ++i) out << "KPX A y -" << i % 90 << "\n";
  out << "EndKernPairs\nEndKernData\n";
  return out.str();
}

struct Read {
  int code;
  AfmFont* font;
};

// Reads the text through a memory stream, without a file on disk. The const_cast only satisfies
// fmemopen's signature: mode r does not write. The caller owns the font and frees it whatever the
// code is.
Read read_text(const std::string& text, int what = AFM_GLOBAL_INFO | AFM_WIDTHS) {
  std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  EXPECT_NE(file, nullptr);
  Read r{};
  r.code = afm_read(file, &r.font, what);
  std::fclose(file);
  return r;
}

int code_of(const std::string& text) {
  Read r = read_text(text);
  afm_free_font(r.font);
  return r.code;
}

// Two rules show only when rows are compared. The keyword out of its section gives AFM_PARSE_ERROR
// when EndFontMetrics follows and AFM_EARLY_EOF when it does not, so the reader goes on after an
// error and the early end wins. EndFontMetrics also ends the file inside kerning pairs: 9
// announced, 1 present, still AFM_OK.
TEST(AfmRead, ResultCodes) {
  struct Case {
    const char* what;
    std::string text;
    int code;
  } cases[] = {
      {"a whole font", HEAD + WIDTHS + kern_pairs(3) + TAIL, AFM_OK},
      {"no kerning", HEAD + WIDTHS + TAIL, AFM_OK},
      {"ends in the global section", HEAD + TAIL, AFM_OK},
      {"hundreds of kerning pairs", HEAD + WIDTHS + kern_pairs(600) + TAIL, AFM_OK},
      {"track kerning and composites",
       HEAD + WIDTHS +
           "StartKernData\nStartTrackKern 1\nTrackKern -1 6 -0.5 72 -2\nEndTrackKern\n"
           "EndKernData\nStartComposites 1\nCC Aacute 2 ; PCC A 0 0 ; PCC acute 194 214 ;\n"
           "EndComposites\n" + TAIL,
       AFM_OK},
      {"EndFontMetrics inside kerning pairs", HEAD + WIDTHS + "StartKernPairs 9\nKPX A y -1\n" + TAIL,
       AFM_OK},
      {"empty file", "", AFM_EARLY_EOF},
      {"no EndFontMetrics after the widths", HEAD + WIDTHS, AFM_EARLY_EOF},
      {"no EndCharMetrics", HEAD + "StartCharMetrics 1\nC 32 ; WX 250 ;\n", AFM_EARLY_EOF},
      {"keyword without its value", "StartFontMetrics 4.1\nFontBBox 1 2", AFM_EARLY_EOF},
      {"kerning pairs never end", HEAD + WIDTHS + "StartKernPairs 2\nKPX A y -1\n", AFM_EARLY_EOF},
      {"a W entry among the widths",
       HEAD + "StartCharMetrics 1\nC 32 ; W 250 0 ; N space ;\nEndCharMetrics\n" + TAIL,
       AFM_PARSE_ERROR},
      {"an unknown word among the widths",
       HEAD + "StartCharMetrics 1\nC 32 ; WX 250 ; XY 1 ;\nEndCharMetrics\n" + TAIL,
       AFM_PARSE_ERROR},
      {"a keyword out of its section", HEAD + "KPX A y -1\n" + TAIL, AFM_PARSE_ERROR},
      {"a stray word after the widths", HEAD + WIDTHS + "Bogus\n" + TAIL, AFM_PARSE_ERROR},
      {"a width that is no number",
       HEAD + "StartCharMetrics 1\nC 32 ; WX wide ;\nEndCharMetrics\n" + TAIL, AFM_PARSE_ERROR},
      {"an italic angle out of range", "StartFontMetrics 4.1\nItalicAngle 1e999\n" + TAIL,
       AFM_PARSE_ERROR},
      {"a parse error, then the end of the file", HEAD + "KPX A y -1\n" + WIDTHS, AFM_EARLY_EOF},
      {"words that are no keywords are skipped", "StartFontMetrics 4.1\nStdHW 84\n" + TAIL, AFM_OK},
      {"a colon ends a token", "StartFontMetrics: 4.1\nFontName:Test\n" + TAIL, AFM_OK},
      {"carriage returns end lines", "StartFontMetrics 4.1\r\nFullName A B\r\nEndFontMetrics\r\n",
       AFM_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(code_of(c.text), c.code) << c.what;
}

TEST(AfmRead, KeepsGlobalInformationAndWidths) {
  Read r = read_text(HEAD + WIDTHS + kern_pairs(3) + TAIL);
  ASSERT_EQ(r.code, AFM_OK);
  const AfmGlobalInfo* g = r.font->global;
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->afm_version, "4.1");
  EXPECT_STREQ(g->font_name, "Test-Bold");
  EXPECT_STREQ(g->full_name, "Test Bold Face");
  EXPECT_STREQ(g->family_name, "Test");
  EXPECT_STREQ(g->weight, "Bold");
  EXPECT_FLOAT_EQ(g->italic_angle, -12.5f);
  EXPECT_EQ(g->is_fixed_pitch, 0);
  EXPECT_EQ(g->font_bbox.llx, -168);
  EXPECT_EQ(g->font_bbox.lly, -341);
  EXPECT_EQ(g->font_bbox.urx, 1000);
  EXPECT_EQ(g->font_bbox.ury, 1000);
  EXPECT_EQ(g->underline_position, -100);
  EXPECT_EQ(g->underline_thickness, 50);
  // Kept as text: as a number it would lose the leading zeros.
  EXPECT_STREQ(g->version, "001.005");
  EXPECT_STREQ(g->notice, "Made for the tests");
  EXPECT_STREQ(g->encoding_scheme, "AdobeStandardEncoding");
  EXPECT_EQ(g->cap_height, 676);
  EXPECT_EQ(g->x_height, 461);
  EXPECT_EQ(g->ascender, 683);
  EXPECT_EQ(g->descender, -217);
  // The count includes the unencoded entry, although its width is kept under no code.
  EXPECT_EQ(r.font->char_count, 3);
  EXPECT_EQ(r.font->widths[32], 250);
  EXPECT_EQ(r.font->left_bearings[32], 0);
  EXPECT_EQ(r.font->widths[65], 722);
  EXPECT_EQ(r.font->left_bearings[65], 9);
  // The unencoded character is stored nowhere; codes without an entry stay 0.
  for (int code = 0; code < AFM_CODES; ++code) {
    if (code != 32 && code != 65) {
      EXPECT_EQ(r.font->widths[code], 0) << code;
    }
  }
  afm_free_font(r.font);
}

TEST(AfmRead, FieldsAsWritten) {
  auto fixed_pitch = [](const std::string& line) {
    Read r = read_text("StartFontMetrics 4.1\n" + line + TAIL);
    EXPECT_EQ(r.code, AFM_OK) << line;
    int value = r.font->global->is_fixed_pitch;
    afm_free_font(r.font);
    return value;
  };
  // Only the exact word "false" means a proportional font.
  EXPECT_EQ(fixed_pitch("IsFixedPitch False\n"), 1);
  EXPECT_EQ(fixed_pitch("IsFixedPitch true\n"), 1);
  EXPECT_EQ(fixed_pitch("IsFixedPitch false\n"), 0);
  EXPECT_EQ(fixed_pitch(""), 0);

  // A code outside 0 to 255 stores nothing, and what selects the parts kept.
  Read r = read_text("StartFontMetrics 4.1\nStartCharMetrics 2\nC 300 ; WX 900 ; B 7 0 0 0 ;\n"
                     "C 66 ; WX 600 ;\nEndCharMetrics\n" + TAIL, AFM_WIDTHS);
  EXPECT_EQ(r.code, AFM_OK);
  EXPECT_EQ(r.font->global, nullptr);
  EXPECT_EQ(r.font->widths[66], 600);
  // 300 & 255 is 44: a reader that cut the code to a byte would have stored 900 and the bearing 7
  // there.
  EXPECT_EQ(r.font->widths[300 & 255], 0);
  EXPECT_EQ(r.font->left_bearings[300 & 255], 0);
  afm_free_font(r.font);
}

// AFM_TOKEN_BUFFER - 1 characters are kept, which leaves room for the closing zero byte. The
// result is still AFM_OK, so the cut is no error, and the overlong Comment must not upset the
// lines after it.
TEST(AfmRead, OverlongTokensAndLinesAreCut) {
  std::string word(10000, 'x');
  Read r = read_text("StartFontMetrics 4.1\nFontName " + word + "\nFullName " + word + " y\n" +
                     "Comment " + word + "\n" + TAIL);
  ASSERT_EQ(r.code, AFM_OK);
  EXPECT_EQ(std::string(r.font->global->font_name), std::string(AFM_TOKEN_BUFFER - 1, 'x'));
  EXPECT_EQ(std::string(r.font->global->full_name), std::string(AFM_TOKEN_BUFFER - 1, 'x'));
  afm_free_font(r.font);
}

// Gives each test a directory of its own and makes it the one afm_load_font looks in, so no test
// sees another's files.
class AfmFiles : public ::testing::Test {
 protected:
  std::string directory;
  void SetUp() override {
    // A writable array, since mkdtemp replaces the six X's in place.
    char pattern[] = "/tmp/afm_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    afm_set_directory(directory.c_str());
  }
  void TearDown() override { std::system(("rm -rf '" + directory + "'").c_str()); }
  // The stream is a temporary, so it is flushed and closed when the statement ends, before a load
  // reads the file. Opening truncates, so a loop can reuse one name.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(directory + "/" + name, std::ios::binary) << text;
  }
};

// The loader folds the reader's codes into null: NoEnd would be AFM_EARLY_EOF and WidthW
// AFM_PARSE_ERROR.
TEST_F(AfmFiles, LoadsByNameAndRefusesWhatCannotBeRead) {
  write("Good", HEAD + WIDTHS + TAIL);
  write("NoEnd", HEAD + WIDTHS);
  write("WidthW", HEAD + "StartCharMetrics 1\nC 32 ; W 250 0 ;\nEndCharMetrics\n" + TAIL);
  AfmFont* good = afm_load_font("Good");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->widths[65], 722);
  afm_free_font(good);
  EXPECT_EQ(afm_load_font("NoEnd"), nullptr);
  EXPECT_EQ(afm_load_font("WidthW"), nullptr);
  EXPECT_EQ(afm_load_font("Missing"), nullptr);
  EXPECT_EQ(afm_load_font(nullptr), nullptr);
  // On Linux a directory opens for reading and fails only at the first read, so this takes another
  // path than Missing.
  ASSERT_EQ(mkdir((directory + "/ADirectory").c_str(), 0700), 0);
  EXPECT_EQ(afm_load_font("ADirectory"), nullptr);
}

// Every prefix of a real font file is a damaged file: none may crash or be taken as a font, and
// neither may garbage.
TEST_F(AfmFiles, TruncatedAndGarbageFilesGiveNull) {
  std::string font = HEAD + WIDTHS + kern_pairs(20) + TAIL;
  // TAIL has 15 characters, so the longest cut stops before EndFontMetrics begins; a cut that kept
  // the whole word could pass as complete. Adding on the left avoids subtracting from an unsigned
  // size.
  for (std::size_t n = 0; n + TAIL.size() < font.size(); n += 7) {
    write("Cut", font.substr(0, n));
    AfmFont* cut = afm_load_font("Cut");
    EXPECT_EQ(cut, nullptr) << n;
    afm_free_font(cut);
  }
  // A fixed seed repeats the same bytes, so a failing trial can be run again.
  std::srand(26);
  for (int trial = 0; trial < 50; ++trial) {
    std::string garbage(2000 + trial * 97, '\0');
    for (char& c : garbage) c = static_cast<char>(std::rand() & 0xff);
    // Odd trials are garbage from the first byte. Even ones start with a valid HEAD, which takes
    // the reader through the global section before the garbage comes.
    write("Garbage", trial % 2 ? garbage : HEAD + garbage);
    AfmFont* read = afm_load_font("Garbage");
    EXPECT_EQ(read, nullptr) << trial;
    afm_free_font(read);
  }
}

// The fonts the installation provides, under the names the drivers and the formatter ask for.
TEST(AfmInstalled, EveryFontLoads) {
  const char* tree = std::getenv("ORVEX");
  // ORVEX must name the installed tree; a null pointer must not reach the std::string below.
  ASSERT_NE(tree, nullptr);
  afm_set_directory((std::string(tree) + "/afm").c_str());
  const char* names[] = {
      "Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic", "Symbol",
      "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
      "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
  };
  for (const char* name : names) {
    AfmFont* font = afm_load_font(name);
    ASSERT_NE(font, nullptr) << name;
    // The box must reach below and above the baseline, which also shows that afm_load_font keeps
    // the global part as well as the widths.
    EXPECT_LT(font->global->font_bbox.lly, 0) << name;
    EXPECT_GT(font->global->font_bbox.ury, 0) << name;
    EXPECT_GT(font->widths[' '], 0) << name;
    afm_free_font(font);
  }
  // The metrics are those of the standard fonts: Times-Bold's A and Courier's fixed pitch.
  AfmFont* bold = afm_load_font("Times-Bold");
  EXPECT_EQ(bold->widths['A'], 722);
  afm_free_font(bold);
  AfmFont* courier = afm_load_font("Courier");
  EXPECT_EQ(courier->widths['i'], 600);
  EXPECT_EQ(courier->widths['W'], 600);
  afm_free_font(courier);
}

}  // namespace
