// The kernel support layer: named DAG arenas in place of the storage manager, the name tables
// and predefined names, small integers, number conversions and the error exits.
#include "worksheet/app/kernel_support.h"

#include <sys/resource.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/core/dag_common.h"
#include "kernel/eval/builtins.h"
#include "kernel/io/mformat.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/messages.h"
#include "worksheet/app/word_region.h"

// The empty expression sequence, shared by everyone. It is a null reference until
// ws_init_constants has run, and symbol stores it in each new name, so it must exist before the
// first name is interned.
Dag NULL_DAG;
ErrorFrame error_bottom_frame;
// Not null from the start, because FrameScope copies the frame it points at.
ErrorFrame* error_current_frame = &error_bottom_frame;
// Filled by ws_init_names in the order of PREDEFINED_TEXTS, so an index into one is an index into
// the other.
Dag dag_predefined_names[PREDEFINED_NAME_COUNT];
WsConstants ws_constants;

namespace {

// Both bucket counts must be powers of two, as bucket_operand selects a bucket with a mask.
constexpr std::uint32_t WS_NAME_TABLE_BUCKETS = 512;
constexpr std::uint32_t WS_DEEP_COPY_BUCKETS = 4096;
// Room for a header, two pairs and the ending zero. bucket_add grows from here to 15 words, then
// 31, so the length stays odd and pairs always start at odd positions.
constexpr std::uint32_t WS_HASH_BUCKET_FIRST_WORDS = 7;
constexpr std::uint32_t WS_ERROR_HOOKS_MAX = 250;
constexpr std::int32_t WS_SHARED_INTEGERS = 140;  // 0..139 and -1..-140
// An integer is built up by multiplying by 10000 and adding the next digit word. From 214747 the
// result is at most 2147479999, which fits an int, so ws_integer_to_int refuses to multiply
// anything larger.
constexpr std::int32_t WS_M_INT_STEP_LIMIT = 214747;
constexpr std::uintptr_t WS_STACK_MARGIN_BYTES = 32768;
constexpr std::uintptr_t WS_STACK_DEFAULT_BYTES = 8u << 20;

// The kernel's list of predefined names, in table order, ended by an empty entry.
constexpr const char* PREDEFINED_TEXTS[] = {
#define WS_SPECIAL_TEXT(id, text) text,
    ORVEX_SPECIAL_NAMES(WS_SPECIAL_TEXT)
#undef WS_SPECIAL_TEXT
#define WS_BUILTIN_TEXT(n, id, text, mode, lo, hi, handler) text,
    ORVEX_BUILTINS(WS_BUILTIN_TEXT)
#undef WS_BUILTIN_TEXT
#define WS_TYPE_TEXT(id, text) text,
    ORVEX_TYPE_NAMES(WS_TYPE_TEXT)
#undef WS_TYPE_TEXT
    "",
};
// The extra entry is the empty text that stops the loop in ws_init_names. A name added to the
// lists without the count being changed fails to compile here.
static_assert(sizeof PREDEFINED_TEXTS / sizeof PREDEFINED_TEXTS[0] == PREDEFINED_NAME_COUNT + 1);

Arena static_arena;  // "sdagArea"
bool static_arena_ready = false;
Arena* dag_arenas[WS_DAG_ARENA_SLOTS];
std::uint32_t dag_arena_depth = 0;
bool dag_arenas_ready = false;

// The name tables and the names interned into them live in one arena, so that releasing an
// arena pushed for other work cannot leave a table pointing at freed words.
Arena* tables_arena = nullptr;
Dag name_table, string_table, copy_memo;

// Counts protections by reference. Nothing in the arenas consults it: memory goes when its arena
// is released, protected or not, and a reset of the names clears the map.
std::unordered_map<Word, std::uint32_t> roots;

ErrorHook error_hooks[WS_ERROR_HOOKS_MAX];
std::uint32_t error_hook_count = 0;

std::uintptr_t stack_base = 0;
std::uintptr_t stack_limit = 0;

// Makes the arena on first use. The block source is set before arena_init so that this arena's
// blocks already come from ws_foreign_alloc.
Arena* sdag_area() {
  if (!static_arena_ready) {
    arena_set_block_source({ws_foreign_alloc, ws_foreign_free});
    arena_init(&static_arena, 0, "sdagArea");
    static_arena_ready = true;
  }
  return &static_arena;
}

Dag words_in(Arena* arena, std::uint32_t n) {
  // A DAG has at least its header word, so a request for 0 words gives 1.
  if (n == 0) n = 1;
  if (n > DAG_MAX_LENGTH) ws_kernel_error(app_messages::object_too_large);
  auto* words = static_cast<Word*>(arena_alloc(arena, n));
  if (words == nullptr) ws_kernel_error(app_messages::object_too_large);
  // A reference is the distance in words from dag_base, not an address. That is how a pointer fits
  // into one Word and can be stored as an operand.
  Dag d(static_cast<Word>(words - dag_base));
  d.header() = n;
  return d;
}

// Only the header is written here. Callers count on the other words being zero as they come from
// arena_alloc: a zero key ends a bucket and a zero byte ends the text of a name.
Dag zeroed_in(Arena* arena, std::uint32_t n, Word tag) {
  Dag d = words_in(arena, n);
  d.header() = tag | n;
  return d;
}

// ---- Pointer-keyed tables: HASHTAB of HASH buckets, pairs ended by a zero key ----
std::uint32_t bucket_operand(Word key, Dag table) {
  std::uint32_t buckets = table.length() - 1;
  Word shifted = static_cast<Word>(static_cast<std::int32_t>(key) >> 4);
  return 1 + ((key + shifted) & (buckets - 1));
}

bool is_name_table(Dag table) {
  return table == name_table || table == string_table || table == copy_memo ||
         table == mformat_backref_table;
}

// Appends a pair without looking for the key, so a table can hold the same key twice; symbol needs
// this for different texts with equal hashes. The key must not be 0. Growing copies the bucket, so
// a HashPair obtained earlier may point into the old copy afterwards.
HashPair bucket_add(Dag table, Word key, Word value) {
  std::uint32_t index = bucket_operand(key, table);
  Dag bucket = table.op(index);
  std::uint32_t end = 1;
  if (bucket)
    while (end < bucket.length() && bucket[end] != 0) end += 2;
  // In the first 7 words, pairs go to 1 and 3. For a third pair end is 5, and 5 + 2 reaches the
  // length, so a bucket of 15 words is made and the 4 words in use are copied.
  if (!bucket || end + 2 >= bucket.length()) {  // room for the pair and the ending zero
    std::uint32_t words = bucket ? 2 * bucket.length() + 1 : WS_HASH_BUCKET_FIRST_WORDS;
    // Buckets of the name tables must live as long as the tables themselves. Other tables grow in
    // whatever arena is current at the time.
    Arena* arena = is_name_table(table) && tables_arena ? tables_arena : ws_current_dag_arena();
    Dag grown = zeroed_in(arena, dag_checked_length(words), TAG_HASH);
    if (bucket) std::memcpy(grown.words() + 1, bucket.words() + 1, (end - 1) * sizeof(Word));
    table.set_op(index, grown);
    bucket = grown;
  }
  bucket[end] = key;
  bucket[end + 1] = value;
  return bucket.ref + end;
}

// Finds or makes the one DAG for this text in the table, so equal names can be compared by
// reference. A null text counts as empty. The hash is compared first and then the characters,
// since two texts can share a hash.
Dag symbol(const char* text, Word tag, Dag table) {
  if (text == nullptr) text = "";
  Word h = string_hash(text);
  if (Dag bucket = table.op(bucket_operand(h, table)))
    for (Word pair = bucket.ref + 1; dag_base[pair] != 0; pair += 2)
      if (dag_base[pair] == h && std::strcmp(names_symbol_text(Dag(dag_base[pair + 1])), text) == 0)
        return Dag(dag_base[pair + 1]);
  std::size_t chars = std::strlen(text);
  // Header, two words before the text, then the characters and at least one zero byte. For four
  // characters this is 5 words: the text fills word 3 and word 4 stays zero to end it.
  Dag d = zeroed_in(tables_arena ? tables_arena : ws_current_dag_arena(), dag_checked_length(chars / 4 + 4), tag);
  d[2] = NULL_DAG.ref;  // no attributes
  std::memcpy(d.words() + 3, text, chars);
  bucket_add(table, h, d.ref);
  return d;
}

// ---- Integers ----
Dag digits_integer(const std::vector<Word>& digits, bool negative) {
  bool zero = digits.size() == 1 && digits[0] == 0;
  if (zero) return ws_constants.zero ? ws_constants.zero : zeroed_in(sdag_area(), 2, TAG_INTPOS);
  Dag d = ws_dag_alloc(dag_checked_length(digits.size() + 1));
  d.header() = (negative ? TAG_INTNEG : TAG_INTPOS) | static_cast<Word>(digits.size() + 1);
  for (std::size_t i = 0; i < digits.size(); ++i) d[static_cast<std::uint32_t>(i + 1)] = digits[i];
  return d;
}

std::string format_message(const char* format, va_list args) {
  // The first vsnprintf uses up its argument list, so the length is measured on a copy and the
  // original is kept for the real output.
  va_list measure;
  va_copy(measure, args);
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n < 0) return format;
  std::string text(static_cast<std::size_t>(n), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::uintptr_t stack_position() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

void set_stack_limit() {
  struct rlimit limit {};
  std::uintptr_t size = WS_STACK_DEFAULT_BYTES;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    size = static_cast<std::uintptr_t>(limit.rlim_cur);
  // With a stack of 8 MiB, 8388608 - 32768 leaves 8355840 usable. A quarter of that is held back,
  // so the limit becomes 6266880 bytes. A very small stack uses half its size, which keeps the
  // subtraction from wrapping.
  std::uintptr_t usable = size > 2 * WS_STACK_MARGIN_BYTES ? size - WS_STACK_MARGIN_BYTES : size / 2;
  stack_limit = usable - usable / 4;  // room left to raise the error and unwind
  // Depth is measured from here, so ws_kernel_init belongs near the bottom of the stack of the
  // thread that will run the kernel code.
  stack_base = stack_position();
}

}  // namespace

// ---- Start-up and reset ----

void ws_kernel_init() {
  set_stack_limit();
  ws_init_constants();
  ws_init_names();
}

void ws_init_constants() {
  // The constants are made once, in the static arena, and so keep their references when
  // ws_reset_names releases the default arena.
  if (ws_constants.null_expression) return;
  Arena* arena = sdag_area();
  NULL_DAG = zeroed_in(arena, 1, TAG_EXPSEQ);
  NULL_DAG.header() |= HDR_SIMPLIFIED;
  ws_constants.null_expression = NULL_DAG;
  Dag positive[WS_SHARED_INTEGERS], negative[WS_SHARED_INTEGERS];
  for (std::int32_t i = 0; i < WS_SHARED_INTEGERS; ++i) {
    positive[i] = zeroed_in(arena, 2, TAG_INTPOS);
    positive[i][1] = static_cast<Word>(i);
    negative[i] = zeroed_in(arena, 2, TAG_INTNEG);
    // Magnitudes start at 1 here, as zero exists only with the positive tag.
    negative[i][1] = static_cast<Word>(i + 1);
  }
  ws_constants.zero = positive[0];
  ws_constants.one = positive[1];
  ws_constants.ten = positive[10];
  ws_constants.minus_one = negative[0];
}

// The tables, and the names interned into them, go to "DAG-DEFAULT" (before the stack exists, to
// "sdagArea") whatever arena is pushed, and so go with it at the next reset.
void ws_init_names() {
  tables_arena = dag_arenas_ready ? dag_arenas[0] : sdag_area();
  name_table = zeroed_in(tables_arena, WS_NAME_TABLE_BUCKETS + 1, TAG_HASHTAB);
  string_table = zeroed_in(tables_arena, WS_NAME_TABLE_BUCKETS + 1, TAG_HASHTAB);
  mformat_backref_table = zeroed_in(tables_arena, WS_NAME_TABLE_BUCKETS + 1, TAG_HASHTAB);
  copy_memo = DAG_NULLREF;  // made by the first copy, with buckets of its own size
  for (std::uint32_t i = 0; PREDEFINED_TEXTS[i][0] != '\0'; ++i)
    dag_predefined_names[i] = intern_name(PREDEFINED_TEXTS[i]);
  // This name gets the empty sequence as its operand 1, a word that symbol leaves at zero.
  dag_predefined_names[PN_NULL_NAME].set_op(1, NULL_DAG);
  Dag one = zeroed_in(tables_arena, 2, TAG_EXPSEQ);
  one[1] = ws_constants.one.ref;
  // O(1) is built here and not with the other constants because it refers to a name, and names are
  // replaced at each reset.
  Dag order_one = zeroed_in(tables_arena, 3, TAG_FUNCTION);
  order_one[1] = dag_predefined_names[PN_O].ref;
  order_one[2] = one.ref;
  ws_constants.order_one = order_one;
}

// Slot 0 holds the default arena for good; pushed arenas go above it. sdag_area is called first so
// that the block source is set before this arena is created.
void ws_dag_arena_init() {
  if (dag_arenas_ready) return;
  sdag_area();
  for (Arena*& slot : dag_arenas) slot = nullptr;
  dag_arenas[0] = arena_create(0, "DAG-DEFAULT");
  dag_arena_depth = 0;
  dag_arenas_ready = true;
}

// Invalidates every DAG in the default arena, interned names included. References kept elsewhere,
// also those inside pushed arenas, must be dropped before the call. The order matters: the new
// tables are allocated from the arena just released.
void ws_reset_names() {
  ws_release_default_arena();
  roots.clear();
  ws_init_names();
}

void ws_release_default_arena() {
  if (dag_arenas_ready) arena_release(dag_arenas[0]);
}

// Takes NULL_DAG and the shared integers with it, so no DAG work may follow.
void ws_release_static_arena() {
  if (static_arena_ready) arena_release(&static_arena);
}

// ---- The DAG arena stack ----

void ws_push_dag_arena(Arena* arena) {
  if (dag_arena_depth + 1 >= WS_DAG_ARENA_SLOTS) return;
  dag_arenas[++dag_arena_depth] = arena;
}

Arena* ws_pop_dag_arena() {
  // The default arena stays on the stack; at depth 0 there is nothing to pop and the caller gets
  // null.
  if (dag_arena_depth == 0) return nullptr;
  return dag_arenas[dag_arena_depth--];
}

Arena* ws_current_dag_arena() {
  return dag_arenas_ready ? dag_arenas[dag_arena_depth] : sdag_area();
}

Dag ws_dag_alloc(std::uint32_t n) { return words_in(ws_current_dag_arena(), n); }

// Single DAGs are not freed; their words go when their arena is released.
void ws_dag_free(Dag) {}

// The old DAG is left as it was and the result is a longer copy. Length counts the header, so the
// old length is the index of the new operand: two operands have length 3, and x goes to index 3.
Dag ws_dag_append(Dag dag, Word x) {
  std::uint32_t n = dag.length();
  Dag grown = new_dag_zeroed(dag_checked_length(std::uint64_t{n} + 1), dag.tag());
  std::memcpy(grown.words() + 1, dag.words() + 1, (n - 1) * sizeof(Word));
  grown[n] = x;
  return grown;
}

Dag ws_dag_append2(Dag dag, Word x, Word y) {
  std::uint32_t n = dag.length();
  Dag grown = new_dag_zeroed(dag_checked_length(std::uint64_t{n} + 2), dag.tag());
  std::memcpy(grown.words() + 1, dag.words() + 1, (n - 1) * sizeof(Word));
  grown[n] = x;
  grown[n + 1] = y;
  return grown;
}

Word* ws_arena_words(void* arena, std::uint32_t words) {
  return static_cast<Word*>(arena_alloc(static_cast<Arena*>(arena), words));
}

// Returns its argument unchanged, so dag_canonical does no rewriting in this layer either.
Dag ws_simplify(Dag dag) { return dag; }

// ---- Numbers ----

Dag ws_make_integer(std::int32_t n) {
  if (n == 0) return ws_constants.zero;
  // Widened before the sign is changed, because the magnitude of the smallest 32-bit integer does
  // not fit in 32 bits.
  std::int64_t magnitude = n < 0 ? -std::int64_t{n} : n;
  std::vector<Word> digits;
  for (; magnitude != 0; magnitude /= INTEGER_BASE)
    digits.push_back(static_cast<Word>(magnitude % INTEGER_BASE));
  return digits_integer(digits, n < 0);
}

// Reads the words from the highest down and raises an error when the number is too large. Both
// tests are on the magnitude, so the bound is the same for negative numbers.
std::int32_t ws_integer_to_int(Dag integer) {
  std::int64_t value = 0;
  for (std::uint32_t i = integer.length() - 1; i >= 1; --i) {
    if (value > WS_M_INT_STEP_LIMIT) ws_kernel_error(app_messages::integer_too_large_m_int);
    value = value * INTEGER_BASE + integer[i];
    if (value > INT32_MAX) ws_kernel_error(app_messages::integer_too_large_m_int);
  }
  return static_cast<std::int32_t>(integer.type() == INTNEG ? -value : value);
}

// Lower words count four digits each, the top word only those it has: 12345 is stored as 2345 and
// 1, giving 4 + 1 = 5. Zero has 0 digits.
std::uint32_t ws_integer_ndigits(Dag integer) {
  std::uint32_t words = integer.length() - 1;
  Word top = integer[words];
  std::uint32_t top_digits = top >= 1000 ? 4 : top >= 100 ? 3 : top >= 10 ? 2 : top >= 1 ? 1 : 0;
  return 4 * (words - 1) + top_digits;
}

std::uint32_t ws_root_count() { return static_cast<std::uint32_t>(roots.size()); }

// ---- Errors ----

void ws_kernel_error(const char* message) {
  if (error_hook_count == 0) raiseWorksheetError(message);
  error_hooks[error_hook_count - 1](message);
  throw KernelUnwind{UNWIND_ERROR};
}

// The message lives in a local string that unwinding destroys, so a hook that needs it later must
// copy it.
void ws_kernel_error_fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_message(format, args);
  va_end(args);
  ws_kernel_error(text.c_str());
}

