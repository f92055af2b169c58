// Selections, caret positions and structural edits over layouts with tracked operand paths.
#include <string>
#include <vector>

#include "formatter/run.h"
#include "formatter/selection.h"
#include "formatter_fixture.h"
#include "kernel/core/names.h"

namespace {

Dag SEQ(std::initializer_list<Dag> items) { return make(TAG_EXPSEQ, items); }
Dag CALL(const char* f, std::initializer_list<Dag> args) {
  return make(TAG_FUNCTION, {N(f), SEQ(args)});
}

class Selection : public FormatterTest {
 protected:
  void SetUp() override {
    FormatterTest::SetUp();
    settings.width = 60;
  }
  void TearDown() override {
    fmt_context_free(ctx);
    for (FmtPosition* p : chains) fmt_position_list_free(p);
  }

  // The display EXPSEQ laid out with operand paths on the character device.
  void show(Dag display) {
    fmt_context_free(ctx);
    ctx = fmt_context_new(nullptr);
    ctx->track_paths = 1;
    ASSERT_EQ(fmt_layout(ctx, display, &settings), FMT_OK);
    ASSERT_EQ(fmt_break_lines(ctx), FMT_OK);
  }

  FmtPosition* hit(int x, int y, bool prefer_parts = false) {
    FmtPosition* chain = fmt_hit_test(ctx, nullptr, 0, x, y, prefer_parts);
    chains.push_back(chain);
    return chain;
  }

  static FmtPosition* tail(FmtPosition* p) {
    while (p && p->next) p = p->next;
    return p;
  }

  static std::string path_text(const FmtSelection& s) {
    std::string t = "[";
    for (int i = 0; i < s.path.count; ++i) t += (i ? "," : "") + std::to_string(s.path.items[i]);
    return t + "] " + std::to_string(s.first) + ".." + std::to_string(s.last);
  }

  std::string select(int x1, int y1, int x2, int y2, FmtSelection* s) {
    fmt_selection_from_positions(ctx, hit(x1, y1), hit(x2, y2), s);
    return path_text(*s);
  }

  FmtContext* ctx = nullptr;
  std::vector<FmtPosition*> chains;
};

FmtSelection selection_of(std::initializer_list<int> path, int first, int last) {
  FmtSelection s{};
  for (int i : path) fmt_vector_push(&s.path, i);
  s.is_range = 1;
  s.first = first;
  s.last = last;
  return s;
}

// The display without the centring's common indentation and the last newline.
std::string strip(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::size_t indent = std::string::npos;
  for (const std::string& l : lines) {
    std::size_t first = l.find_first_not_of(' ');
    if (first != std::string::npos && first < indent) indent = first;
  }
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += '\n';
    out += l.size() > indent ? l.substr(indent) : std::string();
  }
  return out;
}

struct Edited {
  int ok;
  const char* message;
  std::string shown;      // the new display in 2-D, one row
  std::string selection;  // path and range
};

}  // namespace

// ---- Positions ----

TEST_F(Selection, CaretInANameGoesBeforeTheCharacterWhoseMiddleLiesRightOfTheClick) {
  show(SEQ({N("abc")}));
  // A character cell is one unit wide: its middle is half a unit in.
  for (auto [x, offset] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {9, 3}}) {
    FmtPosition* end = tail(hit(x, 0));
    ASSERT_TRUE(end && end->at_end) << x;
    EXPECT_EQ(end->index, offset) << x;
    EXPECT_EQ(end->in_parts, offset) << x;
  }
  std::int32_t x = -1, y = -1, kind = 0, height = 0;
  fmt_position_xy(ctx, hit(2, 0), 0, &x, &y, &kind, &height);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(height, 1);
}

