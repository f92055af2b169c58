// File dialogs of the GUI kit: choosing a file to open or a name to save under, with a list of
// named filters.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/dialog.h"

namespace kit {

// A named filter: patterns separated by ";", such as "*.html;*.htm".
struct FileFilter {
  std::string name;
  std::string patterns;
};

// Whether a file name matches one of a filter's patterns.
bool MatchesFilter(const std::string& patterns, const std::string& name);

class FileDialog {
 public:
  enum class Mode { kOpen, kSave };

  FileDialog(Window* parent, Mode mode);
  ~FileDialog();

  void SetTitle(const std::string& title) { title_ = title; }
  void AddFilter(const std::string& name, const std::string& patterns);
  // The filter shown first; the first one added when none is set.
  void SetCurrentFilter(const std::string& name) { current_filter_ = name; }
  const std::string& GetCurrentFilter() const { return current_filter_; }
  // Added to a typed name that has no extension, as ".oxw".
  void SetDefaultExtension(const std::string& extension) { default_extension_ = extension; }
  // The directory shown first; the current directory when none is set.
  void SetDirectory(const std::string& directory) { directory_ = directory; }
  // The name proposed in the name field.
  void SetFileName(const std::string& name) { file_name_ = name; }

  // Runs the dialog modally: the chosen path, or nothing when the user cancelled. The events
  // that the closed dialog left are handled before it returns.
  std::optional<std::string> Execute();

 private:
  void Fill();
  void EnterDirectory(const std::string& directory);
  void Confirm();
  void FilterChosen();

  Window* parent_;
  Mode mode_;
  std::string title_;
  std::vector<FileFilter> filters_;
  std::string current_filter_;
  std::string default_extension_;
  std::string directory_;
  std::string file_name_;
  std::string chosen_;
  Dialog* dialog_ = nullptr;  // while it runs
};

}  // namespace kit
