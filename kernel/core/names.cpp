// Pointer-keyed hash tables that are DAGs, the unique NAME and STRING tables, signatures.
#include "kernel/core/names.h"

#include <cstring>
#include <initializer_list>

#include "kernel/core/errors.h"
#include "kernel/core/storage.h"

namespace {

// Keeps one DAG for each distinct NAME or STRING text, and supplies the hash tables that this
// rests on. Word 0 of a table is its header; each later word is 0 or the index of a bucket, a DAG
// of key/value pairs ended by a zero key. Interning hashes the text, compares hash and then text
// along one bucket, and makes a symbol only when the search fails; strings are also sought in the
// environment block. names_init must run before any symbol is interned or sought.
Dag name_table;
Dag string_table;
// Strings taken from the environment (the library path): pairs of hash and STRING, in one block
// made at start-up whatever they are. In the string table their hashes would choose which
// bucket grows when, and so move every later DAG with where the system is installed.
Dag environment_strings;

// Room is made before the search, so after every insertion the last pair is zero.
Dag bucket_with_room(Dag table, std::uint32_t index) {
  Dag bucket = table.op(index);
  std::uint32_t len = bucket.length();
  // With 7 words the pairs start at 1, 3 and 5: once word 3 is in use the bucket grows by 10 to 17
  // words, later by 12 to 29. The growth is even, so pairs stay whole.
  if (bucket[len - 4] != 0) {
    bucket = dag_extend(bucket, (len / 10) * 2 + 10);
    // dag_extend has freed the old copy, so the table must name the new one before anything reads
    // this bucket.
    table.set_op(index, bucket);
  }
  return bucket;
}

// Inserts a pair into the bucket of `index`; replace: overwrite the value of an equal key.
HashPair bucket_store(Dag table, std::uint32_t index, Word key, Word value, bool replace) {
  if (table[index] == 0) {
    Dag bucket = new_dag_first2(HASH_BUCKET_NEW_WORDS, TAG_HASH, key, value);
    table.set_op(index, bucket);
    return bucket.ref + 1;
  }
  // The bucket may move here, so the pair's index is worked out only afterwards. It may grow even
  // when an equal key is then merely overwritten.
  Dag bucket = bucket_with_room(table, index);
  Word pair = bucket.ref + 1;
  for (; dag_base[pair] != 0; pair += 2) {
    if (replace && dag_base[pair] == key) {
      dag_base[pair + 1] = value;
      return pair;
    }
  }
  dag_base[pair] = key;
  dag_base[pair + 1] = value;
  return pair;
}

HashPair bucket_insert(Dag table, std::uint32_t index, Word key, Word value, bool replace) {
  HashPair pair = bucket_store(table, index, key, value, replace);
  // table[index] is read again after the store, which may have made or moved the bucket; the
  // difference is the pair's offset within it.
  hashtab_write_barrier(table, index, pair - table[index]);
  return pair;
}

std::uint32_t bucket_count(Dag table) { return table.length() - 1; }

// The word index of a key's bucket word inside the table (1-based operand position).
std::uint32_t bucket_operand(Word key, Dag table) {
  return hashtab_bucket_index(key, bucket_count(table)) + 1;
}

bool symbol_text_is(Dag symbol, const char* text) {
  return std::strcmp(names_symbol_text(symbol), text) == 0;
}

Dag table_for(Word tag) { return tag == TAG_NAME ? name_table : string_table; }

HashPair find_environment_string(Word h, const char* text) {
  if (!environment_strings) return HASH_ABSENT;
  for (Word pair = environment_strings.ref + 1; dag_base[pair] != 0; pair += 2)
    if (dag_base[pair] == h && symbol_text_is(Dag(dag_base[pair + 1]), text)) return pair;
  return HASH_ABSENT;
}

}  // namespace

std::uint32_t hashtab_bucket_index(Word key, std::uint32_t buckets) {
  // The shift keeps the sign. `buckets` must be a power of two for the mask to reach them all: key
  // 0x123 with 512 buckets gives 0x123 + 0x12 = 0x135, bucket 309.
  Word shifted = static_cast<Word>(static_cast<std::int32_t>(key) >> 4);
  return (key + shifted) & (buckets - 1);
}

Dag hashtab_new(std::uint32_t buckets) {
  if (buckets == 0) buckets = 1;
  return new_dag_zeroed(dag_checked_length(static_cast<std::uint64_t>(buckets) + 1), TAG_HASHTAB);
}

HashPair hashtab_find(Word key, Dag table) {
  if (key == 0) return HASH_ABSENT;
  Word bucket = table[bucket_operand(key, table)];
  if (bucket == 0) return HASH_ABSENT;
  for (Word pair = bucket + 1; dag_base[pair] != 0; pair += 2)
    if (dag_base[pair] == key) return pair;
  return HASH_ABSENT;
}

