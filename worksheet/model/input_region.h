// ZInputRegion: a text element holding 1-D Orvex input, active (executed by Enter) or inert:
// templates with "%?" placeholders and their motions, its popup commands and context bar, the
// Release-4 source update, and its MPLTEXT record, text and LaTeX forms.
#pragma once

#include <memory>
#include <string>

#include "worksheet/model/text.h"

constexpr int ACTIVE_INPUT_STYLE = 0;
constexpr int INERT_INPUT_STYLE = 21;

// The popup menu, its commands (also the items of context bar 5) and the bar's index.
constexpr int INPUT_POPUP_MENU = 1550;
constexpr int INPUT_TO_MATH_INPUT = 1551;
constexpr int INPUT_TOGGLE_ACTIVE = 1552;
constexpr int INPUT_REPAIR = 1553;
constexpr int INPUT_EXECUTE = 1554;
constexpr int INPUT_CONTEXT_BAR = 5;

// Perform codes beyond the text element's: a popup command by number, and the math editor
// operation whose argument 4014 inserts a template.
constexpr int INPUT_RUN_POPUP_COMMAND = 16;
constexpr int INSERT_TEMPLATE = 4014;

// The source update works in a buffer of twice the text, at least this many bytes.
constexpr int SOURCE_UPDATE_BUFFER_MIN = 4096;
constexpr int SOURCE_UPDATE_MESSAGE_MAX = 256;

class ZInputRegion : public ZText {
 public:
  // Character style 0 when active, 21 when inert; null text is empty.
  ZInputRegion(int active, const char* text, int length = 0);
  ZInputRegion(const ZInputRegion& other);

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_INPUT_REGION; }
  int IsActiveInput() const override { return active_; }
  int IsActive() const { return active_; }
  int GetPopupMenuId() const override { return INPUT_POPUP_MENU; }

  // ---- Visitors ----
  void Write(ZVisitRecord* record) override;
  void WriteText(ZVisitRecord* record) override;
  void WriteLatex(ZVisitRecord* record) override;
  void VisitUpdateSource(ZVisitRecord* record) override;

  // ---- Input of the execution group ----
  void CollectInputText(ZString& text) override;
  int InputTextLength() const override;
  void ShowInputOffset(int offset) override;

  // ---- Editing ----
  int Perform(int code, void* a, void* b) override;
  ZElement* SplitAtMark(ZMark* mark) override;
  ZElement* SplitAtPosition(ZTreePosition* position) override;
  int MoveMark(ZViewMark* mark, int code, ZElement* child, int index) override;
  int InsertTemplate(const char* pattern);

  // ---- Popup menu and context bar ----
  void UpdateContextBar() override;
  void BuildPopupMenu(ZPopupMenu* menu) override;
  int RunPopupMenuCommand(int command) override;
  // The text of the context bar's edit field becomes the characters (no undo record).
  void ApplyContextBarText(const char* text);

 private:
  int ToggleActive();
  // Popup command 1551: a 2-D math input region of the same mode and text takes this region's
  // place; answers it, or null when the region is in no paragraph.
  ZElement* ConvertToMathInput();
  // The input repaired so that it parses; the bell when no repair parses.
  int Repair();
  int MovePlaceholder(ZViewMark* mark, int forward);
  // The selected range when the region is selected with characters in it.
  bool SelectedRange(int* start, int* end) const;
  std::string WrittenCharacters(const ZVisitRecord* record) const;
  ZInputRegion* SplitOff(int offset);

  int active_;
};

// The MPLTEXT record's reader.
int readInputRegionRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);

// Template insertion's rewrite: the template with the selected text S for its first "%s" (when
// S is given), every other "%s" and "%c" turned into "%?", and the range to select afterwards.
struct ZTemplateInsertion {
  std::string text;
  int targetStart = 0;
  int targetLength = 0;
};
// selected: the selected characters, or null without a selection.
ZTemplateInsertion expandTemplate(const char* pattern, const char* selected);
