// ZInterfaceSettings: one kernel server's interface variables, filled from the worksheet's
// settings, with the worksheet's own plot device "default" and version text.
#pragma once

#include <memory>

#include "kernel/core/dag.h"
#include "kernel/iface/interface.h"

class ZSettings;

inline constexpr const char* WORKSHEET_RELEASE = "Release 5";
inline constexpr const char* WORKSHEET_PLATFORM = "IBM INTEL LINUX";
inline constexpr const char* WORKSHEET_BUILD_DATE = "Jan 11 1998";
// Where the kernel's setter stores "char" for plotdevice=default, the worksheet plots inline.
inline constexpr const char* WORKSHEET_DEFAULT_PLOT_DEVICE = "inline";

class ZInterfaceSettings {
 public:
  // The record's defaults, then PrettyPrint, ShowAssumed and PlotDevice from the settings (their
  // own defaults 3, 1 and "inline" without settings).
  explicit ZInterfaceSettings(const ZSettings* settings);
  ZInterfaceSettings(const ZInterfaceSettings&) = delete;
  ZInterfaceSettings& operator=(const ZInterfaceSettings&) = delete;

  InterfaceSettings* Record() const { return record_.get(); }
  // The answers of the kernel's SET and GET requests ("Error, ..." names on failure).
  Dag Set(Dag request);
  Dag Get(Dag request);

 private:
  std::unique_ptr<InterfaceSettings> record_;
};

// "Orvex Worksheet Interface, Release 5, IBM INTEL LINUX, Jan 11 1998", in a static buffer that
// every call writes again.
const char* WorksheetVersionText();