void ws_system_error(const char* message) {
  std::fprintf(stderr, app_messages::system_error, message);
  std::exit(1);
}

// ======== The DAG services of kernel/core/dag_services.h over this layer ========

// The DAG readers written once for both storages (kernel/core/dag_common.cpp) come in with this
// layer: the modules call them, and a link line may list a module after the layer, where nothing
// would pull them from the archive any more.
[[maybe_unused]] __attribute__((used)) void* const ws_dag_readers[] = {
    reinterpret_cast<void*>(&dag_to_double), reinterpret_cast<void*>(&dag_proc_is_builtin),
    reinterpret_cast<void*>(&attributes_builtin), reinterpret_cast<void*>(&dag_deep_copy)};

// ---- Storage ----
Word dag_fresh_header(Word tag, std::uint32_t length) { return tag | length; }
Dag dag_alloc(std::uint32_t n) { return ws_dag_alloc(n); }
void dag_free(Dag block, std::int32_t) { ws_dag_free(block); }

Dag new_dag_zeroed(std::uint32_t n, Word tag) {
  Dag d = ws_dag_alloc(n);
  // The header says 1 for a request of 0, matching the single word that words_in provides.
  d.header() = tag | (n == 0 ? 1 : n);
  return d;
}
Dag new_dag1(Word tag) { return new_dag_zeroed(1, tag); }
Dag new_dag2(Word tag, Word a1) {
  Dag d = new_dag_zeroed(2, tag);
  d[1] = a1;
  return d;
}
Dag new_dag3(Word tag, Word a1, Word a2) {
  Dag d = new_dag_zeroed(3, tag);
  d[1] = a1, d[2] = a2;
  return d;
}
Dag new_dag4(Word tag, Word a1, Word a2, Word a3) {
  Dag d = new_dag_zeroed(4, tag);
  d[1] = a1, d[2] = a2, d[3] = a3;
  return d;
}
Dag new_dag5(Word tag, Word a1, Word a2, Word a3, Word a4) {
  Dag d = new_dag_zeroed(5, tag);
  d[1] = a1, d[2] = a2, d[3] = a3, d[4] = a4;
  return d;
}
Dag new_dag9(Word tag, Word a1, Word a2, Word a3, Word a4, Word a5, Word a6, Word a7, Word a8) {
  Dag d = new_dag_zeroed(9, tag);
  const Word operands[] = {a1, a2, a3, a4, a5, a6, a7, a8};
  for (std::uint32_t i = 0; i < 8; ++i) d[i + 1] = operands[i];
  return d;
}

