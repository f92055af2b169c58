// Link targets and hyperlinks: descriptions, paths and the platforms' path syntaxes, mouse
// scripts through the headless window, activation of every kind, help popups, splitting, and
// converting selected text into a hyperlink or an input region.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/unit/wsmodel/link_fixture.h"
#include "worksheet/model/hyperlink.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/link_paths.h"

namespace {

TEST(LinkTarget, DescribesEveryKind) {
  struct Case {
    int kind;
    const char* target;
    const char* bookmark;
    const char* description;
  } cases[] = {
      {LINK_NONE, "ignored", "x", "LINK: no target defined"},
      {LINK_WORKSHEET, "chap2.oxw", "eq1", "LINK: [Worksheet] chap2.oxw :: eq1"},
      {LINK_HELP_TOPIC, "sin", "", "LINK: [Help Topic] sin"},
      {LINK_HELP_POPUP, "A note.", "", "LINK: [Help Popup] A note."},
      {LINK_WORKSHEET, "", "later", "LINK: [Worksheet]  :: later"},
      {7, "odd.oxw", "", "LINK: no target defined"},  // a kind from a newer file leads nowhere
  };
  for (const Case& c : cases) {
    ZString text;
    ZLinkTarget(c.kind, c.target, c.bookmark).Describe(text);
    EXPECT_STREQ(text.Chars(), c.description);
  }
  ZLinkTarget empty(LINK_WORKSHEET, nullptr, nullptr);
  EXPECT_EQ(empty.GetTarget().Length(), 0);
  EXPECT_EQ(empty.GetBookmark().Length(), 0);
}

TEST(LinkTarget, PathsOfWorksheetTargets) {
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    const char* document;  // null: no file name
    const char* target;
    std::string path;  // empty: no path
  } cases[] = {
      {"/w/a/sheet.oxw", "chap2.oxw", "/w/a/chap2.oxw"},
      {"/w/a/sheet.oxw", "../b/./c.oxw", "/w/b/c.oxw"},
      {"/w/a/sheet.oxw", "/x/./y/../z.oxw", "/x/z.oxw"},
      {"rel/sheet.oxw", "c.oxw", here + "/rel/c.oxw"},
      {nullptr, "sub//c.oxw", "sub/c.oxw"},
      {"", "c.oxw", "c.oxw"},
      {"/w/a/sheet.oxw", "", "/w/a/sheet.oxw"},
      {nullptr, "", ""},
  };
  for (const Case& c : cases) {
    TestDocument doc;
    if (c.document != nullptr) doc.document.SetFileName(c.document);
    const std::optional<std::string> path = ZLinkTarget(LINK_WORKSHEET, c.target, "").GetPath(&doc.document);
    EXPECT_EQ(path.value_or(""), c.path) << c.target;
    EXPECT_EQ(path.has_value(), !c.path.empty()) << c.target;
  }
}

