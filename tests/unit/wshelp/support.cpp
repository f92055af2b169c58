// Shared set-up of the help tests.
#include "support.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "kernel/core/names.h"
#include "kernel/parse/parser.h"
#include "worksheet/app/help_dialogs.h"
#include "worksheet/app/help_search.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/model/hyperlink.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/services.h"
#include "worksheet/model/text.h"

namespace helptest {

namespace {

void init_storage() {
  static bool done = false;
  if (done) return;
  done = true;
  ws_kernel_init();
  ws_dag_arena_init();
}

// Pages as the help stream takes them: lines of help text.
const char* const pages[][2] = {
    {"plot", "plot - create a two-dimensional plot of functions, a curve drawn over a range"},
    {"plot,options", "plot options: colours, axes and styles of a plot"},
    {"plot,options,axes", "axes of a plot"},
    {"sin", "sin - the sine function, a trigonometric function"},
    {"Plot", "Plot - the inert form"},
};

}  // namespace

// Returns the first match in opening order. A worksheet window with the same title is passed over
// unless its document is a help document.
ZDocumentWindow* Windows::FindTopicWindow(const char* topic) {
  for (auto& window : windows)
    if (window->document->IsHelpDocument() && std::string(window->document->GetTitle()) == topic)
      return Handle(window.get());
  return nullptr;
}

void Windows::BringForward(ZDocumentWindow* window) { active = Of(window); }

// The window takes ownership and the old document is destroyed here, so pointers to it become
// invalid. The active window does not change.
void Windows::ReplaceDocument(ZDocumentWindow* window, ZSessionDocument* document) {
  Of(window)->document.reset(document);
  ++loads;
}

void Windows::OpenWorksheetWindow(ZSessionDocument* document, std::unique_ptr<ZMark> mark,
                                  std::unique_ptr<ZViewOptions>) {
  auto window = std::make_unique<Window>();
  window->document.reset(document);
  window->kind = "worksheet";
  // Just the presence of a mark is recorded; the mark and the view options are destroyed when the
  // call returns.
  window->hasMark = mark != nullptr;
  // Taken before the move. The address stays valid when the vector grows, because the vector holds
  // pointers and not the windows themselves.
  active = window.get();
  windows.push_back(std::move(window));
  ++loads;
}

void Windows::OpenHelpBrowser(ZSessionDocument* document, const char* title) {
  auto window = std::make_unique<Window>();
  window->document.reset(document);
  window->kind = "browser";
  // A std::string must not be built from a null pointer, so a missing title becomes empty.
  window->title = title != nullptr ? title : "";
  active = window.get();
  windows.push_back(std::move(window));
  ++loads;
}

std::string Windows::ActiveTopic() const {
  return active != nullptr ? active->document->GetTitle() : "";
}

void Sink::Receive(Dag dag, int kind) {
  // Errors that are not symbols, and other kinds of output, are not recorded.
  if (kind == OUTPUT_ERROR && dag_is_symbol(dag)) errors.emplace_back(names_symbol_text(dag));
}

std::vector<std::string> ChoiceTopics(ZSessionDocument* document) {
  std::vector<std::string> topics;
  // The links are read from the root's second child; if there is none, the result is empty.
  ZElement* links = document->GetRoot()->ChildAt(1);
  for (int i = 0; links != nullptr && i < links->ChildCount(); ++i) {
    // Each offered topic is a help-topic link whose text is its target.
    auto* link = dynamic_cast<ZHyperlink*>(links->ChildAt(i));
    if (link == nullptr || link->GetCharStyle() != 17 || link->GetKind() != LINK_HELP_TOPIC) continue;
    if (std::string(link->GetTarget().Chars()) == link->GetText()) topics.emplace_back(link->GetText());
  }
  return topics;
}

void HelpTest::SetUp() {
  init_storage();
  char cwd[PATH_MAX];
  oldDir_ = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/wshelp.XXXXXX";
  dir_ = ::mkdtemp(pattern);
  // Relative names such as "h1" in the help commands resolve against the scratch directory.
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  setHelpWindows(&windows);
  setMessageBoxes(&boxes);
  setBellBoxes(&boxes);
  worksheet = std::make_unique<ZSessionDocument>("Orvex Library Help requester");
  worksheet->Queue().BeginGroup(&sink);
  // This state outlives a single test, so patterns and switches left by an earlier one are reset
  // here.
  ZHelpSearchState& state = helpSearchState();
  state.topicPattern.clear();
  state.fullTextQuery.clear();
  state.autoSearch = state.showGoodness = 1;
  *helpManager().GetSameWindow() = 0;
}

void HelpTest::TearDown() {
  ZHelpManager& manager = helpManager();
  manager.CloseDatabases();
  manager.ClearPaths();
  releaseHelpSearches();
  closeHelpDialogs();
  worksheet.reset();
  windows.windows.clear();
  setHelpWindows(nullptr);
  setMessageBoxes(nullptr);
  setBellBoxes(nullptr);
  // Leaves the scratch directory before deleting it, so the next test does not start in a
  // directory that is gone.
  EXPECT_EQ(::chdir(oldDir_.c_str()), 0);
  std::filesystem::remove_all(dir_);
}

void HelpTest::Stream(const std::string& arguments) {
  Dag statement;
  const bool parsed = runInErrorFrame([&] { statement = parse_string(("INTERFACE_HELP(" + arguments + ");").c_str(), 1); });
  // A failed assertion leaves this function but not its caller, which goes on with its next
  // command.
  ASSERT_TRUE(parsed && statement && statement.type() == FUNCTION) << arguments;
  helpManager().helpStream(statement.op(2), worksheet.get());
}

void HelpTest::BuildDatabase() {
  std::filesystem::create_directory(dir_ + "/h1");
  // The path first: until the first page is in, no database opens, which a box reports.
  Stream("setpath, \"h1\"");
  // Backquotes keep a topic such as plot,options one name; without them its comma would split it
  // into two arguments.
  for (const auto& page : pages)
    Stream(std::string("insert, helpfile=\"h1\", topic=`") + page[0] + "`, text=TEXT(\"" + page[1] + "\")");
  // Adds the browser entry to the topic plot, whose text is already in.
  Stream("insert, helpfile=\"h1\", topic=plot, browser=\"Graphics/2-D/plot\", `description`=\"two dimensions\"");
  ASSERT_TRUE(sink.errors.empty()) << sink.errors[0];
  ASSERT_NE(helpManager().GetDatabase(), nullptr);
  // Drops the reports made before the first page was in, so tests can count their own errors from
  // zero. Each error has an owner at the same index, so both lists are cleared together.
  boxes.errors.clear();
  boxes.owners.clear();
}

}  // namespace helptest
