// The session document's kernel request queue.
#include "worksheet/app/kernel_requests.h"

// Keeps pending kernel requests in a singly linked list that owns its nodes but not the groups
// they point to. Requests join at the tail, a group's start marker first, and leave at the head
// one at a time; head_, tail_ and length_ change together.
ZKernelRequestQueue::~ZKernelRequestQueue() {
  while (head_ != nullptr) PopHead();
}

void ZKernelRequestQueue::Append(ZKernelRequest* node) {
  if (tail_ == nullptr)
    head_ = node;
  else
    tail_->next = node;
  tail_ = node;
  ++length_;
}

void ZKernelRequestQueue::BeginGroup(ZKernelOutputSink* group) {
  auto* node = new ZKernelRequest;
  node->group = group;
  node->isStart = 1;
  Append(node);
}

void ZKernelRequestQueue::AddStatement(ZKernelOutputSink* group, Dag statement, int printFlag) {
  // A statement that does not continue the open group at the tail is dropped, so groups never
  // interleave.
  if (tail_ == nullptr || tail_->group != group || tail_->isEnd) return;
  auto* node = new ZKernelRequest;
  node->group = group;
  node->statement = statement;
  node->printFlag = printFlag;
  Append(node);
}

void ZKernelRequestQueue::EndGroup(ZKernelOutputSink* group) {
  if (tail_ == nullptr || tail_->group != group || tail_->isStart) return;
  auto* node = new ZKernelRequest;
  node->group = group;
  node->isEnd = 1;
  Append(node);
}

void ZKernelRequestQueue::PopHead() {
  if (head_ == nullptr) return;
  ZKernelRequest* node = head_;
  head_ = node->next;
  if (head_ == nullptr) tail_ = nullptr;
  --length_;
  delete node;
}

void ZKernelRequestQueue::TruncateTail(int n) {
  if (n <= 0) return;
  // With 5 nodes, n = 2 keeps 3 and last stops at the third; n = 9 keeps none and last stays null.
  int keep = length_ > n ? length_ - n : 0;
  ZKernelRequest* last = nullptr;
  ZKernelRequest* node = head_;
  for (int i = 0; i < keep; ++i) {
    last = node;
    node = node->next;
  }
  while (node != nullptr) {
    ZKernelRequest* next = node->next;
    delete node;
    --length_;
    node = next;
  }
  if (last == nullptr) {
    head_ = tail_ = nullptr;
  } else {
    last->next = nullptr;
    tail_ = last;
  }
}
