// Interface variables: the user-interface settings record, read and written by name.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

constexpr int PROMPT_BYTES = 128;
constexpr int PLOTDEVICE_BYTES = 24;
constexpr int PLOTOUTPUT_BYTES = 1024;
constexpr int PLOT_CODE_BYTES = 80;

struct PlotCodes {
  std::uint8_t count = 0;
  std::int8_t bytes[PLOT_CODE_BYTES] = {};
};

struct InterfaceSettings {
  char prompt[PROMPT_BYTES] = "> ";
  std::int32_t echo = 1;
  std::int32_t errorbreak = 1;
  std::int32_t test_mode = 0;
  std::int32_t quiet = 0;
  std::int32_t line_editor = 1;
  std::int32_t warnlevel = 3;
  std::int32_t screenwidth = 79;
  std::int32_t screenheight = 25;
  std::int32_t display = 1;  // the current statement ended with a semicolon
  std::int32_t errorcursor = 1;
  std::int32_t prettyprint = 1;
  std::int32_t verboseproc = 1;
  std::int32_t labelling = 1;
  std::int32_t indentamount = 4;
  std::int32_t labelwidth = 20;
  std::int32_t ansi = 0;
  std::int32_t showassumed = 1;
  char plotdevice[PLOTDEVICE_BYTES] = "char";
  char plotoutput[PLOTOUTPUT_BYTES] = "terminal";
  char* plotoptions = nullptr;  // owned copy, see set_owned_text
  PlotCodes preplot;
  PlotCodes postplot;
  double latexwidth = 5.0;  // inches; the language sees thousandths

  InterfaceSettings() = default;
  InterfaceSettings(const InterfaceSettings&) = delete;
  InterfaceSettings& operator=(const InterfaceSettings&) = delete;
  ~InterfaceSettings();
};

// The kernel's own record, updated before every SET is forwarded.
extern InterfaceSettings kernel_settings;

// Both answer an error NAME ("Error, ...") instead of raising.
Dag interface_set(Dag args, InterfaceSettings* record);
Dag interface_get(Dag args, InterfaceSettings* record);

// The front end's version text, answered for the variable version.
extern const char* (*interface_version_text)();

int set_owned_text(char** slot, const char* text);
void copy_text_bounded(char* destination, const char* source, std::size_t size);