TEST_F(Selection, StepsFromOperandToOperandAndStopsAtTheEnds) {
  show(SEQ({SUM_({N("a"), I(1), N("b"), I(1), N("c"), I(1)})}));  // a + b + c
  FmtPosition* at_a = hit(0, 0);
  ASSERT_EQ(tail(at_a)->box->text, std::string("a"));
  FmtPosition* at_b = fmt_position_move(ctx, at_a, 1);
  ASSERT_TRUE(at_b);
  chains.push_back(at_b);
  EXPECT_EQ(tail(at_b)->box->text, std::string("b"));
  EXPECT_EQ(tail(at_b)->index, 0);
  EXPECT_EQ(tail(at_a)->box->text, std::string("a"));  // the move works on a copy
  FmtPosition* at_c = hit(8, 0);
  EXPECT_EQ(fmt_position_move(ctx, at_c, 1), nullptr);  // past the last operand: no move
  EXPECT_EQ(fmt_position_move(ctx, at_a, 0), nullptr);
  EXPECT_EQ(fmt_position_move(ctx, at_a, 2), nullptr);  // not a direction
  FmtPosition* back = fmt_position_move(ctx, at_c, 0);
  ASSERT_TRUE(back);
  chains.push_back(back);
  EXPECT_EQ(tail(back)->box->text, std::string("b"));
  EXPECT_EQ(fmt_line_of(ctx, 4), 0);
  EXPECT_EQ(fmt_line_of(ctx, 99), -1);
}

TEST_F(Selection, APowerMarkerGivesWayToTheOperandsWhenPartsArePreferred) {
  show(SEQ({make(TAG_POWER, {N("x"), N("n")})}));
  FmtBox* power = ctx->lines->root.box->parts[0].box;
  ASSERT_EQ(power->kind, static_cast<std::uint32_t>(POWER));
  ASSERT_EQ(power->decor[0].box->kind, G_POWER_MARKER);
  const FmtChild& marker = power->decor[0];
  FmtPosition* chain = hit(marker.x, marker.y, true);
  ASSERT_TRUE(chain->next);
  EXPECT_EQ(chain->next->in_parts, 1);
  EXPECT_TRUE(fmt_box_is_leaf(tail(chain)->box->kind));
}

// ---- Selections ----

TEST_F(Selection, ComparesByPathThenByRange) {
  FmtSelection top = selection_of({}, 1, 1), deeper = selection_of({3}, 1, 1);
  bool inside = true;
  EXPECT_EQ(fmt_selection_compare(&top, &deeper, &inside), -1);
  EXPECT_EQ(fmt_selection_compare(&deeper, &top, &inside), 1);
  EXPECT_FALSE(inside);
  FmtSelection a = selection_of({1}, 1, 2), b = selection_of({1}, 3, 4), c = selection_of({1}, 2, 3);
  EXPECT_EQ(fmt_selection_compare(&a, &b, nullptr), -1);
  EXPECT_EQ(fmt_selection_compare(&b, &a, nullptr), 1);
  EXPECT_EQ(fmt_selection_compare(&a, &a, nullptr), 0);
  EXPECT_EQ(fmt_selection_compare(&a, &c, nullptr), -2);
  FmtSelection within = selection_of({1, 2}, 1, 1);
  EXPECT_EQ(fmt_selection_compare(&within, &a, &inside), 1);
  EXPECT_TRUE(inside);
  EXPECT_EQ(fmt_selection_compare(&a, &within, &inside), -1);
  EXPECT_TRUE(inside);
  EXPECT_EQ(fmt_selection_up(&within), 2);
  EXPECT_EQ(path_text(within), "[1] 2..2");
  for (FmtSelection* s : {&top, &deeper, &a, &b, &c, &within}) fmt_selection_release(s);
}

