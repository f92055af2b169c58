// The bookmark list: names collected from the paragraphs in document order, and the paragraph
// that bears a name found by a second walk.
#include "worksheet/model/bookmark_list.h"

#include <cstring>

#include "worksheet/model/document.h"

// Names are gathered by sending one visit over the document tree and kept until Invalidate marks
// them stale. The lookups by index or name build the list first when needed, so the first one
// after a change walks the tree again. No paragraph pointers are kept; a second walk finds the
// bearer by its name.
void ZBookmarkNameCollector::Add(const char* name) {
  if (name == nullptr || static_cast<int>(names_->size()) >= BOOKMARK_LIST_LIMIT) return;
  if (names_->size() == names_->capacity()) names_->reserve(names_->capacity() + BOOKMARK_LIST_GROWTH);
  names_->emplace_back(name);
}

void ZBookmarkList::EnsureBuilt() {
  if (built_) return;
  names_.clear();
  if (ZElement* root = document_ != nullptr ? document_->GetRoot() : nullptr) {
    ZBookmarkNameCollector collector(&names_);
    ZVisitBookmarks record;
    record.mode = VISIT_BEFORE;
    record.bookmarkMode = BOOKMARKS_COLLECT;
    record.collector = &collector;
    root->ForEach(&ZElement::VisitBookmarks, &record);
  }
  // Set without a document root too, so the empty list stands until Invalidate.
  built_ = 1;
}

int ZBookmarkList::Count() {
  EnsureBuilt();
  return static_cast<int>(names_.size());
}

const char* ZBookmarkList::GetName(int i) {
  EnsureBuilt();
  // The pointer belongs to the list and lasts only until the names are collected again.
  return i >= 0 && i < static_cast<int>(names_.size()) ? names_[static_cast<size_t>(i)].Chars() : nullptr;
}

ZElement* ZBookmarkList::GetParagraph(int i) {
  const char* name = GetName(i);
  ZElement* root = document_ != nullptr ? document_->GetRoot() : nullptr;
  if (name == nullptr || root == nullptr) return nullptr;
  ZVisitBookmarks record;
  record.mode = VISIT_BEFORE;
  record.bookmarkMode = BOOKMARKS_FIND;
  record.name = name;
  root->ForEach(&ZElement::VisitBookmarks, &record);
  return record.found;
}

ZElement* ZBookmarkList::Find(const char* name) {
  if (name == nullptr) return nullptr;
  const int n = Count();
  // When two paragraphs share a name, the first index matches, but the walk returns the last
  // bearer.
  for (int i = 0; i < n; ++i)
    if (std::strcmp(names_[static_cast<size_t>(i)].Chars(), name) == 0) return GetParagraph(i);
  return nullptr;
}
