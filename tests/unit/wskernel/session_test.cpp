// The session document: submission, the request queue against kstub, titles, and the stream
// handlers turning requests into output records.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "kernel/core/names.h"
#include "support.h"
#include "worksheet/app/session_document.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/math_output.h"
#include "worksheet/model/section.h"

namespace {

using wstest::Linear;
using wstest::Parse;
using wstest::StubFiles;

// An execution group as the session sees it: what it was told, in order.
class RecordingSink : public ZKernelOutputSink {
 public:
  void BeginResult() override { events.push_back("begin"); }
  void EndInput() override { events.push_back("end"); }
  void ClearPending() override { events.push_back("clear"); }
  // A record becomes its kind, a space and the linear text, so INTERFACE_PRINT(1) with
  // pretty-printing on reads "2 1". Notifications share the list with records, which lets a test
  // check their order too.
  void Receive(Dag dag, int kind) override { events.push_back(std::to_string(kind) + " " + Linear(dag)); }
  int Finish() override {
    events.push_back("finish");
    return 0;
  }
  void MarkNotReady() override { events.push_back("not ready"); }
  std::vector<std::string> events;
};

// Shown in a window as far as the poll asks.
class ShownSession : public ZSessionDocument {
 public:
  using ZSessionDocument::ZSessionDocument;
  bool HasCaret() override { return true; }
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wstest::InitStorage();
    // Settings and links must both be in place before the first NewSession. A test that wants
    // another server calls UseSettings again before it makes its session.
    UseSettings({"xorvex", "-kpipeserver", ORVEX_TEST_KSTUB});
    sessionServices().links = &links_;
  }
  void TearDown() override {
    // The sessions are destroyed while the services are still registered; after that the global
    // pointers are cleared so that none outlives the fixture.
    documents_.clear();
    sessionServices().settings = nullptr;
    sessionServices().links = nullptr;
  }
  void UseSettings(std::vector<const char*> argv) {
    // No rc file is written in this fixture, so the settings come from the arguments and the
    // defaults.
    settings_ = std::make_unique<ZSettings>(static_cast<int>(argv.size()), argv.data(),
                                            dir_.Path("rc").c_str());
    sessionServices().settings = settings_.get();
  }
  ShownSession* NewSession(const char* title = nullptr) {
    documents_.push_back(std::make_unique<ShownSession>(title));
    return documents_.back().get();
  }
  // Ticks until the document's queue has drained and its kernel is idle.
  void Drain(ZSessionDocument* d) {
    for (int i = 0; i < 5000; ++i) {
      links_.PollKernels(ZSessionDocument::StreamTable());
      // All four conditions are needed, since the queue is also empty before the server has
      // started. The link must exist, so a help document cannot be drained.
      if (d->GetLink()->GetServer()->IsStarted() && d->Queue().IsEmpty() &&
          d->GetLink()->GetStatus() == KL_IDLE && !d->IsInitialising())
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "the kernel never became idle";
  }
  static std::string Shape(ZKernelRequestQueue& q) {
    std::string out;
    ZKernelRequestQueue copy;
    // The queue as text without consuming it is not offered; the tests read it once.
    while (!q.IsEmpty()) {
      // Each entry is followed by a space, so an empty statement shows up as two spaces in a row,
      // as in "S a  E ". The queue is left empty for the next submission.
      out += q.HeadIsStart() ? "S" : q.HeadIsEnd() ? "E" : Linear(q.HeadStatement());
      out += " ";
      q.PopHead();
    }
    return out;
  }
  Dag Request(const char* text) { return Parse(text); }
  Dag Dispatch(ZSessionDocument* d, const char* request) {
    return stream_dispatch(ZSessionDocument::StreamTable(), Parse(request), static_cast<ZKernelClient*>(d));
  }

  wstest::ScratchDir dir_;
  ZKernelLinks links_;
  std::unique_ptr<ZSettings> settings_;
  std::vector<std::unique_ptr<ShownSession>> documents_;
};

TEST_F(SessionTest, SubmissionQueuesOneRequestPerStatementOrNothingAtASyntaxError) {
  StubFiles stub(dir_);
  ShownSession* d = NewSession();
  RecordingSink group;
  // No poll runs in this test, so the statements stay queued just as they were submitted and Shape
  // alone removes them.
  d->SubmitInput(&group, "x:=1; y:=2;");
  EXPECT_EQ(Shape(d->Queue()), "S x := 1 y := 2 E ");
  // The next statement starts right after the terminator, not after the parser's look-ahead.
  d->SubmitInput(&group, "a;b;c:");
  EXPECT_EQ(Shape(d->Queue()), "S a b c E ");
  // A comment after the last statement parses to the end-of-input statement, which cannot be
  // copied: the empty statement stands for it instead of a failed copy's reference.
  d->SubmitInput(&group, "a; # note");
  EXPECT_EQ(Shape(d->Queue()), "S a  E ");

  d->SubmitInput(&group, "  \n ");
  EXPECT_TRUE(d->Queue().IsEmpty());
  // Four inputs went to this group, yet there is one pair of events. It comes from the blank
  // input, which queues nothing and is begun and ended at once; the other three leave that to
  // their queue markers, which Shape popped without telling the group.
  EXPECT_EQ(group.events, (std::vector<std::string>{"begin", "end"}));

  struct Case {
    const char* text;
    int kind;
    int position;
  } cases[] = {{"x:=1; y:=", OUTPUT_INCOMPLETE, 9}, {"x:=1; y:=2); z;", OUTPUT_ERROR, 10}};
  for (const Case& c : cases) {
    RecordingSink failing;
    d->SubmitInput(&failing, c.text);
    // One bad statement drops the whole input: x:=1 parsed well in both cases but must not be left
    // in the queue.
    EXPECT_TRUE(d->Queue().IsEmpty()) << c.text;
    // The checks below index three events, so a wrong count has to stop the test here.
    ASSERT_EQ(failing.events.size(), 3u) << c.text;
    EXPECT_EQ(failing.events[0], "begin");
    std::string kind = std::to_string(c.kind) + " ";
    EXPECT_EQ(failing.events[1].rfind(kind, 0), 0u) << failing.events[1];
    // The parser's position: just past the token it stopped at.
    int position = std::atoi(failing.events[1].c_str() + kind.size());
    // The first text has 9 characters and breaks off at its end, so 9 to 11 is accepted. In the
    // second the stray parenthesis has 10 characters before it, so 10 to 12 is.
    EXPECT_GE(position, c.position) << failing.events[1];
    EXPECT_LE(position, c.position + 2) << failing.events[1];
    EXPECT_EQ(failing.events[2], "end");
  }
}

TEST_F(SessionTest, StatementsAreSentOneAfterTheOtherAndTheGroupHearsItsOutput) {
  // The start-up request is two statements: the empty one and the context/init call.
  StubFiles stub(dir_, {"", "", "INTERFACE_PRINT(1)", "INTERFACE_PRINT(2)"});
  ShownSession* d = NewSession();
  // The start-up must use up the two empty replies first, or the scripted prints would answer the
  // wrong statements.
  Drain(d);  // the start-up request
  RecordingSink group;
  d->SubmitInput(&group, "x:=1; y:=2;");
  Drain(d);
  // One begin and one end frame the whole group, not each statement, and the second print arrives
  // only after the first statement is done.
  EXPECT_EQ(group.events, (std::vector<std::string>{"begin", "2 1", "2 2", "end"}));
  EXPECT_EQ(stub.Lines("request"),
            (std::vector<std::string>{"1 ", "1 readlib(`context/init`)()", "1 x := 1", "1 y := 2"}));
  EXPECT_EQ(d->IsBusy(), 0);
}

TEST_F(SessionTest, AnInterruptEndsTheRunningStatementAndClearsTheWaitingOnes) {
  StubFiles stub(dir_, {"", "", "INTERFACE_INTR()"});
  ShownSession* d = NewSession();
  Drain(d);
  RecordingSink group;
  d->SubmitInput(&group, "a; b; c;");
  Drain(d);
  // There is no end event: the interrupt empties the queue, and the group's end marker goes with
  // the statements.
  EXPECT_EQ(group.events, (std::vector<std::string>{"begin", "3 `computation interrupted`", "clear",
                                                    "clear", "clear"}));
  // Two start-up requests and a; neither b nor c was ever sent.
  EXPECT_EQ(stub.Lines("request").size(), 3u);
  EXPECT_EQ(d->IsBusy(), 0);
}

TEST_F(SessionTest, SharedAndPrivateServersAndTheTitlesTheyGive) {
  StubFiles stub(dir_);
  ShownSession* first = NewSession();
  ShownSession* second = NewSession();
  // Server numbers and Untitled numbers keep counting from one test to the next, so both are read
  // from the first session and the rest is checked relative to them.
  unsigned number = first->GetLink()->GetServer()->Number();
  EXPECT_EQ(second->GetLink()->GetServer(), first->GetLink()->GetServer());
  std::string a = first->GetFileName(), b = second->GetFileName();
  std::string suffix = " - [Server " + std::to_string(number) + "]";
  int n = std::atoi(a.c_str() + std::strlen("Untitled ("));
  EXPECT_EQ(a, "Untitled (" + std::to_string(n) + ")" + suffix);
  EXPECT_EQ(b, "Untitled (" + std::to_string(n + 1) + ")" + suffix);

  // The sessions already open keep their server; the new settings count only for sessions made
  // from here on, and "-km p" gives each of those a server of its own.
  UseSettings({"xorvex", "-km", "p", "-kpipeserver", ORVEX_TEST_KSTUB});
  ShownSession* own = NewSession("/home/me/work.oxw");
  EXPECT_NE(own->GetLink()->GetServer(), first->GetLink()->GetServer());
  EXPECT_EQ(own->GetLink()->GetServer()->Number(), number + 1);
  EXPECT_STREQ(own->GetTitle(), "work.oxw");
  EXPECT_STREQ(own->GetPathName(), "/home/me/work.oxw");

  ShownSession* help = NewSession("Orvex Library Help   plot");
  // A title that begins like this makes a help document, which has no kernel link at all; its file
  // name is just the topic after the spaces.
  EXPECT_EQ(help->GetLink(), nullptr);
  EXPECT_EQ(help->GetDocumentKind(), DOCUMENT_HELP);
  EXPECT_STREQ(help->GetFileName(), "plot");
}

TEST_F(SessionTest, TheHandlersTurnRequestsIntoRecords) {
  StubFiles stub(dir_);
  ShownSession* d = NewSession();
  RecordingSink group;
  // The server is never polled here. The queued statement is there so that the handlers find a
  // group to deliver their output to.
  d->SubmitInput(&group, "q;");
  d->Queue().PopHead();  // the group's start: its statement is at the head
  InterfaceSettings* variables = static_cast<InterfaceSettings*>(d->GetInterfaceVariables());
  struct Case {
    const char* request;
    int prettyprint;
    int warnlevel;
    std::vector<std::string> records;
  } cases[] = {
      {"INTERFACE_CHAR(\"abc\");", 1, 3, {}},
      {"INTERFACE_CHAR(\"def\n\");", 1, 3, {"7 abcdef"}},
      {"INTERFACE_LPRINT(x+1);", 1, 3, {"7 `   x+1`"}},
      {"INTERFACE_PRINT(x+1);", 0, 3, {"7 `   x+1`"}},
      {"INTERFACE_PRINT(x+1);", 1, 3, {"2 x+1"}},
      {"INTERFACE_WARN(3, \"w\");", 1, 2, {}},
      {"INTERFACE_WARN(2, \"w\");", 1, 2, {"3 2, \"w\""}},
      {"INTERFACE_NOSUCHSTREAM(7);", 1, 3, {"2 7"}},
      {"INTERFACE_ERROR(\"e\");", 1, 3, {"4 \"e\""}},
      {"INTERFACE_PLOT(p);", 1, 3, {"8 p"}},
      {"INTERFACE_SMARTPLOT3D(p);", 1, 3, {"3 `smart plots are not implemented on this platform`"}},
      {"INTERFACE_HELP(insert, x);", 1, 3, {}},  // over pipes: the help manager's
  };
  // Order matters for the first two cases: abc has no newline and is held back, then def with its
  // newline completes the line, and one record abcdef comes out.
  for (const Case& c : cases) {
    // The handlers read the server's live variables, so both are set before each request. With
    // warnlevel 2 a warning of level 3 is dropped and one of level 2 passes; with prettyprint 0 a
    // PRINT gives the same text record as LPRINT.
    variables->prettyprint = c.prettyprint;
    variables->warnlevel = c.warnlevel;
    group.events.clear();
    Dispatch(d, c.request);
    EXPECT_EQ(group.events, c.records) << c.request;
  }
  Dispatch(d, "INTERFACE_STATUS(100, 512, 3);");
  // The 512 is counted in units of four bytes, so it is shown as 2048 bytes, which is 2.00K.
  EXPECT_STREQ(d->GetMemoryText(), "2.00K");
  EXPECT_STREQ(d->GetTimeText(), "3.0");
  Dispatch(d, "INTERFACE_STOP();");
  // STOP only marks the document for closing; the statement is still queued.
  EXPECT_EQ(d->IsClosePending(), 1);
}

TEST_F(SessionTest, RedirectOpensTheFileOverPipes) {
  StubFiles stub(dir_);
  ShownSession* d = NewSession();
  std::string path = dir_.Path("out.txt");
  wstest::WriteFile(path, "old\n");
  std::string open_truncating = "INTERFACE_REDIRECT(\"" + path + "\", 0);";
  std::string open_appending = "INTERFACE_REDIRECT(\"" + path + "\", 1);";
  EXPECT_EQ(Linear(Dispatch(d, open_truncating.c_str())), "true");
  ASSERT_NE(d->RedirectFile(), nullptr);
  std::fputs("new\n", d->RedirectFile());
  // Opening a second file closes the first, and that close writes out the buffered text. The file
  // is therefore read only after it.
  EXPECT_EQ(Linear(Dispatch(d, open_appending.c_str())), "true");  // closes the first
  EXPECT_EQ(wstest::ReadFile(path), "new\n");
  std::fputs("more\n", d->RedirectFile());
  EXPECT_EQ(Linear(Dispatch(d, "INTERFACE_REDIRECT();")), "true");
  EXPECT_EQ(d->RedirectFile(), nullptr);
  EXPECT_EQ(wstest::ReadFile(path), "new\nmore\n");
  // A file that cannot be opened is answered with false and reported no other way here.
  EXPECT_EQ(Linear(Dispatch(d, "INTERFACE_REDIRECT(\"/nonexistent/dir/f\", 0);")), "false");
}

TEST(ByteCount, ThreeSignificantFiguresAndAUnit) {
  // Below 1024 a space stands in the unit's place. Otherwise the value is divided by 1024 until it
  // fits: 20000 / 1024 is 19.53, shown as 19.5K, and 123456789 / 1048576 is 117.7, shown as 118M.
  EXPECT_STREQ(formatByteCount(512), "512 ");
  EXPECT_STREQ(formatByteCount(2048), "2.00K");
  EXPECT_STREQ(formatByteCount(123456789), "118M");
  EXPECT_STREQ(formatByteCount(20000), "19.5K");
}

// kstub on a loopback port behind a private TCP connection.
class TcpSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    // The base class sets up storage and links first; its pipe settings are replaced at the end,
    // once the port is known.
    SessionTest::SetUp();
    stub_ = std::make_unique<StubFiles>(dir_);
    std::string port_file = dir_.Path("port");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(ORVEX_TEST_KSTUB, ORVEX_TEST_KSTUB, "-l", port_file.c_str(), nullptr);
      ::_exit(127);
    }
    // The child writes its port to the file once it listens, so this waits up to about 5 seconds
    // for some text to appear.
    for (int i = 0; i < 500 && port_.empty(); ++i) {
      std::string text = wstest::ReadFile(port_file);
      if (!text.empty()) port_ = std::to_string(std::atoi(text.c_str()));
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(port_.empty());
    // The arguments hold a pointer into port_, which is a member and so outlives this call.
    UseSettings({"xorvex", "-km", "p", "-kd", "r", "-kth", "127.0.0.1", "-ktp", port_.c_str()});
  }
  void TearDown() override {
    SessionTest::TearDown();  // the connection ends, and with it the stub
    int status;
    for (int i = 0; i < 300 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the loop above already collected the child, this call returns -1 rather than 0 and the
    // kill is skipped. It is 0 only for a child still running after about 3 seconds.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  pid_t pid_ = -1;
  std::string port_;
  std::unique_ptr<StubFiles> stub_;
};

TEST_F(TcpSessionTest, RedirectOpensNoLocalFileAndHelpChangesAreRefused) {
  ShownSession* d = NewSession();
  ASSERT_TRUE(d->GetLink()->IsTcp());
  Drain(d);
  RecordingSink group;
  d->SubmitInput(&group, "q;");
  d->Queue().PopHead();
  std::string path = dir_.Path("remote.txt");
  std::string redirect = "INTERFACE_REDIRECT(\"" + path + "\", 0);";
  EXPECT_EQ(Linear(Dispatch(d, redirect.c_str())), "true");
  // The handler answers true as it does over pipes, yet no file may appear on the worksheet's
  // side.
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  // The line width follows the redirection all the same.
  static_cast<InterfaceSettings*>(d->GetInterfaceVariables())->screenwidth = 12;
  Dispatch(d, "INTERFACE_LPRINT(aaaa+bbbb+cccc+dddd);");
  ASSERT_EQ(group.events.size(), 1u);
  // With a width of 12, aaaa+bbbb+ takes 10 characters and cccc would make it 14, so the line
  // breaks before cccc. Linear text writes the break as a backslash and an n.
  EXPECT_NE(group.events[0].find("+\\n   cccc"), std::string::npos) << group.events[0];
  group.events.clear();
  Dispatch(d, "INTERFACE_HELP(insert, x);");
  EXPECT_EQ(group.events,
            std::vector<std::string>{"4 `help setpath, insert and delete are refused over a TCP link`"});
}

TEST_F(SessionTest, TheRealServerDeliversOneMathRecordForOnePlusOne) {
  // SetUp chose kstub, so the settings are replaced before the session is made.
  UseSettings({"xorvex", "-kpipeserver", ORVEX_TEST_KSERVER});
  ShownSession* d = NewSession();
  Drain(d);
  RecordingSink group;
  d->SubmitInput(&group, "1+1;");
  Drain(d);
  EXPECT_EQ(group.events, (std::vector<std::string>{"begin", "2 2", "end"}));
}

// A new worksheet shown in a window as far as the poll asks.
class ShownWorksheet : public ZSessionDocument {
 public:
  // The second null is the root: without one from the caller, the document builds its own.
  ShownWorksheet() : ZSessionDocument(nullptr, nullptr) {}
  bool HasCaret() override { return true; }
};

TEST_F(SessionTest, ANewWorksheetHasItsDocumentEndAndACallersRootHasNone) {
  // Nothing polls in this test, so no kernel is started and no stub script is needed.
  ShownWorksheet fresh;
  ASSERT_NE(fresh.GetRoot(), nullptr);
  ASSERT_EQ(fresh.GetRoot()->ChildCount(), 1);
  EXPECT_EQ(fresh.GetRoot()->FirstChild()->GetType(), ELEMENT_DOCUMENT_END);
  EXPECT_EQ(fresh.GetRoot()->GetDocument(), &fresh);
  ZSessionDocument wrapped(nullptr, std::make_unique<ZSection>());
  EXPECT_EQ(wrapped.GetRoot()->ChildCount(), 0);
  EXPECT_EQ(wrapped.GetRoot()->GetDocument(), &wrapped);
}

// The start-up request: the empty statement's output enters the worksheet in a group of its own,
// first in the root; without output nothing is added; the context/init call's output is never
// shown.
TEST_F(SessionTest, TheStartUpGroupEntersTheWorksheetOnlyWithOutput) {
  struct Case {
    std::vector<std::string> script;
    int groups;  // before the document end
  } cases[] = {{{"", "INTERFACE_PRINT(6)"}, 0},
               // The start-up group, and the new group the caret then moves on to.
               {{"INTERFACE_PRINT(5)", "INTERFACE_PRINT(6)"}, 2}};
  for (const Case& c : cases) {
    // Declared before the document, so the document and its kernel connection are gone before the
    // stub's files are.
    StubFiles stub(dir_, c.script);
    auto owned = std::make_unique<ShownWorksheet>();
    ShownWorksheet* d = owned.get();
    Drain(d);
    ZElement* root = d->GetRoot();
    // The extra child is the document end, so the second case has three children.
    ASSERT_EQ(root->ChildCount(), c.groups + 1) << c.script[0];
    EXPECT_EQ(root->LastChild()->GetType(), ELEMENT_DOCUMENT_END);
    if (c.groups == 0) continue;
    ZElement* group = root->FirstChild();
    ASSERT_EQ(group->GetType(), ELEMENT_EXEC_GROUP);
    ASSERT_EQ(group->ChildCount(), 2);
    // Typeset (the settings' pretty-printing) or as text: either way only the 5 is shown.
    const ZElement* output = group->ChildAt(1)->FirstChild();
    std::string shown;
    if (output->GetType() == ELEMENT_MATH_OUTPUT) {
      ZString text;
      static_cast<const ZMathOutput*>(output)->ToLinearText(text);
      shown = text.Chars() != nullptr ? text.Chars() : "";
    } else if (output->GetTextChars() != nullptr) {
      shown = output->GetTextChars();
    }
    // Nothing but spaces may come before the 5. If the text had neither, both searches would fail
    // alike and compare equal, which is why the next line asks for the 5 itself.
    EXPECT_EQ(shown.find_first_not_of(' '), shown.find('5')) << shown;
    EXPECT_NE(shown.find('5'), std::string::npos) << shown;
    // The 6 is the reply to the context/init call, whose output must stay out of the worksheet.
    EXPECT_EQ(shown.find('6'), std::string::npos) << shown;
    EXPECT_EQ(d->GetUndoList()->CanUndo(), 1) << "the output is one undo step";
  }
}

}  // namespace
