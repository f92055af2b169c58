// The preferences file and the command line.
#include <string>
#include <vector>

#include "support.h"
#include "worksheet/app/settings.h"

namespace {

using wstest::ReadFile;
using wstest::WriteFile;

// Each test gets its own scratch directory and preferences path. A test loads settings from given
// text, checks the fields, and where saving matters calls Save and compares the file's text.
class SettingsTest : public ::testing::Test {
 protected:
  // Rewrites the whole file first, so a second Load in one test starts from the given text and not
  // from what an earlier Save left there.
  std::unique_ptr<ZSettings> Load(const std::string& text, std::vector<const char*> argv = {"xorvex"}) {
    WriteFile(path_, text);
    return std::make_unique<ZSettings>(static_cast<int>(argv.size()), argv.data(), path_.c_str(), display_);
  }
  // Copies the entries into strings so that a comparison looks at their characters and not at
  // pointers.
  static std::vector<std::string> Arguments(const KL_ArgList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.emplace_back(list.At(i));
    return out;
  }
  // Must stay declared before path_, whose initializer calls dir_.Path; members are initialized in
  // declaration order.
  wstest::ScratchDir dir_;
  std::string path_ = dir_.Path(".xorvexv5rc");
  // Handed to the constructor, which already uses it to place palettes, so a test sets sizes here
  // before calling Load.
  ZSettingsDisplay display_;
};

TEST_F(SettingsTest, AFreshFileGivesTheDefaultsAndIsCreatedAtTheFirstSave) {
  // Built directly because Load would create the file. This also covers an argument count of 0
  // with a null argv.
  auto s = std::make_unique<ZSettings>(0, nullptr, path_.c_str(), display_);
  EXPECT_TRUE(s->toolBar);
  EXPECT_TRUE(s->saveOptions);
  EXPECT_FALSE(s->mainMaximized);
  EXPECT_EQ(s->undoBufferLength, 15);
  EXPECT_EQ(s->twoMathFontsSize, 18);
  EXPECT_EQ(s->helpBackground.blue, 224);
  EXPECT_TRUE(s->plotBackground.useDefault);
  EXPECT_STREQ(s->plotDevice.Chars(), "inline");
  EXPECT_STREQ(s->print.printCommand.Chars(), "lpr");
  EXPECT_EQ(s->lastRevisionStartup, -1);
  EXPECT_EQ(s->prettyPrint, 3);
  EXPECT_FALSE(s->GetWindowPosition(nullptr, nullptr));
  EXPECT_STREQ(s->pipeServer->program, "kserver");
  // The pipe description exists from the start, while the TCP one stays null until an option such
  // as -kth asks for it.
  EXPECT_EQ(s->tcpServer, nullptr);
  s->Save();
  std::string text = ReadFile(path_);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("[Options]\nWindow=0 0 0 0\nMainWin Maximized=false\n", 0), 0u) << text;
  EXPECT_EQ(text.find("Test Mode"), std::string::npos);
  EXPECT_NE(text.find("\n\n[Worksheets]\n"), std::string::npos);
  EXPECT_NE(text.find("Write To File=true\n"), std::string::npos);
  // Palettes never placed go beside the main window's box (the screen here).
  EXPECT_NE(text.find("Greek X=1024\nGreek Y=384\n"), std::string::npos);
}

// The tool bar defaults to true, so the empty value shows the default being kept, while an unknown
// word such as "yes" reads as false.
TEST_F(SettingsTest, ValuesOfEachFormReadAsTheirDefaultWhenMalformed) {
  struct Case {
    const char* value;
    bool toolBar;
  } cases[] = {{"TRUE", true}, {"on", true}, {"1", true}, {"yes", false}, {"", true}, {"0", false}};
  for (const Case& c : cases)
    EXPECT_EQ(Load(std::string("[Options]\nToolBar=") + c.value + "\n")->toolBar, c.toolBar) << c.value;

  // A bad number falls back as a whole, but a colour does so by component: "10 x" keeps red 10,
  // gives green 255 and still counts as a colour of its own.
  auto s = Load("[Options]\nUndoBufferLength=-3\nUse Two Math Fonts Size=1x\nHelpBGColor=10 x\n");
  EXPECT_EQ(s->undoBufferLength, 15);
  EXPECT_EQ(s->twoMathFontsSize, 18);
  EXPECT_EQ(s->helpBackground.red, 10);
  EXPECT_EQ(s->helpBackground.green, 255);
  EXPECT_FALSE(s->helpBackground.useDefault);
}

