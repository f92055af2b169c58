// The registry of open document windows.
#include "worksheet/app/window_list.h"

#include <cstring>

namespace {
// Keeps one entry per window, packed from index 0 to count_ - 1: Add appends, Remove closes the
// gap and Find scans. The list owns its entries but not the windows.
ZWindowList* theList = nullptr;
}  // namespace

ZWindowList* windowList() { return theList; }
void setWindowList(ZWindowList* list) { theList = list; }

ZWindowList::~ZWindowList() {
  for (int i = 0; i < count_; ++i) delete entries_[i];
  delete[] entries_;
}

void ZWindowList::Remove(ZAppDocumentWindow* window) {
  for (int i = 0; i < count_; ++i) {
    if (entries_[i]->window != window) continue;
    delete entries_[i];
    // Index order is therefore not the order of opening once something has been removed.
    if (i != count_ - 1) entries_[i] = entries_[count_ - 1];
    entries_[--count_] = nullptr;
    // The entry moved here has not been looked at yet.
    --i;
  }
}

void ZWindowList::Add(ZAppDocumentWindow* window, const ZString& name, int kind) {
  // Dropping the old entry first keeps a window from being listed twice.
  Remove(window);
  if (count_ >= capacity_) {
    // The next multiple of the step above the count: 0 gives 32, and a full 32 gives 64.
    const int capacity = (count_ / WINDOW_LIST_STEP + 1) * WINDOW_LIST_STEP;
    auto** grown = new ZWindowListEntry*[capacity]();
    if (count_ > 0) std::memcpy(grown, entries_, sizeof(ZWindowListEntry*) * static_cast<size_t>(count_));
    delete[] entries_;
    entries_ = grown;
    capacity_ = capacity;
  }
  entries_[count_++] = new ZWindowListEntry{window, ZString(name), kind};
}

ZAppDocumentWindow* ZWindowList::Find(const ZString& name, int kind) const {
  for (int i = 0; i < count_; ++i)
    if (entries_[i]->kind == kind && entries_[i]->name.EqualsNoCase(name, false)) return entries_[i]->window;
  return nullptr;
}
