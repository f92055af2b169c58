// The plot records of worksheets: INLPLOT written and read back by format version, the playing
// bit, a record that ends after its extent, damaged records skipped to their closing brace, and
// the read-only older records with their nested PLOTDATA.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel/parse/parser.h"
#include "tests/unit/records/record_texts.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/plots/inline_plot.h"
#include "worksheet/plots/plot_records.h"

namespace {

// Writes plot views out as worksheet text and reads such text back, checking the restored fields
// and where the stream stands afterwards. MakePlot converts plot text into a view, Written sends
// that view's Write through the adapter below into a memory stream, and Read chooses a record
// reader by the opening word. Read also reports the word that follows the record, so a test sees
// both the element and how much of the stream was used. The older record kinds have no writer
// here, so their texts are put together by hand around the quoted expression cut from a written
// INLPLOT.
class BufferOutput : public ZWorksheetOutput {
 public:
  explicit BufferOutput(ZOutStream& out) : out_(out) {}
  void PutChars(const char* text) override { out_.WriteChars(text); }
  void PutInt(int value) override { out_.WriteInt(value); }
  void PutQuoted(const char* text) override { out_.WriteQuoted(text); }
  void PutDouble(double value) override { out_.WriteDouble(value); }
  void PutExpr(Dag expression) override { out_.WriteExpr(expression); }

 private:
  ZOutStream& out_;
};

class PlotRecords : public ::testing::Test {
 protected:
  // Runs once before the fixture's first test, since MakePlot parses through the kernel and needs
  // it initialised.
  static void SetUpTestSuite() {
    ws_kernel_init();
    ws_dag_arena_init();
  }

  // The record is converted into the arena, so both go to the view together. When the conversion
  // gives no record the arena is destroyed here and the caller gets null, which the tests check
  // before using the plot.
  static std::unique_ptr<ZInlinePlot> MakePlot(const char* text, int dimension) {
    Dag plot = parse_string(text, 1);
    Arena* arena = arena_create(ARENA_ALIGN8, "test-plot");
    PlotRecord* record = convertPlotQuietly(plot, dimension, arena);
    if (record == nullptr) {
      arena_destroy(arena);
      return nullptr;
    }
    return std::make_unique<ZInlinePlot>(record, arena, plot, 1);
  }

  static std::string Written(ZInlinePlot& plot) {
    ZOutStream out;
    out.OpenBuffer(nullptr, 0);
    // The adapter keeps a reference to the stream, so the stream is declared first and outlives
    // it. The text is returned as a string of its own, which stays valid once the stream is gone.
    BufferOutput output(out);
    ZVisitWrite visit;
    visit.stream = &output;
    plot.Write(&visit);
    return contents_of(out);
  }

  // Reads one record (its opening word included) with the file's version; what follows it is
  // left in *rest.
  static std::unique_ptr<ZElement> Read(const std::string& text, int major, int minor, std::string* rest = nullptr) {
    ZInStream in;
    in.OpenBuffer(text.data(), text.size());
    // The version has to be set before the reader runs, because the same text gives a different
    // projection kind under 3.0 and 2.3.
    in.SetVersion(major, minor);
    ZString word;
    in.ReadWord(word);
    std::unique_ptr<ZElement> element;
    // The opening word is already consumed, brace included, so the readers start at the first
    // field. A tag that matches none of the branches leaves the element null.
    if (word.Equals("{INLPLOT"))
      element = ReadInlinePlotRecord(&in);
    else if (word.Equals("{SMARTPLOT2D"))
      element = ReadSmartPlot2DRecord(&in);
    else if (word.Equals("{SMARTPLOT3D"))
      element = ReadSmartPlot3DRecord(&in);
    else if (word.Equals("{NEWSMARTPLOT2D") || word.Equals("{NEWSMARTPLOT3D"))
      element = ReadNewSmartPlotRecord(&in);
    else if (word.Equals("{GLPLOT2D") || word.Equals("{GLPLOT3D"))
      element = ReadGLPlotRecord(&in);
    // The next word shows where the reader stopped. With "{PARA" after the record, getting exactly
    // that word means the closing brace was consumed and nothing beyond it.
    if (rest != nullptr) {
      ZString next;
      in.ReadWord(next);
      *rest = next.Chars();
    }
    return element;
  }

