// ZViewContext: how the model reaches the window that shows a document: its caret and
// selection, its busy state while the kernel works, and a broadcast of an element command.
#pragma once

#include <memory>

#include "worksheet/model/mark.h"
#include "worksheet/model/selection.h"
#include "worksheet/model/services.h"

class ZViewContext {
 public:
  ZViewContext() = default;
  virtual ~ZViewContext() = default;  // the caret and the selection go with it
  ZViewContext(const ZViewContext&) = delete;
  ZViewContext& operator=(const ZViewContext&) = delete;

  virtual int GetMode() const { return mode_; }
  virtual void SetMode(int mode) { mode_ = mode; }
  virtual void SetBusy(int) {}
  virtual int Command(int, int, int) { return 0; }
  virtual void InsertGroup(ZElement*, int, int) {}
  virtual void WindowOperation() {}
  virtual void PlaceCaretAt(ZElement*, int) {}
  virtual void ClearSelection();
  virtual ZSelection* GetSelection() { return selection_.get(); }
  // Broadcasts code, a and b to the root's tree through VisitPerform with the given walk mode.
  virtual int BroadcastPerform(ZElement* root, int mode, int code, void* a, void* b);
  virtual ZCaret* GetCaret() { return caret_.get(); }

  void SetCaret(std::unique_ptr<ZCaret> caret) { caret_ = std::move(caret); }
  void SetSelection(std::unique_ptr<ZSelection> selection) { selection_ = std::move(selection); }
  int Pending() const { return pending_; }
  void SetPending(int pending) { pending_ = pending; }
  int words[2] = {0, 0};  // kept for the windows

 private:
  std::unique_ptr<ZCaret> caret_;
  std::unique_ptr<ZSelection> selection_;
  int pending_ = 0;
  int mode_ = 1;
};
