// The 1-D input region: execution through its group, templates and placeholders, its popup
// commands and context bar, the source update, and its record, text and LaTeX forms.
#include "worksheet/model/input_region.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "kernel/core/errors.h"
#include "worksheet/app/input_repair.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/files/latex_writer.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/source_update.h"
#include "worksheet/model/document.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/math_input.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/position.h"
#include "worksheet/model/worksheet_reader.h"

namespace {
// Holds one run of input text and changes it through templates, repair, splitting, the context bar
// and the source update. Edits that go through Modify compute their new text first, then reset or
// reselect the range and lay out the parent, because stored offsets refer to the old characters.
// InsertTemplate relies on expandTemplate for the text and the range to select, and
// MovePlaceholder then steps between the "%?" marks left in it. Enter is passed to the execution
// group, which gets the characters through CollectInputText. The record reader takes the fields in
// the order Write puts them.
constexpr const char* PLACEHOLDER = "%?";
constexpr const char* LATEX_INPUT_COMMAND = "orvexinline";
constexpr const char* LATEX_ACTIVE_ARGUMENTS = "{active}{1d}";
constexpr const char* LATEX_INERT_ARGUMENTS = "{inert}{1d}";
constexpr const char* LATEX_INPUT_END = "{%\n}";

int styleFor(int active) { return active ? ACTIVE_INPUT_STYLE : INERT_INPUT_STYLE; }

bool isPlaceholderAt(const std::string& text, size_t i) {
  return i + 1 < text.size() && text[i] == '%' && text[i + 1] == '?';
}

// "%s" and "%c" become "%?"; the length stays.
void toPlaceholders(std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'c')) {
      // The length must stay the same because expandTemplate uses offsets found before this
      // rewrite.
      text[i + 1] = '?';
      ++i;
    }
}

// The first "%s", "%c" or "%?" of the template.
size_t firstPlaceholder(const std::string& text) {
  // "%?" counts too, so a template already written with placeholders also gets its first one
  // selected.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'c' || text[i + 1] == '?')) return i;
  return std::string::npos;
}

// The message of a failed source update is formatted and dropped: the failure is not reported.
void dropUpdateMessage(const char* message) {
  // Longer messages are cut to 256 characters plus the terminator.
  char text[SOURCE_UPDATE_MESSAGE_MAX + 1];
  std::snprintf(text, sizeof text, "%s", message != nullptr ? message : "");
}
}  // namespace

ZTemplateInsertion expandTemplate(const char* pattern, const char* selected) {
  ZTemplateInsertion made;
  std::string tpl = pattern != nullptr ? pattern : "";
  const bool substitute =
      selected != nullptr && std::strcmp(selected, "%?") != 0 && std::strcmp(selected, "%??") != 0;
  if (!substitute) {
    // Without a selection, "int(%s,%c)" becomes "int(%?,%?)" with the range at 4, length 2. A
    // template with no placeholder gets an empty range at its end.
    const size_t at = firstPlaceholder(tpl);
    toPlaceholders(tpl);
    made.text = tpl;
    made.targetStart = at == std::string::npos ? static_cast<int>(tpl.size()) : static_cast<int>(at);
    made.targetLength = at == std::string::npos ? 0 : 2;
    return made;
  }
  // The selection stands for the first "%s"; the template's own placeholders are rewritten
  // around it, never inside the user's characters.
  const size_t s = tpl.find("%s");
  // Both offsets are taken in the unchanged template, before the selected characters move
  // anything.
  const size_t c = tpl.find("%c");
  const std::string chars = selected;
  std::string before = s == std::string::npos ? tpl : tpl.substr(0, s);
  std::string after = s == std::string::npos ? std::string() : tpl.substr(s + 2);
  toPlaceholders(before);
  toPlaceholders(after);
  made.text = s == std::string::npos ? before : before + chars + after;
  if (c == std::string::npos) {
    made.targetStart = static_cast<int>(made.text.size());
    made.targetLength = 0;
  } else {
    // A "%c" behind the "%s" moves by the difference between the selection's length and the two
    // characters it replaces. With "int(%s,%c)" and "x^2" selected, 7 becomes 7 - 2 + 3 = 8, which
    // is where "%?" stands in "int(x^2,%?)". A "%c" in front of the "%s" keeps its offset.
    const size_t shifted = s != std::string::npos && c > s ? c - 2 + chars.size() : c;
    made.targetStart = static_cast<int>(shifted);
    made.targetLength = 2;
  }
  return made;
}

