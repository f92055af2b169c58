// The worksheet program's preferences and command line.
#include "worksheet/app/settings.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Keeps the program's preferences as public fields, filled from a grouped key/value file and the
// command line and written back on request. Construction splits the arguments, opens the file,
// loads the fields and then applies the front-end options. The typed read and write helpers act on
// whichever group was last selected on file_, so SetGroup has to come before them. Saving opens
// the file anew and copies the fields into it, taking the main window's geometry from display_,
// which the caller must bring up to date first.
constexpr int MIN_WINDOW_SIDE = 200;
constexpr int MAX_INT_DIGITS = 9;  // every such value fits an int
// These names are the prefixes of the palette keys, as in "Greek X", so changing one orphans the
// stored values. Their order must match the GREEK, BASIC and MATRIX indexes, which also select the
// sizes in display_.
constexpr const char* PALETTE_NAMES[PALETTE_COUNT] = {"Greek", "Basic", "Matrix"};
constexpr int GREEK = 0, BASIC = 1, MATRIX = 2;
constexpr int RECENT_FILES = 4;

// stat follows symbolic links, so a link to a directory counts as one. A path that is empty, gone
// or unreadable to stat gives false.
bool is_directory(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// The split has to come before Load, because Load searches kernelArguments for "-b" and may append
// the library path to it. A null path is kept as an empty string.
ZSettings::ZSettings(int argc, const char* const* argv, const char* path, const ZSettingsDisplay& display)
    : path_(path != nullptr ? path : ""), display_(display) {
  KL_ArgList all(argc, argv);
  KL_ArgList::SplitOptions(all, frontEndArguments, kernelArguments);
  file_ = std::make_unique<ZConfigFile>(path_);
  Load();
  ParseCommandLine();
}

ZSettings::~ZSettings() = default;

// ---- typed values ----

bool ZSettings::ReadBool(const char* key, bool fallback) {
  const std::string* value = file_->ReadKey(key);
  // Only a missing or empty value takes the fallback. Other text that is not recognised reads as
  // false even when the fallback is true, so "yes" gives false.
  if (value == nullptr || value->empty()) return fallback;
  return strcasecmp(value->c_str(), "true") == 0 || strcasecmp(value->c_str(), "on") == 0 ||
         *value == "1";
}

// Accepts plain decimal digits only. A sign, a space or a tenth digit gives the fallback: "612"
// reads as 612, while "-5" and "1234567890" do not count as numbers here. Negative results can
// therefore come only from the fallback.
int ZSettings::ReadInt(const char* key, int fallback) {
  const std::string* value = file_->ReadKey(key);
  if (value == nullptr || value->empty() || value->size() > MAX_INT_DIGITS) return fallback;
  int result = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return fallback;
    result = result * 10 + (c - '0');
  }
  return result;
}

std::string ZSettings::ReadString(const char* key, const char* fallback) {
  const std::string* value = file_->ReadKey(key);
  // An empty value is treated like a missing one, so storing an empty string brings the fallback
  // back at the next read.
  return value == nullptr || value->empty() ? std::string(fallback) : *value;
}

void ZSettings::WriteBool(const char* key, bool value) { file_->WriteKey(key, value ? "true" : "false"); }
void ZSettings::WriteInt(const char* key, int value) { file_->WriteKey(key, std::to_string(value)); }
void ZSettings::WriteString(const char* key, const std::string& value) { file_->WriteKey(key, value); }

// The fallback is written in the same syntax as the stored text and goes through the same parsing:
// either "default" in any case, or three decimal numbers.
void ZSettings::ReadColour(const char* key, const char* fallback, ZColour* colour) {
  std::string text = ReadString(key, fallback);
  if (strcasecmp(text.c_str(), "default") == 0) {
    colour->useDefault = true;
    return;
  }
  // Components that sscanf does not reach stay at 255, so "10 20" gives red 10, green 20 and blue
  // 255.
  int rgb[3] = {255, 255, 255};
  std::sscanf(text.c_str(), "%d %d %d", &rgb[0], &rgb[1], &rgb[2]);
  colour->useDefault = false;
  colour->red = rgb[0];
  colour->green = rgb[1];
  colour->blue = rgb[2];
}

void ZSettings::WriteColour(const char* key, const ZColour& colour) {
  if (colour.useDefault) {
    WriteString(key, "default");
    return;
  }
  // Three ints of up to 11 characters, two spaces and the terminator need 36 bytes at most.
  char text[48];
  std::snprintf(text, sizeof text, "%d %d %d", colour.red, colour.green, colour.blue);
  WriteString(key, text);
}

