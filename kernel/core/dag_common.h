// What the DAG code written once for every storage (kernel/core/dag_common.cpp: dag_to_double,
// attributes_builtin, dag_proc_is_builtin, dag_deep_copy of kernel/core/dag_services.h) asks of
// the storage beyond the other DAG services.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// Elements an HFARRAY keeps in an INTPOS block of its own (2 * count + 1 words); the kernel keeps
// a larger array's elements outside the heap.
constexpr std::uint32_t HFARRAY_BLOCK_ELEMENTS_MAX = 65534;

// The table a deep copy remembers its copies in: the storage's own, made at the first copy and
// kept, empty, between copies (the kernel's collector marks it).
Dag dag_deep_copy_memo();
// Whether the words [words, words + length) lie in the storage's DAG region, past its first word.
bool dag_region_holds(const Word* words, std::uint32_t length);
