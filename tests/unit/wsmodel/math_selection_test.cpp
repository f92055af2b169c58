// Typeset math selected by a rectangle, as linear text: whole boxes by their expression, partly
// selected ones joined by the operators their layout implies.
#include "worksheet/model/math_selection.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/unit/wsmodel/math_fixture.h"

namespace {

struct SelectionDoc : MathDoc {
  BoxPlace Leaf(const char* text) {
    BoxPlace place;
    EXPECT_TRUE(find_box(Context()->lines->root, 0, 0, leaf_named, text, &place)) << text;
    return place;
  }
  BoxPlace Radical() {
    BoxPlace place;
    EXPECT_TRUE(find_box(Context()->lines->root, 0, 0,
                         [](const FmtBox* box, const char*) { return box->kind == G_RADICAL; }, nullptr, &place));
    return place;
  }
  const FmtBox* Root() { return Context()->lines->root.box; }
  std::string Selected(int x, int y, int width, int height) {
    FmtContext* ctx = Context();
    ctx->selection_box[0] = 1;
    ctx->selection_box[1] = x;
    ctx->selection_box[2] = y;
    ctx->selection_box[3] = width;
    ctx->selection_box[4] = height;
    char* text = selection_to_text(ctx);
    std::string result = text != nullptr ? text : "(null)";
    std::free(text);
    return result;
  }
};

TEST(SelectionToText, AFractionWholeOrSplit) {
  SelectionDoc doc;
  ASSERT_EQ(doc.Layout("(a+c)/(b+d);"), FMT_OK);
  const FmtBox* root = doc.Root();
  EXPECT_EQ(doc.Selected(0, 0, root->width, root->height), "(a+c)/(b+d)");
  // The right-hand halves of numerator and denominator.
  BoxPlace c = doc.Leaf("c");
  EXPECT_EQ(doc.Selected(c.x, 0, root->width - c.x, root->height), "c/d");
  // The numerator alone, and nothing.
  BoxPlace a = doc.Leaf("a");
  EXPECT_EQ(doc.Selected(a.x, a.y, c.x + c.box->width - a.x, c.box->height), "a+c");
  EXPECT_EQ(doc.Selected(0, 0, 0, 0), "");
}

TEST(SelectionToText, ARootWhoseSignIsSelectedGivesThePowerOneHalf) {
  SelectionDoc doc;
  ASSERT_EQ(doc.Layout("sqrt(x);"), FMT_OK);
  const FmtBox* root = doc.Root();
  EXPECT_EQ(doc.Selected(0, 0, root->width, root->height), "sqrt(x)");
  BoxPlace sign = doc.Radical();
  EXPECT_EQ(doc.Selected(sign.x, sign.y, sign.box->stretched, sign.box->height), "x^(1/2)");
  // The radicand without all of the sign.
  BoxPlace x = doc.Leaf("x");
  EXPECT_EQ(doc.Selected(x.x, x.y, x.box->width, x.box->height), "x");
}

TEST(SelectionToText, TheFirstTwoOfAListOfThree) {
  SelectionDoc doc;
  ASSERT_EQ(doc.Layout("[a, b, c];"), FMT_OK);
  BoxPlace a = doc.Leaf("a"), b = doc.Leaf("b");
  const FmtBox* root = doc.Root();
  EXPECT_EQ(doc.Selected(a.x, 0, b.x + b.box->width - a.x, root->height), "a, b");
  EXPECT_EQ(doc.Selected(0, 0, root->width, root->height), "[a, b, c]");
}

TEST(SelectionToText, ProductsAndSumsGetTheirSigns) {
  SelectionDoc doc;
  ASSERT_EQ(doc.Layout("3*x*y + z;"), FMT_OK);
  BoxPlace x = doc.Leaf("x"), z = doc.Leaf("z");
  const FmtBox* root = doc.Root();
  // From x to the end: the factors joined by "*", the sign between the terms as its token.
  EXPECT_EQ(doc.Selected(x.x, 0, root->width - x.x, root->height), "x*y+z");
  EXPECT_EQ(doc.Selected(z.x, 0, z.box->width, root->height), "z");
}

}  // namespace