// Copies one level only: the operands are references, and both DAGs then share what they point at.
Dag dag_copy(Dag d) {
  std::uint32_t len = d.length();
  Dag copy = new_dag_zeroed(len, d.tag());
  std::memcpy(copy.words() + 1, d.words() + 1, (len - 1) * sizeof(Word));
  return copy;
}

Dag dag_append(Dag d, Word w) { return ws_dag_append(d, w); }
Dag dag_append2(Dag d, Word w1, Word w2) { return ws_dag_append2(d, w1, w2); }

// Opens n zero operands after operand k, where k may be 0 to put them first. For operands a, b, c
// with k = 1 and n = 2, a stays at 1, positions 2 and 3 are zero, and b and c move to 4 and 5. The
// caller fills the gap.
Dag dag_insert_gap(Dag d, std::uint32_t k, std::uint32_t n) {
  std::uint32_t len = d.length();
  if (k >= len) ws_kernel_error(app_messages::invalid_operand_range);
  Dag copy = new_dag_zeroed(dag_checked_length(std::uint64_t{len} + n), d.tag());
  std::memcpy(copy.words() + 1, d.words() + 1, k * sizeof(Word));
  std::memcpy(copy.words() + k + 1 + n, d.words() + k + 1, (len - 1 - k) * sizeof(Word));
  return copy;
}

