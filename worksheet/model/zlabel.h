// zlabel: the document's table from equation-label number to the labelled region's expression,
// a chained hash table of 211 buckets. Every operation checks its precondition first; a broken
// one is a fault of the caller, reported (with the module and line) and stopped on in debug
// builds.
#pragma once

#include "kernel/core/dag.h"

inline constexpr int LABEL_BUCKETS = 211;

struct ZLabelEntry {
  int key;
  Dag value;
  ZLabelEntry* next;
};

struct ZLabelData {
  ZLabelEntry* buckets[LABEL_BUCKETS];
};

// The bucket of a key: the key modulo 211 (a negative key too lands in the table).
int labelBucket(int key);

void initLabelData(ZLabelData** data);
void freeLabelData(ZLabelData** data);
// 0 with *value set, or 1 when the key is absent.
int getFromLabelData(ZLabelData** data, int key, Dag* value);
int putIntoLabelData(ZLabelData** data, int key, Dag value);
int removeFromLabelData(ZLabelData** data, int key);
