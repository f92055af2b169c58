// The headless services, the word at an offset and the plot registry.
#include <gtest/gtest.h>

#include "worksheet/app/zstring.h"
#include "worksheet/model/headless.h"
#include "worksheet/model/plot_services.h"
#include "worksheet/model/text_classes.h"

namespace {

// Each row gives a text, an offset, the exact flag and the word expected. Without exact, an offset
// just behind a word still finds it: offset 3 in "sin x" is the blank, yet the answer is "sin",
// while exact answers " ". Offset 4 in "sin  x" has a blank on both sides and gives nothing, as
// does an offset past the end. The last row pins the length limit: of 36 letters only the first 32
// come back.
TEST(Services, WordAtOffset) {
  struct Case {
    const char* text;
    int position, exact;
    const char* word;
  } cases[] = {
      {"plot(x)", 3, 0, "plot"},   {"A[1]", 0, 0, "A[1]"},     {"x:=5", 1, 0, ":="},
      {"sin x", 3, 0, "sin"},      {"sin  x", 4, 0, ""},       {"sin x", 3, 1, " "},
      {"abc", 3, 0, "abc"},        {"abc", 3, 1, ""},          {"", 0, 0, ""},
      {"a+b", 1, 1, "+"},          {"abc", 9, 0, ""},
      {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJ", 0, 1, "abcdefghijklmnopqrstuvwxyzABCDEF"},
  };
  for (const Case& c : cases) {
    // Starts out filled so that the rows expecting "" prove the old content is replaced, not
    // merely left alone.
    ZString word("junk");
    getWordAt(c.text, c.position, c.exact, word);
    EXPECT_STREQ(word.Chars(), c.word) << c.text << " at " << c.position;
  }
}

TEST(Services, SettingsDefaults) {
  ZHeadlessSettings settings;
  // Nothing has been set yet, so these are the built-in defaults; an unknown section and key read
  // as 0.
  EXPECT_EQ(settings.GetInt("Options", "UndoBufferLength"), 15);
  EXPECT_EQ(settings.GetInt("Worksheets", "PrettyPrint"), 3);
  EXPECT_EQ(settings.GetInt("Worksheets", "Prompts"), 1);
  EXPECT_EQ(settings.GetString("Worksheets", "PlotDevice"), "inline");
  EXPECT_EQ(settings.GetInt("Options", "Use Two Math Fonts Size"), 18);
  EXPECT_EQ(settings.GetString("Files", "Template"), "");
  EXPECT_EQ(settings.GetInt("Nowhere", "Nothing"), 0);
  // A stored value hides the default even when it is no number: the read gives 0, not the default
  // 3.
  settings.SetString("Worksheets", "PrettyPrint", "not a number");
  EXPECT_EQ(settings.GetInt("Worksheets", "PrettyPrint"), 0);
  settings.SetInt("Options", "UndoBufferLength", 40);
  EXPECT_EQ(settings.GetInt("Options", "UndoBufferLength"), 40);
}

TEST(Services, MessageBoxesAreRecordedAndAnsweredFromTheScript) {
  ZHeadlessMessageBoxes boxes;
  setMessageBoxes(&boxes);
  // The script holds one answer, so the second query below runs past its end and gets the headless
  // default.
  boxes.Script({QUERY_NO});
  EXPECT_EQ(askQueryBox("Save changes?", QUERY_YES_NO_CANCEL), QUERY_NO);
  EXPECT_EQ(askQueryBox("Again?", QUERY_YES_NO), HEADLESS_ANSWER_YES);
  EXPECT_EQ(HEADLESS_ANSWER_YES, 2);  // the headless boxes and the application agree on Yes
  showErrorBox("It broke.", nullptr);
  // Detached before the ASSERT, which returns from the test on failure and would otherwise leave
  // the global pointer on a dead local.
  setMessageBoxes(nullptr);
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[0].text, "Save changes?");
  EXPECT_EQ(boxes.shown[2].kind, "error");
  EXPECT_EQ(boxes.shown[2].text, "It broke.");
}

TEST(Services, ClipboardBuffers) {
  ZHeadlessClipboard clipboard;
  EXPECT_FALSE(clipboard.Available(false));
  // The flag picks one of two separate buffers; filling one leaves the other empty.
  clipboard.SetData(false, {1, 2, 3});
  EXPECT_TRUE(clipboard.Available(false));
  EXPECT_FALSE(clipboard.Available(true));
  EXPECT_EQ(clipboard.Data(false).size(), 3u);
}

// Ignores its stream, which lets the test call it with a null one.
std::unique_ptr<ZElement> readTestPlot(ZInStream*) { return std::make_unique<ZFixedPlotElement>(); }

TEST(Services, PlotRegistryAndFixedPlot) {
  // The registry outlives a single test, so it is emptied here and again after use to keep tests
  // independent of their order.
  clearPlotReadersForTesting();
  EXPECT_TRUE(registerPlotReader("INLPLOT", readTestPlot));
  EXPECT_FALSE(registerPlotReader("INLPLOT", readTestPlot));  // one reader per tag
  EXPECT_FALSE(registerPlotReader("TEXT", readTestPlot));     // not a plot tag
  EXPECT_EQ(plotReaderFor("GLPLOT3D"), nullptr);
  ASSERT_NE(plotReaderFor("INLPLOT"), nullptr);
  std::unique_ptr<ZElement> plot = plotReaderFor("INLPLOT")(nullptr);
  EXPECT_EQ(plot->GetType(), ELEMENT_INLINE_PLOT);
  EXPECT_EQ(plot->IsPlot(), 1);
  clearPlotReadersForTesting();

  // The extent's numbers are width, height and ascent, in that order.
  ZFixedPlotElement plot3d(ELEMENT_PLOT_3D, {300, 200, 180});
  ZExtent extent;
  plot3d.GetExtent(&extent);
  EXPECT_EQ(extent.width, 300);
  EXPECT_EQ(extent.ascent, 180);
  plot3d.SetExtent({40, 30, 30});
  EXPECT_EQ(plot3d.PlotHeight(), 30);
  EXPECT_EQ(plot3d.GetPopupMenuId(), 23520);
  std::unique_ptr<ZElement> copy = plot3d.Clone();
  EXPECT_EQ(copy->GetType(), ELEMENT_PLOT_3D);
  EXPECT_EQ(copy->Flags(), LAYOUT_SELF);  // a clone starts as a new element
}

}  // namespace