TEST(LinkPaths, PlatformSyntaxesInTheLocalOne) {
  struct Case {
    const char* platform;
    const char* path;
    const char* local;
  } cases[] = {
      {"IBM INTEL NT", "sub\\chap2.oxw", "sub/chap2.oxw"},
      {"IBM INTEL DOS", "C:\\work\\a.oxw", "/work/a.oxw"},
      {"IBM INTEL WIN", "d:rel\\a.oxw", "rel/a.oxw"},
      {"IBM INTEL NT", "..\\up\\a.oxw", "../up/a.oxw"},
      {"IBM INTEL NT ", "sub\\a.oxw", "sub\\a.oxw"},  // only the exact names are DOS platforms
      {"APPLE MACINTOSH", "HD:Sheets:a.oxw", "/HD/Sheets/a.oxw"},
      {"APPLE", ":sub:a.oxw", "sub/a.oxw"},
      {"APPLE PPC", "::a.oxw", "../a.oxw"},
      {"APPLE PPC", ":x:::a.oxw", "x/../../a.oxw"},
      {"APPLE PPC", "a.oxw", "a.oxw"},
      {"SUN SPARC SOLARIS", "sub\\a:b.oxw", "sub\\a:b.oxw"},
      {"", "C:\\a.oxw", "C:\\a.oxw"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pathToLocal(c.path, pathSyntaxOfPlatform(c.platform)), c.local) << c.platform << " " << c.path;
  EXPECT_EQ(replaceExtension("dir.d/chap2.oxw", "html"), "dir.d/chap2.html");
  EXPECT_EQ(replaceExtension("dir.d/README", "html"), "dir.d/README.html");
  EXPECT_EQ(replaceExtension(".hidden", "html"), ".hidden.html");
}

// A paragraph "See " + link "chapter" + " now" on the test device (6 units a character, lines 12
// high): the link's box is x 24 to 66 and y 0 to 12 from the paragraph's origin.
struct LinkParagraph : LinkDoc {
  ZParagraph* paragraph = nullptr;
  ZHyperlink* link = nullptr;
  ZPoint origin;
  explicit LinkParagraph(ZLinkTarget target = ZLinkTarget(LINK_WORKSHEET, "b.oxw", ""), int linkStyle = 17) {
    paragraph = Add(0, {{NO_STYLE, "See "}});
    auto made = std::make_unique<ZHyperlink>(target.GetKind(), target.GetTarget().Chars(),
                                             target.GetBookmark().Chars(), "chapter");
    made->SetCharStyleNumber(linkStyle);
    link = static_cast<ZHyperlink*>(paragraph->InsertChild(std::move(made), nullptr, INSERT_AFTER));
    paragraph->InsertChild(std::make_unique<ZText>(NO_STYLE, " now"), nullptr, INSERT_AFTER);
    paragraph->Layout(nullptr);
    paragraph->GetAbsolutePosition(&origin);
  }
  // Mouse events at points relative to the paragraph; on: the release lands on the capturing
  // element.
  int Press(int x, int y) {
    ZMouseEvent event;
    event.x = origin.x + x;
    event.y = origin.y + y;
    event.onCapturingElement = 1;
    return link->MouseButtonDown(&event);
  }
  int Release(int x, int y, int on = 1, int control = 0) {
    ZMouseEvent event;
    event.x = origin.x + x;
    event.y = origin.y + y;
    event.onCapturingElement = on;
    event.control = control;
    return link->MouseButtonUp(&event);
  }
};

TEST(Hyperlink, BoxAndActivationPoint) {
  LinkParagraph d;
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{24, 0, true}, {66, 12, true}, {45, 6, true}, {23, 6, false}, {67, 6, false}, {30, 13, false}};
  for (const Case& c : cases)
    EXPECT_EQ(d.link->Contains(d.origin.x + c.x, d.origin.y + c.y), c.inside) << c.x << "," << c.y;
  const ZPoint point = d.link->ActivationPoint();
  EXPECT_EQ(point.x, d.origin.x + 24 + 21);
  EXPECT_EQ(point.y, d.origin.y + 12);
}

TEST(Hyperlink, PressMoveReleaseScripts) {
  // Each script: a press and a release at points relative to the paragraph, whether the release
  // is on the link, the control key; what the window's status shows and what the services did.
  struct Script {
    const char* name;
    int pressX, releaseX, onLink, control;
    int answer;
    const char* status;
    const char* services;
  } scripts[] = {
      // The document has no kernel: a plain click opens in place, control in a new window.
      {"click loads in place", 30, 60, 1, 0, 1, "LINK: [Worksheet] b.oxw; (cleared)", "find 1 /work/sheets/b.oxw"},
      {"release outside the box", 30, 70, 1, 0, 0, "LINK: [Worksheet] b.oxw; (cleared)", ""},
      {"release over another element", 30, 40, 0, 0, 0, "LINK: [Worksheet] b.oxw; (cleared)", ""},
      {"press outside the box", 10, 40, 1, 0, 0, "(cleared)", ""},
      {"control-click opens a window", 30, 30, 1, 1, 1, "LINK: [Worksheet] b.oxw; (cleared)",
       "find 1 /work/sheets/b.oxw; open /work/sheets/b.oxw"},
  };
  for (const Script& s : scripts) {
    LinkParagraph d;
    ZRecordingWindow other;
    d.services.opened = &other;
    d.Forget();
    EXPECT_EQ(d.Press(s.pressX, 6), 1) << s.name;
    EXPECT_EQ(d.window.captured, s.pressX >= 24 ? d.link : nullptr) << s.name;
    ZMouseEvent move;
    move.x = d.origin.x + s.releaseX;
    EXPECT_EQ(d.link->MouseMove(&move), 0) << s.name;
    EXPECT_EQ(d.Release(s.releaseX, 6, s.onLink, s.control), s.answer) << s.name;
    EXPECT_EQ(d.window.captured, nullptr) << s.name;
    EXPECT_EQ(d.Status(), s.status) << s.name;
    EXPECT_EQ(d.Log(), s.services) << s.name;
    EXPECT_EQ(d.window.loadedInPlace.size(), s.answer && !s.control ? 1u : 0u) << s.name;
  }
  // Over the link the pointer is a hand; a release that comes without a press opens nothing.
  LinkParagraph d;
  ZMouseEvent over;
  over.x = d.origin.x + 30;
  over.y = d.origin.y + 2;
  EXPECT_EQ(d.link->MouseOver(&over), 1);
  EXPECT_EQ(d.window.pointers, std::vector<int>{POINTER_LINK});
  EXPECT_EQ(d.Release(30, 6), 0);
  EXPECT_EQ(d.Log(), "");
}

