// Remember tables: results of procedure calls kept per argument sequence in the PROC.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/core/names.h"

// The level argument of a look-up or store that keeps no level.
constexpr std::int32_t REMEMBER_NO_LEVEL = -1;

// The result remembered for args by p (a PROC, or a NAME whose value is one), re-stamped with
// the current generation; null when there is none. A one-element sequence is looked up by its
// element. With a level, only a result stored at that level or above answers.
Dag remember_lookup(Dag p, Dag args, std::int32_t level = REMEMBER_NO_LEVEL);

// Stores result for args in p's remember table, making the table when p has none (the PROC is
// changed in place); with a level (an integer DAG, or null) the entry is (result, level).
// A p that is no procedure gives "ineffective remember". Answers the table's pair.
HashPair remember_store(Dag p, Dag args, Dag result, Dag level = DAG_NULLREF);