ZInputRegion::ZInputRegion(int active, const char* text, int length)
    : ZText(styleFor(active), text, length), active_(active ? 1 : 0) {}

// The text base is built anew from style and characters, so a copy does not take over the
// selection from here.
ZInputRegion::ZInputRegion(const ZInputRegion& other)
    : ZText(other.GetCharStyle(), other.GetText(), other.GetTextLength()), active_(other.active_) {}

std::unique_ptr<ZElement> ZInputRegion::Clone() const { return std::make_unique<ZInputRegion>(*this); }

// Stored offsets are clamped to the present text, and the end never falls before the start. With 5
// characters, 3 to 9 gives 3 to 5, while 7 to 9 gives an empty range and the answer false. When
// nothing is selected the outputs are left unwritten, so callers must test the answer first.
bool ZInputRegion::SelectedRange(int* start, int* end) const {
  const int length = GetTextLength();
  if (SelectionState() == SELECTION_WHOLE) {
    *start = 0;
    *end = length;
  } else if (SelectionState() == SELECTION_PARTIAL) {
    *start = std::clamp(selectionStart_, 0, length);
    *end = std::clamp(selectionEnd_, *start, length);
  } else {
    return false;
  }
  return *end > *start;
}

std::string ZInputRegion::WrittenCharacters(const ZVisitRecord* record) const {
  // Only a visit limited to the selection cuts the text, and only for a partial selection. Write
  // and WriteText return earlier when nothing is selected.
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_PARTIAL) {
    const int length = GetTextLength();
    const int start = std::clamp(selectionStart_, 0, length);
    const int end = std::clamp(selectionEnd_, start, length);
    return text_.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  }
  return text_;
}

// ---- Visitors ----

void ZInputRegion::Write(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  auto* write = static_cast<ZVisitWrite*>(record);
  const std::string chars = WrittenCharacters(record);
  WriteRecordStart(record);
  write->stream->PutInt(active_);
  write->stream->PutInt(style_);
  // The length is that of the characters actually written, so a partial selection still makes a
  // record that agrees with itself.
  write->stream->PutInt(static_cast<int>(chars.size()));
  write->stream->PutQuoted(chars.c_str());
  WriteRecordEnd(record);
}

void ZInputRegion::WriteText(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  ZTextWriter* writer = static_cast<ZVisitTextExport*>(record)->writer;
  if (writer == nullptr) return;
  const std::string chars = WrittenCharacters(record);
  writer->PutChars(chars.data(), static_cast<int>(chars.size()));
}

void ZInputRegion::WriteLatex(ZVisitRecord* record) {
  ZLatexWriter* writer = static_cast<ZVisitLatexExport*>(record)->writer;
  if (text_.empty() || writer == nullptr) return;
  writer->BeginCommand(LATEX_INPUT_COMMAND, active_ ? LATEX_ACTIVE_ARGUMENTS : LATEX_INERT_ARGUMENTS);
  writer->PutEscapedBraces(text_.c_str());
  writer->EndCommand();
  writer->PutString(LATEX_INPUT_END);
}

void ZInputRegion::VisitUpdateSource(ZVisitRecord*) {
  // Twice the text leaves room for the engine to lengthen it in place: 3000 characters get 6000
  // bytes, 100 get the minimum of 4096. The zero fill supplies the terminator, since the copy
  // below brings none.
  const size_t capacity = std::max(2 * text_.size(), static_cast<size_t>(SOURCE_UPDATE_BUFFER_MIN));
  std::vector<char> buffer(capacity, '\0');
  std::memcpy(buffer.data(), text_.data(), text_.size());
  {
    // The hook lasts only for this call, and the unwind is caught here, so a failure in one region
    // does not leave the method.
    ErrorHookScope hook(dropUpdateMessage);
    try {
      update_source_text(buffer.data(), static_cast<long>(capacity), nullptr, nullptr);
    } catch (const KernelUnwind&) {
      // What the engine rewrote before it failed stays.
    }
  }
  // Forces an end inside the buffer, because the assignment below reads up to the first zero.
  buffer.back() = '\0';
  text_ = buffer.data();
}

// ---- Input of the execution group ----