TEST(Hyperlink, ActivationOfEachKind) {
  {
    // Kind 0 does nothing when clicked.
    LinkParagraph d(ZLinkTarget(LINK_NONE, "", ""));
    d.Press(30, 6);
    EXPECT_EQ(d.Release(30, 6), 1);
    EXPECT_EQ(d.Status(), "LINK: no target defined; (cleared)");
    EXPECT_EQ(d.Log(), "");
  }
  {
    // An open window of the worksheet comes to the front and goes to the bookmark; a missing one
    // says so.
    LinkParagraph d(ZLinkTarget(LINK_WORKSHEET, "a.oxw", "here"));
    ZParagraph* marked = d.Add(0, {{NO_STYLE, "target"}});
    marked->SetBookmark("here");
    d.services.windows[{WINDOW_KIND_WORKSHEET, "/work/sheets/a.oxw"}] = &d.window;
    d.link->RunPopupMenuCommand(LINK_COMMAND_OPEN_NEW);
    EXPECT_EQ(d.window.raised, 1);
    EXPECT_EQ(d.caret.Element(), marked);
    d.link->Set(LINK_WORKSHEET, "a.oxw", "gone");
    d.link->RunPopupMenuCommand(LINK_COMMAND_OPEN_HERE);
    ASSERT_EQ(d.boxes.shown.size(), 1u);
    EXPECT_EQ(d.boxes.shown[0].text, LINK_BOOKMARK_MISSING);
    // The user's choice of the menu command shows the target first.
    EXPECT_EQ(d.Status(),
              "LINK: [Worksheet] a.oxw :: here; (cleared); LINK: [Worksheet] a.oxw :: gone; (cleared)");
  }
  {
    // An empty target with a bookmark goes there in the active window.
    LinkParagraph d(ZLinkTarget(LINK_WORKSHEET, "", "here"));
    ZParagraph* marked = d.Add(0, {{NO_STYLE, "target"}});
    marked->SetBookmark("here");
    d.services.active = &d.window;
    d.link->RunPopupMenuCommand(LINK_COMMAND_OPEN_HERE);
    EXPECT_EQ(d.caret.Element(), marked);
    EXPECT_EQ(d.Log(), "");
  }
  {
    // A help topic: its page in this window or a new one; a page that fails goes nowhere further.
    LinkParagraph d(ZLinkTarget(LINK_HELP_TOPIC, "sin", "b1"));
    d.link->RunPopupMenuCommand(LINK_COMMAND_OPEN_HERE);
    d.services.helpAnswer = 0;
    d.link->RunPopupMenuCommand(LINK_COMMAND_OPEN_NEW);
    EXPECT_EQ(d.Log(), "find 2 sin; help sin here; find 2 sin; help sin new");
    // Without an active window the bookmark is sought in this one; after a failed page nowhere.
    EXPECT_EQ(d.boxes.shown.size(), 1u);
  }
  {
    // From a help document the topic left goes into the history, unless it is the chooser.
    LinkParagraph d(ZLinkTarget(LINK_HELP_TOPIC, "cos", ""));
    struct HelpDocument : ZDocument {
      int GetDocumentKind() const override { return DOCUMENT_HELP; }
    } help;
    d.window.document = &help;
    help.SetTitle("sin");
    d.link->RunPopupMenuCommand(LINK_COMMAND_OPEN_HERE);
    help.SetTitle("Help Choice");
    d.link->RunPopupMenuCommand(LINK_COMMAND_OPEN_HERE);
    d.window.document = &d.document;
    d.link->RunPopupMenuCommand(LINK_COMMAND_OPEN_HERE);
    EXPECT_EQ(d.Log(), "history sin; find 2 cos; help cos here; find 2 cos; help cos here; find 2 cos; help cos here");
  }
}

