// ZHyperlink: a piece of text in a paragraph that carries a link target: pressing and releasing
// the mouse on it opens the target; its popup commands, splitting, the HYPERLNK record and its
// HTML form.
#pragma once

#include <memory>

#include "worksheet/model/link_target.h"
#include "worksheet/model/text.h"

constexpr int HYPERLINK_CHAR_STYLE = 17;  // "Hyperlink"
constexpr int POPUP_LINK_CHAR_STYLE = 31;  // "Popup"
constexpr int HYPERLINK_POPUP_MENU = 1850;

class ZHyperlink : public ZLinkTarget, public ZText {
 public:
  ZHyperlink();
  ZHyperlink(int kind, const char* target, const char* bookmark, const char* text);

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_HYPERLINK; }
  int AcceptsCaret() const override { return 0; }
  int GetPopupMenuId() const override { return HYPERLINK_POPUP_MENU; }
  // The visible text, without an undo record.
  void SetText(const char* text);

  void Write(ZVisitRecord* record) override;
  void WriteHtml(ZVisitRecord* record) override;

  ZElement* SplitAtMark(ZMark*) override { return this; }
  ZElement* SplitAtPosition(ZTreePosition* position) override;
  int Perform(int code, void* a, void* b) override;
  int RunPopupMenuCommand(int id) override;
  int MouseButtonDown(ZMouseEvent* event) override;
  int MouseButtonUp(ZMouseEvent* event) override;
  int MouseOver(ZMouseEvent* event) override;

  // Whether the document point lies in the box of one of the link's runs, edges included.
  bool Contains(int x, int y) const;
  // The bottom centre of the last run, in document coordinates.
  ZPoint ActivationPoint() const;

 private:
  void ActivateFromUser(int newWindow);
  int pressed_ = 0;  // a press inside the box waits for its release
};

// The HYPERLNK record's reader.
int readHyperlinkRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);