// Leaves out n operands starting at k. For a, b, c, d with k = 2 and n = 2 the length goes from 5
// to 3 and a, d remain.
Dag dag_copy_without(Dag d, std::uint32_t k, std::uint32_t n) {
  std::uint32_t len = d.length();
  // Written as n > len - k so that a large n cannot wrap the sum k + n; the test k > len before it
  // keeps the subtraction from wrapping.
  if (k < 1 || k > len || n > len - k) ws_kernel_error(app_messages::invalid_operand_range);
  Dag copy = new_dag_zeroed(len - n, d.tag());
  std::memcpy(copy.words() + 1, d.words() + 1, (k - 1) * sizeof(Word));
  std::memcpy(copy.words() + k, d.words() + k + n, (len - k - n) * sizeof(Word));
  return copy;
}

// Keeps the n operands from k on, under the same tag. With k equal to the length and n = 0 the
// result is an empty DAG.
Dag dag_slice(Dag d, std::uint32_t k, std::uint32_t n) {
  std::uint32_t len = d.length();
  if (k < 1 || k > len || n > len - k) ws_kernel_error(app_messages::invalid_operand_range);
  Dag copy = new_dag_zeroed(n + 1, d.tag());
  std::memcpy(copy.words() + 1, d.words() + k, n * sizeof(Word));
  return copy;
}

