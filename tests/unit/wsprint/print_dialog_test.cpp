// The print dialog without a display: settings in and out of its controls, the destination and
// paper choices, the refusal of an empty file name, the suggested file names, its kit table;
// and the print command with a temporary file sent to the print command.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formatter/afm.h"
#include "tests/support/test_device.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/print_dialog.h"
#include "worksheet/app/print_dialog_kit.h"
#include "worksheet/model/document.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/section.h"
#include "worksheet/model/text.h"

namespace {

// A dialog in memory: what the controller set, and what the user changed.
class MemorySurface : public ZPrintDialogSurface {
 public:
  // A test types into a field by writing to texts directly, which does not notify the controller.
  void SetText(ZPrintControl c, const std::string& text) override { texts[c] = text; }
  std::string GetText(ZPrintControl c) const override {
    auto it = texts.find(c);
    return it != texts.end() ? it->second : "";
  }
  void SetChecked(ZPrintControl c, bool on) override { checked[c] = on; }
  bool IsChecked(ZPrintControl c) const override {
    auto it = checked.find(c);
    return it != checked.end() && it->second;
  }
  void Enable(ZPrintControl c, bool on) override { enabled[c] = on; }
  void Focus(ZPrintControl c) override { focus = c; }
  void ShowError(const char* text) override { errors.push_back(text); }
  void EndOk() override { ended = true; }