TEST_F(SettingsTest, TheWindowIsKeptOnTheScreen) {
  // The width 100 is raised to 200 and the height 5000 cut to the screen's 768. A full-height
  // window only fits at y 0, so 60 becomes 0, while x 50 can stay.
  auto s = Load("[Options]\nWindow=50 60 100 5000\n");
  int x, y, width, height;
  ASSERT_TRUE(s->GetWindowPosition(&x, &y));
  ASSERT_TRUE(s->GetWindowSize(&width, &height));
  EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{50, 0, 200, 768}));
}

TEST_F(SettingsTest, UnsetPalettesArePlacedBesideTheMainWindowAndAStoredPlaceWins) {
  display_.paletteWidth[0] = 100;  // Greek
  display_.paletteHeight[1] = 50;  // Basic
  display_.paletteWidth[2] = 80;   // Matrix
  display_.paletteHeight[2] = 70;
  // A negative coordinate counts as unset, so Greek X=-20 is replaced by 600 - 100 = 500. Matrix
  // gets 600 - 80 = 520, and y 130 puts its lower edge at 130 + 70 = 200, half the window's
  // height.
  auto s = Load("[Options]\nWindow=0 0 600 400\n[Palettes]\nGreek X=-20\nBasic X=7\nBasic Y=8\n");
  EXPECT_EQ(s->palettes[0].x, 500);
  EXPECT_EQ(s->palettes[0].y, 200);
  EXPECT_EQ(s->palettes[1].x, 7);
  EXPECT_EQ(s->palettes[1].y, 8);
  EXPECT_EQ(s->palettes[2].x, 520);
  EXPECT_EQ(s->palettes[2].y, 130);
}

TEST_F(SettingsTest, TheLibraryPathIsCleanedAndPassedOnUnlessTheCommandLineGivesOne) {
  auto s = Load("[Options]\nOrvexLib=/opt/ orvex /lib\n", {"xorvex", "-q"});
  // The stored path loses its spaces and follows the user's own arguments as a -b pair.
  EXPECT_EQ(Arguments(s->kernelArguments),
            (std::vector<std::string>{"xorvex", "-q", "-b", "/opt/orvex/lib"}));
  s->Save();
  EXPECT_NE(ReadFile(path_).find("OrvexLib=/opt/orvex/lib\n"), std::string::npos);

  s = Load("[Options]\nOrvexLib=/opt/ orvex /lib\n", {"xorvex", "-b", "/mine"});
  EXPECT_EQ(Arguments(s->kernelArguments), (std::vector<std::string>{"xorvex", "-b", "/mine"}));
  // With -b on the command line the stored value is left exactly as read, spaces included.
  EXPECT_STREQ(s->orvexLib.Chars(), "/opt/ orvex /lib");
}

