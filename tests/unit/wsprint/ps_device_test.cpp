// The PostScript device's page setup (sizes, margins, the output file) and the re-encoding of
// Latin-1 characters with its spare codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fstream>
#include <sstream>

#include "formatter/afm.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/files/ps_device.h"
#include "worksheet/model/document.h"
#include "worksheet/model/section.h"

namespace {

class RecordedBoxes : public ZMessageBoxes {
 public:
  void ShowError(const char* text, void*) override { shown.push_back(std::string("error: ") + text); }
  int AskQuery(const char*, int) override { return QUERY_YES; }
  void ShowInfo(const char* text) override { shown.push_back(std::string("info: ") + text); }
  void RingBell() override {}
  std::vector<std::string> shown;
};

struct PsFixture : ::testing::Test {
  PsFixture() {
    setMessageBoxes(&boxes);
    device = std::make_unique<ZPostScriptDevice>(new ZDocument, nullptr);
    char pattern[] = "/tmp/ps_device_testXXXXXX";
    directory = mkdtemp(pattern);
  }
  ~PsFixture() override {
    // Resetting the device first also ends its document, while the recording boxes are still
    // installed and the output directory still exists.
    device.reset();
    setMessageBoxes(nullptr);
    std::system(("rm -rf " + directory).c_str());
  }
  RecordedBoxes boxes;
  std::unique_ptr<ZPostScriptDevice> device;
  std::string directory;
};

TEST_F(PsFixture, PaperSizesInTenthsOfAPoint) {
  struct {
    int paper;
    bool landscape;
    int width, height;
  } cases[] = {
      {PAPER_LETTER, false, 6120, 7920}, {PAPER_LETTER, true, 7920, 6120}, {PAPER_LEGAL, false, 6120, 10080},
      {PAPER_A4, true, 8410, 5950},      {PAPER_CUSTOM, false, 1000, 2000},
  };
  // One device takes every setup in turn. Sizes are points times ten: a custom 100 x 200 gives
  // 1000 x 2000, and landscape swaps the sides, so letter turns from 6120 x 7920 into 7920 x 6120.
  // The default margins take 1080 off the width and 1440 off the height, with no floor at zero:
  // the custom page has a printable width of 1000 - 1080 = -80.
  for (const auto& c : cases) {
    ZPrintSettings settings;
    settings.paperKind = c.paper;
    settings.customWidth = 100;
    settings.customHeight = 200;
    settings.landscape = c.landscape;
    settings.outputFile.Assign((directory + "/out.ps").c_str());
    ASSERT_EQ(device->SetPageSetup(settings), 1);
    EXPECT_EQ(device->Width(), c.width) << c.paper << " " << c.landscape;
    EXPECT_EQ(device->Height(), c.height) << c.paper << " " << c.landscape;
    EXPECT_EQ(device->PrintableWidth(), c.width - 1080);
    EXPECT_EQ(device->PrintableHeight(), c.height - 1440);
  }
  // Sizes from a damaged preferences file are bounded, not overflowed.
  ZPrintSettings huge;
  // Ten times INT32_MAX does not fit in 32 bits. Sizes and margins stop at 10000000 tenths of a
  // point instead, and the sign is kept, so INT32_MIN gives -10000000.
  huge.paperKind = PAPER_CUSTOM;
  huge.customWidth = INT32_MAX;
  huge.customHeight = INT32_MIN;
  huge.left = INT32_MAX;
  huge.outputFile.Assign((directory + "/out.ps").c_str());
  ASSERT_EQ(device->SetPageSetup(huge), 1);
  EXPECT_EQ(device->Width(), 10000000);
  EXPECT_EQ(device->Height(), -10000000);
  EXPECT_EQ(device->LeftMargin(), 10000000);
}

// SetPageSetup itself creates the output file: 0666 under the mask 027 leaves 0640. The mask
// belongs to the whole process, so the old one is put back before the ASSERT that could end the
// test early.
TEST_F(PsFixture, TheOutputFileIsMadeUnderTheUmaskAndAMissingDirectoryRefused) {
  ZPrintSettings settings;
  settings.outputFile.Assign((directory + "/out.ps").c_str());
  const mode_t old = umask(027);
  EXPECT_EQ(device->SetPageSetup(settings), 1);
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat((directory + "/out.ps").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  settings.outputFile.Assign((directory + "/none/out.ps").c_str());
  EXPECT_EQ(device->SetPageSetup(settings), 0);
  settings.outputFile.Assign("");
  EXPECT_EQ(device->SetPageSetup(settings), 0);
}

TEST_F(PsFixture, Latin1CharactersMapToStandardCodesBlanksAndSpareCodes) {
  struct {
    unsigned char character;
    int code;
  } cases[] = {
      {'a', 'a'}, {160, 160}, {161, 161}, {164, 168}, {223, 251}, {166, ' '}, {215, ' '},
      {233, 176},  // the first re-encoded glyph takes the first spare code
      {169, 181}, {233, 176},
  };
  // All rows go through one device and their order matters, because spare codes are handed out as
  // new glyphs turn up. 233 gets 176, 169 then gets 181, and 233 keeps 176 when it comes again.
  // The blanks for 166 and 215 came earlier and used up no spare code.
  for (const auto& c : cases) EXPECT_EQ(device->MapCharacter(c.character), c.code) << int(c.character);
}

TEST_F(PsFixture, PastFortyGlyphsTheRestPrintAsBlanksWithOneNotice) {
  // The 55 re-encodable glyphs: 169, 172-174, 192-197, 199-207, 209-214, 217-220, 224-229, ...
  std::vector<unsigned char> glyphs = {169, 172, 173, 174};
  // The loop yields 64 codes less the 13 left out, 51, and with the four above 55. Forty take the
  // spare codes, so the last 15 come out as blanks, yet the notice appears once.
  for (int c = 192; c <= 255; ++c)
    if (c != 198 && c != 208 && c != 215 && c != 216 && c != 221 && c != 222 && c != 223 && c != 230 &&
        c != 240 && c != 247 && c != 248 && c != 253 && c != 254)
      glyphs.push_back(static_cast<unsigned char>(c));
  ASSERT_EQ(glyphs.size(), 55u);
  std::vector<int> codes;
  for (unsigned char g : glyphs) codes.push_back(device->MapCharacter(g));
  EXPECT_EQ(codes[39], 254);  // the last spare code
  for (std::size_t i = 40; i < codes.size(); ++i) EXPECT_EQ(codes[i], ' ');
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0],
            "info: Your document contains too many types of characters to fully\ntranslate.  Some characters "
            "will show as blanks.");
}