  // A null element gives null as well, so one ASSERT_NE covers both a refused record and an
  // element of another type. The pointer is borrowed and lasts as long as the unique_ptr it came
  // from.
  static ZInlinePlot* AsPlot(const std::unique_ptr<ZElement>& element) {
    return dynamic_cast<ZInlinePlot*>(element.get());
  }
};

// AXESSTYLE(NONE) converts to axes style 1, so a kept conversion value can be told from a field
// left at 0.
constexpr const char* CURVE = "PLOT(CURVES([[0, 0], [1, 1]]), AXESSTYLE(NONE));";

TEST_F(PlotRecords, InlinePlotRoundTripsByFormatVersion) {
  std::unique_ptr<ZInlinePlot> plot = MakePlot(CURVE, 2);
  ASSERT_NE(plot, nullptr);
  plot->SetExtent(ZExtent{240, 180, 170});
  // This refers into the view's own record, so the assignments below are what Write later puts
  // out.
  PlotOptions& options = plot->GetPlotRecord()->options;
  options.object.style = 6;
  options.object.symbol = 3;
  options.scaling = 1;
  options.projection_kind = 2;
  ZPlotViewState state;
  // Each menu item gets its own number, so a list read one field off would show: item 9 must come
  // back as 22009.
  for (int i = 0; i < PLOT_MENU_GROUPS; ++i) state.menuItems[i] = static_cast<std::int16_t>(22000 + i);
  state.pen.red = 10;
  state.pen.penBlue = 200;
  state.pen.style = 3;
  state.pen.width = 2;
  state.anchorX = -7;
  state.locateY = 44;
  state.animated = 1;
  state.animationFlags = 1 | PLOT_ANIMATION_PLAYING;
  state.direction = 1;
  state.frameInterval = 250;
  plot->SetViewState(state);

  const std::string text = Written(*plot);
  EXPECT_EQ(text.rfind("{INLPLOT \"", 0), 0u) << text;
  // The playing bit is written clear and stays set on the view.
  EXPECT_NE(text.find(" 1 0 1 1 250 2 }"), std::string::npos) << text;
  EXPECT_EQ(plot->ViewState().animationFlags, 1 | PLOT_ANIMATION_PLAYING);

  struct Case {
    int major, minor;
    int projection;  // version 3.0 keeps the conversion's, 2.3 reads field 47
  };
  // Both passes read the same text. Its last field is 2, which 2.3 takes as the projection kind,
  // while 3.0 leaves the converted 0 in place.
  for (const Case c : {Case{3, 0, 0}, Case{2, 3, 2}}) {
    std::string rest;
    // The next tag follows the closing brace without a space, so the reader must end exactly on
    // the brace.
    std::unique_ptr<ZElement> element = Read(text + "{PARA", c.major, c.minor, &rest);
    ZInlinePlot* back = AsPlot(element);
    ASSERT_NE(back, nullptr) << c.major << "." << c.minor;
    EXPECT_EQ(rest, "{PARA");
    EXPECT_EQ(back->Extent().width, 240);
    EXPECT_EQ(back->Extent().ascent, 170);
    const PlotOptions& read = back->GetPlotRecord()->options;
    EXPECT_EQ(read.object.style, 6);
    EXPECT_EQ(read.object.symbol, 3);
    EXPECT_EQ(read.scaling, 1);
    EXPECT_EQ(read.axes_style, 1);  // NONE, as converted and saved
    EXPECT_EQ(read.projection_kind, c.projection) << c.major << "." << c.minor;
    const ZPlotViewState loaded = back->ViewState();
    EXPECT_EQ(loaded.menuItems[9], 22009);
    EXPECT_EQ(loaded.pen.red, 10);
    EXPECT_EQ(loaded.pen.penBlue, 200);
    EXPECT_EQ(loaded.pen.style, 3);
    EXPECT_EQ(loaded.pen.width, 2);
    EXPECT_EQ(loaded.anchorX, -7);
    EXPECT_EQ(loaded.locateY, 44);
    EXPECT_EQ(loaded.animationFlags, 1);  // loaded stopped, cycling kept
    EXPECT_EQ(loaded.direction, 1);
    EXPECT_EQ(loaded.frameInterval, 250);
    // And it writes the same record again.
    if (c.major == 3) {
      // The last field changes from 2 to 0, because the 3.0 reading kept the converted projection
      // kind and that is what gets written. Everything before it must match the first text
      // character for character.
      EXPECT_EQ(Written(*back), text.substr(0, text.find(" 1 0 1 1 250 ")) + " 1 0 1 1 250 0 }");
    }
  }
}

TEST_F(PlotRecords, ShortAndDamagedInlinePlots) {
  std::unique_ptr<ZInlinePlot> plot = MakePlot(CURVE, 2);
  ASSERT_NE(plot, nullptr);
  const std::string text = Written(*plot);
  const std::size_t afterExtent = text.find("150 150 ") + 8;
  // A failed find returns npos, and adding 8 wraps round to 7. The check therefore compares with
  // the same wrapped sum, not with npos itself.
  ASSERT_NE(afterExtent, std::string::npos + 8);
  const std::string head = text.substr(0, afterExtent);

  // Ending after the extent: the conversion's options and a new view's state.
  std::unique_ptr<ZElement> shortOne = Read(head + "}", 3, 0);
  ASSERT_NE(AsPlot(shortOne), nullptr);
  EXPECT_EQ(AsPlot(shortOne)->GetPlotRecord()->options.axes_style, 1);
  EXPECT_EQ(AsPlot(shortOne)->ViewState().menuItems[0], 0);

  struct Case {
    const char* name;
    std::string record;
  };
  // Each record keeps its closing brace, since that is where a failed read is expected to leave
  // the stream.
  const Case damaged[] = {
      {"a malformed option", head + "0 x 0 0 0 0 0 0 0 0.0 0.0 0.0 }"},
      {"a malformed view field", head + "0 0 0 0 0 0 0 1 0 0.0 0.0 0.0 0 0 x }"},
      {"a dimension of 4", "{INLPLOT \"\" 4 200 150 150 }"},
      {"an expression that is no plot", "{INLPLOT \"\" 2 200 150 150 }"},
      {"a missing extent", "{INLPLOT \"\" 2 }"},
  };
  for (const Case& c : damaged) {
    std::string rest;
    std::unique_ptr<ZElement> element = Read(c.record + " {PARA", 3, 0, &rest);
    EXPECT_EQ(element, nullptr) << c.name;
    // A null element alone is not enough: the loader can go on with the next record only if the
    // damaged one was skipped whole.
    EXPECT_EQ(rest, "{PARA") << c.name;
  }
}

TEST_F(PlotRecords, OlderRecordsAndPlotData) {
  std::unique_ptr<ZInlinePlot> plot = MakePlot(CURVE, 2);
  ASSERT_NE(plot, nullptr);
  const std::string written = Written(*plot);
  // The text before the expression, "{INLPLOT ", is 9 characters long, so index 9 is the opening
  // quote. The search finds the closing quote, and the extra 1 keeps it: with that quote at 50 the
  // length is 50 - 9 + 1 = 42, both quotes included.
  const std::string expr = written.substr(9, written.find("\" 2 ") - 9 + 1);  // the quoted field

  // SMARTPLOT: the tag decides the dimension; the view keeps its own size.
  std::unique_ptr<ZElement> smart2 = Read("{SMARTPLOT2D \"text\" " + expr + " }", 3, 0);
  ASSERT_NE(AsPlot(smart2), nullptr);
  EXPECT_EQ(AsPlot(smart2)->GetPlotRecord()->dimension, 2);
  EXPECT_EQ(AsPlot(smart2)->Extent().width, 200);

  // NEWSMARTPLOT and GLPLOT: the extent, then PLOTDATA whose dimension decides.
  std::string rest;
  std::unique_ptr<ZElement> newer =
      Read("{NEWSMARTPLOT3D 300 120 100 \"text\" {PLOTDATA 2 " + expr + " 0 } } {PARA", 3, 0, &rest);
  ASSERT_NE(AsPlot(newer), nullptr);
  EXPECT_EQ(AsPlot(newer)->GetPlotRecord()->dimension, 2);
  EXPECT_EQ(AsPlot(newer)->Extent().width, 300);
  EXPECT_EQ(AsPlot(newer)->GetPlotRecord()->options.axes_style, 1);  // has options 0: the conversion's
  EXPECT_EQ(rest, "{PARA");

  // Options with the projection kind at any version, and extra fields ignored.
  std::unique_ptr<ZElement> gl = Read(
      "{GLPLOT2D 90 80 70 {PLOTDATA 2 " + expr + " 1 6 2 0 3 0 0 0 3 1 0.5 30.0 45.0 2 99 98 } } {PARA", 3, 0, &rest);
  ASSERT_NE(AsPlot(gl), nullptr);
  const PlotOptions& options = AsPlot(gl)->GetPlotRecord()->options;
  EXPECT_EQ(options.object.style, 6);
  EXPECT_EQ(options.object.symbol, 2);
  EXPECT_EQ(options.axes_style, 3);
  EXPECT_EQ(options.scaling, 1);
  // The pointer is checked first because the next three lines go through it. The record holds the
  // distance, then the second angle, then the first, so "0.5 30.0 45.0" gives a first angle of 45
  // and a second of 30; three different numbers expose a swap.
  ASSERT_NE(options.orientation, nullptr);
  EXPECT_DOUBLE_EQ(options.orientation->first_angle, 45);
  EXPECT_DOUBLE_EQ(options.orientation->second_angle, 30);
  EXPECT_DOUBLE_EQ(options.orientation->distance, 0.5);
  EXPECT_EQ(options.projection_kind, 2);
  EXPECT_EQ(rest, "{PARA");

  // A wrong nested tag or a damaged option: no element, the stream after the outer record.
  for (const std::string& record : {"{GLPLOT2D 90 80 70 {OTHER 2 " + expr + " 0 } }",
                                    "{GLPLOT2D 90 80 70 {PLOTDATA 2 " + expr + " 1 6 x } }",
                                    std::string("{NEWSMARTPLOT2D 90 80 70 \"t\" }")}) {
    std::unique_ptr<ZElement> none = Read(record + " {PARA", 3, 0, &rest);
    EXPECT_EQ(none, nullptr) << record;
    EXPECT_EQ(rest, "{PARA") << record;
  }
}

}  // namespace