TEST_F(Selection, DerivedFromTwoPositions) {
  FmtSelection s{};
  show(SEQ({SUM_({N("a"), I(1), N("b"), I(1), N("c"), I(1)})}));  // a + b + c
  EXPECT_EQ(select(0, 0, 4, 0, &s), "[1] 1..4");  // whole pairs of both terms
  EXPECT_EQ(s.is_range, 1);
  EXPECT_EQ(select(0, 0, 8, 0, &s), "[] 1..1");  // every term: the sum itself
  EXPECT_EQ(select(4, 0, 4, 0, &s), "[1] 3..3");  // one point: a caret on b
  EXPECT_EQ(s.is_range, 0);
  Dag quotient = PROD_({SUM_({N("a"), I(1), N("b"), I(1)}), I(1), N("c"), I(-1)});
  show(SEQ({quotient}));
  ASSERT_EQ(strip(print2d(SEQ({quotient}), settings)), "a + b\n-----\n  c");
  EXPECT_EQ(select(0, 0, 2, 2, &s), "[] 1..1");  // across the bar: the whole quotient
  EXPECT_EQ(select(0, 0, 4, 0, &s), "[1] 1..1");  // all of the numerator: the numerator
  fmt_selection_release(&s);
}

TEST_F(Selection, ShowsTheRectangleOfTheSelectedOperands) {
  Dag display = SEQ({SUM_({N("a"), I(1), N("bb"), I(-1)})});  // a - bb
  show(display);
  FmtSelection term = selection_of({1}, 3, 4);
  ASSERT_EQ(fmt_selection_show(ctx, &term), 1);
  // The minus sign in front of the term (a glyph with its spaces) belongs to it.
  EXPECT_EQ(std::vector<int>(ctx->selection_box, ctx->selection_box + 5),
            (std::vector<int>{1, 1, 0, 5, 1}));
  FmtSelection whole = selection_of({}, 1, 1);
  ASSERT_EQ(fmt_selection_show(ctx, &whole), 1);
  EXPECT_EQ(ctx->selection_box[3], 6);
  EXPECT_EQ(fmt_selection_show(ctx, nullptr), 1);
  EXPECT_EQ(ctx->selection_box[0], 0);
  fmt_selection_release(&term);
  fmt_selection_release(&whole);
}

TEST_F(Selection, SelectedSubexpressions) {
  Dag sum = SUM_({N("x"), I(1), N("y"), I(3), N("z"), I(1)});
  FmtEditState holder{0, SEQ({sum}), selection_of({1}, 1, 1)};
  EXPECT_EQ(fmt_selected_dag(&holder, &holder.selection), N("x"));
  FmtSelection pair = selection_of({1}, 1, 2), two = selection_of({1}, 2, 3), whole = selection_of({1}, 0, -1);
  EXPECT_EQ(fmt_selected_dag(&holder, &pair), N("x"));  // the multiplier 1 drops
  Dag slice = fmt_selected_dag(&holder, &two);           // widened to x, 1, y, 3
  ASSERT_EQ(slice.type(), static_cast<std::uint32_t>(SUM));
  EXPECT_EQ(slice.length(), 5u);
  EXPECT_EQ(fmt_selected_dag(&holder, &whole), sum);
  Dag series = make(TAG_SERIES, {N("x"), I(1), I(0), I(2), I(1)});
  FmtEditState in_series{0, SEQ({series}), selection_of({1}, 3, 3)};
  EXPECT_FALSE(fmt_selected_dag(&in_series, &in_series.selection));  // a fixed exponent word
  for (FmtSelection* s : {&holder.selection, &pair, &two, &whole, &in_series.selection})
    fmt_selection_release(s);
}

TEST_F(Selection, FindsNamesAndPlaceholders) {
  // f(%?, g(%??), x) + x
  Dag call = CALL("f", {N("%?"), CALL("g", {N("%??")}), N("x")});
  Dag display = SEQ({SUM_({call, I(1), N("x"), I(1)})});
  FmtEditState holder{7, display, selection_of({}, 1, 1)};
  FmtEditState found{};
  ASSERT_EQ(fmt_find_placeholder(&holder, &found), 1);  // "%??" first, though "%?" comes earlier
  EXPECT_EQ(path_text(found.selection), "[1,1,2,2,2] 1..1");
  EXPECT_EQ(found.tag, 7u);
  EXPECT_TRUE(fmt_selection_is_placeholder(&found));
  EXPECT_TRUE(fmt_selection_is_open_placeholder(&found));
  EXPECT_FALSE(fmt_selection_is_single_placeholder(&found));
  ASSERT_EQ(fmt_find_name(&holder, &found, "x", 0), 1);
  EXPECT_EQ(path_text(found.selection), "[1,1,2] 3..3");
  FmtEditState next{};
  ASSERT_EQ(fmt_find_name(&found, &next, "x", 0), 1);  // onward from the first x
  EXPECT_EQ(path_text(next.selection), "[1] 3..3");
  EXPECT_TRUE(fmt_selection_is_name(&next, "x"));
  FmtEditState back{};
  ASSERT_EQ(fmt_find_name(&next, &back, "x", 1), 1);
  EXPECT_EQ(path_text(back.selection), "[1,1,2] 3..3");
  FmtEditState none{};
  EXPECT_EQ(fmt_find_name(&next, &none, "x", 0), 0);
  EXPECT_TRUE(fmt_selection_is_whole(&holder));
  for (FmtEditState* e : {&holder, &found, &next, &back, &none}) fmt_selection_release(&e->selection);
}