// Works in place, so every holder of the reference sees the shorter DAG; tag and flags are kept.
// The new length counts the header and must not exceed the old one, which is not checked.
void dag_shrink(Dag d, std::uint32_t, std::uint32_t new_length) {
  d.header() = (d.header() & ~HDR_LENGTH_MASK) | new_length;
}

Word* foreign_alloc(std::size_t n) { return ws_foreign_alloc(n); }
void foreign_free(Word* block) { ws_foreign_free(block); }

Word* hfarray_alloc_data(Dag hfarray, std::uint32_t count) {
  // Two words for each element and one for the header, so 3 elements take 7. The sum is 64 bits
  // wide, so a huge count fails the test below and does not wrap to a small size.
  std::uint64_t words = 2 * std::uint64_t{count} + 1;
  if (words > DAG_MAX_LENGTH) ws_kernel_error(app_messages::not_enough_memory_hfarray);
  Dag storage = new_dag_zeroed(static_cast<std::uint32_t>(words), TAG_INTPOS);
  // Operand 1 points at the first data word, one past the header of the storage DAG, and so is not
  // itself a reference to a DAG.
  hfarray[1] = storage.ref + 1;
  hfarray[2] = count;
  return storage.words() + 1;
}

Dag dag_canonical(Dag expression) { return ws_simplify(expression); }