std::string ZSettings::ReadDirectory(const char* key) {
  std::string value = ReadString(key, "");
  // A stored directory that has since been removed comes back as "", which leaves the file dialog
  // on its own default.
  return is_directory(value) ? value : std::string();
}

// ---- reading ----

void ZSettings::Load() {
  // -1 marks a value as unknown for GetWindowPosition, GetWindowSize and the palette placement
  // below. Resetting here keeps an earlier load's geometry from surviving when the key is missing.
  windowX = windowY = windowWidth = windowHeight = -1;
  file_->SetGroup("Debug");
  testMode = ReadBool("Test Mode", false);
  debugLevel = ReadInt("Debug Level", 0);

  file_->SetGroup("Options");
  std::string window = ReadString("Window", "");
  if (!window.empty()) {
    int x = -1, y = -1, width = -1, height = -1;
    int got = std::sscanf(window.c_str(), "%d %d %d %d", &x, &y, &width, &height);
    windowX = got >= 1 ? x : -1;
    windowY = got >= 2 ? y : -1;
    // A size is taken only when all four numbers were read; with fewer, the position may be known
    // while the size stays -1.
    if (got >= 4) {
      width = std::max(width, MIN_WINDOW_SIDE);
      height = std::max(height, MIN_WINDOW_SIDE);
      // The screen limit is applied after the minimum, so on a screen smaller than MIN_WINDOW_SIDE
      // the screen's size wins.
      width = std::min(width, display_.screenWidth);
      height = std::min(height, display_.screenHeight);
      // Moves the window back so that its right edge is on the screen. With a 1024 wide screen, x
      // 900 and width 400 end at 1300, so x becomes 624. The lower bound of 0 keeps the result
      // from turning into the unknown mark.
      if (windowX + width > display_.screenWidth) windowX = std::max(display_.screenWidth - width, 0);
      if (windowY + height > display_.screenHeight) windowY = std::max(display_.screenHeight - height, 0);
      windowWidth = width;
      windowHeight = height;
    }
  }
  saveOptions = ReadBool("Save Options", true);
  toolBar = ReadBool("ToolBar", true);
  contextBar = ReadBool("ContextBar", true);
  statusBar = ReadBool("StatusBar", true);
  mainMaximized = ReadBool("MainWin Maximized", false);
  documentsMaximized = ReadBool("MDIWin Maximized", false);
  balloonHelp = ReadBool("Balloon Help", false);
  translateTypefaces = ReadBool("Translate Typefaces", true);
  twoMathFontsSize = ReadInt("Use Two Math Fonts Size", 18);
  ReadColour("HelpBGColor", "255 255 224", &helpBackground);
  ReadColour("PlotBGColor", "default", &plotBackground);
  std::string library = ReadString("OrvexLib", "");
  undoBufferLength = ReadInt("UndoBufferLength", 15);
  lastRevisionStartup = ReadInt("Last Revision Startup", -1);

  // A library path of the command line wins over the preference.
  bool library_given = false;
  for (int i = 0; i < kernelArguments.Count(); ++i)
    if (std::strcmp(kernelArguments.At(i), "-b") == 0) library_given = true;
  // The field keeps the stored path even when the command line names another library, so Save
  // writes the preference back and not the one-time override.
  orvexLib.Assign(library.c_str());
  if (!library.empty() && !library_given) {
    std::string cleaned;
    // Drops whitespace anywhere in the path, not just at its ends. The cast is needed because
    // isspace is undefined for negative char values.
    for (char c : library)
      if (!std::isspace(static_cast<unsigned char>(c))) cleaned.push_back(c);
    orvexLib.Assign(cleaned.c_str());
    kernelArguments.Append("-b");
    kernelArguments.Append(cleaned.c_str());
    kernelArguments.Append(nullptr);
  }

  file_->SetGroup("Worksheets");
  typesetInput = ReadBool("Typeset Input", false);
  prompts = ReadBool("Prompts", true);
  showInvisible = ReadBool("Show Invisible", false);
  prettyPrint = ReadInt("PrettyPrint", PRETTY_PRINT_DEFAULT);
  showAssumed = ReadInt("ShowAssumed", SHOW_ASSUMED_DEFAULT);
  plotDevice.Assign(ReadString("PlotDevice", PLOT_DEVICE_DEFAULT).c_str());

  file_->SetGroup("Files");
  openDirectory = ReadDirectory("Open");
  saveAsDirectory = ReadDirectory("SaveAs");
  hyperlinkDirectory = ReadDirectory("HyperLink");
  templateDirectory = ReadDirectory("Template");

  file_->SetGroup("Help");
  helpSameWindow = ReadBool("Same Window", false);
  helpAutoSearch = ReadBool("AutoSearch", true);
  helpShowGoodness = ReadBool("Show Goodness", true);
  browserPercent = ReadInt("Browser Percent", 30);
  // The fraction is the value to change at run time: Save recomputes browserPercent from it and
  // overwrites whatever that field held.
  helpBrowserFraction = browserPercent / 100.0;

  file_->SetGroup("PS Printer Setup");
  // The output file name is neither read from nor written to the preferences, so each load starts
  // with an empty one.
  print.outputFile.Assign("");
  print.paperKind = ReadInt("Paper Type", 0);
  print.customWidth = ReadInt("Custom Width", 612);
  print.customHeight = ReadInt("Custom Height", 792);
  print.left = ReadInt("Left Margin", 54);
  print.right = ReadInt("Right Margin", 54);
  print.top = ReadInt("Top Margin", 72);
  print.bottom = ReadInt("Bottom Margin", 72);
  print.printCommand.Assign(ReadString("Print Command", "lpr").c_str());
  print.landscape = ReadBool("Landscape", false);
  print.monochrome = ReadBool("Monochrome", true);
  print.pageNumbers = ReadBool("Page Numbers", true);
  print.writeToFile = ReadBool("Write to File", true);

  file_->SetGroup("Exports");
  htmlFrames = ReadBool("HTML Frames", true);
  htmlLiveHelp = ReadBool("HTML Live Help", false);
  liveHelpPrefix.Assign(ReadString("HTML Live Help Prefix", "").c_str());
  liveHelpSuffix.Assign(ReadString("HTML Live Help Suffix", "").c_str());

  file_->SetGroup("Palettes");
  palettesStickToGlass = ReadBool("Palettes Stick To Glass", false);
  // The first pass uses PALETTE_UNSET as the fallback to find out which positions are missing.
  // ReadInt rejects a minus sign, so a -500 that was saved earlier is also seen as missing.
  const int unset[PALETTE_COUNT] = {PALETTE_UNSET, PALETTE_UNSET, PALETTE_UNSET};
  ReadPalettes(unset, unset);
  bool any_unset = false;
  for (const ZPaletteSetting& p : palettes)
    if (p.x == PALETTE_UNSET || p.y == PALETTE_UNSET) any_unset = true;
  if (any_unset) {
    // Missing positions are worked out from the main window's rectangle. The whole screen stands
    // in for any part that is unknown, and for all of it when the window starts maximized, since
    // the stored geometry is then not what is displayed.
    int box_x = windowX < 0 || mainMaximized ? 0 : windowX;
    int box_y = windowY < 0 || mainMaximized ? 0 : windowY;
    int box_width = windowWidth < 0 || mainMaximized ? display_.screenWidth : windowWidth;
    int box_height = windowHeight < 0 || mainMaximized ? display_.screenHeight : windowHeight;
    int right = box_x + box_width;
    int middle = box_y + box_height / 2;
    const int* w = display_.paletteWidth;
    const int* h = display_.paletteHeight;
    // Basic uses Greek's width so that their left edges line up. With no stored window on a 1024
    // by 768 screen, right is 1024 and middle 384; a Greek palette 100 wide goes to (924, 384),
    // and a Basic palette 120 high goes to (924, 264), directly above it.
    const int x[PALETTE_COUNT] = {right - w[GREEK], right - w[GREEK], right - w[MATRIX]};
    const int y[PALETTE_COUNT] = {middle, middle - h[BASIC], middle - h[MATRIX]};
    // Reading again is harmless to stored coordinates, because the computed defaults apply only to
    // keys that gave no number.
    ReadPalettes(x, y);
  }
}

