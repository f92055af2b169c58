// olint's storage manager: blocks from chunks, exact free lists and size classes, no collector.
#include "tools/olint/storage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tools/olint/run.h"

// Hands out word-indexed blocks from one reserved region and builds objects, growable lists, hash
// tables and name tables on them. A request for n words goes through block_object to take_block,
// which tries the free lists first and falls back to take_chunk for fresh words; leftovers return
// through free_block. Growable lists rely on recent_lists, which tells whether the word past a
// list's end is its spare marker. Name tables store string hashes as keys and NAME references as
// values. olint_storage_init has to run before anything else here, and functions that may enlarge
// an object give back a new reference that replaces the old one.
Word* olint_heap = nullptr;

Obj olint_null;
Obj olint_zero, olint_one, olint_minus_one, olint_ten;
Obj olint_long_name_table, olint_simpl_table, olint_procdb_table;

namespace {

std::uint64_t region_top = 1;   // next word of the region never handed out; word 0 is null
std::uint64_t committed = 0;    // words made accessible so far
std::uint64_t chunk_end = 0;    // end of the current chunk, 0 before the first
Word chunk_header = 0;          // the current chunk's two header words: previous chunk, size

// Lists 1..8 hold blocks of exactly that many words; 9..11 are the size classes.
Word free_lists[OLINT_CLASS_LARGE + 1];

// References of growable lists that have spare words, the latest used first. A list pushed out
// keeps working, but its spare words are no longer found, so its next append moves it.
Word recent_lists[OLINT_RECENT_LISTS];
std::uint32_t recent_count = 0;

constexpr std::uint64_t COMMIT_STEP_WORDS = 64 * 1024;  // 256 KB at a time

// Opens the reserved region for reading and writing up to the given word count, rounded up to a
// whole step: 65,537 words become 131,072. The clamp keeps the rounding inside the region.
void commit_through(std::uint64_t words) {
  if (words <= committed) return;
  std::uint64_t target = (words + COMMIT_STEP_WORDS - 1) / COMMIT_STEP_WORDS * COMMIT_STEP_WORDS;
  if (target > OLINT_REGION_WORDS) target = OLINT_REGION_WORDS;
  if (mprotect(olint_heap + committed, (target - committed) * sizeof(Word), PROT_READ | PROT_WRITE) != 0)
    olint_fatal_in("Object too large (in %s)\n", "allocating space (object too large)");
  committed = target;
}

// Picks the first class to search as well as the one to file under; a request of 8 words or fewer
// whose exact list is empty therefore starts in the small class.
std::uint32_t size_class(std::uint32_t m) {
  if (m <= OLINT_CLASS_SMALL_MAX) return OLINT_CLASS_SMALL;
  if (m <= OLINT_CLASS_MEDIUM_MAX) return OLINT_CLASS_MEDIUM;
  return OLINT_CLASS_LARGE;
}

// Free blocks carry their own links: word 0 is the next block and, above the exact sizes, word 1
// is the block's size. The old contents are overwritten, so callers must read what they need
// first. A count of 0 is accepted because an exact-fit split leaves nothing.
void free_block(Word p, std::int64_t n) {
  if (n <= 0) return;
  if (n <= static_cast<std::int64_t>(OLINT_EXACT_LISTS)) {
    olint_heap[p] = free_lists[n];
    free_lists[n] = p;
    return;
  }
  olint_heap[p + 1] = static_cast<Word>(n);
  std::uint32_t cls = size_class(static_cast<std::uint32_t>(n));
  Word first = free_lists[cls];
  // A block larger than the head goes in second place, so the smaller head is still tried first;
  // otherwise the new block becomes the head. This is no full sort: only the head is compared.
  if (first != 0 && olint_heap[first + 1] < n) {
    olint_heap[p] = olint_heap[first];
    olint_heap[first] = p;
  } else {
    olint_heap[p] = first;
    free_lists[cls] = p;
  }
}

// Cuts m words off a block of s words; the common small sizes are pre-split from the remainder.
Word split_block(Word b, std::uint32_t s, std::uint32_t m) {
  Word rest = b + m;
  std::uint32_t remaining = s - m;
  if (m == 3 || m == 4 || m == 5 || m == 7) {
    // The test leaves at least 3 words after a cut. With m = 5 and 20 words remaining, cuts leave
    // 15, 10 and then 5, unless the cut limit stops it sooner; the rest is filed by free_block.
    for (std::uint32_t cut = 0; cut < OLINT_PRESPLIT_MAX && remaining > m + 2; ++cut) {
      olint_heap[rest] = free_lists[m];
      free_lists[m] = rest;
      rest += m;
      remaining -= m;
    }
  }
  free_block(rest, remaining);
  return b;
}

Word take_chunk(std::uint32_t m, std::uint32_t* usable) {
  // A large request gets a chunk of its own size plus the two header words.
  std::uint64_t size = m <= OLINT_SMALL_BLOCK_LIMIT ? OLINT_CHUNK_WORDS : std::uint64_t(m) + 2;
  if (region_top + size > OLINT_REGION_WORDS)
    olint_fatal_in("Object too large (in %s)\n", "allocating space (object too large)");
  commit_through(region_top + size);
  Word start = static_cast<Word>(region_top);
  // The first call finds chunk_end 0 and region_top 1, so it writes a header at words 1 and 2 and
  // hands out space from word 3. When a chunk grows, no new header is needed and the full size is
  // usable.
  if (chunk_end == region_top) {
    // Adjacent to the current chunk: it just grows.
    olint_heap[chunk_header + 1] += static_cast<Word>(size);
    *usable = static_cast<std::uint32_t>(size);
  } else {
    olint_heap[start] = chunk_header;
    olint_heap[start + 1] = static_cast<Word>(size);
    chunk_header = start;
    start += 2;
    *usable = static_cast<std::uint32_t>(size - 2);
  }
  region_top += size;
  chunk_end = region_top;
  return start;
}

Word take_block(std::uint32_t m) {
  if (m <= OLINT_EXACT_LISTS && free_lists[m] != 0) {
    Word b = free_lists[m];
    free_lists[m] = olint_heap[b];
    return b;
  }
  // First fit, from the request's own class upwards.
  for (std::uint32_t cls = size_class(m); cls <= OLINT_CLASS_LARGE; ++cls) {
    Word previous = 0;
    for (Word b = free_lists[cls]; b != 0; previous = b, b = olint_heap[b]) {
      std::uint32_t s = olint_heap[b + 1];
      // A block is taken if it fits exactly or leaves at least 3 words. For m = 10, sizes 10 and
      // 13 qualify, while 11 and 12 are passed over.
      if (s != m && s <= m + 2) continue;
      // Unlinking comes before the split, because the split may file the remainder in this same
      // list and the caller will overwrite the link word.
      if (previous == 0) free_lists[cls] = olint_heap[b];
      else olint_heap[previous] = olint_heap[b];
      return s == m ? b : split_block(b, s, m);
    }
  }
  std::uint32_t usable = 0;
  Word start = take_chunk(m, &usable);
  return split_block(start, usable, m);
}

// Takes one word more than n, for the hidden word in front of the header; the reference is
// therefore b + 1. The hidden word is cleared in both cases, but without zero the operands hold
// old data until the caller fills them. The limit on n keeps the length from running into the type
// bits.
Obj block_object(std::uint32_t n, Word tag, bool zero) {
  if (n < 1 || n > OLINT_MAX_OBJECT_WORDS) olint_fatal("object too large");
  Word b = take_block(n + 1);
  if (zero) std::memset(olint_heap + b, 0, (std::size_t(n) + 1) * sizeof(Word));
  else olint_heap[b] = 0;
  Obj x(b + 1);
  x.header() = n | tag | OLINT_NEW_GENERATION;
  return x;
}

bool in_recent(Word ref) {
  for (std::uint32_t i = 0; i < recent_count; ++i)
    if (recent_lists[i] == ref) return true;
  return false;
}

void drop_recent(Word ref) {
  for (std::uint32_t i = 0; i < recent_count; ++i) {
    if (recent_lists[i] != ref) continue;
    std::memmove(recent_lists + i, recent_lists + i + 1, (recent_count - i - 1) * sizeof(Word));
    --recent_count;
    return;
  }
}

// Moves the list to the front, or adds it there; when the array is full the last entry drops out.
void make_recent(Word ref) {
  drop_recent(ref);
  if (recent_count == OLINT_RECENT_LISTS) --recent_count;
  std::memmove(recent_lists + 1, recent_lists, recent_count * sizeof(Word));
  recent_lists[0] = ref;
  ++recent_count;
}

void set_length(Obj x, std::uint32_t n) { x.header() = (x.header() & ~HDR_LENGTH_MASK) | n; }

// The word at index length lies past the list's used part and may belong to another block, so it
// is read only for lists in recent_lists.
std::uint32_t spare_words(Obj list) {
  if (!in_recent(list.ref)) return 0;
  Word w = list[list.length()];
  return (w & HDR_TYPE_MASK) == TAG_GARBAGE ? (w & HDR_LENGTH_MASK) : 0;
}

// Records the spare count in the first spare word, which counts itself. With no spare words there
// is no place for a marker, so the list must leave recent_lists. The length has to be set before
// the call, since it decides where the marker goes.
void mark_spare(Obj list, std::uint32_t spare) {
  if (spare == 0) {
    drop_recent(list.ref);
    return;
  }
  list[list.length()] = TAG_GARBAGE | spare;
  make_recent(list.ref);
}

// The digit is wrapped as an Obj just to pass through olint_make; it is a raw value, not a
// reference.
Obj shared_integer(Word tag, Word digit) {
  Obj x = olint_make(tag, {Obj(digit)});
  x.header() |= HDR_SIMPLIFIED;
  return x;
}

}  // namespace