// A picture of 40 x 2 pixels: white, black, then greys; drawn by the document's root.
class Picture : public ZPixelSource {
 public:
  int PixelWidth() const override { return 40; }
  int PixelHeight() const override { return 2; }
  ZRgb PixelColour(int x, int y) const override {
    // The grey formula below would give 256 for white, one more than a byte holds; the expected
    // output has it as ff.
    if (y == 0 && x == 0) return ZRgb{255, 255, 255};
    if (y == 0 && x == 1) return ZRgb{0, 0, 0};
    return ZRgb{100, 150, 200};  // (59 x 150 + 30 x 100 + 11 x 200) x 256 / 25500 = 141
  }
};
class PictureRoot : public ZSection {
 public:
  void Draw(int, int, const ZRect&) override {
    // The rectangle is in tenths of a point: 800 x 40 is 80 x 4 points for 40 x 2 pixels.
    GetDevice()->DrawPixelImage(ZRect{100, 200, 800, 40}, &picture);
  }
  Picture picture;
};

TEST_F(PsFixture, PixelsPrintAsHexGreysThirtyFiveALine) {
  const char* orvex = std::getenv("ORVEX");
  ASSERT_NE(orvex, nullptr);
  afm_set_directory((std::string(orvex) + "/afm").c_str());
  device->GetDocument()->SetRoot(std::make_unique<PictureRoot>());
  ZPrintSettings settings;
  settings.outputFile.Assign((directory + "/pixels.ps").c_str());
  ASSERT_EQ(device->SetPageSetup(settings), 1);
  ASSERT_EQ(device->PrintDocument(), 1);
  ASSERT_EQ(device->FinishOutput(), 1);
  std::ifstream file(directory + "/pixels.ps");
  std::stringstream text;
  text << file.rdbuf();
  // 141 is 8d in hex. Lines break after 35 pixels, not at the end of a picture row: the 80 pixels
  // come as white, black and 33 greys, then 35, then 10, so the first row of 40 ends five pixels
  // into the second line.
  auto greys = [](int n) {
    std::string run;
    for (int i = 0; i < n; ++i) run += "8d";
    return run;
  };
  // Printed at two points a pixel: the matrix still maps the unit square onto the pixels. The
  // picture's bottom left: 10 + 54 points across, 792 - (24 + 72) up.
  const std::string expected =
      "/picstr 40 string def\n/drawbitmap \n{ 40 2 8 [40 0 0 -2 0 2]\n"
      "{ currentfile picstr readhexstring pop } image } def\n"
      "gsave\n64 696 translate\n80 4 scale\ndrawbitmap\n"
      "ff00" + greys(33) + "\n" + greys(35) + "\n" + greys(10) + "\ngrestore\n";
  EXPECT_NE(text.str().find(expected), std::string::npos) << text.str();
}

}  // namespace

namespace {

class StatusRecorder : public ZCommandStates {
 public:
  void UpdateToggleItem(int) override {}
  void SetStatusText(const char* text) override {
    // The suffix marks whether the page list existed when the text arrived, so the recorded
    // strings also give the order of events.
    const ZPageList* pages = device != nullptr ? device->GetPageList() : nullptr;
    shown.push_back(std::string(text) + (pages != nullptr ? " (paged)" : ""));
  }
  ZPostScriptDevice* device = nullptr;
  std::vector<std::string> shown;
};

// The status bar says what the printer's layout pass is doing while it runs, and is cleared
// once the pages are cut.
TEST_F(PsFixture, TheLayoutPassShowsItsStatusText) {
  const char* orvex = std::getenv("ORVEX");
  ASSERT_NE(orvex, nullptr);
  afm_set_directory((std::string(orvex) + "/afm").c_str());
  StatusRecorder status;
  status.device = device.get();
  applicationServices().application = &status;
  device->GetDocument()->SetRoot(std::make_unique<PictureRoot>());
  ZPrintSettings settings;
  settings.outputFile.Assign((directory + "/status.ps").c_str());
  ASSERT_EQ(device->SetPageSetup(settings), 1);
  EXPECT_EQ(device->PrintDocument(), 1);
  applicationServices().application = nullptr;
  // The second entry is an empty text plus the suffix: the message comes before the page list
  // exists, and the clearing after it.
  EXPECT_EQ(status.shown, (std::vector<std::string>{"Formatting document for the printer", " (paged)"}));
}

}  // namespace