// Expects the "Palettes" group to be selected already. Both arrays must hold PALETTE_COUNT entries
// in the order of PALETTE_NAMES.
void ZSettings::ReadPalettes(const int* defaultX, const int* defaultY) {
  for (int i = 0; i < PALETTE_COUNT; ++i) {
    std::string name = PALETTE_NAMES[i];
    palettes[i].enabled = ReadBool((name + " Enabled").c_str(), false) ? 1 : 0;
    palettes[i].x = ReadInt((name + " X").c_str(), defaultX[i]);
    palettes[i].y = ReadInt((name + " Y").c_str(), defaultY[i]);
  }
}

// Options are applied in the order given, so a later one overrides an earlier one. For example,
// "-km p" also selects the pipe connection, but a following "-kd r" switches it to TCP.
void ZSettings::ParseCommandLine() {
  KL_ArgIterator options(frontEndArguments);
  KL_OptionPair pair;
  bool first = true;
  while (options.NextOption(pair) != 0) {
    if (first) {  // the program's name
      first = false;
      continue;
    }
    if (pair.option == nullptr) continue;  // a worksheet to open
    std::string option = pair.option;
    const char* value = pair.value;
    // An option without a value gets a letter that matches none of the cases, so "-km" or "-kd"
    // alone changes nothing.
    char letter = value != nullptr ? value[0] : '\0';
    if (option == "km") {
      if (letter == 'a') serverMode = SERVER_MODE_ANY;
      if (letter == 'p') {
        serverMode = SERVER_MODE_PRIVATE;
        connectionKind = CONNECTION_PIPE;
      }
      if (letter == 'q') queryFlag = 2;
      if (letter == 's') serverMode = SERVER_MODE_SHARED;
    } else if (option == "kp") {
      queryFlag = 1;
    } else if (option == "kd") {
      if (letter == 'l') connectionKind = CONNECTION_PIPE;
      if (letter == 'r') connectionKind = CONNECTION_TCP;
    } else if (option == "kpipeserver" && value != nullptr) {
      kernelProgram_ = value;
    } else if (option == "kth" && value != nullptr) {
      kernelHost_ = value;
      hostGiven_ = true;
    } else if (option == "ktp" && value != nullptr) {
      kernelPort_ = std::atoi(value);
    } else if (option == "nosplash") {
      splash = 0;
    }
  }
  // The link parameters are built after the loop so that host, port and program may come in any
  // order. A port without a host is stored but creates no TCP parameters.
  pipeServer = std::make_unique<KL_LinkParams>(KL_LinkParams::CONNECT_PIPES, kernelProgram_.c_str());
  if (hostGiven_)
    tcpServer = std::make_unique<KL_LinkParams>(KL_LinkParams::CONNECT_TCP, nullptr,
                                                kernelHost_.c_str(), kernelPort_);
}

