// The sparse product: monomials packed in machine words and accumulated in a hash table keyed by
// the packed exponents, coefficients in machine words until they overflow, one DAG per result
// term. Nothing here evaluates, so the collector cannot run while the product is formed.
#include "kernel/poly/sparse.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/core/dag_services.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/poly/poly_internal.h"
#include "kernel/simpl/simplify.h"

namespace {

// A sum of this many pairs and more is ordered by term address once simplified.
constexpr std::uint64_t ADDRESS_ORDER_PAIRS = 25;
// The most pairs a SUM holds.
constexpr std::uint64_t SUM_MOST_PAIRS = (DAG_MAX_LENGTH - 1) / 2;
// Exponents above this stay with the term-by-term way.
constexpr std::int64_t LARGEST_EXPONENT = std::int64_t{1} << 30;
// Coefficients below this in magnitude are multiplied in machine words.
constexpr std::int64_t SMALL_COEFFICIENT = std::int64_t{1} << 62;
// Packed monomials of more words than this stay with the term-by-term way.
constexpr std::uint32_t MOST_KEY_WORDS = 4;
// Powers whose multinomial expansion has more terms than this (before like terms merge) are
// left to repeated products.
constexpr std::uint64_t MOST_POWER_COMBINATIONS = 200000;

using Int128 = __int128;

struct Factor {
  std::uint32_t variable;
  std::int64_t exponent;
};

// One operand: its terms, their factors and coefficients.
struct Operand {
  std::vector<Word> terms;           // the term DAG of each pair; 0 for the constant
  std::vector<std::uint32_t> first;  // where each term's factors start in factors
  std::vector<Factor> factors;
  std::vector<std::int64_t> small;   // the coefficient when it is small
  std::vector<Word> big;             // the coefficient DAG when it is not (else 0)
  std::vector<std::int64_t> largest; // per variable, the largest exponent
  std::vector<std::uint64_t> keys;   // key_words words per term
};

class Variables {
 public:
  std::uint32_t index(Word ref) {
    auto [at, added] = indices_.try_emplace(ref, static_cast<std::uint32_t>(indices_.size()));
    if (added) refs_.push_back(ref);
    return at->second;
  }
  std::uint32_t count() const { return static_cast<std::uint32_t>(indices_.size()); }
  Word ref(std::uint32_t v) const { return refs_[v]; }

 private:
  std::unordered_map<Word, std::uint32_t> indices_;
  std::vector<Word> refs_;
};

bool is_variable(Dag d) { return d.type() == NAME || d.type() == TABLEREF; }

bool add_coefficient(Operand& op, Dag c) {
  if (!dag_is_integer(c)) return false;
  std::int64_t v = integer_to_i64_saturating(c, SMALL_COEFFICIENT);
  bool small = v != SMALL_COEFFICIENT && v != -SMALL_COEFFICIENT;
  op.small.push_back(small ? v : 0);
  op.big.push_back(small ? 0 : c.ref);
  return true;
}

// The terms of a SUM as exponent lists over the variables; false outside the packed form.
bool read_operand(Dag sum, Variables& variables, Operand& op) {
  for (std::uint32_t i = 1; i + 1 < sum.length(); i += 2) {
    Dag t = sum.op(i), c = sum.op(i + 1);
    op.first.push_back(static_cast<std::uint32_t>(op.factors.size()));
    if (dag_is_number(t)) {
      if (!dag_is_integer(t) || !dag_is_integer(c)) return false;
      op.terms.push_back(0);
      if (!add_coefficient(op, number_multiply(t, c))) return false;
      continue;
    }
    op.terms.push_back(t.ref);
    if (!add_coefficient(op, c)) return false;
    if (is_variable(t)) {
      op.factors.push_back({variables.index(t.ref), 1});
      continue;
    }
    if (t.type() != PROD) return false;
    for (std::uint32_t k = 1; k + 1 < t.length(); k += 2) {
      Dag base = t.op(k), exponent = t.op(k + 1);
      if (!is_variable(base) || exponent.type() != INTPOS) return false;
      std::int64_t e = integer_to_i64_saturating(exponent, LARGEST_EXPONENT);
      if (e >= LARGEST_EXPONENT) return false;
      op.factors.push_back({variables.index(base.ref), e});
    }
  }
  op.first.push_back(static_cast<std::uint32_t>(op.factors.size()));
  return true;
}

void note_largest(Operand& op, std::uint32_t variables) {
  op.largest.assign(variables, 0);
  for (const Factor& f : op.factors) op.largest[f.variable] = std::max(op.largest[f.variable], f.exponent);
}

// Where each variable's field sits: word and shift. Every field holds the largest exponent of
// the product, so adding two keys word by word never carries between fields.
struct Layout {
  std::vector<std::uint32_t> word, shift;
  std::uint32_t key_words = 1;
};

Layout plan_layout(const std::vector<std::uint64_t>& largest_of) {
  Layout layout;
  std::uint32_t word = 0, used = 0;
  for (std::uint64_t largest : largest_of) {
    std::uint32_t width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::bit_width(largest)));
    if (used + width > 64) {
      ++word;
      used = 0;
    }
    layout.word.push_back(word);
    layout.shift.push_back(used);
    used += width;
  }
  layout.key_words = word + 1;
  return layout;
}