// The memo lives with the name tables, so that releasing an arena pushed for other work cannot
// take it; a reset of the names makes a new one at the next copy.
Dag dag_deep_copy_memo() {
  if (!copy_memo) copy_memo = zeroed_in(tables_arena, WS_DEEP_COPY_BUCKETS + 1, TAG_HASHTAB);
  return copy_memo;
}

bool dag_region_holds(const Word* words, std::uint32_t length) { return ws_region_holds(words, length); }

void gc_protect(Dag d) { ++roots[d.ref]; }

// ---- Names and tables ----
Word string_hash(const char* text) {
  Word h = 1;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    h = h * 1027u + static_cast<Word>(static_cast<std::int32_t>(static_cast<std::int8_t>(*p)));
  return h == 0 ? 1 : h;
}

// Names and strings have separate tables, so the same text as a name and as a string gives two
// different DAGs.
Dag intern_name(const char* text) { return symbol(text, TAG_NAME, name_table); }
Dag intern_string(const char* text) { return symbol(text, TAG_STRING, string_table); }

// Rounds the count up to a power of two, as bucket_operand requires: 100 gives 128 buckets and a
// length of 129.
Dag hashtab_new(std::uint32_t buckets) {
  std::uint32_t power = 1;
  while (power < buckets && power < DAG_MAX_LENGTH / 2) power *= 2;
  return new_dag_zeroed(power + 1, TAG_HASHTAB);
}