void olint_storage_init() {
  if (olint_heap != nullptr) return;
  // Reserves addresses without access; commit_through opens them as they are needed. The base
  // stays put, so indices and pointers into the region survive growth.
  void* region = mmap(nullptr, OLINT_REGION_WORDS * sizeof(Word), PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) olint_fatal_in("Object too large (in %s)\n", "allocating space (object too large)");
  olint_heap = static_cast<Word*>(region);

  olint_null = olint_alloc(1, TAG_EXPSEQ);
  olint_null.header() |= HDR_SIMPLIFIED;
  olint_zero = shared_integer(TAG_INTPOS, 0);
  olint_one = shared_integer(TAG_INTPOS, 1);
  olint_minus_one = shared_integer(TAG_INTNEG, 1);
  olint_ten = shared_integer(TAG_INTPOS, 10);
  olint_long_name_table = olint_hash_new(OLINT_LONG_NAME_TABLE_WORDS);
  olint_simpl_table = olint_hash_new(OLINT_SIMPL_TABLE_WORDS);
  olint_procdb_table = olint_hash_new(OLINT_PROCDB_TABLE_WORDS);
}

Obj olint_alloc(std::uint32_t n, Word tag) { return block_object(n, tag, true); }

Obj olint_new(Word tag, std::uint32_t n) { return block_object(n, tag, false); }

