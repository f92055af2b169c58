// oxwtool edit: a script of editing actions on a loaded worksheet, each one undo step as the
// document window makes it, then a full save. Actions, one a line ('#' starts a comment):
//   caret PATH OFFSET   the caret on the element at the dotted child indexes ("root": the root)
//   select FROM TO      a character range of the element at the caret
//   type TEXT  enter  backspace  delete  delete-paragraph  collapse  expand
//   bold  italic  underline  left  right  centre  para-style N  char-style N
//   undo  redo  size (prints the laid-out document's size)
//   width N             the document laid out again on a device N units wide
//   math-select FROM [TO]  in the typeset region at the caret, the range from the glyph FROM to
//                       the glyph TO (or FROM alone), as a drag between their middles selects it
//   math CODE [TEXT]    the region's editor command CODE (4004-4014) with the text, if any, as
//                       one undo step
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/oxwtool/oxwtool.h"
#include "tests/tools/oxwtool/shown_document.h"
#include "formatter/records.h"
#include "formatter/selection.h"
#include "worksheet/model/element.h"
#include "worksheet/model/mark.h"
#include "worksheet/model/math_editor.h"
#include "worksheet/model/math_output.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/undo.h"

// An element by its dotted child indexes from the root ("root" for the root itself).
ZElement* oxwElementAt(ZDocument* document, const std::string& path) {
  ZElement* element = document->GetRoot();
  if (path == "root") return element;
  std::stringstream parts(path);
  std::string index;
  while (element != nullptr && std::getline(parts, index, '.')) {
    char* end = nullptr;
    const long i = std::strtol(index.c_str(), &end, 10);
    if (end == index.c_str() || *end != '\0' || i < 0 || i > 1000000) return nullptr;
    element = element->ChildAt(static_cast<int>(i));
  }
  return element;
}

