// Helpers shared by the polynomial modules.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "kernel/core/dag.h"
#include "kernel/core/roots.h"

// A fresh unassigned copy of the NAME without attributes, not in the name table: a stand-in
// nothing else shares.
Dag poly_fresh_name(Dag like);
// The simplified EXPSEQ of the values.
Dag poly_sequence_of(std::initializer_list<Dag> values);
// The PROC of the built-in with predefined index n (its remember table lives there).
Dag poly_builtin_proc(std::uint32_t n);
// Whether the current frame's float flag is set.
bool poly_float_flag_set();
// Sets the float flag for a scope and restores it afterwards.
class FloatFlag {
 public:
  explicit FloatFlag(bool set);
  ~FloatFlag();
  FloatFlag(const FloatFlag&) = delete;
  FloatFlag& operator=(const FloatFlag&) = delete;

 private:
  Word saved_;
};
// A fixed number of DAGs kept from the collector as one EXPSEQ, for work that may evaluate
// (library hand-offs and extensions) while it holds intermediate values; elements start as 0.
class DagArray {
 public:
  explicit DagArray(std::uint32_t n);
  DagArray(const DagArray& other);
  DagArray& operator=(const DagArray& other);
  std::uint32_t size() const { return size_; }
  Dag get(std::uint32_t i) const { return held_.get().op(i + 1); }
  void set(std::uint32_t i, Dag d) { held_.get().set_op(i + 1, d); }

 private:
  std::uint32_t size_;
  GcRoot held_;
};
// The simplified integer 1 and 0.
Dag poly_one();
Dag poly_zero();
bool poly_is_one(Dag d);

