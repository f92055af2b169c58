// Collector roots: the counted root table, RAII root handles and the root sources of other layers.
#include "kernel/core/roots.h"

#include <vector>

#include "kernel/core/limits.h"
#include "kernel/core/names.h"
#include "kernel/core/storage.h"

struct GcRootList {
  static void mark_all();
  static void moved(Dag from, Dag to);
  static bool holds(Dag d);
};

namespace {

Dag root_table;
GcRoot* handles = nullptr;  // the most recently made handle first
std::vector<GcRootSource> root_sources;
GcRootMarker root_marker = nullptr;

// Set while the root table itself is being changed: a bucket of it that dag_extend moves is not
// a root, and the table must not be looked into while its bucket word names the freed copy.
bool updating_root_table = false;

struct RootTableUpdate {
  RootTableUpdate() { updating_root_table = true; }
  ~RootTableUpdate() { updating_root_table = false; }
};

Dag bucket_of(Dag d) {
  return root_table.op(hashtab_bucket_index(d.ref, root_table.length() - 1) + 1);
}

// Removes exactly one pair of key d from its bucket: the last pair in use takes its place, so
// every other registration stays.
bool remove_one(Dag d) {
  Dag bucket = bucket_of(d);
  if (!bucket) return false;
  std::uint32_t len = bucket.length();
  std::uint32_t found = 0, last = 0;
  for (std::uint32_t i = 1; i + 1 < len && bucket[i] != 0; i += 2) {
    if (found == 0 && bucket[i] == d.ref) found = i;
    last = i;
  }
  if (found == 0) return false;
  bucket[found] = bucket[last];
  bucket[found + 1] = bucket[last + 1];
  bucket[last] = 0;
  bucket[last + 1] = 0;
  return true;
}

std::uint32_t count_of(Dag d) {
  if (!root_table || !d) return 0;
  Dag bucket = bucket_of(d);
  if (!bucket) return 0;
  std::uint32_t count = 0;
  std::uint32_t len = bucket.length();
  for (std::uint32_t i = 1; i + 1 < len && bucket[i] != 0; i += 2)
    if (bucket[i] == d.ref) ++count;
  return count;
}

}  // namespace

void gc_set_root_marker(GcRootMarker marker) { root_marker = marker; }

void gc_mark(Dag d) {
  if (root_marker) root_marker(d);
}

void gc_mark_root_handles() { GcRootList::mark_all(); }

void gc_root_moved(Dag from, Dag to) {
  if (updating_root_table) return;
  GcRootList::moved(from, to);
  if (!root_table) return;
  std::uint32_t count = count_of(from);
  if (count == 0) return;
  RootTableUpdate update;
  for (std::uint32_t k = 0; k < count; ++k) remove_one(from);
  for (std::uint32_t k = 0; k < count; ++k) hashtab_add(to.ref, to.ref, root_table);
}

Dag gc_root_table() { return root_table; }

void gc_protect(Dag d) {
  if (!d) return;
  RootTableUpdate update;
  if (!root_table) root_table = hashtab_new(GC_ROOT_TABLE_BUCKETS);
  hashtab_add(d.ref, d.ref, root_table);
}

int gc_unprotect(Dag d) {
  if (!root_table || !d) return 0;
  RootTableUpdate update;
  return remove_one(d) ? 1 : 0;
}

int gc_unprotect_free(Dag d) {
  int was = gc_unprotect(d);
  // Freeing a DAG that another registration still protects would leave that root dangling.
  if (d && count_of(d) == 0 && !GcRootList::holds(d))
    dag_free(d, static_cast<std::int32_t>(d.length()));
  return was;
}

std::uint32_t gc_protect_count(Dag d) { return count_of(d); }

GcRoot::GcRoot(Dag d) : value_(d), prev_(nullptr), next_(handles) {
  if (handles) handles->prev_ = this;
  handles = this;
}

GcRoot::~GcRoot() {
  if (prev_) prev_->next_ = next_;
  else handles = next_;
  if (next_) next_->prev_ = prev_;
}

void GcRootList::mark_all() {
  for (GcRoot* h = handles; h; h = h->next_) gc_mark(h->value_);
}

void GcRootList::moved(Dag from, Dag to) {
  for (GcRoot* h = handles; h; h = h->next_)
    if (h->value_ == from) h->value_ = to;
}

bool GcRootList::holds(Dag d) {
  for (GcRoot* h = handles; h; h = h->next_)
    if (h->value_ == d) return true;
  return false;
}

void gc_add_root_source(GcRootSource source) {
  if (!source) return;
  for (GcRootSource s : root_sources)
    if (s == source) return;
  root_sources.push_back(source);
}

void gc_remove_root_source(GcRootSource source) {
  for (auto it = root_sources.begin(); it != root_sources.end(); ++it) {
    if (*it == source) {
      root_sources.erase(it);
      return;
    }
  }
}

void gc_mark_root_sources() {
  // A source may not add or remove sources while it is called; iterate over a snapshot.
  std::vector<GcRootSource> sources = root_sources;
  for (GcRootSource s : sources) s();
}