void pack_keys(Operand& op, const Layout& layout) {
  std::uint32_t k = layout.key_words;
  op.keys.assign(op.terms.size() * k, 0);
  for (std::size_t t = 0; t < op.terms.size(); ++t)
    for (std::uint32_t f = op.first[t]; f < op.first[t + 1]; ++f) {
      const Factor& factor = op.factors[f];
      op.keys[t * k + layout.word[factor.variable]] +=
          static_cast<std::uint64_t>(factor.exponent) << layout.shift[factor.variable];
    }
}

Dag integer_from_i128(Int128 v) {
  if (v >= INT64_MIN && v <= INT64_MAX) return integer_from_i64(static_cast<std::int64_t>(v));
  bool negative = v < 0;
  auto magnitude = negative ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
  std::string digits;
  while (magnitude != 0) {
    digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  }
  std::reverse(digits.begin(), digits.end());
  return integer_from_decimal(digits.c_str(), digits.size(), negative);
}

// A result term: where it first appeared and its coefficient so far.
struct Slot {
  std::uint32_t outer, inner;
  Int128 small;
  Word big;
};

// The hash accumulation of every product of an outer and an inner term, slots in order of
// first appearance.
template <std::uint32_t K>
class Accumulation {
 public:
  Accumulation(std::uint32_t key_words, std::size_t expected) : key_words_(K != 0 ? K : key_words) {
    std::size_t capacity = 64;
    while (capacity < 2 * expected) capacity *= 2;
    resize(capacity);
  }

