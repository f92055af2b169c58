// Which words of a DAG are references, by type: the one description the collector, deep copy,
// the reachable-names walk, the float test and the .m codec agree on.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

enum class DagRefs : std::uint8_t {
  none,      // no word is a reference: integers, LOCAL, PARAM, LEXICAL, GARBAGE, FOREIGN
  operands,  // every word from 1 to the end
  name,      // word 1 the value, word 2 the attributes, then the text
  string,    // word 2 the attributes, then the text (word 1 is not a reference)
  series,    // word 1 the expansion point, then coefficient and integer exponent pairs
  hash,      // key and value pairs up to the first zero key (the unique tables' keys are hashes)
  hashtab,   // every word a bucket, each a HASH
  hfarray,   // word 1 the element storage: a DAG of its own below the collector's size limit,
             // else memory outside the heap; the other words are integers
};

constexpr DagRefs dag_refs_of(std::uint32_t type) {
  switch (type) {
    case INTNEG: case INTPOS: case LOCAL: case PARAM: case LEXICAL: case GARBAGE: case FOREIGN:
      return DagRefs::none;
    case 0:  // a header being scanned, never a DAG's own
      return DagRefs::none;
    case NAME: return DagRefs::name;
    case STRING: return DagRefs::string;
    case SERIES: return DagRefs::series;
    case HASH: return DagRefs::hash;
    case HASHTAB: return DagRefs::hashtab;
    case HFARRAY: return DagRefs::hfarray;
    default: return type > DEBUG ? DagRefs::none : DagRefs::operands;
  }
}

// The words of the operand-like shapes (operands, name, string, series) that are references:
// from word `first` to the end, `step` apart; none for the other shapes, which each walker
// treats in its own way.
struct DagRefRange {
  std::uint32_t first;
  std::uint32_t step;
};
constexpr DagRefRange dag_ref_range(DagRefs refs) {
  switch (refs) {
    case DagRefs::operands: return {1, 1};
    case DagRefs::name: return {1, 1};    // the value and the attributes; the text follows
    case DagRefs::string: return {2, 1};  // the attributes; the text follows
    case DagRefs::series: return {2, 2};  // the coefficients; word 1 is visited on its own
    default: return {0, 0};
  }
}
// How many words of the range a walker visits: NAME and STRING stop before their text.
constexpr std::uint32_t dag_ref_end(DagRefs refs, std::uint32_t length) {
  if (refs == DagRefs::name) return length < 3 ? length : 3;
  if (refs == DagRefs::string) return length < 3 ? length : 3;
  return length;
}

// Visits each reference word of an operand-like DAG (word 1 of a SERIES first, then its
// coefficients); answers false, visiting nothing, for the shapes each walker treats itself
// (none, hash, hashtab, hfarray). `visit(index)` gets the word's index.
template <typename Visit>
bool dag_for_each_ref_word(Dag d, Visit visit) {
  DagRefs refs = dag_refs_of(d.type());
  DagRefRange range = dag_ref_range(refs);
  if (range.step == 0) return false;
  std::uint32_t end = dag_ref_end(refs, d.length());
  if (refs == DagRefs::series && d.length() > 1) visit(1u);
  for (std::uint32_t i = range.first; i < end; i += range.step) visit(i);
  return true;
}
