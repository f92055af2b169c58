// The intrusive node list: insertion, lookup with a cursor, unlinking and clearing.
#include "worksheet/model/owned_containers.h"

// Links nodes into a singly linked list and hands them out by index. Insert and Unlink reach the
// node before a middle place through At, and both forget the cursor afterwards, since its index
// may no longer fit once links have moved. Clear deletes the nodes one by one, taking each from
// the front through Unlink.
ZListNode* ZNodeList::Insert(ZListNode* node, int index) {
  node->next = nullptr;
  if (head_ == nullptr) {
    head_ = tail_ = node;
  } else if (index == -1 || index >= count_) {
    tail_->next = node;
    tail_ = node;
  } else if (index <= 0) {
    node->next = head_;
    head_ = node;
  } else {
    ZListNode* before = At(index - 1);
    node->next = before->next;
    before->next = node;
  }
  ForgetCursor();
  ++count_;
  return node;
}

ZListNode* ZNodeList::At(int index) {
  if (index == -1) index = count_ - 1;
  if (index < 0 || index >= count_) return nullptr;
  ZListNode* node;
  if (cursor_ != nullptr && index == cursorIndex_) {
    node = cursor_;
  } else if (cursor_ != nullptr && index == cursorIndex_ + 1) {
    // The index was checked against count_ above, so the cursor has a node after it here.
    node = cursor_->next;
  } else {
    node = head_;
    for (int i = 0; i < index; ++i) node = node->next;
  }
  cursor_ = node;
  cursorIndex_ = index;
  return node;
}

ZListNode* ZNodeList::Unlink(int index) {
  if (count_ == 0) return nullptr;
  if (index == -1) index = count_ - 1;
  if (index < 0 || index >= count_) return nullptr;
  ZListNode* removed;
  if (count_ == 1) {
    removed = head_;
    head_ = tail_ = nullptr;
  } else if (index == 0) {
    removed = head_;
    head_ = removed->next;
  } else {
    ForgetCursor();
    ZListNode* before = At(index - 1);
    removed = before->next;
    before->next = removed->next;
    if (removed == tail_) tail_ = before;
  }
  --count_;
  // The removed node leaves without a link into the list and now belongs to the caller.
  removed->next = nullptr;
  ForgetCursor();
  return removed;
}

void ZNodeList::Clear() {
  while (head_ != nullptr) delete Unlink(0);
  head_ = tail_ = nullptr;
  count_ = 0;
  ForgetCursor();
}