Obj olint_make(Word tag, std::initializer_list<Obj> operands) {
  Obj x = olint_new(tag, static_cast<std::uint32_t>(operands.size()) + 1);
  std::uint32_t i = 1;
  for (Obj operand : operands) x[i++] = operand.ref;
  return x;
}

// The list must leave recent_lists, or a later object at the same reference would be taken for a
// list with spare words.
void olint_free(Obj x, std::int32_t n) {
  if (n <= 0) return;
  drop_recent(x.ref);
  free_block(x.ref, n);
}

// The copy is done before the old object is freed, as freeing overwrites its first words.
// References held elsewhere to the old object become stale, so the caller must store the result.
Obj olint_enlarge(Obj x, std::uint32_t k) {
  std::uint32_t n = x.length();
  if (std::uint64_t(n) + k > OLINT_MAX_OBJECT_WORDS) olint_fatal_in("Object too large (in %s)\n", "enlarge");
  Obj y = olint_alloc(n + k, x.tag());
  std::memcpy(&y[1], &x[1], (n - 1) * sizeof(Word));
  y.hidden() = x.hidden();
  olint_free(x, static_cast<std::int32_t>(n));
  return y;
}

Obj olint_delete_operand(Obj x, std::uint32_t i) {
  std::uint32_t n = x.length();
  if (i < 1 || i >= n) olint_fatal_in("System error (in %s)\n", "shrin1");
  drop_recent(x.ref);
  // The operands after i close the gap before the last word is freed and overwritten by a link.
  // With n = 4 and i = 2, word 3 moves to word 2, word 3 is freed and the length becomes 3.
  std::memmove(&x[i], &x[i + 1], (n - 1 - i) * sizeof(Word));
  free_block(x.ref + n - 1, 1);
  x.header() = ((x.header() & ~HDR_LENGTH_MASK) | (n - 1)) & ~HDR_SIMPLIFIED;
  return x;
}

