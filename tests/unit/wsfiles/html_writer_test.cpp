// The HTML writer: names, escaping, the style markup, pages and GIF pictures in a scratch
// directory, the pictures read back by ImageMagick.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plot/gif_encoder.h"
#include "worksheet/files/html_writer.h"
#include "worksheet/files/styles.h"

namespace {

namespace fs = std::filesystem;

// Gives a test its own directory under /tmp and removes it with everything in it when the object
// goes out of scope. A writer that works in the directory is declared after it, so that it is
// destroyed first.
class Scratch {
 public:
  Scratch() {
    // mkdtemp writes the generated name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal. If the call fails, path stays empty.
    char pattern[] = "/tmp/orvex-htmlw-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path = pattern;
  }
  ~Scratch() { fs::remove_all(path); }
  std::string Read(const std::string& name) const {
    // Binary mode keeps the bytes as written. A file that is missing or empty gives an empty
    // string, so a page that was not made shows up as a failed comparison and not as an exception.
    std::ifstream in(path / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs a shell command inside the scratch directory and returns its standard output, so the
  // command can use names relative to the directory. Standard error is not collected, and a
  // command that cannot run gives an empty string.
  std::string Run(const std::string& command) const {
    std::string text;
    if (std::FILE* pipe = popen(("cd '" + path.string() + "' && " + command).c_str(), "r")) {
      char buffer[512];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
      pclose(pipe);
    }
    return text;
  }
  fs::path path;
};

// What one page holds after the markup calls.
template <typename Calls>
std::string page(Calls calls) {
  Scratch scratch;
  // OpenFile with an empty text opens the file at exactly this path, which is why the result can
  // be read back as sheet.html. Opening writes no head, so the returned text holds what the calls
  // wrote and nothing more.
  ZHtmlWriter writer((scratch.path / "sheet.html").c_str());
  if (!writer.OpenFile("", 0)) return "(not opened)";
  calls(writer);
  // The page is closed before it is read, so that the whole of its text is in the file by then.
  writer.CloseFile();
  return scratch.Read("sheet.html");
}

// A two-colour checkerboard of the given size: pixels where x + y is even take the colour, with
// (0, 0) among them, and the others are white.
class TestPicture : public ZPictureSource {
 public:
  TestPicture(int width, int height, std::uint32_t colour) : width_(width), height_(height), colour_(colour) {}
  void GetSize(int* width, int* height) override {
    *width = width_;
    *height = height_;
  }
  std::uint32_t GetPixelColour(int x, int y) override { return (x + y) % 2 == 0 ? colour_ : 0xFFFFFF; }

 private:
  int width_, height_;
  std::uint32_t colour_;
};

TEST(HtmlWriter, NamesFromPrefixMiddleAndSuffix) {
  ZNameGenerator pages;
  pages.Set("sheet", ".html", 0);
  ZString name;
  const char* expected[] = {"sheet1.html", "sheetTOC.html", "sheet2.html"};
  const char* texts[] = {nullptr, "TOC", nullptr};  // a given text leaves the counter alone
  for (int i = 0; i < 3; ++i) {
    // With a null text the generator uses its counter and steps it, so the calls give 1, TOC and
    // then 2, not 3.
    pages.MakeName(name, texts[i]);
    EXPECT_EQ(std::string(name.Chars()), expected[i]);
  }
  pages.ResetCounter();
  pages.MakeName(name, nullptr);
  EXPECT_EQ(std::string(name.Chars()), "sheet1.html");
  // A maximum cuts the prefix first, then the middle; the suffix never counts.
  const struct {
    int maximum;
    const char* text;
    const char* expected;
  } limits[] = {{8, "12", "abcdef12.x"}, {6, "12", "abcd12.x"}, {2, "123", "12.x"}, {0, "123", "abcdef123.x"}};
  // With maximum 6 and text "12" the middle takes two characters and the prefix keeps four,
  // "abcd". With maximum 2 and text "123" the prefix vanishes and the middle itself is cut to
  // "12". A maximum of 0 means no limit.
  for (const auto& c : limits) {
    ZNameGenerator limited;
    limited.Set("abcdef", ".x", c.maximum);
    limited.MakeName(name, c.text);
    EXPECT_EQ(std::string(name.Chars()), c.expected) << c.maximum;
  }
}

TEST(HtmlWriter, EscapesTextAttributesAndPaths) {
  // Newline becomes a break tag followed by a real newline, and tab becomes a numeric reference.
  // The byte 0xE9 is written by its unsigned value, 14 * 16 + 9 = 233; taken as a signed char it
  // would come out negative.
  EXPECT_EQ(page([](ZHtmlWriter& w) { w.PutText("a<b & c\nd>e\tf\xE9"); }), "a&lt;b &amp; c<br>\nd&gt;e&#9;f&#233;");
  // Attribute values are written between double quotes, so the double quote is escaped and the
  // single quote is left alone.
  EXPECT_EQ(page([](ZHtmlWriter& w) { w.PutAttribute("a&b<c>\"d'"); }), "a&amp;b&lt;c&gt;&quot;d'");
  // In a path, # and % have to be encoded, since a browser would read them as the start of a
  // fragment and of an escape. The slash stays as the directory separator.
  EXPECT_EQ(htmlPathReference("images/a b#%\"\xE9-._~.gif"), "images/a%20b%23%25%22%E9-._~.gif");
  EXPECT_EQ(page([](ZHtmlWriter& w) {
              // A link's address gets attribute escaping and not path encoding, so its # still
              // separates the page from the bookmark. A null target sends the link to the frame
              // named Content, the name that the frameset page gives its second frame.
              w.BeginLink("x.html#a\"b", nullptr);
              w.EndLink();
              w.BeginLink("y.html", "_top");
              w.EndLink();
              w.Anchor("bm<1>");
            }),
            "<a href=\"x.html#a&quot;b\" target=\"Content\"></a><a href=\"y.html\" target=\"_top\"></a>"
            "<a name=\"bm&lt;1&gt;\"></a>");
}

// Builds a style with the four attributes explicitly on or off. Points of 0 leave the size fields
// at their defaults, which is how the cases below ask for a style without a size.
ZCharStyle charStyle(int points, bool bold, bool italic, bool underline, bool fixed) {
  ZCharStyle style;
  if (points > 0) {
    style.sizeKind = SIZE_POINTS;
    style.size = static_cast<std::int16_t>(points);
  }
  style.bold = bold ? STYLE_ON : STYLE_OFF;
  style.italic = italic ? STYLE_ON : STYLE_OFF;
  style.underline = underline ? STYLE_ON : STYLE_OFF;
  style.pitch = fixed ? PITCH_FIXED : PITCH_VARIABLE;
  return style;
}

// Opening order is italic, bold, underline, tt, pre, font, and closing is the exact reverse. The
// font tag is written even when it has no attributes. Point sizes map to HTML sizes: 8 and 9 give
// 1, 10 gives 2, 12 and 13 give no size at all, 14 gives 4, and 25 gives 7.
TEST(HtmlWriter, CharacterStylesOpenAndCloseInOrder) {
  ZCharStyle red = charStyle(14, true, false, false, false);
  red.red = 255;
  red.colourSet = 1;
  ZCharStyle black = charStyle(12, false, false, false, false);  // the built-in styles' named black
  black.colourSet = 1;
  // A colour that is set but of the black kind writes no color attribute, unlike the red above,
  // which is written from its components.
  black.colourKind = COLOUR_KIND_BLACK;
  const struct {
    ZCharStyle style;
    const char* expected;
  } cases[] = {
      {red, "<b><font color=#FF0000 size=4>x</font></b>\n"},
      {charStyle(12, false, false, false, false), "<font>x</font>\n"},
      {black, "<font>x</font>\n"},
      {charStyle(0, false, false, false, false), "<font>x</font>\n"},
      {charStyle(8, true, true, true, true), "<i><b><u><tt><pre><font size=1>x</font></pre></tt></u></b></i>\n"},
      {charStyle(9, false, false, false, false), "<font size=1>x</font>\n"},
      {charStyle(10, false, false, false, false), "<font size=2>x</font>\n"},
      {charStyle(13, false, false, false, false), "<font>x</font>\n"},
      {charStyle(18, false, false, false, false), "<font size=5>x</font>\n"},
      {charStyle(24, false, false, false, false), "<font size=6>x</font>\n"},
      {charStyle(25, false, false, false, false), "<font size=7>x</font>\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page([&](ZHtmlWriter& w) {
                w.BeginCharStyle(&c.style);
                w.PutText("x");
                // The end call takes the same style again, because the style tells it which tags
                // to close. It also writes the newline, and does so even for a null style, as the
                // next check shows.
                w.EndCharStyle(&c.style);
              }),
              c.expected);
  }
  EXPECT_EQ(page([](ZHtmlWriter& w) {
              w.BeginCharStyle(nullptr);
              w.EndCharStyle(nullptr);
            }),
            "\n");
  const int alignments[] = {0, ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTRE, ALIGN_FULL};
  std::string paragraphs;
  for (int alignment : alignments) {
    ZParaStyle style;
    style.alignment = alignment;
    // Every alignment is written to a page of its own and the pages are joined. Alignment 0 and
    // full alignment both give a plain paragraph tag.
    paragraphs += page([&](ZHtmlWriter& w) {
      w.BeginParagraph(&style);
      w.EndParagraph();
    });
  }
  EXPECT_EQ(paragraphs, "<p></p>\n<p align=left></p>\n<p align=right></p>\n<p align=center></p>\n<p></p>\n");
}

// The head of every page and the frameset page, for an export file whose name needs escaping
// in text and percent-encoding in paths.
TEST(HtmlWriter, HeadAndFramesetLines) {
  Scratch scratch;
  ZHtmlWriter writer((scratch.path / "a b&c.html").c_str());
  ZString content;
  // A null text takes the next number from the title table, here 1. The frameset refers to that
  // page both in its Content frame and in the link for browsers without frames.
  writer.GetTitleTable().MakeName(content, nullptr);
  writer.SetImageName(content.Chars());
  ASSERT_TRUE(writer.OpenFile("", 0));
  writer.WriteFrameset();
  writer.CloseFile();
  EXPECT_EQ(scratch.Read("a b&c.html"),
            "<html>\n<head>\n<title>a b&amp;c.html</title>\n"
            "<!-- Created by Orvex V Release 5, IBM INTEL LINUX -->\n</head>\n"
            "<frameset cols=\"25%,*\">\n"
            "  <frame src=\"a%20b%26cTOC.html\" name=\"TableOfContents\">\n"
            "  <frame src=\"a%20b%26c1.html\" name=\"Content\">\n"
            "<noframes>\n"
            "Sorry, this document requires that your browser support frames. "
            "<a href=\"a%20b%26c1.html\" target=\"Content\">This link</a> will take you to a non-frames "
            "presentation of the document.\n"
            "</noframes>\n</frameset>\n</html>\n");
  // The same writer opens a second page after the first is closed. The given text goes into the
  // file name, while the title remains that of the export file.
  ASSERT_TRUE(writer.OpenFile("TOC", 0));
  writer.WriteHead(0);
  writer.WriteTail(0);
  writer.CloseFile();
  EXPECT_EQ(scratch.Read("a b&cTOC.html"),
            "<html>\n<head>\n<title>a b&amp;c.html</title>\n"
            "<!-- Created by Orvex V Release 5, IBM INTEL LINUX -->\n</head>\n"
            "<body bgcolor=\"FFFFFF\">\n</body>\n</html>\n");
  EXPECT_FALSE(writer.Failed());
}

// Pictures go into images/ when the export directory has one, beside the page when not; each
// is a GIF of the picture's size, and the page gets its tag.
TEST(HtmlWriter, PicturesAsGifFiles) {
  for (const bool imagesDirectory : {true, false}) {
    Scratch scratch;
    if (imagesDirectory) fs::create_directory(scratch.path / "images");
    // Only the tag's address and the file's place differ between the two rounds; the numbering and
    // the rest of the markup are the same.
    const std::string prefix = imagesDirectory ? "images/" : "";
    {
      ZHtmlWriter writer((scratch.path / "sheet.html").c_str());
      ASSERT_TRUE(writer.OpenFile("", 0));
      TestPicture math(30, 12, 0xFF0000);
      TestPicture plot(7, 5, 0x336699);
      // The third argument of 1 adds align=middle. The second picture has a null text and 0 there,
      // so its tag has neither alt nor align.
      EXPECT_EQ(writer.WriteImage(&math, "[Orvex Math]", 1, 0), 1);
      EXPECT_EQ(writer.WriteImage(&plot, nullptr, 0, 0), 1);
      EXPECT_EQ(writer.Depth(), 1);  // the image files are closed again
      writer.CloseFile();
      EXPECT_FALSE(writer.Failed());
    }
    EXPECT_EQ(scratch.Read("sheet.html"), "<img src=\"" + prefix + "sheet1.gif\" width=30 height=12 alt=\"[Orvex Math]\" align=middle>\n"
                                          "<img src=\"" + prefix + "sheet2.gif\" width=7 height=5>\n");
    // The %f format prints a file name without its directory, so one expected text serves both
    // rounds.
    EXPECT_EQ(scratch.Run("identify -format '%f %wx%h\\n' " + prefix + "sheet1.gif " + prefix + "sheet2.gif"),
              "sheet1.gif 30x12\nsheet2.gif 7x5\n");
  }
}

// An animation: palette passes over the frames, then one file across the frames and one tag.
TEST(HtmlWriter, AnimationInOneFile) {
  Scratch scratch;
  ZHtmlWriter writer((scratch.path / "sheet.html").c_str());
  ASSERT_TRUE(writer.OpenFile("", 0));
  TestPicture frames[] = {{9, 6, 0xFF0000}, {9, 6, 0x00FF00}, {9, 6, 0x0000FF}};
  // A later frame with no animation open is refused.
  EXPECT_EQ(writer.WriteImage(&frames[1], nullptr, 0, GIF_ANIMATION), 0);
  // The first pass shows every frame to the writer before any is written, for the palette. It
  // writes no tag and uses up no picture number: the file made afterwards is still sheet1.gif.
  for (int i = 0; i < 3; ++i) writer.WriteImageFile(&frames[i], GIF_ANIMATION | (i == 0 ? GIF_FIRST_FRAME : 0));
  for (int i = 0; i < 3; ++i) {
    // The flags have to mark both ends: frame 0 opens the file, frame 1 carries the animation flag
    // alone, and frame 2 closes the file.
    const unsigned flags = GIF_ANIMATION | (i == 0 ? GIF_FIRST_FRAME : 0) | (i == 2 ? GIF_LAST_FRAME : 0);
    EXPECT_EQ(writer.WriteImage(&frames[i], "plot", 0, flags), 1);
    // Between frames the picture file stays open on top of the page, giving depth 2; after the
    // last frame only the page is left.
    EXPECT_EQ(writer.Depth(), i < 2 ? 2 : 1);
  }
  writer.CloseFile();
  EXPECT_EQ(scratch.Read("sheet.html"), "<img src=\"sheet1.gif\" width=9 height=6 alt=\"plot\">\n");
  // ImageMagick prints one line for each frame, so three equal lines prove three frames in the one
  // file.
  EXPECT_EQ(scratch.Run("identify -format '%wx%h\\n' sheet1.gif"), "9x6\n9x6\n9x6\n");
}

// A file that cannot be made: no tag, nothing written, and the writer remembers the failure; a
// link planted at a page's name is not followed.
TEST(HtmlWriter, FilesThatCannotBeMade) {
  Scratch scratch;
  {
    ZHtmlWriter writer((scratch.path / "missing" / "sheet.html").c_str());
    EXPECT_EQ(writer.OpenFile("", 0), 0);
    TestPicture picture(2, 2, 0);
    EXPECT_EQ(writer.WriteImage(&picture, nullptr, 0, 0), 0);
    // Text put while no file is open is dropped, and the failure remembered from the open is still
    // reported afterwards.
    writer.PutText("nowhere");
    EXPECT_TRUE(writer.Failed());
  }
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the writer meets the link.
  std::ofstream(scratch.path / "victim.txt") << "kept\n";
  fs::create_symlink(scratch.path / "victim.txt", scratch.path / "sheet.html");
  ZHtmlWriter writer((scratch.path / "sheet.html").c_str());
  EXPECT_EQ(writer.OpenFile("", 0), 0);
  EXPECT_TRUE(writer.Failed());
  EXPECT_EQ(scratch.Read("victim.txt"), "kept\n");
}

}  // namespace
