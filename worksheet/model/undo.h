// Undo and redo: a document's history of named steps, each a list of changes with the state
// before and after them, the state records, the transaction through which elements record a
// change, and the process-wide suspension of recording.
#pragma once

#include <memory>

#include "worksheet/app/zstring.h"
#include "worksheet/files/style_table.h"
#include "worksheet/model/element_path.h"
#include "worksheet/model/owned_containers.h"
#include "worksheet/model/position.h"

class ZCaret;
class ZDocument;
class ZDocumentWindow;
class ZElement;

// State record kinds.
constexpr int UNDO_DELETE = 0;
constexpr int UNDO_INSERT = 1;
constexpr int UNDO_MODIFY = 2;
constexpr int UNDO_STYLE = 4;

class ZUndoState {
 public:
  explicit ZUndoState(ZDocument* document) : document_(document) {}
  virtual ~ZUndoState() = default;
  ZUndoState(const ZUndoState&) = delete;
  ZUndoState& operator=(const ZUndoState&) = delete;

  // Brings the document into the recorded state; 0 when the element or place no longer exists.
  virtual int Apply() = 0;
  virtual void Describe(ZString& out) const = 0;
  virtual int Kind() const = 0;
  virtual void Record(ZElement*, int) {}
  virtual void Complete() {}
  virtual int CanMerge(const ZUndoState&) const { return 0; }

  ZDocument* GetDocument() const { return document_; }
  // Recording is off while this is above 0; raise it with ZUndoSuspend.
  static int Suspended;

 private:
  ZDocument* document_;
};

// Raises the suspension counter for a scope.
class ZUndoSuspend {
 public:
  ZUndoSuspend() { ++ZUndoState::Suspended; }
  ~ZUndoSuspend() { --ZUndoState::Suspended; }
  ZUndoSuspend(const ZUndoSuspend&) = delete;
  ZUndoSuspend& operator=(const ZUndoSuspend&) = delete;
};

class ZElementState : public ZUndoState {
 public:
  using ZUndoState::ZUndoState;
  // A clone laid out afresh, told it is new, and unselected; made with recording suspended.
  static std::unique_ptr<ZElement> CopyElement(const ZElement* element);
  const ZElement* Copy() const { return copy_.get(); }
  const ZElementPath* Path() const { return path_.get(); }

 protected:
  void DescribeAs(ZString& out, const char* prefix) const;

  std::unique_ptr<ZElement> copy_;
  std::unique_ptr<ZElementPath> path_;
  ZPositionHandle position_;
};

// Undo of a removal (and redo of an insertion): puts a copy back before the place it left.
class ZDeleteState : public ZElementState {
 public:
  using ZElementState::ZElementState;
  int Apply() override;
  void Describe(ZString& out) const override { DescribeAs(out, "Del"); }
  int Kind() const override { return UNDO_DELETE; }
  void Record(ZElement* element, int flag) override;
};

// Undo of an insertion (and redo of a removal): takes the element at the path out.
class ZInsertState : public ZElementState {
 public:
  using ZElementState::ZElementState;
  int Apply() override;
  void Describe(ZString& out) const override;
  int Kind() const override { return UNDO_INSERT; }
  void Record(ZElement* element, int flag) override;
};

// An edit or a replacement: puts a copy in place of the element at the path.
class ZModifyState : public ZElementState {
 public:
  using ZElementState::ZElementState;
  int Apply() override;
  void Describe(ZString& out) const override { DescribeAs(out, "Mod"); }
  int Kind() const override { return UNDO_MODIFY; }
  void Record(ZElement* element, int flag) override;
  int CanMerge(const ZUndoState& other) const override;
};

// A style table before or after a change: applying it puts a fresh copy of it in the document.
class ZStyleState : public ZUndoState {
 public:
  ZStyleState(ZDocument* document, std::unique_ptr<ZStyleTable> table)
      : ZUndoState(document), table_(std::move(table)) {}
  int Apply() override;
  void Describe(ZString& out) const override { out.Assign("Style"); }
  int Kind() const override { return UNDO_STYLE; }
  const ZStyleTable* Table() const { return table_.get(); }

 private:
  std::unique_ptr<ZStyleTable> table_;
};

