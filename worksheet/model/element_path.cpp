// Element paths: recorded by climbing to the root, resolved by descending from it.
#include "worksheet/model/element_path.h"

#include "worksheet/model/document.h"
#include "worksheet/model/element.h"

void ZElementPath::Set(ZElement* element) {
  indexes_.clear();
  null_ = element == nullptr ? 1 : 0;
  if (element == nullptr) {
    document_ = nullptr;
    return;
  }
  // The document of the tree the element is in now, asked of its root: an element moved here
  // from another document still caches that one.
  ZElement* root = element;
  while (root->GetParent() != nullptr) root = root->GetParent();
  document_ = root->GetDocument();
  for (ZElement* parent = element->GetParent(); parent != nullptr; parent = parent->GetParent()) {
    indexes_.push_back(parent->IndexOf(element));
    element = parent;
  }
}

ZElement* ZElementPath::Resolve() const {
  if (null_ || document_ == nullptr) return nullptr;
  ZElement* element = document_->GetRoot();
  for (auto it = indexes_.rbegin(); it != indexes_.rend() && element != nullptr; ++it)
    element = element->ChildAt(*it);
  return element;
}

int ZElementPath::Equals(const ZElementPath& other) const {
  if (null_ || other.null_) return null_ && other.null_ ? 1 : 0;
  return indexes_ == other.indexes_ ? 1 : 0;
}
