// ZSettings: the worksheet program's preferences (".xorvexv5rc") and its parsed command line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kernellink/args.h"
#include "kernellink/link.h"
#include "worksheet/app/config_file.h"
#include "worksheet/app/zstring.h"

inline constexpr int PALETTE_UNSET = -500;
inline constexpr int PALETTE_COUNT = 3;  // Greek, Basic, Matrix
inline constexpr int SERVER_MODE_SHARED = 0;
inline constexpr int SERVER_MODE_PRIVATE = 1;
inline constexpr int SERVER_MODE_ANY = 2;
inline constexpr int CONNECTION_PIPE = 3;
inline constexpr int CONNECTION_TCP = 6;

// What the preferences ask of the display and the windows when they are read and saved.
struct ZSettingsDisplay {
  int screenWidth = 1024;
  int screenHeight = 768;
  // The palette windows' sizes (Greek, Basic, Matrix), learnt once from the windows themselves.
  int paletteWidth[PALETTE_COUNT] = {0, 0, 0};
  int paletteHeight[PALETTE_COUNT] = {0, 0, 0};
  // At save: the main window.
  bool mainMaximized = false;
  bool mainIconified = false;
  int mainX = 0, mainY = 0, mainWidth = 0, mainHeight = 0;
};

struct ZColour {
  int red = 255, green = 255, blue = 255;
  bool useDefault = false;
};

struct ZPrintSettings {
  int paperKind = 0;
  int customWidth = 612, customHeight = 792;
  int left = 54, right = 54, top = 72, bottom = 72;
  ZString outputFile;
  ZString printCommand;
  bool landscape = false, monochrome = true, pageNumbers = true, writeToFile = true;
};

struct ZPaletteSetting {
  int enabled = 0;
  int x = PALETTE_UNSET, y = PALETTE_UNSET;
};

// The defaults of the settings each kernel server's interface variables start from.
inline constexpr int PRETTY_PRINT_DEFAULT = 3;
inline constexpr int SHOW_ASSUMED_DEFAULT = 1;
inline constexpr const char* PLOT_DEVICE_DEFAULT = "inline";

class ZSettings {
 public:
  // Splits the command line, reads the file at the path, then the front-end options.
  ZSettings(int argc, const char* const* argv, const char* path, const ZSettingsDisplay& display = {});
  ~ZSettings();
  ZSettings(const ZSettings&) = delete;
  ZSettings& operator=(const ZSettings&) = delete;

  void Load();
  void ParseCommandLine();
  // Writes the preferences (not the recent files) back into the file.
  void Save();
  // The recent files, most recent first (at most four; empty entries are skipped on reading).
  std::vector<std::string> LoadRecentFiles();
  void SaveRecentFiles(const std::vector<std::string>& files);

  // The worksheets named on the command line: arguments that follow no option.
  std::vector<std::string> WorksheetFiles() const;
  bool GetWindowPosition(int* x, int* y) const;
  bool GetWindowSize(int* width, int* height) const;

  // On the current section.
  bool ReadBool(const char* key, bool fallback);
  int ReadInt(const char* key, int fallback);
  std::string ReadString(const char* key, const char* fallback);
  void WriteBool(const char* key, bool value);
  void WriteInt(const char* key, int value);
  void WriteString(const char* key, const std::string& value);

  ZSettingsDisplay& Display() { return display_; }
  ZConfigFile& File() { return *file_; }

  // Debug values.
  bool testMode = false;
  int debugLevel = 0;
  // Interface toggles.
  bool toolBar = true, contextBar = true, statusBar = true, balloonHelp = false;
  bool saveOptions = true, mainMaximized = false, documentsMaximized = false;
  int windowX = -1, windowY = -1, windowWidth = -1, windowHeight = -1;
  bool prompts = true, showInvisible = false, translateTypefaces = true;
  ZString orvexLib;
  ZColour helpBackground, plotBackground;
  int twoMathFontsSize = 18;
  int undoBufferLength = 15;
  ZPrintSettings print;
  bool htmlFrames = true, htmlLiveHelp = false;
  ZString liveHelpPrefix, liveHelpSuffix;
  int browserPercent = 30;
  bool typesetInput = false, palettesStickToGlass = false;
  KL_ArgList frontEndArguments;
  KL_ArgList kernelArguments;
  int queryFlag = 0;
  int serverMode = SERVER_MODE_SHARED;
  int connectionKind = CONNECTION_PIPE;
  std::unique_ptr<KL_LinkParams> pipeServer;
  std::unique_ptr<KL_LinkParams> tcpServer;  // only after -kth
  int prettyPrint = PRETTY_PRINT_DEFAULT, showAssumed = SHOW_ASSUMED_DEFAULT;
  ZString plotDevice{PLOT_DEVICE_DEFAULT};
  int lastRevisionStartup = -1;
  int splash = 1;
  ZPaletteSetting palettes[PALETTE_COUNT];
  int zoomPercent = 0;  // none of 100, 200, 300 until a zoom command sets it
  // File dialogs' starting directories ("" for the dialog's default) and the help manager's.
  std::string openDirectory, saveAsDirectory, hyperlinkDirectory, templateDirectory;
  bool helpSameWindow = false, helpAutoSearch = true, helpShowGoodness = true;
  double helpBrowserFraction = 0.3;

 private:
  void ReadColour(const char* key, const char* fallback, ZColour* colour);
  void WriteColour(const char* key, const ZColour& colour);
  void ReadPalettes(const int* defaultX, const int* defaultY);
  std::string ReadDirectory(const char* key);

  std::string path_;
  std::unique_ptr<ZConfigFile> file_;
  ZSettingsDisplay display_;
  std::string kernelProgram_ = "kserver";
  std::string kernelHost_;
  bool hostGiven_ = false;
  int kernelPort_ = 0;
};
