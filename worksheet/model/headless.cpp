// The headless services: recorded message boxes and the settings defaults.
#include "worksheet/model/headless.h"

#include "worksheet/model/element.h"

// A null text is recorded as an empty string, so each call leaves an entry in shown.
void ZHeadlessMessageBoxes::ShowError(const char* text, void*) { shown.push_back({"error", text ? text : ""}); }

void ZHeadlessMessageBoxes::ShowInfo(const char* text) { shown.push_back({"info", text ? text : ""}); }

int ZHeadlessMessageBoxes::AskQuery(const char* text, int) {
  // The question is recorded before an answer is picked. Answers are used up from the front, in
  // the order they were scripted.
  shown.push_back({"query", text ? text : ""});
  if (script_.empty()) return HEADLESS_ANSWER_YES;
  const int answer = script_.front();
  script_.pop_front();
  return answer;
}

ZHeadlessSettings::ZHeadlessSettings() {
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } defaults[] = {
      {"Debug", "Test Mode", "0"},
      {"Options", "UndoBufferLength", "15"},
      {"Options", "Use Two Math Fonts Size", "18"},
      {"Worksheets", "Typeset Input", "0"},
      {"Worksheets", "Prompts", "1"},
      {"Worksheets", "Show Invisible", "0"},
      {"Worksheets", "PrettyPrint", "3"},
      {"Worksheets", "ShowAssumed", "1"},
      {"Worksheets", "PlotDevice", "inline"},
      {"Files", "Template", ""},
      {"Files", "HyperLink", ""},
      {"Exports", "HTML Frames", "1"},
      {"Exports", "HTML Live Help", "0"},
      {"Exports", "HTML Live Help Prefix", ""},
      {"Exports", "HTML Live Help Suffix", ""},
  };
  // Values are kept as text, numbers included, under the pair of section and key.
  for (const auto& d : defaults) values_[{d.section, d.key}] = d.value;
}

// An unset key and a text without a leading number, such as "inline", both give 0. Leading digits
// are enough: "18pt" reads as 18.
int ZHeadlessSettings::GetInt(const char* section, const char* key) const {
  auto it = values_.find({section, key});
  if (it == values_.end()) return 0;
  try {
    // Both exceptions of stoi, for text that is not a number and for a number out of range, derive
    // from logic_error.
    return std::stoi(it->second);
  } catch (const std::logic_error&) {
    return 0;  // a value that is not a number reads as unset
  }
}

std::string ZHeadlessSettings::GetString(const char* section, const char* key) const {
  auto it = values_.find({section, key});
  // An unset key and one set to an empty string look the same to the caller.
  return it == values_.end() ? std::string() : it->second;
}

void ZHeadlessSettings::SetInt(const char* section, const char* key, int value) {
  // Stored as decimal text, so GetString reads it too.
  values_[{section, key}] = std::to_string(value);
}

void ZHeadlessSettings::SetString(const char* section, const char* key, const char* value) {
  // Null is stored as an empty string; the key stays in the map.
  values_[{section, key}] = value ? value : "";
}