// ---- Editing ----

namespace {

Edited edit_with(FmtEditState* state, Dag new_dag, bool insert, const FmtSettings& settings) {
  FmtEditState result{};
  const char* message = nullptr;
  int ok = insert ? fmt_insert(state, &result, new_dag, &message)
                  : fmt_substitute(state, &result, new_dag, &message);
  Edited e{ok, message, "", ""};
  if (ok) {
    FmtSettings wide = settings;
    wide.width = 60;
    e.shown = strip(print2d(result.expression, wide));
    std::string t = "[";
    for (int i = 0; i < result.selection.path.count; ++i)
      t += (i ? "," : "") + std::to_string(result.selection.path.items[i]);
    e.selection = t + "] " + std::to_string(result.selection.first) + ".." +
                  std::to_string(result.selection.last);
  }
  fmt_selection_release(&result.selection);
  return e;
}

}  // namespace

TEST_F(Selection, EditsThatTheRulesRefuse) {
  Dag x = N("x"), y = N("y");
  Dag eq = make(TAG_EQUATION, {x, y});
  Dag assign = make(TAG_ASSIGN, {x, y});
  Dag range = make(TAG_RANGE, {I(0), I(1)});
  Dag empty = DAG_NULLREF;
  struct Case {
    Dag expression;
    std::initializer_list<int> path;
    int first, last;
    Dag new_dag;
    const char* message;
  };
  const Case cases[] = {
      {SUM_({x, I(1), y, I(1)}), {1}, 1, 1, assign, "assignments cannot occur inside expressions"},
      {make(TAG_RATIONAL, {I(1), I(2)}), {1}, 1, 1, empty, "cannot delete a piece of a fraction"},
      {make(TAG_RATIONAL, {I(1), I(2)}), {1}, 1, 1, x, "only integers can be substituted into a fraction"},
      {make(TAG_TABLEREF, {x, SEQ({I(1)})}), {1}, 1, 1, empty, "cannot delete the indexed expression"},
      {make(TAG_TABLEREF, {x, SEQ({I(1)})}), {1}, 1, 1, I(3), "invalid expression for indexing"},
      {make(TAG_POWER, {x, I(2)}), {1}, 1, 1, empty, "cannot delete base"},
      {make(TAG_POWER, {x, I(2)}), {1}, 1, 1, eq, "only algebraic expressions can be substituted into a base"},
      {make(TAG_POWER, {x, I(2)}), {1}, 2, 2, eq, "only algebraic expressions can be substituted into an exponent"},
      {PROD_({x, I(2)}), {1}, 1, 1, eq, "only algebraic expressions can be substituted into a product"},
      {make(TAG_SERIES, {x, I(1), I(0), I(2), I(1)}), {1}, 1, 1, empty, "cannot delete series variable"},
      {make(TAG_SERIES, {x, I(1), I(0), I(2), I(1)}), {1}, 1, 1, I(2), "invalid series variable"},
      {make(TAG_SERIES, {x, I(1), I(0), I(2), I(1)}), {1}, 3, 3, y, "only integer powers are allowed in a series"},
      {make(TAG_SERIES, {x, I(1), I(0), I(2), I(1)}), {1}, 2, 2, empty, "can only delete full terms in a series"},
      {SUM_({x, I(1), y, I(1)}), {1}, 1, 1, eq, "only algebraic expressions can be substituted into a sum"},
      {CALL("f", {x}), {1}, 1, 1, empty, "cannot delete the function name"},
      {CALL("f", {x}), {1}, 1, 1, eq, "only algebraic expressions can be applied as functions"},
      {eq, {1}, 1, 1, empty, "cannot delete sub-expression"},
      {make(TAG_AND, {x, y}), {1}, 1, 1, empty, "cannot delete a term"},
      {make(TAG_AND, {x, y}), {1}, 1, 1, SEQ({x}), "invalid substitution into a boolean expression"},
      {range, {1}, 1, 1, empty, "cannot delete an end point"},
      {range, {1}, 2, 2, eq, "invalid substitution in a range"},
      {assign, {1}, 2, 2, empty, "cannot delete value"},
      {assign, {1}, 1, 1, empty, "cannot delete variable"},
      {assign, {1}, 1, 1, I(3), "invalid assignment"},
      {assign, {1}, 1, 1, CALL("matrix", {x}), "invalid assignment"},
      {CALL("$", {x, make(TAG_EQUATION, {N("i"), range})}), {1, 2, 2}, 1, 1, PROD_({x, I(2)}),
       "invalid substitution - integer or name required"},
      {CALL("$", {x, make(TAG_EQUATION, {N("i"), range})}), {1, 2}, 2, 2, empty, "cannot delete sub-expression"},
      {CALL("diff", {SUM_({x, I(1)}), x}), {1, 2}, 2, 2, I(1), "invalid substitution - name required"},
      {CALL("Diff", {y, CALL("$", {x, I(3)})}), {1, 2, 2, 2}, 1, 1, I(1), "invalid substitution - name required"},
      {CALL("Int", {y, x}), {1, 2}, 1, 1, empty, "cannot delete sub-expression"},
      {CALL("Int", {y, x}), {1, 2}, 2, 2, I(4), "invalid substitution - name required"},
      {CALL("Sum", {y, make(TAG_EQUATION, {x, range})}), {1, 2, 2}, 1, 1, I(4), "invalid substitution - name required"},
      {x, {}, 1, 1, empty, "cannot delete entire expression"},
  };
  for (const Case& c : cases) {
    FmtEditState state{0, SEQ({c.expression}), selection_of(c.path, c.first, c.last)};
    Edited e = edit_with(&state, c.new_dag, false, settings);
    EXPECT_EQ(e.ok, 0) << c.message;
    EXPECT_STREQ(e.message, c.message);
    fmt_selection_release(&state.selection);
  }
  // Insertion refusals.
  FmtEditState into_int{0, SEQ({CALL("Int", {y, x})}), selection_of({1, 2}, 1, 1)};
  Edited e = edit_with(&into_int, N("z"), true, settings);
  EXPECT_STREQ(e.message, "cannot add to special function arguments");
  FmtIntVector power_path{};
  fmt_vector_push(&power_path, 1);
  EXPECT_STREQ(fmt_insert_check(&power_path, SEQ({make(TAG_POWER, {x, I(2)})})),
               "illegal object for insertion");
  fmt_selection_release(&into_int.selection);
  std::free(power_path.items);
}

