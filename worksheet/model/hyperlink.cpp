// The hyperlink element: its box and activation by the mouse, popup commands, splitting, the
// HYPERLNK record and its HTML form.
#include "worksheet/model/hyperlink.h"

#include "worksheet/app/error_frames.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/document.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/link_paths.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/position.h"
#include "worksheet/model/section.h"
#include "worksheet/model/worksheet_reader.h"

namespace {

constexpr const char* HTML_TOP_FRAME = "_top";
constexpr const char* HTML_EXTENSION = "html";
constexpr const char* HELP_COMMENT_OPEN = "HelpHyperlink topic=";
constexpr const char* HELP_COMMENT_CLOSE = "/HelpHyperlink";

// The page the HTML export gave to the section around the paragraph bearing the bookmark.
std::string pageOfBookmark(ZDocument* document, const char* bookmark) {
  ZBookmarkList* bookmarks = document != nullptr ? document->GetBookmarkList() : nullptr;
  ZElement* paragraph = bookmarks != nullptr && *bookmark != '\0' ? bookmarks->Find(bookmark) : nullptr;
  for (ZElement* up = paragraph; up != nullptr; up = up->GetParent())
    if (const auto* section = dynamic_cast<const ZSection*>(up)) return section->HtmlPageName().Chars();
  return "";
}

}  // namespace

ZHyperlink::ZHyperlink() : ZText(HYPERLINK_CHAR_STYLE, nullptr) {}

ZHyperlink::ZHyperlink(int kind, const char* target, const char* bookmark, const char* text)
    : ZLinkTarget(kind, target, bookmark), ZText(HYPERLINK_CHAR_STYLE, text) {}

// Undo restores elements from copies: a copy keeps the character style, so that undoing an edit
// of a popup link (style 31) or of a restyled one gives back the link as it was.
std::unique_ptr<ZElement> ZHyperlink::Clone() const {
  auto copy = std::make_unique<ZHyperlink>(kind_, target_.Chars(), bookmark_.Chars(), text_.c_str());
  copy->SetCharStyleNumber(style_);
  return copy;
}

void ZHyperlink::SetText(const char* text) { text_.assign(text != nullptr ? text : ""); }

// ---- The box and the mouse ----

bool ZHyperlink::Contains(int x, int y) const {
  ZParagraph* paragraph = Paragraph();
  if (paragraph == nullptr) return false;
  ZPoint origin;
  paragraph->GetAbsolutePosition(&origin);
  for (const ZTextRun& run : runs_) {
    const ZRect r = paragraph->ItemRect(run.line, run.item);
    const int left = origin.x + r.x;
    const int top = origin.y + r.y;
    if (left <= x && x <= left + r.width && top <= y && y <= top + r.height) return true;
  }
  return false;
}

ZPoint ZHyperlink::ActivationPoint() const {
  ZPoint point;
  ZParagraph* paragraph = Paragraph();
  if (paragraph == nullptr) return point;
  paragraph->GetAbsolutePosition(&point);
  if (runs_.empty()) return point;
  const ZTextRun& last = runs_.back();
  const ZRect r = paragraph->ItemRect(last.line, last.item);
  return ZPoint{point.x + r.x + r.width / 2, point.y + r.y + r.height};
}

int ZHyperlink::MouseButtonDown(ZMouseEvent* event) {
  if (Contains(event->x, event->y)) {
    pressed_ = 1;
    if (ZDocumentWindow* window = GetDocumentWindow()) {
      window->CaptureMouse(this, event->originX, event->originY);
      ShowDescription(window);
    }
  }
  return 1;
}

int ZHyperlink::MouseButtonUp(ZMouseEvent* event) {
  ZDocumentWindow* window = GetDocumentWindow();
  if (window != nullptr) window->ReleaseMouse();
  const int pressed = pressed_;
  pressed_ = 0;
  if (pressed && event->onCapturingElement && Contains(event->x, event->y)) {
    ZDocument* document = GetDocument();
    // A plain click opens a worksheet's link in a new window and a help page's in place; the
    // control key turns that round.
    const int noKernel = document == nullptr || !document->HasKernelLink();
    const int newWindow = (event->control == 0 ? 1 : 0) ^ (noKernel ? 1 : 0);
    // Activation may replace the document holding the link: nothing of it is read afterwards.
    Activate(newWindow, document, window, ActivationPoint());
    return 1;
  }
  ClearDescription(window);
  return 0;
}

int ZHyperlink::MouseOver(ZMouseEvent* event) {
  if (!Contains(event->x, event->y)) return ZText::MouseOver(event);
  if (ZDocumentWindow* window = GetDocumentWindow()) window->SetPointer(POINTER_LINK);
  return 1;
}

// The user chose to open the link: the target shows in the status text before it opens.
void ZHyperlink::ActivateFromUser(int newWindow) {
  ZDocumentWindow* window = GetDocumentWindow();
  ShowDescription(window);
  Activate(newWindow, GetDocument(), window, ActivationPoint());
}