HashPair hashtab_find(Word key, Dag table) {
  // Key 0 is the end mark of a bucket and cannot be stored, so it is reported as absent without a
  // search.
  if (key == 0) return HASH_ABSENT;
  Dag bucket = table.op(bucket_operand(key, table));
  if (!bucket) return HASH_ABSENT;
  for (Word pair = bucket.ref + 1; dag_base[pair] != 0; pair += 2)
    if (dag_base[pair] == key) return pair;
  return HASH_ABSENT;
}

HashPair hashtab_add(Word key, Word value, Dag table) { return bucket_add(table, key, value); }

// Replaces the value in place when the key is there, so unlike hashtab_add it adds no second pair
// for a key.
HashPair hashtab_set(Word key, Word value, Dag table) {
  HashPair pair = hashtab_find(key, table);
  if (pair == HASH_ABSENT) return hashtab_add(key, value, table);
  hashpair_value(pair) = value;
  return pair;
}

// Only the links to the buckets are cut. Their words stay in the arena until it is released, and
// later additions start with new buckets.
void hashtab_clear(Dag table, bool) {
  for (std::uint32_t i = 1; i < table.length(); ++i) table[i] = 0;
}

std::uint32_t hashtab_count(Dag table) {
  std::uint32_t count = 0;
  for (std::uint32_t i = 1; i < table.length(); ++i)
    if (Dag bucket = table.op(i))
      for (std::uint32_t k = 1; k < bucket.length() && bucket[k] != 0; k += 2) ++count;
  return count;
}

Dag dag_predefined_name_of(std::uint32_t index) {
  return index < PREDEFINED_NAME_COUNT ? dag_predefined_names[index] : DAG_NULLREF;
}

// Built-in procedures are only displayed here: the reader keeps them as read.
bool dag_builtins_bound_on_read() { return false; }

// ---- Errors and warnings ----
FrameScope::FrameScope() : frame_(*error_current_frame), saved_(error_current_frame) {
  frame_.has_catcher = true;
  error_current_frame = &frame_;
}
FrameScope::~FrameScope() { error_current_frame = saved_; }

void push_error_hook(ErrorHook hook) {
  // A full stack ends the program, since an ordinary kernel error would itself go through a hook.
  if (error_hook_count == WS_ERROR_HOOKS_MAX) ws_system_error("too many error hooks");
  error_hooks[error_hook_count++] = hook;
}
void pop_error_hook() {
  if (error_hook_count > 0) --error_hook_count;
}

