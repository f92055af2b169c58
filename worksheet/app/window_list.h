// ZWindowList: the application's registry of open document windows, by the name of their
// document and its kind, so that a document already open is brought forward, not loaded twice.
#pragma once

#include "worksheet/app/zstring.h"

class ZAppDocumentWindow;

// The entry array grows by this many pointers at a time.
inline constexpr int WINDOW_LIST_STEP = 32;

struct ZWindowListEntry {
  ZAppDocumentWindow* window;  // not owned
  ZString name;  // worksheets: the absolute file name; help pages: the title; else empty
  int kind;      // the document's kind: 1 worksheet, 2 help page, 0 plain
};

class ZWindowList {
 public:
  ZWindowList() = default;
  ~ZWindowList();  // the windows are not touched
  ZWindowList(const ZWindowList&) = delete;
  ZWindowList& operator=(const ZWindowList&) = delete;

  // Replaces the window's entry when it has one.
  void Add(ZAppDocumentWindow* window, const ZString& name, int kind);
  // The last entry moves into the freed place.
  void Remove(ZAppDocumentWindow* window);
  // The first window, in index order, of the kind whose name is the same, case and all.
  ZAppDocumentWindow* Find(const ZString& name, int kind) const;

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  // Index 0 to Count() - 1.
  const ZWindowListEntry& Entry(int index) const { return *entries_[index]; }

 private:
  int count_ = 0;
  int capacity_ = 0;
  ZWindowListEntry** entries_ = nullptr;
};

// The application's one list; made at start-up, null before.
ZWindowList* windowList();
void setWindowList(ZWindowList* list);