void ZInputRegion::CollectInputText(ZString& text) {
  // Inert input adds nothing to what the group executes. InputTextLength must count exactly what
  // is appended here, newline included: "a:=1;" counts 6.
  if (!active_) return;
  text.Append(text_.c_str(), GetTextLength());
  text.AppendChar('\n');
}

int ZInputRegion::InputTextLength() const { return active_ ? GetTextLength() + 1 : 0; }

void ZInputRegion::ShowInputOffset(int offset) {
  ZCaret* caret = GetCaret();
  if (caret == nullptr) return;
  const int length = GetTextLength();
  // Offsets of zero or less, and those at or past the end, put the caret behind the last
  // character; only offsets strictly inside are used as given.
  caret->Set(this, offset > 0 && offset < length ? offset : length);
}

// ---- Editing ----

int ZInputRegion::Perform(int code, void* a, void* b) {
  switch (code) {
    case CMD_ENTER: {
      // Inert input answers 0 before a group is looked for, so Enter on it never wraps the
      // paragraph.
      if (!active_) return 0;
      ZElement* group = GetExecGroup();
      if (group == nullptr) {
        // Input outside a group is put into one of its own, which then executes it.
        auto* paragraph = dynamic_cast<ZParagraph*>(GetParagraph());
        group = paragraph != nullptr ? paragraph->WrapInExecGroup() : nullptr;
      }
      if (group == nullptr) return 0;
      int whole = 1;
      return group->Perform(CMD_ENTER, &whole, nullptr);
    }
    case CMD_TYPING_STRING:
    case CMD_TYPING_CHAR:
    case CMD_DELETE:
      // Only these codes reach the text element; the default case answers 0 without asking it.
      return ZText::Perform(code, a, b);
    case INPUT_RUN_POPUP_COMMAND:
      return a != nullptr ? RunPopupMenuCommand(*static_cast<const int*>(a)) : 0;
    case CMD_MATH_EDITOR_OPERATION:
      if (a == nullptr || *static_cast<const int*>(a) != INSERT_TEMPLATE) return 0;
      return InsertTemplate(static_cast<const char*>(b));
    default:
      return 0;
  }
}

int ZInputRegion::InsertTemplate(const char* pattern) {
  ZCaret* caret = GetCaret();
  if (caret == nullptr || caret->Element() != this || pattern == nullptr) return 0;
  // Noted before the edit, since the text is no longer empty once the template is in.
  const bool wasEmpty = text_.empty();
  int start = 0;
  int end = 0;
  const bool selected = SelectedRange(&start, &end);
  std::string chars;
  if (selected) chars = text_.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  // The expansion works on a copy of the selected characters, so the erase below cannot disturb
  // it.
  const ZTemplateInsertion made = expandTemplate(pattern, selected ? chars.c_str() : nullptr);
  const int at = selected ? start : std::clamp(caret->Offset(), 0, GetTextLength());
  Modify([&] {
    if (selected) text_.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
    text_.insert(static_cast<size_t>(at), made.text);
    // The ";" goes behind the whole template, so the offsets of the range to select stay valid. In
    // an empty region "int(%s,%c)" gives "int(%?,%?);".
    if (wasEmpty) text_ += ';';
  });
  SetSelectionState(SELECTION_NONE);
  selectionStart_ = selectionEnd_ = at;
  if (ZElement* parent = GetParent()) parent->Layout(nullptr);
  // The range counts from the template's start, so the insertion point is added: at 3, a range at
  // 8 of length 2 selects 11 to 13.
  SelectTextRange(at + made.targetStart, at + made.targetStart + made.targetLength);
  return 1;
}

int ZInputRegion::MoveMark(ZViewMark* mark, int code, ZElement* child, int index) {
  if (code == MOVE_NEXT_INPUT || code == MOVE_PREVIOUS_INPUT) {
    ZCaret* caret = GetCaret();
    // MovePlaceholder uses the caret without a null test, so this check must come first.
    if (caret == nullptr || caret->Element() != this) return 0;
    return MovePlaceholder(mark, code == MOVE_NEXT_INPUT);
  }
  return ZText::MoveMark(mark, code, child, index);
}

