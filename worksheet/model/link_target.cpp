// Link targets: description, the path of a worksheet target, activation through the
// application's windows, help popups and the target fields of records.
#include "worksheet/model/link_target.h"

#include <algorithm>
#include <cstring>

#include "worksheet/app/error_frames.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/document.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/link_paths.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/section.h"
#include "worksheet/model/text.h"
#include "worksheet/model/view_context.h"

// Carries a link from its stored kind, target and bookmark to a window on the screen. Activate
// clears the status text, then either shows a popup whose contents are the target string itself,
// or finds, opens or loads the target's window and moves the caret there to the bookmark. Windows
// and help pages are reached through one shared services pointer, which has to be connected before
// a target can be opened. ReadTarget and WriteTarget move the same three fields through worksheet
// records.
int helpPopupNesting = 0;

namespace {

ZLinkServices* connectedServices = nullptr;

// Null for LINK_NONE and for unknown numbers, which Describe turns into the words for a missing
// target.
const char* kindName(int kind) {
  switch (kind) {
    case LINK_WORKSHEET:
      return "Worksheet";
    case LINK_HELP_TOPIC:
      return "Help Topic";
    case LINK_HELP_POPUP:
      return "Help Popup";
    default:
      return nullptr;
  }
}

// Tied to scope so that the count also drops when ShowPopup returns early. It is a count, not a
// flag, so popups opened from within one another stay balanced.
struct PopupNesting {
  PopupNesting() { ++helpPopupNesting; }
  ~PopupNesting() { --helpPopupNesting; }
  PopupNesting(const PopupNesting&) = delete;
  PopupNesting& operator=(const PopupNesting&) = delete;
};

}  // namespace

// The pointer is kept, not owned: the services must outlive their use here, or be replaced by null
// first.
void setLinkServices(ZLinkServices* services) { connectedServices = services; }
ZLinkServices* linkServices() { return connectedServices; }

int goToBookmark(ZDocumentWindow* window, const char* bookmark) {
  ZDocument* document = window != nullptr ? window->GetWindowDocument() : nullptr;
  ZViewContext* view = window != nullptr ? window->GetViewContext() : nullptr;
  ZCaret* caret = view != nullptr ? view->GetCaret() : nullptr;
  // Having no window, document, caret or bookmark list fails quietly; the error box is kept for a
  // name that the list does not hold.
  if (document == nullptr || caret == nullptr || document->GetBookmarkList() == nullptr) return 0;
  ZElement* paragraph = document->GetBookmarkList()->Find(bookmark);
  if (paragraph == nullptr) {
    showErrorBox(LINK_BOOKMARK_MISSING, nullptr);
    return 0;
  }
  caret->Set(paragraph, 0);
  return 1;
}

ZLinkTarget::ZLinkTarget(int kind, const char* target, const char* bookmark) { Set(kind, target, bookmark); }

void ZLinkTarget::Set(int kind, const char* target, const char* bookmark) {
  kind_ = kind;
  target_.Assign(target != nullptr ? target : "");
  bookmark_.Assign(bookmark != nullptr ? bookmark : "");
}

std::optional<std::string> ZLinkTarget::GetPath(const ZDocument* document) const {
  const char* fileName = document != nullptr ? document->GetFileName() : nullptr;
  if (target_.Length() == 0) {
    // An empty target gives the document's file name unchanged. Otherwise a relative target is
    // taken from the document's folder: "../b" in "/home/u/a" becomes "/home/b".
    if (fileName == nullptr) return std::nullopt;
    return std::string(fileName);
  }
  return resolveLinkPath(target_.Chars(), fileName);
}

// A worksheet target "a" with bookmark "Intro" reads "LINK: [Worksheet] a :: Intro"; without a
// bookmark the separator is left out too.
void ZLinkTarget::Describe(ZString& out) const {
  out.Assign(LINK_DESCRIPTION_PREFIX);
  const char* name = kindName(kind_);
  if (name == nullptr) {
    out.Append(LINK_NO_TARGET);
    return;
  }
  out.Append("[");
  out.Append(name);
  out.Append("] ");
  out.Append(target_);
  if (bookmark_.Length() > 0) {
    out.Append(LINK_BOOKMARK_SEPARATOR);
    out.Append(bookmark_);
  }
}

void ZLinkTarget::ShowDescription(ZDocumentWindow* window) const {
  if (window == nullptr) return;
  ZString text;
  Describe(text);
  window->SetStatusText(text.Chars());
}

void ZLinkTarget::ClearDescription(ZDocumentWindow* window) {
  if (window != nullptr) window->SetStatusText(nullptr);
}

