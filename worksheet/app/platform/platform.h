// The X11 answers to the worksheet's platform questions: file names, single-byte text, display
// and widget services, and hooks that mark where another platform acts.
#pragma once

#include <cstdio>
#include <string>

class ZString;

namespace kit {
class OutputDevice;
class Window;
}  // namespace kit

// In a namespace of its own: `remove` would otherwise replace the C library's.
namespace platform {

// Files and paths.
const char* settingsFilePath();
// A new temporary file, created empty with mode 0600 and opened for writing and reading, and its
// name; stream is null (and name empty) when no file could be made. The caller closes it.
struct TempFile {
  std::FILE* stream = nullptr;
  std::string name;
};
TempFile tempFileName();
int remove(const char* name);
const char* fileNameOf(const char* path);

// Text as single-byte characters.
int charSize();
int nextCharPos(const char* text, int position);
int prevCharPos(const char* text, int position);
int charBoundary(const char* text, int position);
int isWideChar(int character);
int canBreakBefore(const char* text, int position);
int canBreakAfter(const char* text, int position);
int platformMultiByteText();

// Platform answers.
int platformShortFileNames();
int platformTranslatesFonts();
int platformNeedsCommandRefresh();
int plotAbortRequested();
long deviceColourCount(const kit::OutputDevice& device);
void* platformDeviceData(kit::Window& window);
void platformReleaseDeviceData(void* data);
void platformWindowDefaults(kit::Window& window, int& a, int& b);

// Hooks that do nothing on X11.
void plotDrawHook();
void reportFatalErrorHook(const char* text);
void platformEarlyStartup();
void platformStartup();
void platformShutdown();

// Display and widgets.
void flushDisplay();
void syncDisplay();
void drainEvents();
void repaintMainWindow();
void getWidgetSize(short& width, short& height, kit::Window& window);
void getWidgetPosition(short& x, short& y, kit::Window& window);
void setWidgetSize(kit::Window& window, short width, short height);
void realizeUnmapped(kit::Window& window);
void enableTraversal(kit::Window& window);
void activateOnTab(kit::Window& window);
int charBearingDifference(const kit::OutputDevice& device, char a, char b);

// The X cut buffer 0: fetch appends its bytes to the string and answers 1, or 0 when it holds
// none; store puts a non-empty string there (an empty one leaves the buffer as it is).
int fetchCutBuffer(ZString& text);
void storeCutBuffer(const ZString& text);

}  // namespace platform