TEST(Hyperlink, EnterShowsTheTargetAndOpensNothing) {
  LinkParagraph d;
  EXPECT_EQ(d.link->Perform(CMD_ENTER, nullptr, nullptr), 1);
  EXPECT_EQ(d.link->Perform(CMD_SET_FORMAT, nullptr, nullptr), 0);
  EXPECT_EQ(d.Status(), "LINK: [Worksheet] b.oxw");
  EXPECT_EQ(d.Log(), "");
}

TEST(Hyperlink, HelpPopupPlacement) {
  EXPECT_EQ(helpPopupWidth(1000, 500), 500);
  EXPECT_EQ(helpPopupWidth(1000, 100), 250);
  EXPECT_EQ(helpPopupWidth(1000, 900), 750);
  EXPECT_EQ(helpPopupWidth(1002, 900), 750);  // whole quarters
  struct Case {
    ZPoint point, contents;
    int width;
    ZRect rect;
  } cases[] = {
      {{500, 300}, {200, 40}, 400, {383, 300, 235, 45}},   // centred under the point
      {{990, 300}, {200, 40}, 400, {760, 300, 235, 45}},   // kept off the right edge
      {{50, 300}, {200, 40}, 400, {5, 300, 235, 45}},      // and off the left one
      {{500, 790}, {600, 40}, 400, {283, 750, 435, 45}},   // text wider than the popup: the popup's width
      {{500, -9}, {200, 40}, 400, {383, 5, 235, 45}},
      {{500, 100}, {200, 900}, 400, {383, 5, 235, 905}},  // taller than the screen: from the top
  };
  for (const Case& c : cases) {
    const ZRect r = helpPopupPlacement(ZPoint{1000, 800}, c.point, c.width, c.contents);
    EXPECT_EQ(r.x, c.rect.x) << c.point.x << "," << c.point.y;
    EXPECT_EQ(r.y, c.rect.y) << c.point.x << "," << c.point.y;
    EXPECT_EQ(r.width, c.rect.width);
    EXPECT_EQ(r.height, c.rect.height);
  }
  // A popup link opens the popup below the link on the screen, with the text as a help document.
  LinkParagraph d(ZLinkTarget(LINK_HELP_POPUP, "A short note.", ""), POPUP_LINK_CHAR_STYLE);
  d.window.screenOffset = ZPoint{100, 50};
  d.window.outputSize = ZPoint{600, 400};
  d.Press(30, 6);
  d.Release(30, 6);
  const ZPoint at = d.link->ActivationPoint();
  const int x = at.x + 100 - (130 + 35) / 2;
  EXPECT_EQ(d.Log(), "popup \"Orvex Library Help\" \"A short note.\" style -1 nesting 1; place " +
                         std::to_string(at.x + 100) + "," + std::to_string(at.y + 50) +
                         " 600x10; layout 600; place " + std::to_string(x) + "," + std::to_string(at.y + 50) +
                         " 165x25; show 1; run");
  EXPECT_EQ(helpPopupNesting, 0);
}

TEST(Hyperlink, SplitKeepsTheTargetAndTakesTheLinkStyle) {
  LinkParagraph d(ZLinkTarget(LINK_HELP_POPUP, "note", "b"), POPUP_LINK_CHAR_STYLE);
  d.ScriptUndoesToFirstTree("split", [&] {
    ZTextTreePosition at(d.link, 0);
    at.GetIndex().value = 3;
    auto* second = dynamic_cast<ZHyperlink*>(d.link->SplitAtPosition(&at));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, d.link);
    EXPECT_STREQ(d.link->GetText(), "cha");
    EXPECT_STREQ(second->GetText(), "pter");
    EXPECT_EQ(d.link->GetCharStyle(), POPUP_LINK_CHAR_STYLE);
    EXPECT_EQ(second->GetCharStyle(), HYPERLINK_CHAR_STYLE);
    EXPECT_EQ(second->GetKind(), LINK_HELP_POPUP);
    EXPECT_STREQ(second->GetTarget().Chars(), "note");
    EXPECT_STREQ(second->GetBookmark().Chars(), "b");
    EXPECT_EQ(d.paragraph->IndexOf(second), 2);
  });
  // Undo put a copy of the link back, in its own style.
  d.link = static_cast<ZHyperlink*>(d.paragraph->ChildAt(1));
  EXPECT_EQ(d.link->GetCharStyle(), POPUP_LINK_CHAR_STYLE);
  // At a mark, at the ends, or in a read-only style nothing is split.
  ZTextTreePosition start(d.link, 0);
  EXPECT_EQ(d.link->SplitAtPosition(&start), d.link);
  ZMark mark;
  mark.Set(d.link, 3);
  EXPECT_EQ(d.link->SplitAtMark(&mark), d.link);
  const int locked = d.CharStyle([](ZCharStyle& s) { s.readOnly = STYLE_ON; });
  d.link->SetCharStyleNumber(locked);
  ZTextTreePosition middle(d.link, 0);
  middle.GetIndex().value = 3;
  EXPECT_EQ(d.link->SplitAtPosition(&middle), d.link);
  EXPECT_EQ(d.paragraph->ChildCount(), 3);
  mark.Clear(0);
  // A copy is a link with the same target.
  auto copy = d.link->Clone();
  auto* copied = dynamic_cast<ZHyperlink*>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_STREQ(copied->GetTarget().Chars(), "note");
}