TEST_F(Selection, EditsCopyAlongThePathAndKeepPairsWhole) {
  Dag x = N("x"), y = N("y");
  struct Case {
    Dag expression;
    std::initializer_list<int> path;
    int first, last;
    Dag new_dag;
    bool insert;
    const char* shown;
    const char* selection;
  };
  const Case cases[] = {
      // Deleting the coefficient 5 of the pair x, 5 leaves x; deleting the term x leaves 5.
      {SUM_({x, I(5), y, I(1)}), {1}, 2, 2, DAG_NULLREF, false, "x + y", "[1] 2..2"},
      {SUM_({x, I(5), y, I(1)}), {1}, 1, 1, DAG_NULLREF, false, "5 + y", "[1] 1..1"},
      // A term with the multiplier 1 is replaced with its pair; a sum is spliced in.
      {SUM_({x, I(1), y, I(1)}), {1}, 3, 3, SUM_({N("a"), I(1), N("b"), I(1)}), false,
       "x + a + b", "[1] 3..6"},
      {SUM_({x, I(1), y, I(1)}), {1}, 1, 1, N("z"), false, "z + y", "[1] 1..1"},
      {make(TAG_POWER, {x, I(2)}), {1}, 2, 2, DAG_NULLREF, false, "x", "[] 1..1"},
      {make(TAG_POWER, {x, I(2)}), {1}, 2, 2, N("n"), false, " n\nx", "[1] 2..2"},
      {CALL("sqrt", {x}), {1, 2}, 1, 1, DAG_NULLREF, false, "x", "[] 1..1"},
      {make(TAG_FUNCTION, {N("f"), SEQ({})}), {1}, 2, 2, N("%?"), false, "f", "[] 1..1"},
      {CALL("f", {x}), {1}, 2, 2, N("y"), false, "f(y)", "[1] 2..2"},
      {CALL("f", {x}), {1}, 2, 2, DAG_NULLREF, false, "f()", "[1] 2..2"},
      {PROD_({N("a"), I(1), N("b"), I(-1)}), {1}, 3, 4, DAG_NULLREF, false, "a", "[1] 2..2"},
      {PROD_({N("a"), I(1), N("b"), I(-1)}), {1}, 1, 2, DAG_NULLREF, false, "b", "[1] 1..1"},
      {make(TAG_SERIES, {x, I(1), I(0), I(2), I(1)}), {1}, 3, 3, I(4), false, nullptr, "[1] 3..3"},
      {x, {}, 1, 1, SEQ({y, N("z")}), false, "y, z", "[] 1..2"},
      // Insertion after the selection.
      {SUM_({N("a"), I(1), N("b"), I(1)}), {1}, 1, 2, N("c"), true, "a + c + b", "[1] 3..4"},
      {make(TAG_POWER, {x, I(2)}), {1, 1}, 0, -1, N("c"), true, " 2\nx , c", "[] 2..2"},
  };
  for (const Case& c : cases) {
    Dag display = SEQ({c.expression});
    std::string before = print2d(display, settings);
    FmtEditState state{0, display, selection_of(c.path, c.first, c.last)};
    Edited e = edit_with(&state, c.new_dag, c.insert, settings);
    ASSERT_EQ(e.ok, 1) << c.selection << " " << (e.message ? e.message : "");
    if (c.shown) {
      EXPECT_EQ(e.shown, c.shown);
    }
    EXPECT_EQ(e.selection, c.selection) << e.shown;
    EXPECT_EQ(print2d(display, settings), before);  // the input is never changed
    fmt_selection_release(&state.selection);
  }
}

TEST_F(Selection, ReplacesEveryOccurrenceOfAName) {
  Dag x = N("x");
  Dag display = SEQ({SUM_({x, I(1), make(TAG_POWER, {x, I(2)}), I(1)})});  // x + x^2
  FmtEditState state{0, display, selection_of({}, 1, 1)};
  FmtEditState result{};
  const char* message = nullptr;
  ASSERT_EQ(fmt_replace_name_all(&state, &result, "x", N("y"), &message), 1);
  EXPECT_EQ(strip(print2d(result.expression, settings)), "     2\ny + y");
  // A refusal stops the replacement and says why.
  Dag in_range = SEQ({make(TAG_RANGE, {x, I(1)})});
  FmtEditState range_state{0, in_range, selection_of({}, 1, 1)};
  FmtEditState refused{};
  EXPECT_EQ(fmt_replace_name_all(&range_state, &refused, "x", make(TAG_EQUATION, {x, x}), &message), 0);
  EXPECT_STREQ(message, "invalid substitution in a range");
  for (FmtEditState* e : {&state, &result, &range_state, &refused}) fmt_selection_release(&e->selection);
}