// The hidden word is not copied, so the copy starts with no line numbers.
Obj olint_copy(Obj x) {
  std::uint32_t n = x.length();
  Obj y = olint_new(x.tag(), n);
  y.header() = x.header() & ~HDR_SIMPLIFIED;
  if (n > 1) std::memcpy(&y[1], &x[1], (n - 1) * sizeof(Word));
  return y;
}

// The length starts at 1, the header alone. A capacity of 10 gives 9 spare words, marked in word
// 1.
Obj olint_new_list(std::uint32_t capacity, Word tag) {
  if (capacity < 1) capacity = 1;
  Obj list = olint_alloc(capacity, tag);
  set_length(list, 1);
  mark_spare(list, capacity - 1);
  return list;
}

static Obj grow_for(Obj list, std::uint32_t words_needed, std::uint32_t* spare) {
  std::uint32_t u = list.length();
  *spare = spare_words(list);
  if (*spare >= words_needed) return list;
  // Growth is about two fifths of the length and at least 2, which is enough for either append. A
  // list of length 12 gets 6 words; after one append its length is 13 with 5 spare.
  std::uint32_t k = u / 5 * 2 + 2;
  list = olint_enlarge(list, k);
  // olint_enlarge counts the new words as operands, so the length goes back to the used part.
  set_length(list, u);
  *spare = k;
  return list;
}

Obj olint_append(Obj list, Obj x) {
  if (list == olint_null) olint_fatal_in("System error (in %s)\n", "append");
  std::uint32_t u = list.length();
  // Short lists without known spare words grow by exactly what is added and stay free of a marker.
  if (!in_recent(list.ref) && u <= 6) {
    list = olint_enlarge(list, 1);
    list[u] = x.ref;
    return list;
  }
  std::uint32_t spare = 0;
  list = grow_for(list, 1, &spare);
  list[u] = x.ref;
  set_length(list, u + 1);
  mark_spare(list, spare - 1);
  return list;
}

Obj olint_append2(Obj list, Obj x, Obj y) {
  if (list == olint_null) olint_fatal_in("System error (in %s)\n", "append");
  std::uint32_t u = list.length();
  if (!in_recent(list.ref) && u <= 6) {
    list = olint_enlarge(list, 2);
    list[u] = x.ref;
    list[u + 1] = y.ref;
    return list;
  }
  std::uint32_t spare = 0;
  list = grow_for(list, 2, &spare);
  list[u] = x.ref;
  list[u + 1] = y.ref;
  set_length(list, u + 2);
  mark_spare(list, spare - 2);
  return list;
}

Obj olint_pop(Obj list) {
  std::uint32_t u = list.length();
  if (u <= 1) {
    std::fputs("Trying to pop an empty stack\n", olint_run.output);
    return olint_null;
  }
  // Read before the word is reused, as either branch below may overwrite it with a marker or a
  // free-list link.
  Obj last = list.op(u - 1);
  if (in_recent(list.ref)) {
    // The spare count is found through the current length, so it must be read before the length
    // shrinks.
    std::uint32_t spare = spare_words(list);
    set_length(list, u - 1);
    mark_spare(list, spare + 1);
  } else {
    free_block(list.ref + u - 1, 1);
    set_length(list, u - 1);
  }
  return last;
}

Obj olint_hash_new(std::uint32_t words) { return olint_alloc(words, TAG_HASHTAB); }

