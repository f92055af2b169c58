// The .m codec: exact encodings, round trips over every type, sharing, built-ins, damaged input.
#include <set>
#include <utility>

#include "kernel/eval/builtins.h"
#include "tests/unit/io/io_fixture.h"

namespace {

using Mformat = IoTest;

// Turns character codes into a byte string: 55, 36 gives "7$".
std::string codes(std::initializer_list<int> list) {
  std::string s;
  for (int c : list) s.push_back(static_cast<char>(c));
  return s;
}

// The index is stored as a raw word, not as a reference to an integer DAG, so reading it back
// takes a cast to std::int32_t.
Dag indexed(Word tag, std::int32_t index) { return new_dag2(tag, static_cast<Word>(index)); }

// Slot 1 holds the single parameter x, slot 3 the options and slot 5 the body; the tests below
// reach the body as op(5).
Dag proc_of(Dag options, Dag body) {
  return new_dag9(TAG_PROC, seq_of({name("x")}).ref, NULL_DAG.ref, options.ref, NULL_DAG.ref,
                  body.ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref);
}
// The sole option `builtin` and an integer body are what mark a procedure as a built-in here; the
// body is the built-in's number.
Dag builtin_proc(std::int32_t number) {
  return proc_of(seq_of({name("builtin")}), integer(std::to_string(number).c_str()));
}

// Structural equality: numbers by digits, names and strings by identity, cycles allowed.
struct Same {
  // Pairs already met count as equal, which ends the recursion on cyclic DAGs; a real difference
  // is still found by the visit that first entered the pair. The set is never cleared, so each
  // comparison starts from a fresh Same{}.
  std::set<std::pair<Word, Word>> seen;

