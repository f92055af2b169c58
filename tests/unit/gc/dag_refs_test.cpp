// The one description of which words of a DAG are references, checked for every type against
// what the collector keeps alive and what the .m codec writes and reads as objects.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kernel/core/dag_refs.h"
#include "kernel/core/roots.h"
#include "tests/unit/gc/gc_fixture.h"

namespace {

// The words the description names as references of d, for every shape but the tables.
std::set<std::uint32_t> described_words(Dag d) {
  std::set<std::uint32_t> words;
  switch (dag_refs_of(d.type())) {
    case DagRefs::hash:  // the collector keeps a HASH's values; the keys are the tables' own
      for (std::uint32_t i = 2; i < d.length(); i += 2) words.insert(i);
      break;
    case DagRefs::hashtab:
      for (std::uint32_t i = 1; i < d.length(); ++i) words.insert(i);
      break;
    case DagRefs::hfarray:
      words.insert(1);
      break;
    default:
      dag_for_each_ref_word(d, [&](std::uint32_t i) { words.insert(i); });
  }
  return words;
}

// ---- The collector ----

// A fresh object that nothing else refers to.
Dag probe() { return big(0x5a5a); }

// A DAG of the type whose every word holds a probe, except where the type's layout needs a
// word of its own kind (a table's buckets, an HFARRAY's storage and count).
Dag probed(std::uint32_t type, std::vector<Dag>* probes) {
  constexpr std::uint32_t length = 5;
  Dag d = new_dag_zeroed(length, dag_tag_of(type));
  probes->assign(length, Dag());
  for (std::uint32_t i = 1; i < length; ++i) {
    if (type == HASHTAB) {
      Dag bucket = new_dag_zeroed(3, TAG_HASH);
      bucket.set_op(1, probe());
      bucket.set_op(2, probe());
      d.set_op(i, bucket);
      (*probes)[i] = bucket;
    } else if (type == HFARRAY && i == 1) {
      Dag storage = new_dag_zeroed(3, TAG_FOREIGN);
      d[1] = storage.ref + 1;  // the data word addresses the storage's first word
      (*probes)[i] = storage;
    } else if (type == HFARRAY && i == 2) {
      d[2] = 1;  // one element, held in the heap
    } else {
      (*probes)[i] = probe();
      d[i] = (*probes)[i].ref;
    }
  }
  return d;
}

using DagReferences = GcTest;

TEST_F(DagReferences, TheCollectorKeepsExactlyTheDescribedWordsOfEveryType) {
  for (std::uint32_t type = INTNEG; type <= DEBUG; ++type) {
    SCOPED_TRACE(dag_type_name(type));
    std::vector<Dag> probes;
    Dag holder = new_dag_zeroed(2, TAG_EXPSEQ);
    GcRoot root(holder);
    Dag d = probed(type, &probes);
    holder.set_op(1, d);
    age();
    collect();
    std::set<std::uint32_t> kept;
    for (std::uint32_t i = 1; i < probes.size(); ++i)
      if (probes[i] && !reclaimed(probes[i])) kept.insert(i);
    // GARBAGE and FOREIGN blocks are never traced; an HFARRAY's storage is its first word.
    EXPECT_EQ(kept, described_words(d));
    if (type == HASHTAB) {
      for (std::uint32_t i = 1; i < probes.size(); ++i) {
        EXPECT_FALSE(reclaimed(probes[i].op(1))) << "key of bucket " << i;
        EXPECT_FALSE(reclaimed(probes[i].op(2))) << "value of bucket " << i;
      }
    }
    holder.set_op(1, NULL_DAG);
    if (type == GARBAGE) holder[1] = 0;
  }
}

// ---- The .m codec ----

struct Bytes {
  std::string text;
  std::string error;
};
void put_byte(void* context, int byte) { static_cast<Bytes*>(context)->text.push_back(static_cast<char>(byte)); }
void write_error(void* context, const char* message) { static_cast<Bytes*>(context)->error = message; }
struct Reading {
  const std::string* text = nullptr;
  std::size_t next = 0;
  std::string error;
};
int get_byte(void* context) {
  auto* r = static_cast<Reading*>(context);
  return r->next < r->text->size() ? static_cast<unsigned char>((*r->text)[r->next++]) : -1;
}
void end_of_input(void*, std::int64_t) {}
void read_error(void* context, std::int64_t, const char* message) { static_cast<Reading*>(context)->error = message; }
void warning(void*, std::int64_t, const char*) {}

std::string m_text(Dag d) {
  Bytes bytes;
  mformat_write(d, put_byte, write_error, 0, 0, &bytes);
  EXPECT_EQ(bytes.error, "");
  return bytes.text;
}
Dag m_read(const std::string& text) {
  Reading reading;
  reading.text = &text;
  Dag d = mformat_read(get_byte, end_of_input, read_error, warning, 0, &reading);
  EXPECT_EQ(reading.error, "");
  return d;
}

Dag with(Word tag, std::initializer_list<Dag> operands) { return dag_of(tag, operands); }

TEST_F(DagReferences, TheCodecWritesTheDescribedWordsAsObjectsAndTheRestAsTheyAre) {
  Dag x = nm("x"), y = nm("y");
  Dag series = new_dag_zeroed(6, TAG_SERIES);
  series.set_op(1, x);
  series.set_op(2, num(1));
  series[3] = static_cast<Word>(-3);
  series.set_op(4, nm("O"));
  series[5] = 7;
  Dag body = with(TAG_STATSEQ, {with(TAG_ASSIGN, {new_dag2(TAG_LOCAL, 1), num(1)})});
  Dag options = seq({});
  Dag proc = new_dag9(TAG_PROC, seq({x}).ref, NULL_DAG.ref, options.ref, NULL_DAG.ref, body.ref,
                      NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref);
  Dag entries = hashtab_new(4);
  // Every type the codec has a shape for; HASH, HASHTAB (inside a TABLE), HFARRAY (its
  // elements), GARBAGE and FOREIGN have none of their own to compare word by word.
  const std::vector<Dag> samples = {
      make_integer(-123456789), big(1), with(TAG_RATIONAL, {num(-3), num(7)}),
      with(TAG_FLOAT, {num(314159), num(-5)}), intern_string("text"), x,
      with(TAG_TABLEREF, {x, seq({num(1)})}), with(TAG_DCOLON, {x, nm("integer")}),
      with(TAG_CATENATE, {x, y}), with(TAG_POWER, {x, y}),
      with(TAG_PROD, {x, num(2), y, num(-1)}), series, with(TAG_SUM, {x, num(2), y, num(1)}),
      with(TAG_FUNCTION, {nm("f"), seq({x, y})}), with(TAG_UNEVAL, {x}),
      with(TAG_EQUATION, {x, y}), with(TAG_INEQUAT, {x, y}), with(TAG_LESSEQ, {x, y}),
      with(TAG_LESSTHAN, {x, y}), with(TAG_AND, {x, y}), with(TAG_NOT, {x}),
      with(TAG_OR, {x, y}), seq({x, y}), list({x, y}), new_dag2(TAG_LOCAL, 1),
      new_dag2(TAG_PARAM, static_cast<Word>(-1)), new_dag2(TAG_LEXICAL, static_cast<Word>(-4)),
      proc, with(TAG_RANGE, {num(1), num(10)}), new_dag2(TAG_SET, seq({x, y}).ref),
      with(TAG_TABLE, {NULL_DAG, nm("false"), entries}), with(TAG_ASSIGN, {x, num(1)}),
      with(TAG_FOR, {x, num(1), num(1), num(3), NULL_DAG, body}),
      with(TAG_IF, {with(TAG_LESSTHAN, {x, y}), body, body}),
      with(TAG_READ, {intern_string("file.m")}),
      with(TAG_SAVE, {seq({x, intern_string("file.m")})}), body, new_dag1(TAG_STOP),
      with(TAG_CONTROL, {num(1)}), new_dag1(TAG_PROMPT), with(TAG_DEBUG, {num(3), x, NULL_DAG}),
  };
  std::set<std::uint32_t> covered;
  for (Dag d : samples) {
    std::uint32_t type = d.type();
    SCOPED_TRACE(dag_type_name(type));
    covered.insert(type);
    // The reader takes references to locals, parameters and lexicals only inside a procedure.
    Dag back;
    if (type == LOCAL || type == PARAM || type == LEXICAL || type == STATSEQ || type == FOR ||
        type == IF) {
      Dag holder = new_dag9(TAG_PROC, seq({x}).ref, NULL_DAG.ref, options.ref, NULL_DAG.ref,
                            with(TAG_STATSEQ, {d}).ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref);
      Dag holder_back = m_read(m_text(holder));
      ASSERT_TRUE(holder_back);
      back = holder_back.op(5).op(1);
    } else {
      back = m_read(m_text(d));
    }
    ASSERT_TRUE(back);
    ASSERT_EQ(back.type(), type);
    if (type == NAME || type == STRING) {
      EXPECT_EQ(back, d);  // unique: the same object, its attributes read with it
      continue;
    }
    ASSERT_EQ(back.length(), d.length());
    std::set<std::uint32_t> refs = described_words(d);
    for (std::uint32_t i = 1; i < d.length(); ++i) {
      if (refs.count(i) && d[i] != 0) {
        EXPECT_EQ(m_text(back.op(i)), m_text(d.op(i))) << "word " << i << " as an object";
      } else if (!refs.count(i)) {
        EXPECT_EQ(back[i], d[i]) << "word " << i << " as it is";
      }
    }
  }
  for (std::uint32_t type : {HASH, HASHTAB, HFARRAY, GARBAGE, FOREIGN}) covered.insert(type);
  EXPECT_EQ(covered.size(), static_cast<std::size_t>(DEBUG)) << "a type without a sample";
}

}  // namespace