// Word 0 is the table's header, so buckets sit at 1 to length - 1: in a table of 11 words key 37
// goes to 37 % 10 + 1 = 8.
static std::uint32_t bucket_index(Obj table, Word key) { return key % (table.length() - 1) + 1; }

// The key must not be 0, which marks the end of a bucket. Duplicates are not checked: a second
// pair with the same key is stored behind the first, which lookup finds. The returned index goes
// stale when a later insertion enlarges this bucket.
OlintPair olint_hash_insert(Obj table, Word key, Word value) {
  std::uint32_t b = bucket_index(table, key);
  Obj bucket = table.op(b);
  if (!bucket) {
    bucket = olint_alloc(OLINT_BUCKET_WORDS, TAG_HASH);
    table.set_op(b, bucket);
  }
  std::uint32_t n = bucket.length();
  if (bucket[n - 4] != 0) {  // the last pair stays free as the terminator
    // The added words are zeroed, which supplies the new terminator, and their count is even, so
    // pairs stay aligned. The bucket has moved, so the table entry must be updated.
    bucket = olint_enlarge(bucket, n > 50 ? n / 10 * 2 : 10);
    table.set_op(b, bucket);
    n = bucket.length();
  }
  std::uint32_t i = 1;
  while (bucket[i] != 0) i += 2;
  bucket[i] = key;
  bucket[i + 1] = value;
  return bucket.ref + i;
}

OlintPair olint_hash_lookup(Obj table, Word key) {
  Obj bucket = table.op(bucket_index(table, key));
  if (!bucket) return 0;
  for (std::uint32_t i = 1; i + 1 < bucket.length() && bucket[i] != 0; i += 2)
    if (bucket[i] == key) return bucket.ref + i;
  return 0;
}

// Bytes count as unsigned, so codes above 127 add positive amounts. "ab" gives 13 + 97 + 2 * 98 =
// 306, and "ca" gives 306 too, so equal hashes do not prove equal texts.
Word olint_string_hash(const char* text, std::size_t length) {
  Word h = 13;
  for (std::size_t i = 0; i < length; ++i)
    h += static_cast<Word>(static_cast<unsigned char>(text[i])) * static_cast<Word>(i + 1);
  h &= 0x7fffffffu;
  return h == 0 ? 1 : h;  // 0 ends a bucket
}

Obj olint_new_name(const char* text, std::size_t length, bool allow_long) {
  if (!allow_long && length > OLINT_LONG_NAME_CHARS) olint_fatal("name too long");
  // Three words for header, value and attributes, then room for the text and its NUL: 3 characters
  // take one word, 4 take two. The NUL itself comes from the zeroed allocation.
  std::uint64_t words = 3 + (std::uint64_t(length) + 4) / 4;
  if (words > OLINT_MAX_OBJECT_WORDS) olint_fatal("object too large");
  Obj name = olint_alloc(static_cast<std::uint32_t>(words), TAG_NAME);
  std::memcpy(&name[3], text, length);
  return name;
}

bool olint_name_is(Obj name, const char* text) {
  return name.type() == NAME && std::strcmp(olint_name_text(name), text) == 0;
}

Obj olint_name_lookup(const char* text, std::size_t length, Obj table) {
  Word h = olint_string_hash(text, length);
  Obj bucket = table.op(bucket_index(table, h));
  if (!bucket) return Obj();
  for (std::uint32_t i = 1; i + 1 < bucket.length() && bucket[i] != 0; i += 2) {
    if (bucket[i] != h) continue;
    Obj name = bucket.op(i + 1);
    const char* stored = olint_name_text(name);
    // The text need not be NUL-terminated, so the comparison is bounded; the check of
    // stored[length] rejects a longer name that merely begins with it.
    if (std::strncmp(stored, text, length) == 0 && stored[length] == '\0') return name;
  }
  return Obj();
}

// A name already present is returned unchanged and keeps its first line number. Long names are
// allowed here, up to the object size limit.
Obj olint_name_intern(const char* text, std::size_t length, Obj table, long line) {
  Obj name = olint_name_lookup(text, length, table);
  if (name) return name;
  name = olint_new_name(text, length, true);
  if (line >= 0) olint_set_line(name, line);
  olint_hash_insert(table, olint_string_hash(text, length), name.ref);
  return name;
}
