// ZConfigFile: the preferences file as its lines: sections, keys, comments and blank lines, kept
// in their order so that everything the program does not know survives a save.
#pragma once

#include <string>
#include <vector>

class ZConfigFile {
 public:
  // Reads the file; a missing or unreadable one is empty.
  explicit ZConfigFile(std::string path);

  // Selects the section for the key operations ("" the unnamed one before the first section).
  void SetGroup(const char* name);
  // The value of the key in the current section, or null.
  const std::string* ReadKey(const char* key) const;
  // Replaces the value in place, or appends the key at the end of its section (the section at the
  // end of the file when it is missing).
  void WriteKey(const char* key, const std::string& value);
  // Writes the text to a temporary name beside the file and renames it into place: true on
  // success; a file that cannot be written stays as it was.
  bool Save() const;
  std::string Text() const;

 private:
  struct Line {
    enum Kind { SECTION, BLANK, COMMENT, ENTRY } kind;
    std::string key;    // the section name, or the key
    std::string value;  // the value, or the comment's text
  };
  // Index of the current section's header, -1 for the unnamed section.
  int SectionStart() const { return section_; }
  int SectionEnd() const;

  std::string path_;
  std::vector<Line> lines_;
  int section_ = -1;
  bool sectionMissing_ = false;
  std::string missingName_;
};