int ZInputRegion::MovePlaceholder(ZViewMark* mark, int forward) {
  const int length = GetTextLength();
  ZCaret* caret = GetCaret();
  const int caretOffset = std::clamp(caret->Offset(), 0, length);
  int selStart = 0;
  int selEnd = 0;
  const bool selected = SelectedRange(&selStart, &selEnd);
  int found = -1;
  if (forward) {
    // Starting one past the selection's start keeps a selected placeholder from being found again.
    // In "f(%?,%?);" with 2 to 4 selected, the search starts at 3 and finds 5. Without a
    // selection, a placeholder directly at the caret counts.
    const int from = selected ? selStart + 1 : caretOffset;
    for (int i = std::max(from, 0); i < length && found < 0; ++i)
      if (isPlaceholderAt(text_, static_cast<size_t>(i))) found = i;
  } else {
    // The backward search likewise starts before the selection or the caret: with 5 to 7 selected
    // in the same text it starts at 4 and finds 2.
    const int from = selected ? selStart - 1 : caretOffset - 1;
    for (int i = std::min(from, length - 1); i >= 0 && found < 0; --i)
      if (isPlaceholderAt(text_, static_cast<size_t>(i))) found = i;
  }
  int to = 0;
  int toEnd = 0;
  if (found >= 0) {
    to = found;
    toEnd = found + 2;
  } else if (forward && caretOffset < length) {
    to = toEnd = length;
  } else if (!forward && caretOffset > 0) {
    to = toEnd = 0;
  } else {
    return 0;
  }
  SelectTextRange(to, toEnd);
  // The caret has been placed by the selection; a separate mark is set to the end of the range.
  if (mark != nullptr && mark != caret) mark->Set(this, toEnd);
  return 1;
}

ZInputRegion* ZInputRegion::SplitOff(int offset) {
  offset = std::clamp(offset, 0, GetTextLength());
  auto rest = std::make_unique<ZInputRegion>(active_, nullptr);
  // The tail is copied before the erase. Splitting "ab;cd" at 3 leaves "ab;" here and puts "cd" in
  // the new region.
  rest->text_ = text_.substr(static_cast<size_t>(offset));
  // The constructor chose a style by mode alone, so this region's own style is carried over.
  rest->style_ = style_;
  Modify([&] { text_.erase(static_cast<size_t>(offset)); });
  // The tree takes ownership of the new region; the pointer returned does not own it.
  return static_cast<ZInputRegion*>(InsertSibling(std::move(rest), INSERT_AFTER));
}

ZElement* ZInputRegion::SplitAtMark(ZMark* mark) {
  const int offset = mark->Offset();
  // At either edge no empty region is made: the answer is this region or the next sibling, which
  // is null without a parent. SplitAtPosition has no such test and splits at the edges too.
  if (offset <= 0) return this;
  if (offset >= GetTextLength()) {
    ZElement* parent = GetParent();
    return parent != nullptr ? parent->NextChild(this) : nullptr;
  }
  return SplitOff(offset);
}

ZElement* ZInputRegion::SplitAtPosition(ZTreePosition* position) { return SplitOff(position->GetIndex().value); }

// ---- Popup menu, context bar and their commands ----

void ZInputRegion::BuildPopupMenu(ZPopupMenu* menu) {
  if (menu == nullptr) return;
  ZDocumentWindow* window = GetDocumentWindow();
  menu->CheckItem(INPUT_TO_MATH_INPUT, 0);
  menu->CheckItem(INPUT_TOGGLE_ACTIVE, active_);
  menu->EnableItem(INPUT_EXECUTE, active_ && window != nullptr && window->PermitsExecution() ? 1 : 0);
}

void ZInputRegion::UpdateContextBar() {
  ZDocumentWindow* window = GetDocumentWindow();
  if (window == nullptr) return;
  ZContextBar* bar = window->SetContextBar(INPUT_CONTEXT_BAR, this);
  if (bar == nullptr) return;
  // The edit field is left alone when it already shows these characters.
  if (bar->EntryText() != text_) bar->SetEntryText(text_.c_str());
  bar->CheckItem(INPUT_TO_MATH_INPUT, 1);
  bar->CheckItem(INPUT_TOGGLE_ACTIVE, active_);
  bar->EnableItem(INPUT_EXECUTE, active_ && window->PermitsExecution() ? 1 : 0);
}

void ZInputRegion::ApplyContextBarText(const char* text) {
  text_ = text != nullptr ? text : "";
  // The old range and caret offset may lie past the new end. A caret at 8 in a text now 5 long
  // moves to 5.
  SetSelectionState(SELECTION_NONE);
  selectionStart_ = selectionEnd_ = 0;
  if (ZCaret* caret = GetCaret(); caret != nullptr && caret->Element() == this)
    caret->Set(this, std::min(caret->Offset(), GetTextLength()));
  if (ZElement* parent = GetParent()) parent->Layout(nullptr);
}