  void run(const Operand& outer, const Operand& inner) {
    std::vector<std::uint64_t> key(words());
    std::size_t n_outer = outer.terms.size(), n_inner = inner.terms.size();
    for (std::size_t i = 0; i < n_outer; ++i) {
      const std::uint64_t* ko = &outer.keys[i * words()];
      for (std::size_t j = 0; j < n_inner; ++j) {
        const std::uint64_t* ki = &inner.keys[j * words()];
        for (std::uint32_t w = 0; w < words(); ++w) key[w] = ko[w] + ki[w];
        Slot& slot = find(key.data(), static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
        if (outer.big[i] == 0 && inner.big[j] == 0) {
          Int128 p = static_cast<Int128>(outer.small[i]) * inner.small[j];
          Int128 s;
          if (__builtin_add_overflow(slot.small, p, &s)) {
            slot.big = add_big(slot.big, integer_from_i128(slot.small));
            slot.small = p;
          } else {
            slot.small = s;
          }
        } else {
          Dag x = outer.big[i] ? Dag(outer.big[i]) : integer_from_i64(outer.small[i]);
          Dag y = inner.big[j] ? Dag(inner.big[j]) : integer_from_i64(inner.small[j]);
          slot.big = add_big(slot.big, number_multiply(x, y));
        }
      }
    }
  }

  std::vector<Slot>& slots() { return slots_; }

 private:
  static Word add_big(Word big, Dag x) { return big ? number_add(Dag(big), x).ref : x.ref; }

  std::uint32_t words() const { return K != 0 ? K : key_words_; }

  std::uint64_t hash(const std::uint64_t* key) const {
    std::uint64_t h = 0;
    for (std::uint32_t w = 0; w < words(); ++w) h = (h ^ key[w]) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
  }

  Slot& find(const std::uint64_t* key, std::uint32_t outer, std::uint32_t inner) {
    std::size_t at = hash(key) & mask_;
    for (;;) {
      std::int32_t s = table_[at];
      if (s < 0) break;
      const std::uint64_t* stored = &keys_[static_cast<std::size_t>(s) * words()];
      bool same = true;
      for (std::uint32_t w = 0; w < words(); ++w) same = same && stored[w] == key[w];
      if (same) return slots_[static_cast<std::size_t>(s)];
      at = (at + 1) & mask_;
    }
    table_[at] = static_cast<std::int32_t>(slots_.size());
    keys_.insert(keys_.end(), key, key + words());
    slots_.push_back(Slot{outer, inner, 0, 0});
    if (2 * slots_.size() > table_.size()) resize(2 * table_.size());
    return slots_.back();
  }

  void resize(std::size_t capacity) {
    table_.assign(capacity, -1);
    mask_ = capacity - 1;
    for (std::size_t s = 0; s < slots_.size(); ++s) {
      std::size_t at = hash(&keys_[s * words()]) & mask_;
      while (table_[at] >= 0) at = (at + 1) & mask_;
      table_[at] = static_cast<std::int32_t>(s);
    }
  }

  std::uint32_t key_words_;
  std::vector<std::int32_t> table_;
  std::size_t mask_ = 0;
  std::vector<std::uint64_t> keys_;
  std::vector<Slot> slots_;
};

template <std::uint32_t K>
std::vector<Slot> accumulate(const Operand& outer, const Operand& inner, std::uint32_t key_words) {
  std::size_t expected = std::min<std::size_t>(outer.terms.size() * inner.terms.size(), 1u << 16);
  Accumulation<K> acc(key_words, expected);
  acc.run(outer, inner);
  return std::move(acc.slots());
}

Dag slot_value(const Slot& s) {
  if (!s.big) return integer_from_i128(s.small);
  return s.small == 0 ? Dag(s.big) : number_add(Dag(s.big), integer_from_i128(s.small));
}

// The term of a result slot: the simplified product of the two terms it first came from, as
// the term-by-term way makes it (null for the constant).
Dag slot_term(const Slot& s, const Operand& outer, const Operand& inner) {
  Word t = outer.terms[s.outer], u = inner.terms[s.inner];
  if (t == 0) return u ? Dag(u) : Dag();
  if (u == 0) return Dag(t);
  return simpl_simplify(prod_merge(Dag(t), Dag(u)));
}

// The simplified sum of (term, coefficient) pairs; `by_address`: a long sum's order, by the
// addresses of its terms (a short one keeps the order of the pairs).
Dag sum_of_pairs(std::vector<std::pair<Word, Word>>& pairs, bool by_address) {
  if (pairs.empty()) return poly_zero();
  if (by_address)
    std::sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  Dag sum = new_dag_zeroed(static_cast<std::uint32_t>(2 * pairs.size() + 1), TAG_SUM);
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    sum[static_cast<std::uint32_t>(2 * p + 1)] = pairs[p].first;
    sum[static_cast<std::uint32_t>(2 * p + 2)] = pairs[p].second;
  }
  return simpl_simplify(sum);
}

Dag small_integer(std::int64_t v) { return integer_from_i64(v); }

// A result term of a power and its coefficient; counts: how often each base term went in.
struct PowerSlot {
  std::size_t counts_at;
  Dag coefficient;
};

// The terms of base^n by the multinomial formula: for every way of taking k1 + ... + km = n of
// the base's terms, n!/(k1! ... km!) c1^k1 ... cm^km, like monomials added in the hash.
class MultinomialTerms {
 public:
  MultinomialTerms(const Operand& base, std::uint32_t key_words, std::int64_t n)
      : base_(base), key_words_(key_words), n_(n), counts_(base.terms.size()), key_(key_words) {}

  void run() {
    std::size_t capacity = 64;
    while (capacity < 4 * base_.terms.size()) capacity *= 2;
    table_.assign(capacity, -1);
    enumerate(0, n_, poly_one());
  }

  const std::vector<PowerSlot>& slots() const { return slots_; }
  const std::int64_t* counts_of(const PowerSlot& s) const { return &all_counts_[s.counts_at]; }

 private:
  Dag coefficient_of(std::size_t i) const {
    return base_.big[i] ? Dag(base_.big[i]) : small_integer(base_.small[i]);
  }