class ZUndoChange : public ZListNode {
 public:
  std::unique_ptr<ZUndoState> before;
  std::unique_ptr<ZUndoState> after;
};

class ZUndoGroup : public ZListNode {
 public:
  ZString name;
  ZNodeList changes;  // of ZUndoChange, in recording order
  ZPositionHandle caretBefore;
  ZPositionHandle caretAfter;
  int mergeAllowed = 0;
  ZDocumentWindow* partnerWindow = nullptr;
  ZUndoGroup* partnerGroup = nullptr;

  ZUndoChange* ChangeAt(int i) { return static_cast<ZUndoChange*>(changes.At(i)); }
};

class ZUndoList {
 public:
  explicit ZUndoList(ZDocument* document) : document_(document) {}
  ~ZUndoList() { Clear(); }
  ZUndoList(const ZUndoList&) = delete;
  ZUndoList& operator=(const ZUndoList&) = delete;

  void SetLimit(int limit);
  int GetLimit() const { return limit_; }
  // Opens a group, or only nests inside the open one (answering the merge flag then).
  int BeginGroup(const char* name, ZCaret* caret, int mergeAllowed);
  void EndGroup(ZCaret* caret);
  void Undo(ZCaret* caret);
  void Redo(ZCaret* caret);
  int CanUndo() const { return lastDone_ >= 0 ? 1 : 0; }
  int CanRedo() const { return lastDone_ + 1 < groups_.Count() ? 1 : 0; }
  int GetUndoName(ZString& out);
  int GetRedoName(ZString& out);
  ZUndoGroup* GetOpenGroup() const { return open_.get(); }
  // Makes both lists' open groups each other's partners.
  void LinkPartners(ZDocumentWindow* thisWindow, ZDocumentWindow* otherWindow, ZUndoList* other);
  void Clear();

  int Count() const { return groups_.Count(); }
  int LastDone() const { return lastDone_; }
  ZUndoGroup* StepAt(int i) { return static_cast<ZUndoGroup*>(groups_.At(i)); }

 private:
  void DropStep(int index);
  int MergeIntoCurrent(ZUndoGroup* group);

  ZNodeList groups_;  // of ZUndoGroup, oldest first
  int lastDone_ = -1;
  int limit_ = -1;
  std::unique_ptr<ZUndoGroup> open_;
  ZDocument* document_;
  int nesting_ = 0;
};

// What an element operation keeps while it changes the document: the change it records into
// the open group, or nothing when the change is not recorded.
class ZUndoTransaction {
 public:
  explicit ZUndoTransaction(ZDocument* document) : document_(document) {}
  int IsRecording() const;
  void Begin();
  void SetBefore(std::unique_ptr<ZUndoState> state);
  void SetAfter(std::unique_ptr<ZUndoState> state);
  void ApplyBefore(ZElement* element, int flag = 0);
  void ApplyAfter(ZElement* element, int flag = 0);
  void FinishBefore();
  void FinishAfter();
  ZDocument* GetDocument() const { return document_; }

  // The protocol for one change of an element, when recording.
  template <class Before>
  void RecordBefore(ZElement* element) {
    if (!IsRecording()) return;
    Begin();
    SetBefore(std::make_unique<Before>(document_));
    ApplyBefore(element);
  }
  template <class After>
  void RecordAfter(ZElement* element) {
    if (change_ == nullptr) return;
    SetAfter(std::make_unique<After>(document_));
    ApplyAfter(element);
  }

 private:
  ZDocument* document_;
  ZUndoChange* change_ = nullptr;
};

// The document's style table records its changes into the open undo group through this: the
// table before the change as the change's before state, the table after it as its after state.
class ZDocumentStyleUndo : public ZStyleUndoRecorder {
 public:
  explicit ZDocumentStyleUndo(ZDocument* document) : document_(document), transaction_(document) {}
  bool Recording() const override { return ZUndoTransaction(document_).IsRecording() != 0; }
  void BeginStyleChange(const ZStyleTable& before) override;
  void EndStyleChange(const ZStyleTable& after) override;

 private:
  ZDocument* document_;
  ZUndoTransaction transaction_;
};