// Does not look for an equal key, so one key may have several pairs; hashtab_find answers the
// first of them.
HashPair hashtab_add(Word key, Word value, Dag table) {
  return bucket_insert(table, bucket_operand(key, table), key, value, false);
}

HashPair hashtab_set(Word key, Word value, Dag table) {
  return bucket_insert(table, bucket_operand(key, table), key, value, true);
}

void hashtab_remove(Word key, Dag table) {
  if (key == 0) return;
  Dag bucket = table.op(bucket_operand(key, table));
  if (!bucket || bucket[1] == 0) return;
  // Finds the last pair in use, relying on the zero pair that insertion leaves at the end.
  Word last = bucket.ref + 1;
  while (dag_base[last + 2] != 0) last += 2;
  for (Word pair = bucket.ref + 1; pair <= last && dag_base[pair] != 0; pair += 2) {
    if (dag_base[pair] != key) continue;
    // The last pair fills the hole, because a zero key in the middle would hide the pairs behind
    // it. The order of pairs is therefore not kept.
    if (pair != last) {
      dag_base[pair] = dag_base[last];
      dag_base[pair + 1] = dag_base[last + 1];
      hashtab_write_barrier(table, bucket_operand(key, table), pair - bucket.ref);
    }
    dag_base[last] = 0;
    dag_base[last + 1] = 0;
    last -= 2;
  }
}

// Either gives the buckets back, or empties them in place so that they keep their grown size for
// refilling. The DAGs that the pairs refer to are not freed.
void hashtab_clear(Dag table, bool free_buckets) {
  std::uint32_t n = bucket_count(table);
  for (std::uint32_t i = 1; i <= n; ++i) {
    Dag bucket = table.op(i);
    if (!bucket) continue;
    if (free_buckets) {
      dag_free(bucket, static_cast<std::int32_t>(bucket.length()));
      table[i] = 0;
    } else {
      std::memset(bucket.words() + 1, 0, (bucket.length() - 1) * sizeof(Word));
    }
  }
}

std::uint32_t hashtab_count(Dag table) {
  std::uint32_t count = 0;
  std::uint32_t n = bucket_count(table);
  for (std::uint32_t i = 1; i <= n; ++i) {
    Word bucket = table[i];
    if (bucket == 0) continue;
    for (Word pair = bucket + 1; dag_base[pair] != 0; pair += 2) ++count;
  }
  return count;
}

Word string_hash(const char* text) {
  Word h = 1;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    // Bytes from 0x80 up count as negative whether or not plain char is signed: 0xE9 adds -23.
    std::int32_t c = static_cast<std::int8_t>(*p);
    h = h * 1027u + static_cast<Word>(c);
  }
  // The hash serves as a key, and a zero key would end the bucket.
  return h == 0 ? 1 : h;
}

void names_init() {
  // A restart starts from empty tables; the old names become garbage.
  for (Dag old : {name_table, string_table}) {
    if (!old) continue;
    // The buckets go first: dag_free writes its link and size over the table's first words, which
    // still name buckets.
    hashtab_clear(old, true);
    dag_free(old, static_cast<std::int32_t>(old.length()));
  }
  if (environment_strings) dag_free(environment_strings, static_cast<std::int32_t>(environment_strings.length()));
  name_table = hashtab_new(UNIQUE_TABLE_BUCKETS);
  string_table = hashtab_new(UNIQUE_TABLE_BUCKETS);
  // The last pair stays zero: it ends the search.
  environment_strings = new_dag_zeroed(2 * ENVIRONMENT_STRINGS_MAX + 3, TAG_HASH);
  error_lasterror_name = intern_name("lasterror");
  // Made now so that reporting an exhausted heap needs no memory.
  intern_name("ran out of memory");
}

Dag name_table_dag() { return name_table; }
Dag names_string_table_dag() { return string_table; }
Dag names_environment_strings_dag() { return environment_strings; }

Dag intern_symbol(const char* text, Word tag) { return names_intern_symbol_in_block(text, tag, 0); }