// Section and key names match whatever their case and keep the file's spelling; only known values
// are rewritten, as "off" becomes "false".
TEST_F(SettingsTest, SavingKeepsWhatTheProgramDoesNotKnowAndTheNamesAsWritten) {
  const std::string original =
      "; my settings\n"
      "[options]\n"
      "TOOLBAR=off\n"
      "Mystery Key=42\n"
      "MDIWin Maximized=true\n"
      "\n"
      "[Worksheets]\n"
      "PlotDevice=window\n"
      "\n"
      "[Elsewhere]\n"
      "kept=yes\n";
  auto s = Load(original);
  EXPECT_FALSE(s->toolBar);
  EXPECT_TRUE(s->documentsMaximized);
  s->plotDevice.Assign("x11");  // taken from the active worksheet: not a device to keep
  s->Save();
  // Save updates this field as well as the file, so the value read from the file has to be checked
  // before saving.
  EXPECT_FALSE(s->documentsMaximized);
  std::string text = ReadFile(path_);
  EXPECT_EQ(text.rfind("; my settings\n\n[options]\nTOOLBAR=false\nMystery Key=42\nMDIWin Maximized=false\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("PlotDevice=window\n"), std::string::npos);
  EXPECT_NE(text.find("\n[Elsewhere]\nkept=yes\n"), std::string::npos);
  EXPECT_EQ(text.find("[Options]"), std::string::npos);
  // Another save changes nothing more.
  s->Save();
  // The blank line put after the leading comment must not be added again.
  EXPECT_EQ(ReadFile(path_), text);
}

// The first two cases hold the same options in opposite order: the later of -km and -kd decides
// the connection, and the private mode survives both. An unknown mode or a -kd without its value
// changes nothing.
TEST_F(SettingsTest, TheCommandLineIsSplitAndItsOptionsAppliedLeftToRight) {
  struct Case {
    std::vector<const char*> argv;
    int kind;
    int mode;
    std::vector<std::string> files;
  } cases[] = {
      {{"xorvex", "-km", "p", "-kd", "r"}, CONNECTION_TCP, SERVER_MODE_PRIVATE, {}},
      {{"xorvex", "-kd", "r", "-km", "p"}, CONNECTION_PIPE, SERVER_MODE_PRIVATE, {}},
      {{"xorvex", "-km", "x", "-kd"}, CONNECTION_PIPE, SERVER_MODE_SHARED, {}},
      {{"xorvex", "a.oxw", "-nosplash", "b.oxw"}, CONNECTION_PIPE, SERVER_MODE_SHARED, {"a.oxw"}},
      {{"xorvex", "-km", "all", "c.oxw"}, CONNECTION_PIPE, SERVER_MODE_ANY, {"c.oxw"}},
  };
  for (const Case& c : cases) {
    auto s = Load("", c.argv);
    EXPECT_EQ(s->connectionKind, c.kind);
    EXPECT_EQ(s->serverMode, c.mode);
    EXPECT_EQ(s->WorksheetFiles(), c.files);
  }
  auto s = Load("", {"xorvex", "-T", "10", "-kth", "calc", "-ktp", "6000", "-q", "-kpipeserver",
                     "/opt/ks", "-Lx", "w.oxw"});
  // The connection options are taken out together with their values, and so is the worksheet name.
  // "-T" keeps its "10", which is not mistaken for a file.
  EXPECT_EQ(Arguments(s->kernelArguments), (std::vector<std::string>{"xorvex", "-T", "10", "-q", "-Lx"}));
  EXPECT_EQ(s->WorksheetFiles(), std::vector<std::string>{"w.oxw"});
  EXPECT_STREQ(s->pipeServer->program, "/opt/ks");
  ASSERT_NE(s->tcpServer, nullptr);
  EXPECT_STREQ(s->tcpServer->host, "calc");
  EXPECT_EQ(s->tcpServer->port, 6000);
  EXPECT_EQ(s->splash, 1);
}

TEST_F(SettingsTest, RecentFilesAreReadMostRecentFirstAndWrittenWithEmptyGaps) {
  auto s = Load("[Files]\nFileMRU1=/a\nFileMRU3=/c\n");
  // The missing FileMRU2 is skipped, so the list has no empty entry.
  EXPECT_EQ(s->LoadRecentFiles(), (std::vector<std::string>{"/a", "/c"}));
  s->SaveRecentFiles({"/x", "/y"});
  // Keys already in the file keep their place and new ones follow, hence 1, 3, 2, 4. Two names
  // leave entries 3 and 4 empty, which clears the old "/c".
  EXPECT_NE(ReadFile(path_).find("FileMRU1=/x\nFileMRU3=\nFileMRU2=/y\nFileMRU4=\n"), std::string::npos)
      << ReadFile(path_);
}

}  // namespace