  // Term i takes k = 0 .. remaining; the last term takes what remains.
  void enumerate(std::size_t i, std::int64_t remaining, Dag coefficient) {
    std::size_t m = base_.terms.size();
    const std::uint64_t* key_i = &base_.keys[i * key_words_];
    if (i + 1 == m) {
      counts_[i] = remaining;
      Dag c = coefficient_of(i);
      if (remaining >= 2) c = number_multiply(coefficient, integer_power(c, static_cast<std::int32_t>(remaining)));
      else c = remaining == 1 ? number_multiply(coefficient, c) : coefficient;
      for (std::uint32_t w = 0; w < key_words_; ++w) key_[w] += static_cast<std::uint64_t>(remaining) * key_i[w];
      add(c);
      for (std::uint32_t w = 0; w < key_words_; ++w) key_[w] -= static_cast<std::uint64_t>(remaining) * key_i[w];
      return;
    }
    Dag binomial = poly_one(), power = poly_one(), c = coefficient_of(i);
    for (std::int64_t k = 0; k <= remaining; ++k) {
      counts_[i] = k;
      enumerate(i + 1, remaining - k, number_multiply(coefficient, number_multiply(binomial, power)));
      if (k == remaining) break;
      Dag quotient;
      integer_divrem(number_multiply(binomial, small_integer(remaining - k)), small_integer(k + 1), &quotient);
      binomial = quotient;
      power = number_multiply(power, c);
      for (std::uint32_t w = 0; w < key_words_; ++w) key_[w] += key_i[w];
    }
    for (std::uint32_t w = 0; w < key_words_; ++w) key_[w] -= static_cast<std::uint64_t>(remaining) * key_i[w];
  }

  std::uint64_t hash(const std::uint64_t* key) const {
    std::uint64_t h = 0;
    for (std::uint32_t w = 0; w < key_words_; ++w) h = (h ^ key[w]) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
  }

  void add(Dag c) {
    std::size_t mask = table_.size() - 1;
    std::size_t at = hash(key_.data()) & mask;
    for (;;) {
      std::int32_t s = table_[at];
      if (s < 0) break;
      if (std::equal(key_.begin(), key_.end(), keys_.begin() + static_cast<std::ptrdiff_t>(s) * key_words_)) {
        PowerSlot& slot = slots_[static_cast<std::size_t>(s)];
        slot.coefficient = number_add(slot.coefficient, c);
        return;
      }
      at = (at + 1) & mask;
    }
    table_[at] = static_cast<std::int32_t>(slots_.size());
    keys_.insert(keys_.end(), key_.begin(), key_.end());
    slots_.push_back(PowerSlot{all_counts_.size(), c});
    all_counts_.insert(all_counts_.end(), counts_.begin(), counts_.end());
    if (2 * slots_.size() > table_.size()) grow();
  }

  void grow() {
    table_.assign(2 * table_.size(), -1);
    std::size_t mask = table_.size() - 1;
    for (std::size_t s = 0; s < slots_.size(); ++s) {
      std::size_t at = hash(&keys_[s * key_words_]) & mask;
      while (table_[at] >= 0) at = (at + 1) & mask;
      table_[at] = static_cast<std::int32_t>(s);
    }
  }

  const Operand& base_;
  std::uint32_t key_words_;
  std::int64_t n_;
  std::vector<std::int64_t> counts_;
  std::vector<std::uint64_t> key_;
  std::vector<std::int32_t> table_;
  std::vector<std::uint64_t> keys_;
  std::vector<PowerSlot> slots_;
  std::vector<std::int64_t> all_counts_;
};

// The simplified monomial of the base's terms taken counts[i] times each (null for 1): the
// variables in the order they first occur in the base.
Dag power_term(const Operand& base, const Variables& variables, const std::int64_t* counts) {
  std::vector<std::pair<std::uint32_t, std::int64_t>> exponents;
  for (std::size_t i = 0; i < base.terms.size(); ++i) {
    if (counts[i] == 0) continue;
    for (std::uint32_t f = base.first[i]; f < base.first[i + 1]; ++f) {
      const Factor& factor = base.factors[f];
      auto at = std::find_if(exponents.begin(), exponents.end(), [&](const auto& e) { return e.first == factor.variable; });
      if (at == exponents.end()) exponents.emplace_back(factor.variable, factor.exponent * counts[i]);
      else at->second += factor.exponent * counts[i];
    }
  }
  if (exponents.empty()) return Dag();
  if (exponents.size() == 1 && exponents[0].second == 1) return Dag(variables.ref(exponents[0].first));
  Dag prod = new_dag_zeroed(static_cast<std::uint32_t>(2 * exponents.size() + 1), TAG_PROD);
  for (std::size_t e = 0; e < exponents.size(); ++e) {
    prod[static_cast<std::uint32_t>(2 * e + 1)] = variables.ref(exponents[e].first);
    prod[static_cast<std::uint32_t>(2 * e + 2)] = small_integer(exponents[e].second).ref;
  }
  return simpl_simplify(prod);
}

}  // namespace