// ---- Commands ----

int ZHyperlink::Perform(int code, void* a, void* b) {
  switch (code) {
    case CMD_SET_FORMAT:
      return 0;
    case CMD_ENTER:
      // A link opens only on the user's click on it: Enter, which also reaches every element
      // of a selection, shows where it leads.
      ShowDescription(GetDocumentWindow());
      return 1;
    default:
      break;
  }
  const int answer = ZText::Perform(code, a, b);
  if (code != CMD_DELETE && code != CMD_CONVERT) UpdateContextBar();
  return answer;
}

int ZHyperlink::RunPopupMenuCommand(int id) {
  switch (id) {
    case LINK_COMMAND_EDIT: {
      ZDocumentWindow* window = GetDocumentWindow();
      if (window == nullptr) return 0;
      const int ok = window->EditHyperlink(this);
      if (ok)
        if (ZParagraph* paragraph = Paragraph()) paragraph->Layout(nullptr);
      return ok;
    }
    case LINK_COMMAND_OPEN_HERE:
      ActivateFromUser(0);
      return 1;
    case LINK_COMMAND_OPEN_NEW:
      ActivateFromUser(1);
      return 1;
    default:
      return 0;
  }
}

ZElement* ZHyperlink::SplitAtPosition(ZTreePosition* position) {
  const ZCharStyle* style = ResolvedStyle();
  if (style == nullptr || style->readOnly == STYLE_ON) return this;
  // As a text splits: at the start the link itself begins there, at the end the next element.
  const int offset = position->GetIndex().value;
  if (offset <= 0) return this;
  if (offset >= GetTextLength()) {
    ZElement* parent = GetParent();
    return parent != nullptr ? parent->NextChild(this) : nullptr;
  }
  auto rest = std::make_unique<ZHyperlink>(kind_, target_.Chars(), bookmark_.Chars(), text_.c_str() + offset);
  RemoveRange(offset, GetTextLength());
  return InsertSibling(std::move(rest), INSERT_AFTER);
}

// ---- Records and exports ----

void ZHyperlink::Write(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  ZWorksheetOutput* stream = static_cast<ZVisitWrite*>(record)->stream;
  WriteRecordStart(record);
  stream->PutInt(style_);
  stream->PutQuoted(text_.c_str());
  WriteTarget(stream);
  WriteRecordEnd(record);
}

void ZHyperlink::WriteHtml(ZVisitRecord* record) {
  if (text_.empty()) return;
  if (!HasKnownKind()) {
    ZText::WriteHtml(record);
    return;
  }
  ZHtmlWriter* writer = static_cast<ZVisitHtmlExport*>(record)->writer;
  std::string href;
  if (kind_ == LINK_HELP_TOPIC) {
    ZSettingsStore* settings = applicationServices().settings;
    if (settings == nullptr || settings->GetInt("Exports", "HTML Live Help") == 0) {
      writer->BeginComment();
      writer->PutRaw(HELP_COMMENT_OPEN);
      writer->PutText(target_.Chars());
      writer->EndComment();
      ZText::WriteHtml(record);
      writer->BeginComment();
      writer->PutRaw(HELP_COMMENT_CLOSE);
      writer->EndComment();
      return;
    }
    href = settings->GetString("Exports", "HTML Live Help Prefix") + htmlPathReference(target_.Chars()) +
           settings->GetString("Exports", "HTML Live Help Suffix");
  } else if (target_.Length() > 0) {
    const std::string page = replaceExtension(target_.Chars(), HTML_EXTENSION);
    href = (page[0] == '/' ? "file://" : "") + htmlPathReference(page.c_str());
  } else {
    href = htmlPathReference(pageOfBookmark(GetDocument(), bookmark_.Chars()).c_str());
  }
  if (bookmark_.Length() > 0) href += "#" + htmlPathReference(bookmark_.Chars());
  if (kind_ == LINK_WORKSHEET && target_.Length() == 0)
    writer->BeginLinkInPlace(href.c_str());
  else
    writer->BeginLink(href.c_str(), HTML_TOP_FRAME);
  writer->PutText(text_.c_str());
  writer->EndLink();
}

int readHyperlinkRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  std::unique_ptr<ZHyperlink> link;
  const bool read = runInErrorFrame([&] {
    link = std::make_unique<ZHyperlink>();
    int ignoredStyle = 0;
    ZString text;
    in.ReadInt(ignoredStyle);
    in.ReadQuoted(text);
    link->SetText(text.Chars());
    link->ReadTarget(in);
    // Release 2.0 links end in a kind field, and kind 2 adds two words.
    skipRelease20TextTail(in);
    if (link->GetKind() == LINK_HELP_POPUP) link->SetCharStyleNumber(POPUP_LINK_CHAR_STYLE);
  });
  if (!read) link.reset();
  in.SkipRecord();
  *out = std::move(link);
  return 1;
}