int ZInputRegion::ToggleActive() {
  Modify([&] {
    active_ = active_ ? 0 : 1;
    // The style follows the mode and replaces whatever style the region had; both change in one
    // Modify.
    style_ = static_cast<std::int16_t>(styleFor(active_));
  });
  if (ZElement* parent = GetParent()) parent->Layout(nullptr);
  return 1;
}

int ZInputRegion::Repair() {
  std::optional<std::string> repaired;
  int consumed = 0;
  parse_with_repair(text_.c_str(), &repaired, &consumed);
  // No value means that no repair was found, and the text, selection and caret stay as they were.
  if (repaired.has_value()) {
    Modify([&] { text_ = *repaired; });
    SetSelectionState(SELECTION_NONE);
    selectionStart_ = selectionEnd_ = 0;
    if (ZCaret* caret = GetCaret(); caret != nullptr && caret->Element() == this)
      caret->Set(this, std::min(caret->Offset(), GetTextLength()));
    if (ZElement* parent = GetParent()) parent->Layout(nullptr);
    UpdateContextBar();
  } else {
    ringBell();
  }
  // Done on both paths. The repaired text lives in its own string, so the reset does not affect
  // it.
  ws_reset_names();  // the parser's temporary memory
  return 1;
}

int ZInputRegion::RunPopupMenuCommand(int command) {
  switch (command) {
    case INPUT_TOGGLE_ACTIVE:
      return ToggleActive();
    case INPUT_REPAIR:
      return Repair();
    case INPUT_TO_MATH_INPUT:
      // A successful conversion destroys this region, so neither this method nor its callers may
      // use it afterwards.
      return ConvertToMathInput() != nullptr ? 1 : 0;
    default:
      return 0;
  }
}

ZElement* ZInputRegion::ConvertToMathInput() {
  auto* paragraph = dynamic_cast<ZParagraph*>(GetParent());
  if (paragraph == nullptr) return nullptr;
  // Window and caret are fetched while the region is still in the tree.
  ZDocumentWindow* window = GetDocumentWindow();
  ZCaret* caret = GetCaret();
  const bool caretHere = caret != nullptr && caret->Element() == this;
  auto math = std::make_unique<ZMathInput>(active_, std::string(GetTextChars(), GetTextLength()).c_str());
  ZElement* made = math.get();
  // The paragraph hands this region back instead of destroying it, which keeps the object alive
  // for the steps below.
  std::unique_ptr<ZElement> self = paragraph->ReplaceChild(this, std::move(math));
  if (self == nullptr) return nullptr;
  // The context bar and the caret may still refer to this region, so both are turned away from it
  // before it is destroyed.
  if (window != nullptr) window->SetContextBar(INPUT_CONTEXT_BAR, nullptr);
  if (caretHere) caret->Set(made, 0);
  self.reset();  // this region
  return made;
}

// ---- The MPLTEXT record ----

int readInputRegionRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  std::unique_ptr<ZInputRegion> region;
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  const bool read = runInErrorFrame([&] {
    int active = 0;
    int style = NO_STYLE;
    int length = 0;
    ZString chars;
    in.ReadInt(active);
    in.ReadInt(style);
    in.ReadInt(length);
    in.ReadQuoted(chars);
    // Style numbers from FIRST_RUNTIME_STYLE up are translated by the reader when the major
    // version is above 1; lower ones are kept as read.
    if (in.Major() > 1 && style >= FIRST_RUNTIME_STYLE) style = reader.TranslateCharStyle(style);
    // The characters' own length is used, not the length field, which is read only to get past it.
    region = std::make_unique<ZInputRegion>(active, chars.Chars(), chars.Length());
    // This must follow the construction, which sets the style from the mode alone.
    region->SetCharStyleNumber(style);
    region->SetSelectionState(SELECTION_NONE);
    skipRelease20TextTail(in);
  });
  // A failure leaves a null element in out, but the rest of the record is still skipped and the
  // answer is 1, so reading can go on behind it.
  if (!read) region.reset();
  in.SkipRecord();
  *out = std::move(region);
  return 1;
}