namespace {

// The command offered to the element at the caret, then to its containers, as the window
// offers it; one undo group named for the command.
bool perform(OxwShownDocument& shown, int code, void* argument) {
  ZCaret& caret = shown.Caret();
  ZUndoList* undo = shown.document->GetUndoList();
  undo->BeginGroup(commandName(code), &caret, 0);
  bool handled = false;
  // The element may be gone once it has handled the command: nothing of it is read after.
  for (ZElement* e = caret.GetElement(); e != nullptr; e = e->GetParent()) {
    if (e->Perform(code, argument, nullptr) != 0) {
      handled = true;
      break;
    }
  }
  undo->EndGroup(&caret);
  return handled;
}

// The typeset region at the caret, or null.
ZMathOutput* mathAtCaret(OxwShownDocument& shown) { return dynamic_cast<ZMathOutput*>(shown.Caret().GetElement()); }

// The leaf box whose text is text, with its place in the root layout.
const FmtBox* findGlyph(const FmtChild& slot, int x, int y, const std::string& text, int* outX, int* outY,
                        int depth = 0) {
  const FmtBox* box = slot.box;
  if (box == nullptr || depth > 200) return nullptr;
  x += slot.x;
  y += slot.y;
  if (fmt_box_is_leaf(box->kind) && box->text != nullptr && text == box->text) {
    *outX = x + box->width / 2;
    *outY = y + box->height / 2;
    return box;
  }
  if (!fmt_kind_is_composite(box->kind)) return nullptr;
  for (int i = 0; i < box->n_parts; ++i)
    if (const FmtBox* found = findGlyph(box->parts[i], x, y, text, outX, outY, depth + 1)) return found;
  return nullptr;
}

// The caret place at the middle of a glyph of the region's first line.
FmtPosition* glyphPosition(ZMathOutput* math, const std::string& text) {
  FmtContext* ctx = math->Context();
  if (ctx == nullptr || ctx->lines == nullptr) return nullptr;
  int x = 0, y = 0;
  if (findGlyph(ctx->lines->root, 0, 0, text, &x, &y) == nullptr) return nullptr;
  return fmt_hit_test(ctx, nullptr, 0, x, y, false);
}

bool mathSelect(OxwShownDocument& shown, const std::string& from, const std::string& to, std::string* error) {
  ZMathOutput* math = mathAtCaret(shown);
  if (math == nullptr || math->GetEditor() == nullptr) return *error = "no typeset region at the caret", false;
  FmtPosition* start = glyphPosition(math, from);
  FmtPosition* end = glyphPosition(math, to);
  const bool found = start != nullptr && end != nullptr;
  if (found) math->GetEditor()->SelectRange(start, end);
  fmt_position_list_free(start);
  fmt_position_list_free(end);
  if (!found) return *error = "no glyph " + from + " or " + to + " in the region", false;
  return true;
}

bool mathCommand(OxwShownDocument& shown, int code, const std::string& text, bool hasText, std::string* error) {
  ZMathOutput* math = mathAtCaret(shown);
  if (math == nullptr || math->GetEditor() == nullptr) return *error = "no typeset region at the caret", false;
  ZCaret& caret = shown.Caret();
  ZUndoList* undo = shown.document->GetUndoList();
  undo->BeginGroup(commandName(CMD_MATH_EDITOR_OPERATION), &caret, 0);
  const int ok = math->ExecuteEditorCommand(code, hasText ? text.c_str() : nullptr);
  undo->EndGroup(&caret);
  std::printf("math %d: %s\n", code, ok ? "done" : "refused");
  return true;
}

struct StyleWord {
  const char* word;
  int id;
};
constexpr StyleWord STYLE_WORDS[] = {
    {"bold", STYLE_CMD_BOLD},
    {"italic", STYLE_CMD_ITALIC},
    {"underline", STYLE_CMD_UNDERLINE},
    {"left", STYLE_CMD_ALIGN_LEFT},
    {"right", STYLE_CMD_ALIGN_RIGHT},
    {"centre", STYLE_CMD_ALIGN_CENTRE},
};

// One script line; false with a message for a line that is not a command.
bool runLine(OxwShownDocument& shown, const std::string& line, std::string* error) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  ZCaret& caret = shown.Caret();
  ZUndoList* undo = shown.document->GetUndoList();
  if (verb == "caret") {
    std::string path;
    int offset = 0;
    if (!(words >> path >> offset)) return *error = "caret PATH OFFSET", false;
    ZElement* element = oxwElementAt(shown.document, path);
    if (element == nullptr) return *error = "no element at " + path, false;
    caret.Set(element, offset);
    return true;
  }
  if (verb == "select") {
    int from = 0, to = 0;
    if (!(words >> from >> to) || caret.GetElement() == nullptr) return *error = "select FROM TO at a caret", false;
    caret.GetElement()->SelectTextRange(from, to);
    return true;
  }
  if (verb == "type") {
    std::string text = line.size() > 5 ? line.substr(5) : "";
    perform(shown, CMD_TYPING_STRING, text.data());
    return true;
  }
  if (verb == "enter") return perform(shown, CMD_ENTER, nullptr), true;
  if (verb == "backspace" || verb == "delete") {
    ZDeleteArgs args;
    args.backward = verb == "backspace" ? 1 : 0;
    perform(shown, CMD_DELETE, &args);
    return true;
  }
  for (const StyleWord& style : STYLE_WORDS) {
    if (verb != style.word) continue;
    ZStyleCommand command;
    command.id = style.id;
    perform(shown, CMD_SET_FORMAT, &command);
    return true;
  }
  if (verb == "para-style" || verb == "char-style") {
    int number = 0;
    if (!(words >> number)) return *error = verb + " NUMBER", false;
    perform(shown, verb == "para-style" ? CMD_SET_PARAGRAPH_STYLE : CMD_SET_CHARACTER_STYLE, &number);
    return true;
  }
  if (verb == "collapse") return perform(shown, CMD_COLLAPSE_SECTION, nullptr), true;
  if (verb == "expand") return perform(shown, CMD_EXPAND_SECTION, nullptr), true;
  if (verb == "delete-paragraph") return perform(shown, CMD_DELETE_PARAGRAPH, nullptr), true;
  if (verb == "size") {
    const ZRect extent = shown.Format();
    std::printf("size %dx%d\n", extent.width, extent.height);
    return true;
  }
  if (verb == "width") {
    int width = 0;
    if (!(words >> width) || width < 1) return *error = "width N", false;
    shown.device->SetSize(width, OXW_DEVICE_HEIGHT);
    shown.window.contentWidth = shown.device->PrintableWidth();
    shown.Format();
    return true;
  }
  if (verb == "math-select") {
    std::string from, to;
    if (!(words >> from)) return *error = "math-select FROM [TO]", false;
    if (!(words >> to)) to = from;
    return mathSelect(shown, from, to, error);
  }
  if (verb == "math") {
    int code = 0;
    if (!(words >> code)) return *error = "math CODE [TEXT]", false;
    std::string text;
    const bool hasText = static_cast<bool>(std::getline(words >> std::ws, text));
    return mathCommand(shown, code, text, hasText, error);
  }
  if (verb == "undo") return undo->Undo(&caret), true;
  if (verb == "redo") return undo->Redo(&caret), true;
  *error = "unknown action " + verb;
  return false;
}

}  // namespace

int oxwEdit(OxwSession& session, char** arguments, int) {
  std::ifstream script(arguments[1]);
  if (!script) {
    std::fprintf(stderr, "oxwtool: cannot read the script %s\n", arguments[1]);
    return 2;
  }
  ZLoadedWorksheet loaded;
  if (!session.Open(arguments[0], &loaded)) return 1;
  const bool hadMark = loaded.mark != nullptr;
  ZElement* markElement = hadMark ? loaded.mark->Element() : nullptr;
  const int markOffset = hadMark ? loaded.mark->Offset() : 0;
  loaded.mark.reset();
  std::unique_ptr<ZViewOptions> view = std::move(loaded.view);
  OxwShownDocument shown(loaded);
  shown.Format();
  if (markElement != nullptr) shown.Caret().Set(markElement, markOffset);

  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::string error;
    if (!runLine(shown, line, &error)) {
      std::fprintf(stderr, "oxwtool: %s:%d: %s\n", arguments[1], number, error.c_str());
      return 2;
    }
  }
  return session.Save(shown.document, arguments[2], hadMark ? &shown.Caret() : nullptr, view.get()) ? 0 : 1;
}
