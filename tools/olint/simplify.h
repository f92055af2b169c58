// olint's normalisation: shared subexpressions, procedure scopes and implicit locals, macros, and
// the small expression utilities the checks use.
#pragma once

#include <string>
#include <vector>

#include "tools/olint/storage.h"

// The shared equal object, or the object itself, marked simplified; procedures are scoped.
Obj olint_simpl(Obj x);

// The object with macro names replaced; names that are parameters or locals of the procedure
// being checked (null at file level) stay. A changed object is a copy with the same hidden word.
Obj olint_expand_macros(Obj x, Obj procedure);

// The macro table (name, value), program-wide.
Obj olint_macro_value(Obj name);        // null when the name is no macro
void olint_macro_set(Obj name, Obj value);
void olint_macro_remove(Obj name);
// The name of the macro whose value is this very object, or empty.
std::string olint_macro_name_of(Obj value);

// Both NAMEs with equal texts.
bool olint_names_equal(Obj a, Obj b);
// The name of a parameter: a typed parameter x::t gives x.
Obj olint_parameter_name(Obj parameter);
// Digits, Normalizer, Order, Testzero, mod, printlevel and the names beginning with _Env.
bool olint_is_environment_name(Obj name);
// Whether a sequence (EXPSEQ, or NULL) holds a name, or typed parameter, equal to the name.
bool olint_sequence_has_name(Obj sequence, Obj name);

// Structural occurrence of an object in an expression.
bool olint_has(Obj expression, Obj x);
// The names and non-constant parts of an expression, without duplicates.
std::vector<Obj> olint_indeterminates(Obj expression);
// Numbers and strings, and sums, products and calls of constants.
bool olint_constant(Obj expression);

// Every walk over user expressions counts its depth against this guard.
struct OlintDepth {
  explicit OlintDepth(int& depth);
  ~OlintDepth() { --depth_; }
  OlintDepth(const OlintDepth&) = delete;
  OlintDepth& operator=(const OlintDepth&) = delete;

 private:
  int& depth_;
};
