// The PostScript device's page setup (sizes, margins, the output file) and the re-encoding of
// Latin-1 characters with its spare codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "worksheet/app/error_frames.h"
#include "worksheet/files/ps_device.h"
#include "worksheet/model/document.h"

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
}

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
  for (const auto& c : cases) EXPECT_EQ(device->MapCharacter(c.character), c.code) << int(c.character);
}

TEST_F(PsFixture, PastFortyGlyphsTheRestPrintAsBlanksWithOneNotice) {
  // The 55 re-encodable glyphs: 169, 172-174, 192-197, 199-207, 209-214, 217-220, 224-229, ...
  std::vector<unsigned char> glyphs = {169, 172, 173, 174};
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

}  // namespace