  std::map<ZPrintControl, std::string> texts;
  // Tests read these with operator[], which adds false for a control the controller never set, so
  // EXPECT_FALSE also holds for an untouched control.
  std::map<ZPrintControl, bool> checked, enabled;
  int focus = -1;
  std::vector<std::string> errors;
  // EndOk only raises this flag, so a test that calls Ok again must first set it back to false.
  bool ended = false;
};

// A4 paper, printed through a command. The custom size and the file name are filled in although
// these choices leave them unused, so the tests can check that values behind disabled fields
// survive.
ZPrintSettings sample() {
  ZPrintSettings s;
  s.paperKind = 2;
  s.customWidth = 500;
  s.customHeight = 700;
  s.left = 10, s.right = 20, s.top = 30, s.bottom = 40;
  s.outputFile.Assign("w.ps");
  s.printCommand.Assign("lpr -P office");
  s.landscape = true;
  s.monochrome = false;
  s.pageNumbers = false;
  s.writeToFile = false;
  return s;
}

// SetSettings writes to the surface and GetSettings reads back into a fresh object, so the values
// checked in out have gone through the dialog. The enabled flags follow the choices: A4 turns the
// custom width off, and printing through a command turns the command field on and the file name
// off.
TEST(PrintDialog, SettingsComeBackAsTheyWent) {
  MemorySurface surface;
  ZPrintDialog dialog(&surface);
  dialog.SetSettings(sample());
  EXPECT_TRUE(surface.checked[PRINT_PAPER_A4]);
  EXPECT_FALSE(surface.checked[PRINT_PAPER_LETTER]);
  EXPECT_FALSE(surface.enabled[PRINT_CUSTOM_WIDTH]);
  EXPECT_TRUE(surface.enabled[PRINT_COMMAND]);
  EXPECT_FALSE(surface.enabled[PRINT_FILE_NAME]);
  EXPECT_TRUE(surface.checked[PRINT_COLOUR]);
  ZPrintSettings out;
  dialog.GetSettings(&out);
  const ZPrintSettings in = sample();
  EXPECT_EQ(out.paperKind, in.paperKind);
  EXPECT_EQ(out.customWidth, 500);
  EXPECT_EQ(out.customHeight, 700);
  EXPECT_EQ(out.left + out.right + out.top + out.bottom, 100);
  EXPECT_STREQ(out.outputFile.Chars(), "w.ps");
  EXPECT_STREQ(out.printCommand.Chars(), "lpr -P office");
  EXPECT_TRUE(out.landscape);
  EXPECT_FALSE(out.monochrome);
  EXPECT_FALSE(out.pageNumbers);
  EXPECT_FALSE(out.writeToFile);
}

TEST(PrintDialog, ChoicesEnableTheirFieldsAndAFieldWithoutANumberKeepsTheValue) {
  MemorySurface surface;
  ZPrintDialog dialog(&surface);
  dialog.SetSettings(sample());
  // Choosing a destination switches the two fields and also moves the focus to the one now in use.
  dialog.ChooseToFile();
  EXPECT_TRUE(surface.enabled[PRINT_FILE_NAME]);
  EXPECT_FALSE(surface.enabled[PRINT_COMMAND]);
  EXPECT_EQ(surface.focus, PRINT_FILE_NAME);
  dialog.ChooseToPrinter();
  EXPECT_EQ(surface.focus, PRINT_COMMAND);
  dialog.ChoosePaper(3);
  EXPECT_TRUE(surface.enabled[PRINT_CUSTOM_WIDTH]);
  EXPECT_TRUE(surface.enabled[PRINT_CUSTOM_HEIGHT]);
  // The whole field must be a number: 12pt is not read as 12, so the left margin stays 10, while
  // the blank in front of 300 is accepted.
  surface.texts[PRINT_MARGIN_LEFT] = "12pt";
  surface.texts[PRINT_CUSTOM_WIDTH] = " 300";
  ZPrintSettings out = sample();
  dialog.GetSettings(&out);
  EXPECT_EQ(out.paperKind, 3);
  EXPECT_EQ(out.left, 10);
  EXPECT_EQ(out.customWidth, 300);
}

TEST(PrintDialog, AnEmptyFileNameIsRefusedOnlyWhenPrintingToAFile) {
  MemorySurface surface;
  ZPrintDialog dialog(&surface);
  ZPrintSettings s = sample();
  s.outputFile.Assign("");
  dialog.SetSettings(s);
  dialog.Ok();  // to the printer: the empty name does not matter
  EXPECT_TRUE(surface.ended);
  surface.ended = false;
  dialog.ChooseToFile();
  // ChooseToFile has already put the focus on the file name, so it is moved away here; only then
  // does the check below show that the refusal itself brings it back.
  surface.focus = PRINT_COMMAND;
  dialog.Ok();
  EXPECT_FALSE(surface.ended);
  ASSERT_EQ(surface.errors.size(), 1u);
  EXPECT_EQ(surface.errors[0], "You must specify a filename.");
  EXPECT_EQ(surface.focus, PRINT_FILE_NAME);
  surface.texts[PRINT_FILE_NAME] = "x.ps";
  dialog.Ok();
  EXPECT_TRUE(surface.ended);
}

class HelpDocument : public ZDocument {
 public:
  int GetDocumentKind() const override { return DOCUMENT_HELP; }
};

TEST(PrintDialog, SuggestedFileNames) {
  // A file name wins over a title. Its last extension is replaced: a.b.oxw gives a.b.ps, and
  // notes, which has none, gives notes.ps. The dot in /home/u.v/notes belongs to a directory, so
  // nothing is cut there. Without a file name, the help document takes its title, plot giving
  // plot.ps, while the plain document titled Untitled (1) gets untitled.ps.
  struct {
    const char* fileName;
    const char* title;
    bool help;
    const char* suggested;
  } cases[] = {
      {"/home/u/work.oxw", nullptr, false, "/home/u/work.ps"},
      {"notes", nullptr, false, "notes.ps"},
      {"/home/u.v/notes", nullptr, false, "/home/u.v/notes.ps"},
      {"a.b.oxw", "T", true, "a.b.ps"},
      {nullptr, "plot", true, "plot.ps"},
      {nullptr, "Untitled (1)", false, "untitled.ps"},
  };
  for (const auto& c : cases) {
    ZDocument* document = c.help ? new HelpDocument : new ZDocument;
    if (c.fileName != nullptr) document->SetFileName(c.fileName);
    if (c.title != nullptr) document->SetTitle(c.title);
    EXPECT_EQ(suggestedPrintFileName(document), c.suggested);
    delete document;  // no device holds it
  }
}

TEST(PrintDialog, TheKitTableIsSound) { EXPECT_EQ(kit::CheckDialogSpec(printDialogSpec()), ""); }

// The runner the print command shows: the user turns off printing to a file.
class ToPrinter : public ZPrintDialogRunner {
 public:
  explicit ToPrinter(std::string command) : command(std::move(command)) {}
  bool Run(ZPrintSettings* settings) override {
    // The suggestion is already in outputFile when the dialog runs, so it is copied before
    // anything changes.
    suggested = settings->outputFile.Chars();
    settings->writeToFile = false;
    settings->printCommand.Assign(command.c_str());
    return true;
  }
  std::string command;
  std::string suggested;
};

class Recorded : public ZMessageBoxes {
 public:
  void ShowError(const char* text, void*) override { shown.push_back(text); }
  int AskQuery(const char*, int) override { return QUERY_YES; }
  void ShowInfo(const char* text) override { shown.push_back(text); }
  void RingBell() override {}
  std::vector<std::string> shown;
};

// The first run hands the output to a cat command that copies its standard input to a file the
// test can read; the second uses a command that fails. TMPDIR points to a directory of the test's
// own, so the listing at the end can show that neither run left a temporary file behind.
TEST(PrintCommand, WithoutPrintingToAFileTheCommandReadsATemporaryFileThatGoes) {
  const char* orvex = std::getenv("ORVEX");
  ASSERT_NE(orvex, nullptr);
  afm_set_directory((std::string(orvex) + "/afm").c_str());
  char pattern[] = "/tmp/print_commandXXXXXX";
  const std::string dir = mkdtemp(pattern);
  ASSERT_EQ(setenv("TMPDIR", dir.c_str(), 1), 0);
  Recorded boxes;
  setMessageBoxes(&boxes);

  auto* document = new ZDocument;
  auto keeper = std::make_unique<TestDevice>(document);  // the window's device keeps the document
  auto root = std::make_unique<ZSection>();
  auto para = std::make_unique<ZParagraph>();
  para->InsertChild(std::make_unique<ZText>(-1, "Printed words"), nullptr, INSERT_AFTER);
  root->InsertChild(std::move(para), nullptr, INSERT_AFTER);
  document->SetRoot(std::move(root));
  document->SetFileName((dir + "/sheet.oxw").c_str());

  ZPrintSettings settings;
  ToPrinter runner("cat >'" + dir + "/printed'");
  EXPECT_EQ(printDocumentCommand(document, keeper.get(), ZRatio{1, 1}, &settings, &runner), 1);
  EXPECT_EQ(runner.suggested, dir + "/sheet.ps");
  std::ifstream printed(dir + "/printed");
  std::stringstream text;
  text << printed.rdbuf();
  EXPECT_EQ(text.str().rfind("%!PS-Adobe-2.0\n", 0), 0u);
  EXPECT_NE(text.str().find("(Printed words) show"), std::string::npos);
  struct stat st {};
  EXPECT_NE(stat((dir + "/sheet.ps").c_str(), &st), 0);  // the suggested name was not written

  // A non-zero exit status counts as failure: the call returns 0 and shows one error box. The
  // count of one also shows that the first run, recorded by the same boxes, raised no message.
  runner.command = "exit 3";
  EXPECT_EQ(printDocumentCommand(document, keeper.get(), ZRatio{1, 1}, &settings, &runner), 0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0],
            "An error was encountered while sending\nthe output to the printer. Please check the\nprint command "
            "syntax before trying again.");
  // The document ends with its last device, so keeper is held until both runs are over. boxes is a
  // local and must be uninstalled before the test returns.
  keeper.reset();
  setMessageBoxes(nullptr);
  unsetenv("TMPDIR");
  // Nothing but the command's own output is left in the temporary directory.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir + "')\" = printed").c_str()), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