std::vector<std::string> ZSettings::WorksheetFiles() const {
  std::vector<std::string> files;
  KL_ArgIterator options(frontEndArguments);
  KL_OptionPair pair;
  bool first = true;
  while (options.NextOption(pair) != 0) {
    // The first entry is the program's name and must not be opened as a worksheet. The files keep
    // their command-line order.
    if (!first && pair.option == nullptr && pair.value != nullptr) files.emplace_back(pair.value);
    first = false;
  }
  return files;
}

bool ZSettings::GetWindowPosition(int* x, int* y) const {
  // Zero is a valid coordinate; only negative values mean unknown. On false the caller's variables
  // are left untouched, so they can hold defaults beforehand.
  if (windowX < 0 || windowY < 0) return false;
  *x = windowX;
  *y = windowY;
  return true;
}

bool ZSettings::GetWindowSize(int* width, int* height) const {
  // Can fail while GetWindowPosition succeeds, since Load accepts a position without a complete
  // size.
  if (windowWidth < 0 || windowHeight < 0) return false;
  *width = windowWidth;
  *height = windowHeight;
  return true;
}

// ---- writing ----

void ZSettings::Save() {
  // Read again, so that what other programs changed meanwhile survives.
  file_ = std::make_unique<ZConfigFile>(path_);
  // Taken from the window's state at save time, replacing the value that Load read.
  mainMaximized = display_.mainMaximized;
  documentsMaximized = false;

  file_->SetGroup("Options");
  // A maximized or iconified window has no useful normal geometry, so the "Window" value already
  // in the file is left as it was for the next start.
  if (!display_.mainMaximized && !display_.mainIconified) {
    char window[64];
    std::snprintf(window, sizeof window, "%d %d %d %d", display_.mainX, display_.mainY,
                  display_.mainWidth, display_.mainHeight);
    WriteString("Window", window);
  }
  WriteBool("MainWin Maximized", mainMaximized);
  WriteBool("MDIWin Maximized", documentsMaximized);
  WriteBool("ToolBar", toolBar);
  WriteBool("ContextBar", contextBar);
  WriteBool("StatusBar", statusBar);
  WriteBool("Save Options", saveOptions);
  WriteBool("Balloon Help", balloonHelp);
  WriteBool("Translate Typefaces", translateTypefaces);
  WriteInt("Use Two Math Fonts Size", twoMathFontsSize);
  WriteString("OrvexLib", orvexLib.Chars());
  WriteColour("HelpBGColor", helpBackground);
  WriteColour("PlotBGColor", plotBackground);
  WriteInt("UndoBufferLength", undoBufferLength);
  WriteInt("Last Revision Startup", lastRevisionStartup);

  file_->SetGroup("Worksheets");
  WriteBool("Typeset Input", typesetInput);
  WriteBool("Prompts", prompts);
  WriteBool("Show Invisible", showInvisible);
  WriteInt("PrettyPrint", prettyPrint);
  WriteInt("ShowAssumed", showAssumed);
  std::string device = plotDevice.Chars();
  // Any other device is not stored, and the file keeps its previous value.
  if (device == "inline" || device == "window") WriteString("PlotDevice", device);

  file_->SetGroup("Files");
  WriteString("Open", openDirectory);
  WriteString("SaveAs", saveAsDirectory);
  WriteString("HyperLink", hyperlinkDirectory);
  // Checked again here because the directory may have disappeared, or the field may have been
  // changed, since it was loaded.
  WriteString("Template", is_directory(templateDirectory) ? templateDirectory : std::string());

  file_->SetGroup("Help");
  WriteBool("Same Window", helpSameWindow);
  WriteBool("AutoSearch", helpAutoSearch);
  WriteBool("Show Goodness", helpShowGoodness);
  // Rounding is needed because the product can fall just below the whole number: 0.29 * 100.0 is
  // slightly under 29, and truncation would lose a percent on saving.
  browserPercent = static_cast<int>(std::lround(helpBrowserFraction * 100.0));
  WriteInt("Browser Percent", browserPercent);

  file_->SetGroup("PS Printer Setup");
  WriteInt("Paper Type", print.paperKind);
  WriteInt("Custom Width", print.customWidth);
  WriteInt("Custom Height", print.customHeight);
  WriteInt("Left Margin", print.left);
  WriteInt("Right Margin", print.right);
  WriteInt("Top Margin", print.top);
  WriteInt("Bottom Margin", print.bottom);
  WriteString("Print Command", print.printCommand.Chars());
  WriteBool("Landscape", print.landscape);
  WriteBool("Monochrome", print.monochrome);
  WriteBool("Page Numbers", print.pageNumbers);
  WriteBool("Write To File", print.writeToFile);

  file_->SetGroup("Exports");
  WriteBool("HTML Frames", htmlFrames);
  WriteBool("HTML Live Help", htmlLiveHelp);
  WriteString("HTML Live Help Prefix", liveHelpPrefix.Chars());
  WriteString("HTML Live Help Suffix", liveHelpSuffix.Chars());

  file_->SetGroup("Palettes");
  for (int i = 0; i < PALETTE_COUNT; ++i) {
    std::string name = PALETTE_NAMES[i];
    WriteBool((name + " Enabled").c_str(), palettes[i].enabled != 0);
    WriteInt((name + " X").c_str(), palettes[i].x);
    WriteInt((name + " Y").c_str(), palettes[i].y);
  }
  WriteBool("Palettes Stick To Glass", palettesStickToGlass);
  file_->Save();
}

// Reads from the file as last opened, without refreshing it, and leaves "Files" as the current
// group. Gaps close up: if FileMRU1 is empty, FileMRU2 becomes the first entry.
std::vector<std::string> ZSettings::LoadRecentFiles() {
  std::vector<std::string> files;
  file_->SetGroup("Files");
  for (int n = 1; n <= RECENT_FILES; ++n) {
    std::string value = ReadString(("FileMRU" + std::to_string(n)).c_str(), "");
    if (!value.empty()) files.push_back(value);
  }
  return files;
}

// Opens the file afresh so that only the recent-file keys differ from what is on disk; changed
// preference fields are not written here.
void ZSettings::SaveRecentFiles(const std::vector<std::string>& files) {
  file_ = std::make_unique<ZConfigFile>(path_);
  file_->SetGroup("Files");
  for (int n = 1; n <= RECENT_FILES; ++n) {
    std::size_t i = static_cast<std::size_t>(n - 1);
    // Slots beyond the list are written empty so that old names do not reappear. With two files,
    // FileMRU3 and FileMRU4 are cleared; entries after the fourth are dropped.
    WriteString(("FileMRU" + std::to_string(n)).c_str(), i < files.size() ? files[i] : std::string());
  }
  file_->Save();
}
