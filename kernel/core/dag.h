// DAG data model: header word, type ids and tags, references, and the storage manager.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/core/limits.h"

using Word = std::uint32_t;

// A DAG reference is a word index into the one reserved heap region; 0 is the null reference.
// Native pointers are never stored in DAG operands.
extern Word* dag_base;

enum DagType : std::uint32_t {
  INTNEG = 1, INTPOS, RATIONAL, FLOAT, STRING, NAME, TABLEREF, DCOLON, CATENATE, POWER,
  PROD, SERIES, SUM, FUNCTION, UNEVAL, EQUATION, INEQUAT, LESSEQ, LESSTHAN, AND,
  NOT, OR, EXPSEQ, LIST, LOCAL, PARAM, LEXICAL, PROC, RANGE, SET,
  TABLE, HFARRAY, ASSIGN, FOR, IF, READ, SAVE, STATSEQ, STOP, HASH,
  HASHTAB, GARBAGE, FOREIGN, CONTROL, PROMPT, DEBUG,
};

// Types are passed and compared as tags: the id shifted left by 17.
constexpr Word dag_tag_of(std::uint32_t type_id) { return type_id << 17; }
constexpr Word TAG_INTNEG = dag_tag_of(INTNEG), TAG_INTPOS = dag_tag_of(INTPOS),
               TAG_RATIONAL = dag_tag_of(RATIONAL), TAG_FLOAT = dag_tag_of(FLOAT),
               TAG_STRING = dag_tag_of(STRING), TAG_NAME = dag_tag_of(NAME),
               TAG_TABLEREF = dag_tag_of(TABLEREF), TAG_DCOLON = dag_tag_of(DCOLON),
               TAG_CATENATE = dag_tag_of(CATENATE), TAG_POWER = dag_tag_of(POWER), TAG_PROD = dag_tag_of(PROD),
               TAG_SERIES = dag_tag_of(SERIES), TAG_SUM = dag_tag_of(SUM), TAG_FUNCTION = dag_tag_of(FUNCTION),
               TAG_UNEVAL = dag_tag_of(UNEVAL), TAG_EQUATION = dag_tag_of(EQUATION),
               TAG_INEQUAT = dag_tag_of(INEQUAT), TAG_LESSEQ = dag_tag_of(LESSEQ),
               TAG_LESSTHAN = dag_tag_of(LESSTHAN), TAG_AND = dag_tag_of(AND), TAG_NOT = dag_tag_of(NOT),
               TAG_OR = dag_tag_of(OR), TAG_EXPSEQ = dag_tag_of(EXPSEQ), TAG_LIST = dag_tag_of(LIST),
               TAG_LOCAL = dag_tag_of(LOCAL), TAG_PARAM = dag_tag_of(PARAM), TAG_LEXICAL = dag_tag_of(LEXICAL),
               TAG_PROC = dag_tag_of(PROC), TAG_RANGE = dag_tag_of(RANGE), TAG_SET = dag_tag_of(SET),
               TAG_TABLE = dag_tag_of(TABLE), TAG_HFARRAY = dag_tag_of(HFARRAY),
               TAG_ASSIGN = dag_tag_of(ASSIGN), TAG_FOR = dag_tag_of(FOR), TAG_IF = dag_tag_of(IF),
               TAG_READ = dag_tag_of(READ), TAG_SAVE = dag_tag_of(SAVE), TAG_STATSEQ = dag_tag_of(STATSEQ),
               TAG_STOP = dag_tag_of(STOP), TAG_HASH = dag_tag_of(HASH), TAG_HASHTAB = dag_tag_of(HASHTAB),
               TAG_GARBAGE = dag_tag_of(GARBAGE), TAG_FOREIGN = dag_tag_of(FOREIGN),
               TAG_CONTROL = dag_tag_of(CONTROL), TAG_PROMPT = dag_tag_of(PROMPT), TAG_DEBUG = dag_tag_of(DEBUG);

// Header word fields.
constexpr Word HDR_LENGTH_MASK = 0x1ffff;       // bits 0-16
constexpr Word HDR_TYPE_MASK = 0x3f << 17;      // bits 17-22
constexpr Word HDR_SHAPE_MASK = 0x7fffff;       // type and length together
constexpr Word HDR_SIMPLIFIED = 1u << 23;
constexpr Word HDR_GENERATION_MASK = 0xffu << 24;

// A typed handle on a DAG reference; dereference is base + index.
struct Dag {
  Word ref = 0;

  constexpr Dag() = default;
  constexpr explicit Dag(Word r) : ref(r) {}

  Word* words() const { return dag_base + ref; }
  Word& operator[](std::uint32_t i) const { return dag_base[ref + i]; }
  Word& header() const { return dag_base[ref]; }
  std::uint32_t length() const { return header() & HDR_LENGTH_MASK; }
  std::uint32_t type() const { return (header() >> 17) & 0x3f; }
  Word tag() const { return header() & HDR_TYPE_MASK; }
  Word shape() const { return header() & HDR_SHAPE_MASK; }
  bool simplified() const { return (header() & HDR_SIMPLIFIED) != 0; }
  Dag op(std::uint32_t i) const { return Dag(dag_base[ref + i]); }
  void set_op(std::uint32_t i, Dag d) const { dag_base[ref + i] = d.ref; }

