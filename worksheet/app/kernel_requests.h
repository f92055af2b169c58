// The session document's queue of kernel requests: statements between a start and an end marker
// of the execution group that asked for them.
#pragma once

#include "kernel/core/dag.h"
#include "worksheet/model/kernel_output_sink.h"

struct ZKernelRequest {
  ZKernelOutputSink* group = nullptr;
  Dag statement;  // none for markers
  int printFlag = 0;
  int isStart = 0;
  int isEnd = 0;
  ZKernelRequest* next = nullptr;
};

class ZKernelRequestQueue {
 public:
  ZKernelRequestQueue() = default;
  ~ZKernelRequestQueue();
  ZKernelRequestQueue(const ZKernelRequestQueue&) = delete;
  ZKernelRequestQueue& operator=(const ZKernelRequestQueue&) = delete;

  // Always appends a start marker.
  void BeginGroup(ZKernelOutputSink* group);
  // Only after a start marker or statement of the same group.
  void AddStatement(ZKernelOutputSink* group, Dag statement, int printFlag);
  // Only after a statement of the group: a group that got none gets no end marker.
  void EndGroup(ZKernelOutputSink* group);

  ZKernelOutputSink* HeadGroup() const { return head_ ? head_->group : nullptr; }
  Dag HeadStatement() const { return head_ ? head_->statement : Dag(); }
  int HeadPrintFlag() const { return head_ ? head_->printFlag : 0; }
  int HeadIsStart() const { return head_ ? head_->isStart : 0; }
  int HeadIsEnd() const { return head_ ? head_->isEnd : 0; }
  void PopHead();
  int IsEmpty() const { return head_ == nullptr ? 1 : 0; }
  // Removes the last n nodes; more than the length empties the queue.
  void TruncateTail(int n);
  int Length() const { return length_; }

 private:
  void Append(ZKernelRequest* node);

  ZKernelRequest* head_ = nullptr;
  ZKernelRequest* tail_ = nullptr;
  int length_ = 0;
};