Dag sparse_product(Dag a, Dag b, SparseOuter outer_choice, bool folded) {
  Variables variables;
  Operand oa, ob;
  if (!read_operand(a, variables, oa) || !read_operand(b, variables, ob)) return Dag();
  note_largest(oa, variables.count());
  note_largest(ob, variables.count());
  std::vector<std::uint64_t> largest(variables.count());
  for (std::uint32_t v = 0; v < variables.count(); ++v)
    largest[v] = static_cast<std::uint64_t>(oa.largest[v] + ob.largest[v]);
  Layout layout = plan_layout(largest);
  if (layout.key_words > MOST_KEY_WORDS) return Dag();
  pack_keys(oa, layout);
  pack_keys(ob, layout);
  bool a_outer = outer_choice == SparseOuter::first || oa.terms.size() <= ob.terms.size();
  const Operand& outer = a_outer ? oa : ob;
  const Operand& inner = a_outer ? ob : oa;

  std::vector<Slot> slots;
  switch (layout.key_words) {
    case 1: slots = accumulate<1>(outer, inner, 1); break;
    case 2: slots = accumulate<2>(outer, inner, 2); break;
    default: slots = accumulate<0>(outer, inner, layout.key_words); break;
  }

  std::vector<std::pair<Word, Word>> pairs;
  for (const Slot& s : slots) {
    // Terms that cancel are made all the same: the term-by-term way enters them in the
    // simplification table, and the first entry of a monomial fixes the order of its factors.
    Dag term = slot_term(s, outer, inner);
    Dag value = slot_value(s);
    if (integer_is_zero(value)) continue;
    value = simpl_simplify(value);
    if (!term) pairs.emplace_back(value.ref, poly_one().ref);
    else pairs.emplace_back(term.ref, value.ref);
  }
  if (pairs.size() > SUM_MOST_PAIRS) return Dag();
  if (folded && pairs.size() < ADDRESS_ORDER_PAIRS) return Dag();
  std::uint64_t products = static_cast<std::uint64_t>(oa.terms.size()) * ob.terms.size();
  return sum_of_pairs(pairs, folded || products >= ADDRESS_ORDER_PAIRS);
}

Dag sparse_power(Dag base, std::int64_t n) {
  Variables variables;
  Operand ob;
  if (n < 2 || n > LARGEST_EXPONENT || !read_operand(base, variables, ob)) return Dag();
  std::uint64_t combinations = 1;  // C(n + m - 1, m - 1), the terms before like ones merge
  std::size_t m = ob.terms.size();
  for (std::size_t i = 1; i < m && combinations <= MOST_POWER_COMBINATIONS; ++i)
    combinations = combinations * static_cast<std::uint64_t>(n + static_cast<std::int64_t>(i)) / i;
  if (combinations > MOST_POWER_COMBINATIONS) return Dag();
  note_largest(ob, variables.count());
  std::vector<std::uint64_t> largest(variables.count());
  for (std::uint32_t v = 0; v < variables.count(); ++v) {
    largest[v] = static_cast<std::uint64_t>(ob.largest[v]) * static_cast<std::uint64_t>(n);
    if (largest[v] >= static_cast<std::uint64_t>(LARGEST_EXPONENT)) return Dag();
  }
  Layout layout = plan_layout(largest);
  if (layout.key_words > MOST_KEY_WORDS) return Dag();
  pack_keys(ob, layout);
  MultinomialTerms terms(ob, layout.key_words, n);
  terms.run();
  std::vector<std::pair<Word, Word>> pairs;
  for (const PowerSlot& s : terms.slots()) {
    if (integer_is_zero(s.coefficient)) continue;
    Dag value = simpl_simplify(s.coefficient);
    Dag term = power_term(ob, variables, terms.counts_of(s));
    if (!term) pairs.emplace_back(value.ref, poly_one().ref);
    else pairs.emplace_back(term.ref, value.ref);
  }
  // A short result keeps the order the repeated products give it: that way makes it.
  if (pairs.size() > SUM_MOST_PAIRS || pairs.size() < ADDRESS_ORDER_PAIRS) return Dag();
  return sum_of_pairs(pairs, true);
}
