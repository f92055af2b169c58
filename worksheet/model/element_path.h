// ZElementPath: an element named by its child index at every level below the document's root,
// so that positions and undo records find the same place after the tree was rebuilt around it.
#pragma once

#include <vector>

class ZDocument;
class ZElement;

class ZElementPath {
 public:
  explicit ZElementPath(ZElement* element) { Set(element); }
  void Set(ZElement* element);
  ZElement* Resolve() const;  // null when an index no longer exists
  int Equals(const ZElementPath& other) const;
  int Refers(const ZElement* element) const { return Resolve() == element ? 1 : 0; }
  ZDocument* GetDocument() const { return document_; }
  int IsNull() const { return null_; }
  // The element's index in its parent first, the top-level ancestor's index last.
  const std::vector<int>& Indexes() const { return indexes_; }

 private:
  std::vector<int> indexes_;
  ZDocument* document_ = nullptr;
  int null_ = 1;
};
