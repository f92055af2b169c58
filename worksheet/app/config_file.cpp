// The preferences file's lines.
#include "worksheet/app/config_file.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

constexpr std::size_t SIGNIFICANT_CHARS = 255;

std::string trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool same_name(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

ZConfigFile::ZConfigFile(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  for (std::string text; std::getline(in, text);) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() > SIGNIFICANT_CHARS) text.resize(SIGNIFICANT_CHARS);
    if (text.empty()) {
      lines_.push_back({Line::BLANK, "", ""});
    } else if (text[0] == '[') {
      std::string name = text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
      lines_.push_back({Line::SECTION, trimmed(name), ""});
    } else if (text[0] == ';') {
      lines_.push_back({Line::COMMENT, "", text});
    } else {
      std::size_t equals = text.find('=');
      std::string key = text.substr(0, equals);
      std::string value = equals == std::string::npos ? "" : text.substr(equals + 1);
      lines_.push_back({Line::ENTRY, trimmed(key), trimmed(value)});
    }
  }
}

void ZConfigFile::SetGroup(const char* name) {
  sectionMissing_ = false;
  if (name == nullptr || name[0] == '\0') {
    section_ = -1;
    return;
  }
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Line::SECTION && same_name(lines_[i].key, name)) {
      section_ = static_cast<int>(i);
      return;
    }
  }
  sectionMissing_ = true;
  missingName_ = name;
}

int ZConfigFile::SectionEnd() const {
  std::size_t i = static_cast<std::size_t>(section_ + 1);
  while (i < lines_.size() && lines_[i].kind != Line::SECTION) ++i;
  return static_cast<int>(i);
}

const std::string* ZConfigFile::ReadKey(const char* key) const {
  if (sectionMissing_) return nullptr;
  for (int i = section_ + 1; i < SectionEnd(); ++i) {
    const Line& line = lines_[static_cast<std::size_t>(i)];
    if (line.kind == Line::ENTRY && same_name(line.key, key)) return &line.value;
  }
  return nullptr;
}

void ZConfigFile::WriteKey(const char* key, const std::string& value) {
  if (sectionMissing_) {
    lines_.push_back({Line::SECTION, missingName_, ""});
    section_ = static_cast<int>(lines_.size()) - 1;
    sectionMissing_ = false;
  }
  int end = SectionEnd();
  for (int i = section_ + 1; i < end; ++i) {
    Line& line = lines_[static_cast<std::size_t>(i)];
    if (line.kind == Line::ENTRY && same_name(line.key, key)) {
      line.value = value;
      return;
    }
  }
  // After the section's last entry, before the blank lines that separate it from the next.
  int at = end;
  while (at > section_ + 1 && lines_[static_cast<std::size_t>(at - 1)].kind == Line::BLANK) --at;
  lines_.insert(lines_.begin() + at, Line{Line::ENTRY, key, value});
}

std::string ZConfigFile::Text() const {
  std::string out;
  bool previous_blank = true;  // nothing before the first line
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    switch (line.kind) {
      case Line::SECTION: {
        std::size_t next = i + 1;
        bool has_entries = next < lines_.size() && lines_[next].kind != Line::SECTION;
        if (!has_entries) continue;
        if (!previous_blank) out += "\n";
        out += "[" + line.key + "]\n";
        previous_blank = false;
        continue;
      }
      case Line::BLANK: out += "\n"; previous_blank = true; continue;
      case Line::COMMENT: out += line.value + "\n"; break;
      case Line::ENTRY: out += line.key + "=" + line.value + "\n"; break;
    }
    previous_blank = false;
  }
  return out;
}

bool ZConfigFile::Save() const {
  std::string temporary = path_ + ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) return false;
  std::string text = Text();
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  written = std::fclose(file) == 0 && written;
  if (!written || std::rename(temporary.c_str(), path_.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}