Dag names_intern_symbol_in_block(const char* text, Word tag, std::uint32_t block_words) {
  if (text == nullptr) text = "";
  Dag table = table_for(tag);
  Word h = string_hash(text);
  std::uint32_t index = bucket_operand(h, table);
  Word bucket = table[index];
  if (bucket != 0) {
    // Different texts can share a hash, so the search goes on past a pair whose hash matches but
    // whose text does not.
    for (Word pair = bucket + 1; dag_base[pair] != 0; pair += 2)
      if (dag_base[pair] == h && symbol_text_is(Dag(dag_base[pair + 1]), text))
        return Dag(dag_base[pair + 1]);
  }
  // A text already kept in the environment block must be answered from there, or the same string
  // would exist as two DAGs.
  if (tag != TAG_NAME) {
    HashPair kept = find_environment_string(h, text);
    if (kept != HASH_ABSENT) return Dag(hashpair_value(kept));
  }
  std::size_t chars = std::strlen(text);
  // Three words precede the text, and chars / 4 + 1 words hold it with its NUL. "lasterror" has 9
  // characters and takes 6 words, 12 bytes of them for text.
  std::uint32_t len = dag_checked_length(chars / 4 + 4);
  Dag symbol = new_dag_in_block(len, tag == TAG_NAME ? TAG_NAME : TAG_STRING, block_words);
  symbol[2] = NULL_DAG.ref;
  // Zeroed words give the NUL and the padding to the word boundary.
  std::memcpy(symbol.words() + 3, text, chars);
  // Added without replacing, since an equal hash may belong to another text.
  bucket_insert(table, index, h, symbol.ref, false);
  return symbol;
}

Dag intern_name(const char* text) { return intern_symbol(text, TAG_NAME); }
Dag intern_string(const char* text) { return intern_symbol(text, TAG_STRING); }

// The answer is a position inside a bucket, so it holds only until an insertion moves that bucket.
HashPair names_find_symbol(const char* text, Word tag) {
  if (text == nullptr) text = "";
  Word h = string_hash(text);
  HashPair first = hashtab_find(h, table_for(tag));
  if (first != HASH_ABSENT) {
    for (Word pair = first; dag_base[pair] != 0; pair += 2)
      if (dag_base[pair] == h && symbol_text_is(Dag(dag_base[pair + 1]), text)) return pair;
  }
  return tag == TAG_NAME ? HASH_ABSENT : find_environment_string(h, text);
}

Dag names_intern_environment_string(const char* text, std::uint32_t block_words) {
  if (text == nullptr) text = "";
  HashPair found = names_find_symbol(text, TAG_STRING);
  if (found != HASH_ABSENT) return Dag(hashpair_value(found));
  // The block has 67 words, a header and 33 pairs. Pairs at offsets 1 to 63 take 32 strings;
  // reaching offset 65 means that the block is full.
  Word pair = environment_strings.ref + 1;
  while (dag_base[pair] != 0) pair += 2;
  // Past the block's room such strings share the string table; only the heap's order suffers.
  if (pair + 2 >= environment_strings.ref + environment_strings.length())
    return names_intern_symbol_in_block(text, TAG_STRING, block_words);
  std::size_t chars = std::strlen(text);
  Dag symbol = new_dag_in_block(dag_checked_length(chars / 4 + 4), TAG_STRING, block_words);
  symbol[2] = NULL_DAG.ref;
  std::memcpy(symbol.words() + 3, text, chars);
  // The pair is filled in only when the symbol is complete; an allocation that raises an error
  // leaves the block as it was.
  dag_base[pair] = string_hash(text);
  dag_base[pair + 1] = symbol.ref;
  return symbol;
}

HashPair names_find_name(const char* text) { return names_find_symbol(text, TAG_NAME); }
HashPair names_find_string(const char* text) { return names_find_symbol(text, TAG_STRING); }

// Operands enter as indices, not by their contents, so DAGs of the same structure agree only if
// they share their operands. Equal signatures do not prove equal DAGs.
Word dag_signature(Dag d) {
  std::uint32_t type = d.type();
  std::uint32_t len = d.length();
  Word s;
  if (type == NAME) {
    // Names are unique, so the index alone identifies one.
    s = d.ref;
  } else if ((type == SUM || type == PROD) && len > 3) {
    s = type;
    for (std::uint32_t i = 1; i + 1 < len; i += 2) {
      Word c = d[i] * 1027u + d[i + 1];
      c = c + static_cast<Word>(static_cast<std::int32_t>(c) >> 4);
      // Adding up the pairs makes their order irrelevant, while order within a pair still counts.
      // The square separates equal plain sums: mixed values 1 and 4 add 39, but 2 and 3 add 31.
      s = s + c + 2u * c * c;
    }
  } else if (type == PROC && len > 5) {
    // Only words 3 to 5 count, so procedures that differ elsewhere get the same signature.
    s = d[5] * 1054729u + d[4] * 1027u + d[3];
  } else {
    s = type;
    // Multiplying at each step makes the order of operands matter, unlike the pair sum above.
    for (std::uint32_t i = 1; i < len; ++i) s = s * 1027u + d[i];
  }
  return s == 0 ? 1 : s;
}
