// zlabel: label number to expression, chained in 211 buckets with new entries at the chain's end.
#include "worksheet/model/zlabel.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The check of a precondition: in debug builds a broken one is reported and the program stops;
// release builds skip the test, and each operation then leaves the table as it is.
#ifndef NDEBUG
void failed(const char* text, int line) {
  std::fprintf(stderr, "Assertion failed: %s, module zlabel, line %d\n", text, line);
  std::abort();
}
#define ZLABEL_CHECK(condition) ((condition) ? (void)0 : failed(#condition, __LINE__))
#else
#define ZLABEL_CHECK(condition) ((void)0)
#endif

bool keysEqual(int a, int b) { return a == b; }

}  // namespace

int labelBucket(int key) { return (key % LABEL_BUCKETS + LABEL_BUCKETS) % LABEL_BUCKETS; }

void initLabelData(ZLabelData** data) {
  ZLABEL_CHECK(*data == ((void *)0));
  if (*data != nullptr) return;
  *data = new ZLabelData{};
}

void freeLabelData(ZLabelData** data) {
  ZLABEL_CHECK(*data != ((void *)0));
  if (*data == nullptr) return;
  for (ZLabelEntry*& head : (*data)->buckets) {
    while (head != nullptr) {
      ZLabelEntry* next = head->next;
      delete head;
      head = next;
    }
  }
  delete *data;
  *data = nullptr;
}

int getFromLabelData(ZLabelData** data, int key, Dag* value) {
  ZLABEL_CHECK(*data != ((void *)0));
  if (*data == nullptr) return 1;
  for (ZLabelEntry* entry = (*data)->buckets[labelBucket(key)]; entry != nullptr; entry = entry->next) {
    if (keysEqual(entry->key, key)) {
      *value = entry->value;
      return 0;
    }
  }
  return 1;
}

int putIntoLabelData(ZLabelData** data, int key, Dag value) {
  ZLABEL_CHECK(*data != ((void *)0));
  if (*data == nullptr) return 0;
  ZLabelEntry** current = &(*data)->buckets[labelBucket(key)];
  for (; *current != nullptr; current = &(*current)->next) {
    ZLABEL_CHECK(!keysEqual( (*current)->key, key ));
    if (keysEqual((*current)->key, key)) return 0;
  }
  *current = new ZLabelEntry{key, value, nullptr};
  return 0;
}

int removeFromLabelData(ZLabelData** data, int key) {
  ZLABEL_CHECK(*data != ((void *)0));
  if (*data == nullptr) return 0;
  for (ZLabelEntry** current = &(*data)->buckets[labelBucket(key)]; *current != nullptr;
       current = &(*current)->next) {
    if (keysEqual((*current)->key, key)) {
      ZLabelEntry* gone = *current;
      *current = gone->next;
      delete gone;
      return 0;
    }
  }
  ZLABEL_CHECK(0);
  return 0;
}
