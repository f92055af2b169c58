// Each kernel server's interface variables: the worksheet's settings as their start, the
// worksheet's plot device "default" and version text, over the SET and GET handlers and kserver.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support.h"
#include "worksheet/app/interface_variables.h"
#include "worksheet/app/session_document.h"

namespace {

using wstest::Linear;
using wstest::Parse;

// Two tests compare with this text, and the GET table below spells it out again inside backquotes,
// so a change of wording has to be made in both places.
constexpr const char* VERSION = "Orvex Worksheet Interface, Release 5, IBM INTEL LINUX, Jan 11 1998";

class RecordingSink : public ZKernelOutputSink {
 public:
  void BeginResult() override {}
  void EndInput() override {}
  void ClearPending() override {}
  // Only records are kept, each as its kind, a space and the linear text; the empty overrides
  // above drop the other notifications, so a test compares output alone.
  void Receive(Dag dag, int kind) override { records.push_back(std::to_string(kind) + " " + Linear(dag)); }
  int Finish() override { return 0; }
  void MarkNotReady() override {}
  std::vector<std::string> records;
};

class ShownSession : public ZSessionDocument {
 public:
  using ZSessionDocument::ZSessionDocument;
  // The poll leaves a server unstarted while its document is not shown, so without this answer
  // Drain would run out of ticks.
  bool HasCaret() override { return true; }
};

class InterfaceVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wstest::InitStorage();
    sessionServices().links = &links_;
  }
  void TearDown() override {
    // The documents go first, while the links and settings they were made with are still
    // registered. The two pointers are then cleared because they point into this fixture, which is
    // about to be destroyed.
    documents_.clear();
    sessionServices().settings = nullptr;
    sessionServices().links = nullptr;
  }
  // Has to run before NewSession, whose server takes its starting variables from these settings.
  // Each call destroys the previous ZSettings, so the global pointer is set anew.
  void UseSettings(const std::string& file, const char* server) {
    wstest::WriteFile(dir_.Path("rc"), file);
    std::vector<const char*> argv{"xorvex", "-kpipeserver", server};
    settings_ = std::make_unique<ZSettings>(static_cast<int>(argv.size()), argv.data(), dir_.Path("rc").c_str());
    sessionServices().settings = settings_.get();
  }
  ShownSession* NewSession() {
    documents_.push_back(std::make_unique<ShownSession>(nullptr));
    return documents_.back().get();
  }
  static InterfaceSettings* Variables(ZSessionDocument* d) {
    return static_cast<InterfaceSettings*>(d->GetInterfaceVariables());
  }
  Dag Dispatch(ZSessionDocument* d, const char* request) {
    // Calls the handler directly, with no kernel involved. Handlers take an untyped pointer, so
    // the cast fixes which base class the address belongs to.
    return stream_dispatch(ZSessionDocument::StreamTable(), Parse(request), static_cast<ZKernelClient*>(d));
  }
  void Drain(ZSessionDocument* d) {
    for (int i = 0; i < 5000; ++i) {
      links_.PollKernels(ZSessionDocument::StreamTable());
      // An empty queue alone does not mean idle: the server may not have started, the last request
      // may still be running, or the start-up may not be over. The loop sleeps about 10 seconds in
      // all before it reports a failure.
      if (d->GetLink()->GetServer()->IsStarted() && d->Queue().IsEmpty() &&
          d->GetLink()->GetStatus() == KL_IDLE && !d->IsInitialising())
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "the kernel never became idle";
  }

  wstest::ScratchDir dir_;
  ZKernelLinks links_;
  std::unique_ptr<ZSettings> settings_;
  std::vector<std::unique_ptr<ShownSession>> documents_;
};