  bool operator()(Dag a, Dag b) {
    if (a == b) return true;
    // After this check both sides share type and length, so the cases below can use a's length to
    // index b.
    if (!a || !b || a.shape() != b.shape()) return false;
    if (!seen.insert({a.ref, b.ref}).second) return true;
    std::uint32_t len = a.length();
    switch (a.type()) {
      case NAME:
      case STRING:
        // Names and strings are interned, so two different references mean different texts; equal
        // ones returned above.
        return false;
      case INTNEG:
      case INTPOS:
      case LOCAL:
      case PARAM:
      case LEXICAL:
        // These types carry plain words after the header, not references, so they must not be
        // followed as operands.
        return std::memcmp(a.words() + 1, b.words() + 1, (len - 1) * sizeof(Word)) == 0;
      case SERIES:
        if (!(*this)(a.op(1), b.op(1))) return false;
        // After the variable come pairs of a coefficient DAG and a raw exponent word. With length
        // 8 the loop visits 2, 4 and 6, comparing exponents at 3, 5 and 7 as numbers.
        for (std::uint32_t i = 2; i + 1 < len; i += 2)
          if (!(*this)(a.op(i), b.op(i)) || a[i + 1] != b[i + 1]) return false;
        return true;
      case HASHTAB:
        // Equal counts make the one-way search enough: when each key of a is found in b, b has no
        // room for an extra one.
        if (hashtab_count(a) != hashtab_count(b)) return false;
        for (std::uint32_t i = 1; i < len; ++i) {
          Dag bucket = a.op(i);
          for (std::uint32_t k = 1; bucket && bucket[k] != 0; k += 2) {
            // The lookup goes by key reference, so bucket order does not matter, but keys must be
            // the same object on both sides, as interned names are.
            HashPair p = hashtab_find(bucket[k], b);
            if (p == HASH_ABSENT || !(*this)(Dag(bucket[k + 1]), Dag(hashpair_value(p))))
              return false;
          }
        }
        return true;
      default:
        for (std::uint32_t i = 1; i < len; ++i)
          if (!(*this)(a.op(i), b.op(i))) return false;
        return true;
    }
  }
};

// For input that must be accepted. It also expects that the end callback never ran: a complete
// object is recognised without reading past its last byte.
Dag read_string(const std::string& bytes, std::uint32_t flags = 0) {
  StringSource source{bytes};
  Dag d = read_from(source, flags);
  EXPECT_EQ(source.error, "");
  EXPECT_FALSE(source.ended);
  return d;
}

// ---- Exact encodings ----
TEST_F(Mformat, SmallExpressionsHaveTheirExactEncoding) {
  // One DAG used for both elements makes the sharing case: the list is object 1 and the integer
  // object 2, so the second use is written F# with '#' standing for 2.
  Dag seven = make_integer(7);
  Dag sym = name("mval_unassigned");
  // Integers give a digit count, then digits from the low end, in pairs where possible. 12345 has
  // count 5 ('&'), pairs 45 and 23 as codes 45+43 ('X') and 23+43 ('B'), then a single 1 as 1+33.
  // For 90 the pair code would be 133, outside the printable range, so 0 and 9 go singly.
  struct Case {
    const char* what;
    Dag dag;
    // Small numbers up to 57 take one character, code 33 plus the value. Larger ones go in base 16
    // from the low end, counted from '[', with 16 added to the last digit: 58 is 10 + 3*16, so
    // '['+10 is 'e' and '['+19 is 'n'. Locals and parameters are written as index + 2, hence 57
    // for local 55 and '!' for parameter -2.
    std::string bytes;
  } cases[] = {
      {"zero", make_integer(0), "\"\"!"},
      {"minus one", make_integer(-1), "!\"\""},
      {"12345 as pairs", integer("12345"), "\"&XB\""},
      {"90: pair value 90 falls back to singles", integer("90"), "\"#!*"},
      {"list of 7 and ab", list_of({seven, string_of("ab")}),
       codes({55, 36, 34, 34, 40, 81, 35, 97, 98, 54, 34})},
      {"shared 7 twice", list_of({seven, seven}), codes({55, 36, 34, 34, 40, 70, 35})},
      {"top-level name", sym, "I0mval_unassignedG6\""},
      {"call f(x)", dag_of(TAG_FUNCTION, {name("f"), seq_of({name("x")})}), "-%\"fG6#%\"xG"},
      {"local 55: 57 is one character", indexed(TAG_LOCAL, 55), "8Z"},
      {"local 56: 58 takes two", indexed(TAG_LOCAL, 56), "8en"},
      {"local 253: 255", indexed(TAG_LOCAL, 253), "8jz"},
      {"param procname", indexed(TAG_PARAM, -2), "9!"},
      {"param -3: negative short", indexed(TAG_PARAM, -3), "9~\""},
      {"lexical -1", indexed(TAG_LEXICAL, -1), "T$"},
      {"lexical 3", indexed(TAG_LEXICAL, 3), "T'"},
      {"text escapes", string_of("a b|~{\xc8"), "Q(a~b|gr|ir|fr|cw6\""},
      {"series exponent as integer object",
       [] {
         Dag s = new_dag_zeroed(4, TAG_SERIES);
         s.set_op(1, name("x"));
         s.set_op(2, make_integer(1));
         // The exponent is a raw word in the DAG, yet the expected bytes end in a full integer
         // object for 2.
         s[3] = 2;
         return s;
       }(),
       "+%%\"xG\"\"\"\"\"#"},
      {"float with attributes", dag_of(TAG_FLOAT, {make_integer(5), make_integer(-1), NULL_DAG}),
       "H\"\"&!\"\"6\""},
      {"statement without operands", new_dag1(TAG_STOP), "D"},
      {"hashtab of two buckets", hashtab_new(2), "E$!"},
  };
  // In the text case the length '(' is 7, counting the bytes before escaping. A blank becomes '~',
  // and an escape is '|' plus the byte in the two-character number form: "|gr" is 12 + 7*16 = 124,
  // the '|' itself.
  for (const Case& c : cases) EXPECT_EQ(write_m(c.dag), c.bytes) << c.what;
}

TEST_F(Mformat, NameValuesAndAttributesAtTheTopLevelOnly) {
  Dag n = name("mval_assigned");
  // Slot 1 of a name is its value and slot 2 its attributes; the value 5 shows up as \"\"& below,
  // and as G when the flag leaves it out.
  n.set_op(1, make_integer(5));
  EXPECT_EQ(write_m(n), "I.mval_assigned\"\"&6\"");
  EXPECT_EQ(write_m(n, 0, MFORMAT_NAME_WITHOUT_VALUE), "I.mval_assignedG6\"");
  // Inside an object the name is written without value or attributes.
  EXPECT_EQ(write_m(list_of({n})), "7#%.mval_assignedG");
}

TEST_F(Mformat, LineBreaksAfterTheLineLengthAndTheReaderIgnoresThem) {
  Dag seq = new_dag_zeroed(101, TAG_EXPSEQ);
  // Each element is a fresh integer. One shared DAG would be written once and then as short back
  // references, giving too little text to break.
  for (std::uint32_t i = 1; i <= 100; ++i) seq.set_op(i, integer("1234567"));
  Dag list = new_dag2(TAG_LIST, seq.ref);
  std::string flat = write_m(list);
  std::string broken = write_m(list, 79);
  std::string joined;
  std::size_t line = 0;
  for (char c : broken) {
    if (c == '\n') {
      // A break falls after exactly 79 characters, even in the middle of an object, since layout
      // is independent of the encoding.
      EXPECT_EQ(line, 79u);
      line = 0;
      continue;
    }
    joined.push_back(c);
    ++line;
  }
  // The last line has no newline after it and may be shorter.
  EXPECT_LE(line, 79u);
  EXPECT_EQ(joined, flat);
  EXPECT_TRUE(Same{}(read_string(broken), list));
}

TEST_F(Mformat, ReaderSkipsEveryByteOutsideThePrintableRange) {
  std::string plain = codes({55, 36, 34, 34, 40, 81, 35, 97, 98, 54, 34});
  std::string noisy;
  // Six junk bytes go before each character of the encoding. NUL is not among them because it ends
  // the input instead of being skipped.
  for (char c : plain) noisy += std::string(" \n\t\x7f\x80\xff", 6) + c;
  Dag d = read_string(noisy);
  ASSERT_TRUE(d);
  EXPECT_TRUE(Same{}(d, list_of({make_integer(7), string_of("ab")})));
}

// ---- Round trips ----
TEST_F(Mformat, EveryTypeSurvivesARoundTrip) {
  Dag x = name("x"), y = name("y"), f = name("f");
  Dag attrs = list_of({name("protected")});
  // Length 8 is the header, the variable and three coefficient and exponent pairs.
  Dag series = new_dag_zeroed(8, TAG_SERIES);
  series.set_op(1, x);
  series.set_op(2, make_integer(1));
  series[3] = static_cast<Word>(-3);
  series.set_op(4, integer("-5"));
  series[5] = 0;
  series.set_op(6, name("O"));
  // The closing O term has the largest exponent, which tests the upper end of the range alongside
  // the negative and zero exponents before it.
  series[7] = static_cast<Word>(INT32_MAX);
  Dag entries = hashtab_new(4);
  hashtab_add(x.ref, make_integer(1).ref, entries);
  hashtab_add(y.ref, list_of({x}).ref, entries);
  // Statements stand here outside any procedure too, so their variable is a name.
  Dag body = dag_of(TAG_STATSEQ, {dag_of(TAG_ASSIGN, {x, make_integer(1)})});
  // FLOAT, TABLEREF, FUNCTION, LIST and SET appear both with and without attributes, because the
  // extra operand changes their length, and for FLOAT the letter as well.
  Dag all[] = {
      integer("123456789012345678901234567890"),
      integer("-98765432109876543210"),
      dag_of(TAG_RATIONAL, {integer("-3"), integer("7")}),
      dag_of(TAG_FLOAT, {integer("314159"), integer("-5")}),
      dag_of(TAG_FLOAT, {integer("1"), integer("2"), attrs}),
      string_of("with blank | ~ {} \x01\xc8"),
      dag_of(TAG_TABLEREF, {x, seq_of({make_integer(1)})}),
      dag_of(TAG_TABLEREF, {x, seq_of({make_integer(2)}), attrs}),
      dag_of(TAG_DCOLON, {x, name("integer")}),
      dag_of(TAG_CATENATE, {x, y}),
      dag_of(TAG_POWER, {x, y}),
      dag_of(TAG_PROD, {x, make_integer(2), y, make_integer(-1)}),
      series,
      dag_of(TAG_SUM, {x, make_integer(2), y, make_integer(1)}),
      dag_of(TAG_FUNCTION, {f, seq_of({x, y})}),
      dag_of(TAG_FUNCTION, {f, seq_of({}), attrs}),
      dag_of(TAG_UNEVAL, {x}),
      dag_of(TAG_EQUATION, {x, y}),
      dag_of(TAG_INEQUAT, {x, y}),
      dag_of(TAG_LESSEQ, {x, y}),
      dag_of(TAG_LESSTHAN, {x, y}),
      dag_of(TAG_AND, {x, y}),
      dag_of(TAG_NOT, {x}),
      dag_of(TAG_OR, {x, y}),
      seq_of({}),
      list_of({x, y}),
      new_dag3(TAG_LIST, seq_of({x}).ref, attrs.ref),
      // References of a procedure's frame are read only inside a procedure.
      proc_of(NULL_DAG, indexed(TAG_LOCAL, 1)),
      proc_of(NULL_DAG, indexed(TAG_PARAM, 0)),
      proc_of(NULL_DAG, indexed(TAG_PARAM, -1)),
      proc_of(NULL_DAG, indexed(TAG_LEXICAL, 5)),
      proc_of(NULL_DAG, indexed(TAG_LEXICAL, -4)),
      proc_of(NULL_DAG, body),
      dag_of(TAG_RANGE, {make_integer(1), make_integer(10)}),
      new_dag2(TAG_SET, seq_of({x, y}).ref),
      new_dag3(TAG_SET, seq_of({y}).ref, attrs.ref),
      dag_of(TAG_TABLE, {NULL_DAG, name("false"), entries}),
      dag_of(TAG_FOR, {x, make_integer(1), make_integer(1), make_integer(3), NULL_DAG, body}),
      dag_of(TAG_IF, {dag_of(TAG_LESSTHAN, {x, y}), body, body}),
      dag_of(TAG_READ, {string_of("file.m")}),
      dag_of(TAG_SAVE, {seq_of({x, string_of("file.m")})}),
      body,
      new_dag1(TAG_STOP),
      dag_of(TAG_CONTROL, {make_integer(1)}),
      new_dag1(TAG_PROMPT),
      dag_of(TAG_DEBUG, {make_integer(3), x, DAG_NULLREF}),
  };
  for (Dag d : all) {
    std::string bytes = write_m(d);
    Dag back = read_string(bytes);
    ASSERT_TRUE(back) << bytes;
    // Strings are interned, so reading one gives back the same object; everything else in the list
    // must come back as a separate copy.
    if (d.type() != STRING) {
      EXPECT_NE(back, d) << "a new object: " << bytes;
    }
    EXPECT_TRUE(Same{}(back, d)) << bytes;
    // Writing the copy again catches what Same overlooks, such as lost sharing: the IF above uses
    // the same body twice.
    EXPECT_EQ(write_m(back), bytes);
  }
}

TEST_F(Mformat, SharingAndSelfReferenceAreRebuilt) {
  Dag big = integer("123456789123456789");
  Dag shared = dag_of(TAG_SUM, {name("x"), big});
  Dag outer = list_of({shared, dag_of(TAG_FUNCTION, {name("g"), seq_of({shared})})});
  std::string bytes = write_m(outer);
  // First and last F at the same place rule out a second reference. The integer inside the shared
  // SUM needs none, since the repeated SUM is replaced as a whole.
  EXPECT_EQ(bytes.find('F'), bytes.rfind('F')) << "one back reference: " << bytes;
  Dag back = read_string(bytes);
  ASSERT_TRUE(back);
  Dag first = back.op(1).op(1);
  // The path runs from the list's sequence to its second element, the call, then to the argument
  // sequence and its first argument.
  Dag second = back.op(1).op(2).op(2).op(1);
  EXPECT_EQ(first, second);

  // A procedure whose body refers to the procedure itself.
  Dag p = proc_of(NULL_DAG, NULL_DAG);
  // The procedure has to exist before its body can refer to it, so the cycle is closed afterwards.
  p.set_op(5, dag_of(TAG_FUNCTION, {p, seq_of({})}));
  Dag q = read_string(write_m(p));
  ASSERT_TRUE(q);
  // The inner reference must lead to the new procedure q, not back to p.
  EXPECT_EQ(q.op(5).op(1), q);
}

TEST_F(Mformat, NumbersRunAcrossTheObjectsOfOneUnit) {
  Dag big = integer("99999999999");
  Dag a = list_of({big});
  // Starts numbering from 1; with MFORMAT_KEEP_BACKREFS the numbers otherwise stay in place after
  // a call.
  mformat_backrefs_clear();
  std::string first = write_m(a, 0, MFORMAT_KEEP_BACKREFS);  // LIST 1, the integer 2
  std::string second = write_m(list_of({big}), 0, MFORMAT_KEEP_BACKREFS | MFORMAT_CONTINUE);
  EXPECT_EQ(second, "7#F#") << "LIST 3 refers to object 2 of the first object";
  // Already written inside the first object, at the top level it is written in full again and
  // numbered 4; later references use the new number.
  std::string top = write_m(big, 0, MFORMAT_KEEP_BACKREFS | MFORMAT_CONTINUE);
  // Dropping the two characters "7#", the LIST letter and its length, leaves exactly the integer's
  // own encoding.
  EXPECT_EQ(top, first.substr(2));
  std::string fourth = write_m(list_of({big}), 0, MFORMAT_KEEP_BACKREFS | MFORMAT_CONTINUE);
  EXPECT_EQ(fourth, "7#F%");
  mformat_backrefs_clear();

  StringSource source{first + second + top + fourth};
  // The first read omits MFORMAT_CONTINUE and so begins a new numbering; the later ones carry on
  // from it. The flags must match those used for writing, or the F numbers would point at other
  // objects.
  Dag ra = read_from(source, MFORMAT_KEEP_BACKREFS);
  Dag rb = read_from(source, MFORMAT_KEEP_BACKREFS | MFORMAT_CONTINUE);
  Dag rtop = read_from(source, MFORMAT_KEEP_BACKREFS | MFORMAT_CONTINUE);
  Dag rd = read_from(source, MFORMAT_KEEP_BACKREFS | MFORMAT_CONTINUE);
  mformat_backrefs_clear();
  ASSERT_TRUE(ra && rb && rtop && rd) << source.error;
  EXPECT_EQ(ra.op(1).op(1), rb.op(1).op(1));
  EXPECT_EQ(rd.op(1).op(1), rtop);
  // The integer was written in full a second time, so reading makes a second object with the same
  // digits.
  EXPECT_NE(rtop, ra.op(1).op(1));
  EXPECT_TRUE(Same{}(ra, a));
}

TEST_F(Mformat, TableEntriesAreSimplifiedAsTheyAreRead) {
  // Keys and values as the parser leaves them, n+n: read back, each is the simplifier's one 2*n,
  // so the table finds its keys again.
  auto doubled = [](const char* n) {
    // A SUM holds term and coefficient pairs, so this is n*1 + n*1, left unsimplified on purpose.
    return dag_of(TAG_SUM, {name(n), make_integer(1), name(n), make_integer(1)});
  };
  const char* pairs[][2] = {{"x", "u"}, {"y", "v"}};
  Dag entries = hashtab_new(8);
  for (auto& pair : pairs) hashtab_add(doubled(pair[0]).ref, doubled(pair[1]).ref, entries);
  Dag back = read_string(write_m(dag_of(TAG_TABLE, {NULL_DAG, name("false"), entries})));
  ASSERT_TRUE(back);
  EXPECT_EQ(hashtab_count(back.op(3)), 2u);
  for (auto& pair : pairs) {
    SCOPED_TRACE(pair[0]);
    // Lookup goes by reference, so the key must be simplified first; a newly built n+n is a
    // different object and would not be found.
    HashPair found = hashtab_find(simpl_simplify(doubled(pair[0])).ref, back.op(3));
    ASSERT_NE(found, HASH_ABSENT) << "key and value of each pair";
    EXPECT_EQ(hashpair_value(found), simpl_simplify(doubled(pair[1])).ref);
  }
}

TEST_F(Mformat, ReadingANameAssignsItsValueAndAttributes) {
  Dag n = name("mval_read");
  // The name is followed by the value 5 and then by a one-element list holding the name protected,
  // which becomes the attributes.
  Dag back = read_string("I*mval_read\"\"&7#%*protectedG");
  EXPECT_EQ(back, n);
  ASSERT_TRUE(n.op(1));
  EXPECT_TRUE(integer_equals_int(n.op(1), 5));
  EXPECT_EQ(n.op(2).type(), LIST);
  // A null value leaves the value alone.
  read_string("I*mval_readG6\"");
  EXPECT_TRUE(integer_equals_int(n.op(1), 5));
  // Names are interned and shared, so the value and attributes are taken off again.
  n.set_op(1, DAG_NULLREF);
  n.set_op(2, NULL_DAG);
  // A name, a table and a procedure may contain themselves.
  Dag self = read_string("I*mval_self7#F\"6\"");
  EXPECT_EQ(self.op(1).op(1).op(1), self);
  self.set_op(1, DAG_NULLREF);
  // The table is object 1. Its hash table has two buckets and one pair, with key x and the back
  // reference to the table as value.
  Dag table = read_string("=6\"%&falseGE$\"%\"xGF\"");
  ASSERT_TRUE(table);
  EXPECT_EQ(hashpair_value(hashtab_find(name("x").ref, table.op(3))), table.ref);
  // One, two or three double quotes are the ditto names.
  EXPECT_EQ(read_string("I\"\"G6\""), name("%"));
  EXPECT_EQ(read_string("I#\"\"G6\""), name("%%"));
  EXPECT_EQ(read_string("I$\"\"\"G6\""), name("%%%"));
}

TEST_F(Mformat, OlderLettersAreRead) {
  // The older procedure letter has seven operands; the eighth slot of the current form is filled
  // with NULL_DAG.
  Dag p = read_string(":GGGGGGG");
  ASSERT_TRUE(p);
  EXPECT_EQ(p.type(), PROC);
  EXPECT_EQ(p.op(8), NULL_DAG);
  // The older reference letters, as the body of an older procedure.
  Dag lexical = read_string(":GGGGS#GG").op(5);
  EXPECT_EQ(lexical.type(), LEXICAL);
  EXPECT_EQ(static_cast<std::int32_t>(lexical[1]), 0);
  Dag local = read_string(":GGGGU$GG").op(5);
  EXPECT_EQ(local.type(), LOCAL);
  EXPECT_EQ(static_cast<std::int32_t>(local[1]), -1);
  Dag param = read_string(":GGGGV%GG").op(5);
  EXPECT_EQ(param.type(), PARAM);
  EXPECT_EQ(static_cast<std::int32_t>(param[1]), 2);
}

// ---- Built-ins by name ----
// The kernel's own table of predefined names, made as start-up makes it (the rest of the
// evaluator's start-up would also set a recursion guard that the deep-nesting cases exceed).
class MformatBuiltins : public Mformat {
 protected:
  // Runs once before the first test of the suite, ahead of SetUp, so the kernel core must be
  // initialised here before any name can be interned.
  static void SetUpTestSuite() {
    kernel_core_init();
    for (std::uint32_t i = 0; i < PREDEFINED_NAME_COUNT; ++i)
      dag_predefined_names[i] = intern_name(PREDEFINED_NAME_TEXTS[i]);
  }
};

TEST_F(MformatBuiltins, BuiltinsAreBoundByName) {
  Dag bname = eval_predefined(PN_traperror);
  Dag p = builtin_proc(BI_traperror);
  // The reader recognises a built-in through the value of its name, so traperror has to hold its
  // procedure before the bytes are read.
  bname.set_op(1, p);
  std::string bytes = write_m(p);
  // The tail is 12 characters: the name letter, the length character '*' for 9, nine letters and
  // G.
  EXPECT_EQ(bytes.substr(bytes.size() - 12), "%*traperrorG");
  Dag back = read_string(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(integer_equals_int(back.op(5), BI_traperror));

  // A file from a kernel that numbered traperror as timelimit is here: the number follows the
  // name.
  std::string renumbered = write_m(builtin_proc(BI_timelimit));
  ASSERT_EQ(renumbered.substr(renumbered.size() - 12), "%*timelimitG");
  // timelimit has nine letters too, so exchanging the 12-character tail leaves the rest of the
  // encoding valid.
  renumbered = renumbered.substr(0, renumbered.size() - 12) + "%*traperrorG";
  back = read_string(renumbered);
  ASSERT_TRUE(back);
  EXPECT_TRUE(integer_equals_int(back.op(5), BI_traperror));

  // A body outside the built-in range is written with FAIL.
  std::string fail = write_m(builtin_proc(300));
  EXPECT_EQ(fail.substr(fail.size() - 7), "%%FAILG");

  // Unknown to the reading kernel (the name has no value): a warning and a null object, and a
  // back reference to it reads as null too.
  bname.set_op(1, DAG_NULLREF);
  // The list is object 1 and the built-in object 2, so F# repeats the built-in that could not be
  // bound.
  StringSource source{"7$" + bytes + "F#"};
  Dag list = read_from(source);
  ASSERT_TRUE(list) << source.error;
  ASSERT_EQ(source.warnings.size(), 1u);
  EXPECT_EQ(source.warnings[0], "unknown built-in function `traperror` ignored");
  EXPECT_FALSE(list.op(1).op(1));
  EXPECT_FALSE(list.op(1).op(2));

  // Something other than a NAME after the slots.
  bname.set_op(1, p);
  // The name's value is restored first, so the integer 0 standing where the name belongs is the
  // only thing wrong with this input.
  StringSource damaged{bytes.substr(0, bytes.size() - 12) + "\"\"!"};
  EXPECT_FALSE(read_from(damaged));
  EXPECT_EQ(damaged.error, "name for built-in expected");
  bname.set_op(1, DAG_NULLREF);

  // Only a first option `builtin` makes a built-in, as for the evaluator: a user procedure
  // with `remember, builtin` is written and read as itself, not dropped as an unknown built-in.
  Dag user = proc_of(seq_of({name("remember"), name("builtin")}), name("x"));
  std::string user_bytes = write_m(user);
  // The body is the name x, not a number, so treating this procedure as a built-in would show up
  // as FAIL in the bytes.
  EXPECT_EQ(user_bytes.find("FAIL"), std::string::npos);
  StringSource user_source{user_bytes};
  Dag user_back = read_from(user_source);
  ASSERT_TRUE(user_back) << user_source.error;
  EXPECT_TRUE(user_source.warnings.empty());
  EXPECT_TRUE(Same{}(user, user_back));
}

// ---- Damaged input ----
TEST_F(Mformat, DamagedInputIsRejectedWithItsError) {
  // An offset counts the bytes consumed when the error is raised: after "7#F#" it is 4, because
  // the reference to object 2 is complete but only the list, object 1, exists. In the first digit
  // case the count is 1, yet the pair character X brings two digits.
  struct Case {
    std::string bytes;
    const char* error;
    std::int64_t offset;  // -1: not checked
  } cases[] = {
      {"X", "unexpected DAG type: 0,88", 1},
      {"F%", "invalid back reference", 2},
      {"7#F#", "invalid back reference", 4},
      {"F!", "invalid back reference", 2},
      {"7#F\"", "invalid back reference", 4},  // a LIST inside itself
      {"-%\"fG6#F\"", "invalid back reference", -1},
      {"\"\"X", "too many digits in digit encoding", 2},
      {"\"$XBX", "too many digits in digit encoding", 2},
      {"8{", "invalid character in short integer encoding", 2},
      {"8[[[[[[[[[k", "invalid character in short integer encoding", -1},
      {"8~~\"", "invalid character in short integer encoding", 3},
      {",!", "invalid length in .m encoding", -1},
      {",#", "invalid length in .m encoding", -1},
      {"6~\"", "invalid length in .m encoding", -1},
      {"\"!", "invalid length in .m encoding", -1},
      {"E%", "invalid length in .m encoding", -1},
      {"E$~\"", "invalid length in .m encoding", -1},
      {"+$", "invalid length in .m encoding", -1},
      {"6[_h[n", "object too large", -1},
      {"E$\"GG", "invalid object in .m encoding", -1},
      {"#G\"\"\"", "invalid object in .m encoding", -1},
      {"#\"\"\"\"\"!", "invalid object in .m encoding", -1},  // a zero denominator
      {"#\"\"\"%\"xG", "invalid object in .m encoding", -1},
      {"$F!\"\"!", "invalid back reference", -1},
      {"$F\"\"\"!", "invalid back reference", -1},  // a FLOAT inside itself
      {"Q\"|!", "invalid character in text encoding", -1},
      {"Q\"{", "invalid character in text encoding", -1},
      {"+%G\"\"\"\"+**********", "integer too large in context", -1},
      {std::string(20000, '.') + "G", "too many levels of recursion", -1},
      // Well-formed bytes, objects the kernel never makes: refused before anything uses them.
      {",$%\"xG%\"yG", "invalid object in .m encoding", 10},      // a SUM coefficient y
      {"-%\"fG%\"xG", "invalid object in .m encoding", -1},        // arguments not a sequence
      {"+'%\"xG\"\"\"\"\"#\"\"\"\"\"\"", "invalid object in .m encoding", -1},  // exponents 2, 1
      {"=GGG", "invalid object in .m encoding", -1},                 // a table without operands
      {"=6\"\"\"#E#!", "invalid object in .m encoding", -1},         // bounds 2
      {"=6\";\"\"$\"\"\"E#!", "invalid object in .m encoding", -1},  // bounds 3 .. 1
      {"=6\";\"\"\"\"\"\"Q)aaaaaaaaG", "invalid object in .m encoding", -1},  // entries a STRING
      {"R6\"6\"6\"6\"\"\"\"6\"6\"Q)aaaaaaaaG", "invalid object in .m encoding", -1},  // lexical
      {"E#\"\"\"#G", "invalid object in .m encoding", -1},          // a pair without a value
      {"E#\",$%\"xG%\"yG\"\"#", "invalid object in .m encoding", -1},  // a key, before simplifying
  };
  for (const Case& c : cases) {
    StringSource source{c.bytes};
    EXPECT_FALSE(read_from(source)) << c.bytes;
    EXPECT_EQ(source.error, c.error) << c.bytes;
    if (c.offset >= 0) {
      EXPECT_EQ(source.error_offset, c.offset) << c.bytes;
    }
    // Damage must go to the error callback alone; the end callback is reserved for input that runs
    // out.
    EXPECT_FALSE(source.ended) << c.bytes;
  }

  // Hardware-float arrays: a count that the bounds do not give, or an element cut short.
  for (const char* bytes : {"W&$\"#3FF0000000000000C004000000000000", "W&#\"$3FF0000000000000C004000000000000"}) {
    StringSource wrong_count{bytes};
    EXPECT_FALSE(read_from(wrong_count));
    EXPECT_EQ(wrong_count.error, "invalid length in .m encoding");
  }
  // The second element has only 15 hexadecimal digits before the G.
  StringSource short_element{"W&#\"#3FF0000000000000C00400000000000G"};
  EXPECT_FALSE(read_from(short_element));
  EXPECT_EQ(short_element.error, "expecting exactly 16 hexadecimal digits");
}

TEST_F(Mformat, HardwareFloatArraysCarryTheirElements) {
  // The length, count and bounds, then the 16 hexadecimal digits of each element.
  const std::string bytes = "W&#\"#3FF0000000000000C004000000000000";
  StringSource source{bytes};
  Dag h = read_from(source);
  ASSERT_TRUE(h);
  ASSERT_EQ(h.type(), HFARRAY);
  EXPECT_EQ(h[2], 2u);
  double elements[2];
  // Word 1 holds the offset of the elements from dag_base and word 2 their count; memcpy reads the
  // doubles without relying on the alignment or type of that storage.
  std::memcpy(elements, dag_base + h[1], sizeof elements);
  EXPECT_EQ(elements[0], 1.0);
  EXPECT_EQ(elements[1], -2.5);
  EXPECT_EQ(write_m(h), bytes);
}

TEST_F(Mformat, TruncatedInputEndsWithEndOfInput) {
  // The offset is the number of bytes taken before the end was noticed. "7$\"\"(" promises two
  // elements and holds one, giving 5. A NUL is itself counted, so the one in third place gives 3,
  // and its string needs an explicit length to keep the bytes after it.
  struct Case {
    std::string bytes;
    std::int64_t offset;
  } cases[] = {
      {"", 0},           {"7$\"\"(", 5},
      {"7$\"\"(Q#a", 8}, {std::string("7$\0\"\"(", 6), 3},  // a NUL ends the input
      {"I\"x", 3},
  };
  for (const Case& c : cases) {
    StringSource source{c.bytes};
    EXPECT_FALSE(read_from(source));
    EXPECT_TRUE(source.ended) << c.bytes;
    EXPECT_EQ(source.end_offset, c.offset) << c.bytes;
    // Running out of input is reported by the end callback only, with no error message.
    EXPECT_EQ(source.error, "");
  }
}

TEST_F(Mformat, DeepNestingWithinTheLimitWorksAndBeyondItIsAnError) {
  Dag chain = name("x");
  for (int i = 0; i < 9000; ++i) chain = dag_of(TAG_UNEVAL, {chain});
  std::string bytes = write_m(chain);
  EXPECT_TRUE(Same{}(read_string(bytes), chain));
  // The chain grows from 9000 to 11000 levels, so the two checks place the limit somewhere
  // between.
  for (int i = 0; i < 2000; ++i) chain = dag_of(TAG_UNEVAL, {chain});
  std::vector<std::string> errors;
  write_m(chain, 0, 0, &errors);
  // A single message shows that the error is not reported again at each level while the writer
  // unwinds.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "too many levels of recursion");
}

TEST_F(Mformat, WriterStopsAtATypeWithoutALetter) {
  Dag foreign = new_dag_zeroed(4, TAG_FOREIGN);
  std::vector<std::string> errors;
  std::string bytes = write_m(list_of({make_integer(1), foreign, make_integer(2)}), 0, 0, &errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "unexpected DAG type: 43");
  // The bytes are the list letter, '%' for length 4 and the integer 1; nothing of the foreign
  // object or the 2 after it follows.
  EXPECT_EQ(bytes, "7%\"\"\"") << "what was delivered stays delivered";
  // A hash bucket is written only as part of its hash table and has no letter of its own, so as a
  // list element it is refused.
  Dag bucket = new_dag_first2(7, TAG_HASH, name("x").ref, make_integer(1).ref);
  write_m(list_of({bucket}), 0, 0, &errors);
  // write_m replaces the vector on each call, so back() belongs to this run and not to the
  // previous one.
  EXPECT_EQ(errors.back(), "unexpected DAG type: 40");
  Dag filler = new_dag_zeroed(3, TAG_GARBAGE);
  write_m(filler, 0, 0, &errors);
  EXPECT_EQ(errors.back(), "unexpected DAG type: 42");
}

}  // namespace
