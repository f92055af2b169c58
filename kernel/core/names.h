// Unique names and strings, pointer-keyed hash tables that are DAGs, structural signatures.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// A lookup result: the word index of the key/value pair found, or HASH_ABSENT.
using HashPair = Word;
constexpr HashPair HASH_ABSENT = 3;
inline Word& hashpair_key(HashPair p) { return dag_base[p]; }
inline Word& hashpair_value(HashPair p) { return dag_base[p + 1]; }

Dag hashtab_new(std::uint32_t buckets);
HashPair hashtab_find(Word key, Dag table);
HashPair hashtab_add(Word key, Word value, Dag table);
HashPair hashtab_set(Word key, Word value, Dag table);
void hashtab_remove(Word key, Dag table);
void hashtab_clear(Dag table, bool free_buckets);
std::uint32_t hashtab_count(Dag table);
std::uint32_t hashtab_bucket_index(Word key, std::uint32_t buckets);

Word string_hash(const char* text);

// Keys are nonzero words: a zero key ends a bucket's pairs.

void names_init();  // makes the NAME and STRING tables (again, on restart)
Dag name_table_dag();    // the unique tables, for the collector
Dag names_string_table_dag();
Dag intern_symbol(const char* text, Word tag);
Dag intern_name(const char* text);
Dag intern_string(const char* text);
// intern_symbol, a new symbol made in a block of block_words words (new_dag_in_block): for texts
// that depend on where the system runs, so that their length moves no later DAG.
Dag names_intern_symbol_in_block(const char* text, Word tag, std::uint32_t block_words);
HashPair names_find_symbol(const char* text, Word tag);
HashPair names_find_name(const char* text);
HashPair names_find_string(const char* text);

// The text of a NAME or STRING: NUL-terminated from word 3, zero-padded to the word boundary.
inline const char* names_symbol_text(Dag d) { return reinterpret_cast<const char*>(d.words() + 3); }
inline Dag name_value(Dag name) { return name.op(1); }
inline Dag names_symbol_attributes(Dag d) { return d.op(2); }

Word dag_signature(Dag d);
