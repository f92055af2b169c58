// Helpers shared by the scoping passes: declaration sequences, PROC slots, warnings.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/dag.h"
#include "kernel/parse/parse_dags.h"

namespace scope {

constexpr std::uint32_t PROC_WORDS = 9;  // header and the eight slots

// A declaration slot seen as a sequence: NULL (or nothing) is empty, an EXPSEQ holds its
// elements, the parser's LIST wraps a sequence, anything else is a single entry.
Dag decl_sequence(Dag slot);
std::uint32_t decl_count(Dag slot);
Dag decl_at(Dag slot, std::uint32_t i);  // 1-based
// The declared name of a parameter (x or x::t), or null when it is neither.
Dag param_name(Dag param);
bool decl_contains(Dag slot, Dag name);

inline Dag proc_slot(Dag p, ProcSlot s) { return p.op(s); }
inline void proc_set_slot(Dag p, ProcSlot s, Dag d) { p.set_op(s, d); }
bool is_global_of(Dag p, Dag name);

// A machine integer operand of a reference (PARAM, LOCAL, LEXICAL).
inline std::int32_t ref_index(Dag r) { return static_cast<std::int32_t>(r[1]); }
Dag make_ref(Word tag, std::int32_t index);
bool is_reference(Dag d);  // LOCAL, PARAM or LEXICAL

// The names already reported for the procedure being analysed.
extern std::vector<Dag> warned_names;
bool already_warned(Dag name);

// A new, unshared EXPSEQ: the elements of seq (a declaration slot) followed by extra.
Dag seq_with(Dag seq, Dag extra);

}  // namespace scope