TEST(ConvertSelection, HyperlinkAndInputRegion) {
  struct Case {
    const char* name;
    int id;
    int editAnswer;
    int answer;
    const char* records;
  } cases[] = {
      {"hyperlink", CONVERT_TO_HYPERLINK, 1, 1,
       "{PARA 0 \"\" 0 \"\" {TEXT -1 2 \"ab\" }{HYPERLNK 17 \"cd\" 0 \"\" \"\" }{TEXT -1 2 \"ef\" }}"},
      {"hyperlink, dialog cancelled", CONVERT_TO_HYPERLINK, 0, 1,
       "{PARA 0 \"\" 0 \"\" {TEXT -1 2 \"ab\" }{TEXT -1 2 \"cd\" }{TEXT -1 2 \"ef\" }}"},
      {"input region", CONVERT_TO_INPUT, 1, 1,
       "{PARA 0 \"\" 0 \"\" {TEXT -1 2 \"ab\" }{MPLTEXT 1 0 2 \"cd\" }{TEXT -1 2 \"ef\" }}"},
      {"another id", 2599, 1, 0, "{PARA 0 \"\" 0 \"\" {TEXT -1 6 \"abcdef\" }}"},
  };
  for (const Case& c : cases) {
    LinkDoc d;
    d.window.editAnswer = c.editAnswer;
    ZParagraph* p = d.Add(0, {{NO_STYLE, "abcdef"}});
    ZText* t = d.Text(p, 0);
    t->SelectTextRange(2, 4);
    d.tree.undo()->BeginGroup("Convert", &d.caret, 0);
    int id = c.id;
    EXPECT_EQ(t->Perform(CMD_CONVERT, &id, nullptr), c.answer) << c.name;
    d.tree.undo()->EndGroup(&d.caret);
    EXPECT_EQ(d.Records(), c.records) << c.name;
    if (c.answer == 0) continue;
    EXPECT_EQ(d.caret.Element(), p->ChildAt(1)) << c.name;
    EXPECT_EQ(d.caret.Offset(), 0) << c.name;
    EXPECT_EQ(d.window.linkEdits, c.id == CONVERT_TO_HYPERLINK ? 1 : 0) << c.name;
    if (c.id == CONVERT_TO_INPUT) {
      EXPECT_EQ(p->ChildAt(1)->IsActiveInput(), 1);
    }
    while (d.tree.undo()->CanUndo()) d.tree.undo()->Undo(&d.caret);
    EXPECT_EQ(d.Records(), "{PARA 0 \"\" 0 \"\" {TEXT -1 6 \"abcdef\" }}") << c.name;
  }
  // Only the caret: nothing to convert.
  LinkDoc d;
  ZParagraph* p = d.Add(0, {{NO_STYLE, "abcdef"}});
  d.caret.Set(p->ChildAt(0), 3);
  int id = CONVERT_TO_HYPERLINK;
  EXPECT_EQ(d.Text(p, 0)->Perform(CMD_CONVERT, &id, nullptr), 0);
  // A wholly selected text becomes the link itself.
  d.Text(p, 0)->SelectTextRange(0, 6);
  d.Text(p, 0)->SetSelectionState(SELECTION_WHOLE);
  EXPECT_EQ(d.Text(p, 0)->Perform(CMD_CONVERT, &id, nullptr), 1);
  EXPECT_EQ(d.Records(), "{PARA 0 \"\" 0 \"\" {HYPERLNK 17 \"abcdef\" 0 \"\" \"\" }}");
}

}  // namespace