void ZLinkTarget::Activate(int newWindow, ZDocument* document, ZDocumentWindow* window, ZPoint point) const {
  ClearDescription(window);
  if (!HasKnownKind()) return;
  if (kind_ == LINK_HELP_POPUP) {
    if (window != nullptr) ShowPopup(window, window->DocumentToScreen(point));
    return;
  }
  // Loading in place replaces the document that holds this target: everything needed afterwards
  // is copied first.
  const int kind = kind_;
  const std::string target = target_.Chars();
  const std::string bookmark = bookmark_.Chars();
  ZLinkServices* services = linkServices();
  ZDocumentWindow* destination = nullptr;
  if (!target.empty()) {
    if (services == nullptr) return;
    ZDocument* shown = window != nullptr ? window->GetWindowDocument() : nullptr;
    // HELP_CHOICE_COMPARED is 12 while the title has 11 letters, so the comparison takes in the
    // terminating zero: only the exact title is kept out of the history, and "Help Choices" would
    // still be pushed.
    if (kind == LINK_HELP_TOPIC && shown != nullptr && shown->GetDocumentKind() == DOCUMENT_HELP &&
        std::strncmp(shown->GetTitle(), HELP_CHOICE_TITLE, HELP_CHOICE_COMPARED) != 0)
      services->PushHelpHistory(shown->GetTitle());
    if (kind == LINK_WORKSHEET) {
      const std::optional<std::string> path = GetPath(document);
      if (!path) return;
      // The window list is matched by exact name, so it is searched with the resolved path rather
      // than the text stored in the link. A worksheet already open is raised, even when a new
      // window was asked for.
      if ((destination = services->FindWindow(path->c_str(), WINDOW_KIND_WORKSHEET)) != nullptr) {
        destination->ToTop();
      } else if (newWindow) {
        if ((destination = services->OpenWorksheet(path->c_str())) == nullptr) return;
      } else {
        // After a successful load this object may be gone; from here on only the local copies and
        // the window are used.
        if (window == nullptr || window->LoadInPlace(path->c_str()) == 0) return;
        destination = window;
      }
    } else if ((destination = services->FindWindow(target.c_str(), WINDOW_KIND_HELP_TOPIC)) != nullptr) {
      destination->ToTop();
    } else if (services->MakeHelpPage(target.c_str(), newWindow, window) == 0) {
      return;
    }
  }
  if (bookmark.empty()) return;
  // There is no destination yet when the target is empty or a help page was just made: the active
  // window is tried first, then the one clicked in.
  if (destination == nullptr && services != nullptr) destination = services->ActiveWindow();
  if (destination == nullptr) destination = window;
  goToBookmark(destination, bookmark.c_str());
}

// For a screen 1000 wide the limits are 250 and 750, so an output width of 900 gives 750 and one
// of 100 gives 250. The inner max keeps the upper limit from falling below the lower one, which
// std::clamp requires.
int helpPopupWidth(int screenWidth, int outputWidth) {
  const int quarter = screenWidth / 4;
  return std::clamp(outputWidth, quarter, std::max(quarter, 3 * quarter));
}

ZRect helpPopupPlacement(ZPoint screenSize, ZPoint point, int width, ZPoint contents) {
  ZRect rect;
  // Text narrower than the first width shrinks the popup: width 300 and contents 280 by 100 give
  // 315 by 105. At point (950, 780) on a 1000 by 800 screen, x starts at 793, overruns the right
  // edge and becomes 680; y becomes 690.
  rect.width = std::min(width, contents.x) + HELP_POPUP_EXTRA_WIDTH;
  rect.height = contents.y + HELP_POPUP_EXTRA_HEIGHT;
  rect.x = point.x - rect.width / 2;
  if (rect.x + rect.width > screenSize.x)
    rect.x = screenSize.x - rect.width - HELP_POPUP_EDGE_GAP;
  else if (rect.x < 0)
    rect.x = HELP_POPUP_EDGE_GAP;
  rect.y = point.y;
  if (rect.y + rect.height > screenSize.y) rect.y = screenSize.y - rect.height - HELP_POPUP_EDGE_GAP;
  // Not an else: moving a popup taller than the screen up from the bottom edge makes y negative,
  // and this puts its top back in view.
  if (rect.y < 0) rect.y = HELP_POPUP_EDGE_GAP;
  return rect;
}

void ZLinkTarget::ShowPopup(ZDocumentWindow* window, ZPoint screenPoint) const {
  ZLinkServices* services = linkServices();
  if (services == nullptr || window == nullptr) return;
  PopupNesting nesting;
  std::unique_ptr<ZHelpPopupWindow> popup = services->MakeHelpPopup();
  if (popup == nullptr) return;
  auto root = std::make_unique<ZSection>();
  auto paragraph = std::make_unique<ZParagraph>(PARA_NORMAL);
  paragraph->InsertChild(std::make_unique<ZText>(NO_STYLE, target_.Chars(), target_.Length()), nullptr, INSERT_AFTER);
  root->InsertChild(std::move(paragraph), nullptr, INSERT_AFTER);
  popup->SetContents(std::move(root), HELP_POPUP_TITLE);
  const ZPoint screen = services->ScreenSize();
  const int width = helpPopupWidth(screen.x, window->OutputSize().x);
  // The height is provisional. The text has to be laid out at a known width before its size, and
  // so the final placement, can be worked out.
  popup->SetPosSize(ZRect{screenPoint.x, screenPoint.y, width, HELP_POPUP_FIRST_HEIGHT});
  const ZPoint contents = popup->LayOut(width);
  popup->SetPosSize(helpPopupPlacement(screen, screenPoint, width, contents));
  popup->Show(1);
  popup->Run();
}

// The order of the fields is the file format: ReadTarget must read them in the same sequence.
void ZLinkTarget::WriteTarget(ZWorksheetOutput* stream) const {
  stream->PutInt(kind_);
  stream->PutQuoted(target_.Chars());
  stream->PutQuoted(bookmark_.Chars());
}

void ZLinkTarget::ReadTarget(ZInStream& in) {
  int kind = LINK_NONE;
  ZString target;
  ZString bookmark;
  in.ReadInt(kind);
  in.ReadQuoted(target);
  in.ReadQuoted(bookmark);
  // Only worksheet targets are file paths; topics and popup texts must keep their colons and
  // backslashes. On "IBM INTEL NT" the path "C:\a\b" becomes "/a/b".
  if (kind == LINK_WORKSHEET && target.Length() > 0 && !in.IsLinuxPlatform()) {
    const std::string local = pathToLocal(target.Chars(), pathSyntaxOfPlatform(in.Platform().Chars()));
    target.Assign(local.c_str());
  }
  Set(kind, target.Chars(), bookmark.Chars());
}