void kernel_error(const char* message) { ws_kernel_error(message); }

void kernel_error_fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_message(format, args);
  va_end(args);
  ws_kernel_error(text.c_str());
}

// The worksheet's parser callers give warnings their own way; one that reaches the layer goes to
// standard error, as the kernel's do before a front end connects.
void interface_warning(std::int32_t, const char* message) {
  std::fprintf(stderr, "Warning, %s\n", message);
}

// Assumes a stack that grows downwards, so a deeper call has a lower address than stack_base.
// Before ws_kernel_init the base is 0 and the answer is false.
bool error_recursion_limit_reached() {
  std::uintptr_t here = stack_position();
  return stack_base != 0 && here < stack_base && stack_base - here > stack_limit;
}

void error_check_recursion_depth() {
  if (error_recursion_limit_reached()) ws_kernel_error(app_messages::recursion_too_deep);
}

// ---- Integers ----
Dag make_integer(std::int32_t v) { return ws_make_integer(v); }
std::int32_t integer_to_int(Dag x) { return ws_integer_to_int(x); }
std::uint32_t integer_ndigits(Dag x) { return ws_integer_ndigits(x); }

// Cuts the text into groups of four from its end, so 12345 gives the words 2345 and 1, lowest
// first. Leading zeros go first, which keeps the top word from being 0. The characters must all be
// digits, as they are not checked; an empty text gives zero.
Dag integer_from_decimal(const char* text, std::size_t count, bool negative) {
  while (count > 1 && *text == '0') ++text, --count;
  if (count > INTEGER_MAX_DECIMAL_DIGITS) ws_kernel_error(app_messages::object_too_large);
  std::vector<Word> digits;
  for (std::size_t end = count; end > 0;) {
    std::size_t begin = end >= 4 ? end - 4 : 0;
    Word word = 0;
    for (std::size_t i = begin; i < end; ++i) word = word * 10 + static_cast<Word>(text[i] - '0');
    digits.push_back(word);
    end = begin;
  }
  if (digits.empty()) digits.push_back(0);
  return digits_integer(digits, negative);
}

std::string integer_to_decimal(Dag x) {
  std::uint32_t top = x.length() - 1;
  std::string text = x.type() == INTNEG ? "-" : "";
  text += std::to_string(x[top]);
  char word[8];
  // Every word below the top one is padded to four digits. 10005 is stored as 5 and 1, and without
  // the padding would print as 15.
  for (std::uint32_t i = top - 1; i >= 1; --i) {
    std::snprintf(word, sizeof word, "%04u", x[i]);
    text += word;
  }
  return text;
}

// Computes a times 10 to the power k, plus b, by joining the digits: 12 and 34 with k = 5 give 12,
// three zeros and 34, so 1200034. b must have at most k digits, and neither may be negative, since
// a minus sign would be read as a digit.
Dag integer_append_digits(Dag a, Dag b, std::int32_t k) {
  if (integer_is_zero(a)) return b;
  std::string low = integer_is_zero(b) ? "" : integer_to_decimal(b);
  std::size_t zeros = static_cast<std::size_t>(k) > low.size() ? static_cast<std::size_t>(k) - low.size() : 0;
  std::string text = integer_to_decimal(a) + std::string(zeros, '0') + low;
  return integer_from_decimal(text.data(), text.size());
}

// Besides the exponent itself, its sum with the number of mantissa digits must stay within an int.
// A mantissa of 5 digits allows an exponent up to 2147483642; one more raises the error. For
// negative exponents the digits are added to the magnitude.
Dag new_float(Dag mantissa, Dag exponent) {
  std::int64_t e = 0;
  std::int64_t d = ws_integer_ndigits(mantissa);
  if (!integer_to_i64(exponent, &e) || e > INT32_MAX || e < INT32_MIN ||
      (e > 0 && e + d > INT32_MAX) || (e < 0 && d - e > INT32_MAX))
    ws_kernel_error(app_messages::integer_too_large_context);
  return new_dag3(TAG_FLOAT, mantissa.ref, exponent.ref);
}