TEST_F(InterfaceVariablesTest, ANewServerStartsFromTheWorksheetSettingsNotTheKernelDefaults) {
  struct Case {
    const char* file;
    int prettyprint;
    int showassumed;
    const char* plotdevice;
  } cases[] = {
      {"", 3, 1, "inline"},
      {"[Worksheets]\nPrettyPrint=0\nShowAssumed=2\nPlotDevice=window\n", 0, 2, "window"},
  };
  for (const Case& c : cases) {
    wstest::StubFiles stub(dir_);
    UseSettings(c.file, ORVEX_TEST_KSTUB);
    InterfaceSettings* variables = Variables(NewSession());
    ASSERT_NE(variables, nullptr);
    EXPECT_EQ(variables->prettyprint, c.prettyprint) << c.file;
    EXPECT_EQ(variables->showassumed, c.showassumed) << c.file;
    EXPECT_STREQ(variables->plotdevice, c.plotdevice) << c.file;
    EXPECT_STREQ(variables->prompt, "> ");  // the rest keep the record's defaults
    EXPECT_EQ(variables->screenwidth, 79);
    // Sessions of one server share its variables, so the first case's session must be gone before
    // the next case checks values taken from its own settings.
    documents_.clear();
  }
  // Without the worksheet's settings a server takes the settings' own defaults.
  ZInterfaceSettings bare(nullptr);
  EXPECT_EQ(bare.Record()->prettyprint, 3);
  EXPECT_STREQ(bare.Record()->plotdevice, "inline");
}

// The cases run in order on one document, and each GET reads what the SETs before it left. The
// refused SET of 3, for example, must leave the inline set two steps earlier.
TEST_F(InterfaceVariablesTest, SetAndGetFollowTheKernelRulesButDefaultPlotsInline) {
  wstest::StubFiles stub(dir_);
  UseSettings("", ORVEX_TEST_KSTUB);
  ShownSession* d = NewSession();
  struct Case {
    const char* request;
    const char* answer;
  } cases[] = {
      {"INTERFACE_SET(plotdevice, ps);", ""},
      {"INTERFACE_GET(plotdevice);", "ps"},
      {"INTERFACE_SET(plotdevice, default);", ""},
      {"INTERFACE_GET(plotdevice);", "inline"},
      {"INTERFACE_SET(plotdevice, \"default\");", ""},
      {"INTERFACE_GET(plotdevice);", "inline"},
      {"INTERFACE_SET(prettyprint, 0);", ""},
      {"INTERFACE_GET(prettyprint);", "0"},
      {"INTERFACE_SET(plotdevice, 3);", "`Error, unknown interface parameter`"},
      {"INTERFACE_GET(plotdevice);", "inline"},
      {"INTERFACE_GET(version);", "`Orvex Worksheet Interface, Release 5, IBM INTEL LINUX, Jan 11 1998`"},
      {"INTERFACE_GET(version, 2);", "`Error, invalid structure`"},
      {"INTERFACE_GET(nosuchvariable);", "`Error, unknown interface parameter`"},
  };
  for (const Case& c : cases) {
    Dag answer = Dispatch(d, c.request);
    EXPECT_EQ(Linear(answer), c.answer) << c.request;  // a SET that took answers NULL
  }
  // A second document on the same server shares its variables.
  ShownSession* other = NewSession();
  // The same record, not an equal copy: the 0 was set through the first document, while the
  // settings alone would give 3.
  EXPECT_EQ(Variables(other), Variables(d));
  EXPECT_EQ(Variables(other)->prettyprint, 0);
}

TEST(WorksheetVersionText, FillsTheFormatAndIsRewrittenByEveryCall) {
  const char* first = WorksheetVersionText();
  EXPECT_STREQ(first, VERSION);
  // Spoils the returned buffer on purpose. The same address with the right text afterwards shows
  // that each call fills one shared buffer again, so a caller must not keep changes in it.
  const_cast<char*>(first)[0] = 'X';
  EXPECT_EQ(WorksheetVersionText(), first);
  EXPECT_STREQ(first, VERSION);
}

TEST_F(InterfaceVariablesTest, TheRealServerAsksTheWorksheetForItsVersionAndPlotDevice) {
  UseSettings("[Worksheets]\nPrettyPrint=0\n", ORVEX_TEST_KSERVER);
  ShownSession* d = NewSession();
  Drain(d);
  RecordingSink group;
  // The queue holds a pointer to the group until its statements are answered, so the group has to
  // live through the Drain below. The setuserinterface statement prints nothing, hence two records
  // for three statements.
  d->SubmitInput(&group,
                 "getuserinterface(version); setuserinterface(plotdevice, default); getuserinterface(plotdevice);");
  Drain(d);
  // Printed as linear text at prettyprint 0.
  EXPECT_EQ(group.records, (std::vector<std::string>{std::string("7 `   ") + VERSION + "`", "7 `   inline`"}));
}

}  // namespace