  explicit operator bool() const { return ref != 0; }
  friend bool operator==(Dag, Dag) = default;
};

constexpr Dag DAG_NULLREF{};

// Shapes recognised in one comparison of bits 0-22.
constexpr Word SHAPE_EMPTY_EXPSEQ = TAG_EXPSEQ | 1;  // 0x2e0001: NULL
constexpr Word SHAPE_ONE_WORD_INTPOS = TAG_INTPOS | 2;
constexpr Word SHAPE_ONE_TERM_SUM = TAG_SUM | 3;

// The shared, simplified empty EXPSEQ: every absent value of the kernel.
extern Dag NULL_DAG;
inline bool dag_is_null_value(Dag d) { return d.shape() == SHAPE_EMPTY_EXPSEQ; }

// Type ids 1..4 are numbers; an id of at most 2 is an integer.
// A NAME or a STRING: the objects with a text (null is neither).
inline bool dag_is_symbol(Dag d) { return d && (d.type() == NAME || d.type() == STRING); }
inline bool dag_is_integer(Dag d) { return d.type() <= INTPOS && d.type() >= INTNEG; }
inline bool dag_is_number(Dag d) { return d.type() <= FLOAT && d.type() >= INTNEG; }

// ---- Storage manager ----
// (new_float and prod_merge need number arithmetic and live with the numbers.)
void storage_init();  // reserves the heap region; idempotent

// A size that does not fit the header's length field becomes one that dag_alloc refuses.
constexpr std::uint32_t dag_checked_length(std::uint64_t words) {
  return words > DAG_MAX_LENGTH ? DAG_MAX_LENGTH + 1 : static_cast<std::uint32_t>(words);
}

Dag dag_alloc(std::uint32_t n);
void dag_free(Dag block, std::int32_t n);
Dag dag_alloc_raw(std::uint32_t n);

Dag new_dag1(Word tag);
Dag new_dag2(Word tag, Word a1);
Dag new_dag3(Word tag, Word a1, Word a2);
Dag new_dag4(Word tag, Word a1, Word a2, Word a3);
Dag new_dag5(Word tag, Word a1, Word a2, Word a3, Word a4);
Dag new_dag6(Word tag, Word a1, Word a2, Word a3, Word a4, Word a5);
Dag new_dag7(Word tag, Word a1, Word a2, Word a3, Word a4, Word a5, Word a6);
Dag new_dag8(Word tag, Word a1, Word a2, Word a3, Word a4, Word a5, Word a6, Word a7);
Dag new_dag9(Word tag, Word a1, Word a2, Word a3, Word a4, Word a5, Word a6, Word a7, Word a8);
Dag new_dag_untyped(std::uint32_t n);
Dag new_dag_zeroed(std::uint32_t n, Word tag);  // FOREIGN: soft, null on failure
// new_dag_zeroed(n, tag) at the start of a block of block_words words whose rest stays a FOREIGN
// block for good: the allocation takes the same words, and the same place, for any n below.
Dag new_dag_in_block(std::uint32_t n, Word tag, std::uint32_t block_words);
Dag new_dag_first(std::uint32_t n, Word tag, Word a1);
Dag new_dag_first2(std::uint32_t n, Word tag, Word a1, Word a2);
Dag new_dag_first4(std::uint32_t n, Word tag, Word a1, Word a2, Word a3, Word a4);

Dag dag_copy(Dag d);
void dag_overwrite(Dag dest, Dag src);
Dag dag_extend(Dag d, std::uint32_t k);
Dag dag_insert_gap(Dag d, std::uint32_t k, std::uint32_t n);
Dag dag_copy_without(Dag d, std::uint32_t k, std::uint32_t n);
Dag dag_slice(Dag d, std::uint32_t k, std::uint32_t n);
void dag_delete_word(Dag d, std::uint32_t k);
void dag_delete_pair(Dag d, std::uint32_t k);
void dag_delete_words(Dag d, std::uint32_t k, std::uint32_t n);
void dag_shrink(Dag d, std::uint32_t old_length, std::uint32_t new_length);
[[nodiscard]] Dag dag_append(Dag d, Word w);
[[nodiscard]] Dag dag_append2(Dag d, Word w1, Word w2);

const char* dag_type_name(Word type_or_tag);
std::uint32_t type_id_of_name(const char* text);

// Foreign blocks: n zeroed raw words inside a FOREIGN DAG, never scanned or reclaimed by the
// collector. Allocation is soft: null when the heap cannot supply them. These two are the
// kernel's arena block source.
Word* foreign_alloc(std::size_t n);
void foreign_free(Word* block);

