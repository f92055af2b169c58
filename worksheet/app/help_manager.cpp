// The help manager: database path and opening, the help stream, pages and choice pages put into
// windows, navigation, help on a word and the error routines.
#include "worksheet/app/help_manager.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tty/help/query.h"
#include "tty/help/stream_parse.h"
#include "tty/help/words.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/help_limits.h"
#include "worksheet/app/help_dialogs.h"
#include "worksheet/app/help_search.h"
#include "worksheet/app/kernel_messages.h"
#include "worksheet/app/session_document.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/worksheet_file.h"
#include "worksheet/model/hyperlink.h"
#include "worksheet/model/mark.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/section.h"
#include "worksheet/model/services.h"
#include "worksheet/model/text.h"
#include "worksheet/model/undo.h"

namespace hm = help_messages;
namespace fs = std::filesystem;

// Works as a signal between a library call and its error routine: the caller sets it to 1, both
// report routines below clear it to 0, and a 0 after the call means an error was reported.
int helpErrorFlag = 0;
void* helpDialogParent = nullptr;

namespace {

ZHelpWindows* help_windows = nullptr;
// The manager while it exists: the dialogs it deletes at exit ask for it from their destructors.
ZHelpManager* live_manager = nullptr;
// The document whose HELP record is being handled; left set afterwards.
ZSessionDocument* requesting_document = nullptr;

// The help library's message routine while a help-stream record is handled.
int library_stream_error(const char* message) {
  // Sends the message to the document whose record is being handled, so a failing insert or delete
  // reports there and not in an error box.
  reportHelpStreamError(message);
  return 0;
}

// A null message becomes an empty string. The cast to unsigned char is needed because toupper is
// undefined for negative char values other than EOF.
std::string capitalised(const char* message) {
  std::string text = message != nullptr ? message : "";
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// A file name made absolute; the name itself when that fails.
fs::path absolute_path(const fs::path& name) {
  // The error_code overload reports failure without throwing. The normal form matters to HasPath,
  // which compares paths as text: "/a/./b" and "/a/b" both become "/a/b".
  std::error_code error;
  fs::path path = fs::absolute(name, error);
  return error ? name : path.lexically_normal();
}

// The database file of a helpfile directory.
std::string database_file(const char* directory) {
  // Builds the name by the same steps as AddPath, so the directory "/lib/help" gives
  // "/lib/help/orvex.hdb" in both places.
  return absolute_path(fs::path(directory) / HELP_DATABASE_NAME).string();
}

bool file_exists(const std::string& file) {
  // With an error_code a failed query does not throw; it counts as a file that does not exist.
  std::error_code error;
  return fs::exists(file, error);
}

// The heading text of a section: the characters of its heading's text elements.
std::string heading_text(const ZElement* element) {
  std::string text;
  if (element == nullptr) return text;
  if (element->GetType() == ELEMENT_TEXT) {
    // The characters are taken by length, so no terminating null is relied on. Children follow in
    // order, so a heading split over several text elements still compares as one string.
    if (const char* chars = element->GetTextChars())
      text.append(chars, static_cast<std::size_t>(element->GetTextLength()));
  }
  for (int i = 0; i < element->ChildCount(); ++i) text += heading_text(element->ChildAt(i));
  return text;
}

// Offers the list when a prefix appears only once, in order: the help library's nodes.
HelpResult* append_list(HelpResult* first, HelpResult* more) {
  // Links the second list onto the last node of the first and copies nothing, so the nodes must
  // stay alive as long as the joined list is used. Either list may be null.
  if (first == nullptr) return more;
  HelpResult* last = first;
  while (last->next != nullptr) last = last->next;
  last->next = more;
  return first;
}

using NeighbourFn = HelpResult* (*)(HelpSet*, Arena*, const char*);

// Shared body of HelpNext, HelpPrev and HelpParent, which differ in the library query and the
// arena name. The title of the active help document decides where to start; without one, the
// current history entry does. The bell rings if there is no start, no database or no neighbour.
void show_neighbour(int sameWindow, const char* arenaName, NeighbourFn neighbour) {
  Arena arena;
  arena_init(&arena, ARENA_ALIGN8, arenaName);
  const char* current = nullptr;
  if (help_windows != nullptr) {
    ZDocumentWindow* active = help_windows->ActiveDocumentWindow();
    if (active != nullptr && help_windows->ShowsHelpDocument(active))
      if (ZSessionDocument* document = help_windows->DocumentOf(active)) current = document->GetTitle();
  }
  HelpSet* database = helpManager().GetDatabase();
  if (current == nullptr && helpManager().GetHistory() != nullptr)
    current = help_history_current(helpManager().GetHistory());
  HelpResult* next = current != nullptr && database != nullptr ? neighbour(database, &arena, current) : nullptr;
  if (next != nullptr) {
    // The name is copied before the release because the result was made with this arena.
    std::string topic = next->name;
    arena_release(&arena);
    MakeHelpPage(topic.c_str(), sameWindow, 1, nullptr, nullptr, nullptr);
    return;
  }
  arena_release(&arena);
  ringBell();
}

// The move changes the history position itself, so the page is then shown with addToHistory 0.
// Adding it would append a new newest entry and pull the position there. The bell rings at either
// end of the history and when no history exists.
void show_from_history(const char* (*move)(HelpHistory*)) {
  HelpHistory* history = helpManager().GetHistory();
  const char* topic = history != nullptr ? move(history) : nullptr;
  if (topic == nullptr) {
    ringBell();
    return;
  }
  std::string shown = topic;
  MakeHelpPage(shown.c_str(), 1, 0, nullptr, nullptr, nullptr);
}

// The help-stream insertion and deletion: the databases are closed while the file changes.
void stream_insert(HelpRequest& r, Arena* arena) {
  const std::string file = database_file(r.helpfile);
  if (!file_exists(file)) {
    // The flag is 1 before the call and helpLibraryError clears it through reportHelpError. A 0
    // afterwards means creation failed and was already reported, so the insertion is given up with
    // the databases still open.
    helpErrorFlag = 1;
    help_create(file.c_str(), 1, nullptr, helpLibraryError);
    if (helpErrorFlag == 0) return;
  }
  ZHelpManager& manager = helpManager();
  manager.CloseDatabases();
  // A record with a browser name goes to the browser entry and leaves its page text unused;
  // otherwise the page is stored with its parent, aliases and the words of its text, which are
  // collected in the given arena.
  if (r.browser != nullptr) {
    help_add_to_browser(file.c_str(), r.browser, r.topic.c_str(), r.description, library_stream_error);
  } else {
    help_insert(file.c_str(), r.topic.c_str(), static_cast<std::uint32_t>(r.page.size()),
                reinterpret_cast<const std::uint8_t*>(r.page.data()),
                r.has_parent ? r.parent.c_str() : nullptr, r.aliases.empty() ? nullptr : r.aliases.data(),
                help_text_words(arena, r.page), r.description, r.active, library_stream_error);
  }
  manager.OpenDatabases();
}

void stream_delete(const HelpRequest& r) {
  const std::string file = database_file(r.helpfile);
  ZHelpManager& manager = helpManager();
  // As in stream_insert, the close and the reopen bracket the file change. The errors are reported
  // by a routine that returns, so the reopening is reached after a failed deletion too.
  manager.CloseDatabases();
  if (r.browser != nullptr)
    help_delete_from_browser(file.c_str(), r.browser, library_stream_error);
  else
    help_delete(file.c_str(), r.topic.c_str(), library_stream_error);
  manager.OpenDatabases();
}

// A candidate of the choice page. The worksheet has no hyperlink element yet: the topic is shown
// in the link style, and following it waits for that element.
std::unique_ptr<ZElement> makeHelpTopicLink(const char* topic) {
  auto link = std::make_unique<ZHyperlink>(LINK_HELP_TOPIC, topic, "", topic);
  link->SetCharStyleNumber(HELP_CHOICE_LINK_STYLE);
  return link;
}

void help_load_callback(void* user, std::uint32_t nameLength, const char* name, std::uint32_t textLength,
                        const std::uint8_t* text, int active) {
  // The user pointer is the request on the stack of MakeHelpPage, valid only while its help_load
  // call runs.
  ShowHelpPage(static_cast<const ZHelpDisplayRequest*>(user), nameLength, name, textLength, text, active);
}

}  // namespace

void setHelpWindows(ZHelpWindows* windows) { help_windows = windows; }

// The manager is built on the first call and destroyed at program exit. Code that may run during
// that destruction has to use liveHelpManager, which gives null by then and creates nothing.
ZHelpManager& helpManager() {
  static ZHelpManager manager;
  return manager;
}

// Installs the two hooks through which other code reaches help without calling this manager
// directly. Pages opened by the second hook ask for no window reuse and are added to the history.
void connectHelpManager() {
  sessionServices().helpStream = [](Dag record, ZSessionDocument* document) {
    helpManager().helpStream(record, document);
  };
  sessionServices().openHelpPage = [](const char* topic, const char* section) {
    MakeHelpPage(topic, 0, 1, section, nullptr, nullptr);
  };
}

// ---- The manager ----

ZHelpManager* liveHelpManager() { return live_manager; }

ZHelpManager::ZHelpManager() {
  streamArena_ = arena_create(ARENA_ALIGN8, HELP_MANAGER_ARENA);
  // The search state is made first, so that it outlives the manager's destructor, which frees
  // its names and results.
  helpSearchState();
  live_manager = this;
}

// The live pointer is cleared first, so the destructors of the dialogs deleted below find no
// manager to call back. The search results are released last, after the dialogs are gone.
ZHelpManager::~ZHelpManager() {
  live_manager = nullptr;
  CloseDatabases();
  database_ = nullptr;
  help_history_destroy(history_);
  delete topicDialog_;
  delete fullTextDialog_;
  delete historyDialog_;
  arena_destroy(streamArena_);
  ClearPaths();
  releaseHelpSearches();
}

// Opens the databases on first use. A failed opening leaves the pointer null, so the next call
// tries again, and callers must check for null.
HelpSet* ZHelpManager::GetDatabase() {
  if (database_ == nullptr) OpenDatabases();
  return database_;
}

// The history is created by the first successful opening, so asking for it may open the databases.
// It is null as long as no opening has succeeded.
HelpHistory* ZHelpManager::GetHistory() {
  if (database_ == nullptr) OpenDatabases();
  return history_;
}

void ZHelpManager::CloseDatabases() {
  if (database_ != nullptr) help_shutdown(database_);
  database_ = nullptr;
}

// Overwrites the database pointer without shutting down an earlier set, so an open set must be
// closed first, as ReopenDatabases does.
void ZHelpManager::OpenDatabases() {
  // Copies the pointers, not the strings, and makes sure the array ends in null, which FinishPaths
  // may already have added.
  std::vector<const char*> list(paths_.begin(), paths_.end());
  if (list.empty() || list.back() != nullptr) list.push_back(nullptr);
  database_ = help_init(list.data(), helpLibraryError);
  // The history begins with the first successful opening, by whichever way it came.
  if (database_ != nullptr && history_ == nullptr) history_ = help_history_create();
  // The topic and full-text dialogs show data from the databases, so they are refreshed after each
  // attempt to open, successful or not.
  RefreshDialogs(1 | 2);
}

void ZHelpManager::ReopenDatabases() {
  CloseDatabases();
  OpenDatabases();
}

// The list owns its strings, each made with new[] in AddPath. The closing null needs no test,
// since delete[] accepts it.
void ZHelpManager::ClearPaths() {
  for (char* path : paths_) delete[] path;
  paths_.clear();
}

void ZHelpManager::AddPath(const char* directory) {
  const std::string file = absolute_path(fs::path(directory) / HELP_DATABASE_NAME).string();
  // Room is added 32 entries at a time: the capacity is requested as 32 for the first path and as
  // 64 when a 33rd arrives.
  if (paths_.size() == paths_.capacity()) paths_.reserve(paths_.size() + HELP_PATH_GROWTH);
  char* copy = new char[file.size() + 1];
  std::memcpy(copy, file.c_str(), file.size() + 1);
  paths_.push_back(copy);
}

// Closes the list with the current directory and a null, then opens the databases. Directories a
// and b give a, b, the current directory, null. A list that already ends in null is left as it is
// and only reopened, so calling this again adds nothing.
void ZHelpManager::FinishPaths() {
  if (paths_.empty() || paths_.back() != nullptr) {
    std::error_code error;
    const fs::path here = fs::current_path(error);
    AddPath(error ? "." : here.c_str());
    paths_.push_back(nullptr);
  }
  ReopenDatabases();
}

int ZHelpManager::HasPath(const char* file) {
  const fs::path wanted = absolute_path(file);
  // The closing null is part of the list and has to be skipped before a path is built from it.
  for (const char* path : paths_)
    if (path != nullptr && fs::path(path) == wanted) return 1;
  return 0;
}

void ZHelpManager::helpStream(Dag record, ZSessionDocument* document) {
  // Set before anything can fail, because reportHelpStreamError delivers to this document.
  requesting_document = document;
  // Memory from the previous record is dropped here and not at the end of its handling, so the
  // arena holds the words of the last insertion until the next record comes.
  arena_release(streamArena_);
  streamArena_->name = HELP_STREAM_ARENA;
  HelpRequest r;
  if (const char* error = help_parse_request(record, r)) {
    if (document != nullptr) document->DeliverText(OUTPUT_ERROR, error);
    return;
  }
  if (std::strcmp(r.operation, "setpath") == 0) {
    ClearPaths();
    for (const char* directory : r.path_names) AddPath(directory);
    FinishPaths();
  } else if (std::strcmp(r.operation, "display") == 0) {
    // Without a page the topic is looked up in the databases and added to the history. With a page
    // the supplied text is shown directly, under a stock name if no topic was given, and stays out
    // of the history because no stored topic stands behind it.
    if (!r.has_page) {
      MakeHelpPage(r.topic.c_str(), 0, 1, r.section, nullptr, reportHelpStreamError);
    } else {
      ZHelpDisplayRequest request{0, 0, r.section, nullptr};
      const char* topic = r.has_topic ? r.topic.c_str() : HELP_USER_TEXT;
      ShowHelpPage(&request, static_cast<std::uint32_t>(std::strlen(topic) + 1), topic,
                   static_cast<std::uint32_t>(r.page.size()),
                   reinterpret_cast<const std::uint8_t*>(r.page.data()), 0);
    }
  } else if (std::strcmp(r.operation, "insert") == 0) {
    stream_insert(r, streamArena_);
  } else if (std::strcmp(r.operation, "delete") == 0) {
    stream_delete(r);
  } else if (document != nullptr) {
    document->DeliverText(OUTPUT_ERROR, hm::unexpected_operation);
  }
}

// ---- Showing help ----

int MakeHelpPage(const char* topic, int sameWindow, int addToHistory, const char* section,
                 ZDocumentWindow* targetWindow, ZHelpErrorRoutine errorRoutine) {
  if (topic == nullptr) return 0;
  if (errorRoutine == nullptr) errorRoutine = reportHelpError;
  char normal[HELP_TOPIC_BUFFER];
  // Cuts the topic to 255 characters and copies it, since the normalising works in place and the
  // caller's text is const.
  std::snprintf(normal, sizeof normal, "%s", topic);
  help_normalize_topic(normal);
  ZHelpManager& manager = helpManager();
  HelpSet* database = manager.GetDatabase();
  if (database == nullptr) return 0;
  Arena arena;
  arena_init(&arena, ARENA_ALIGN8, HELP_MAKE_PAGE_ARENA);
  int result = 0;
  // An empty topic stands for "help": this one-node list on the stack takes the place of a search
  // result, so the code below treats both alike.
  HelpResult single{0, nullptr, nullptr, HELP_EMPTY_TOPIC};
  HelpResult* candidates = normal[0] == '\0' ? &single : help_search(database, &arena, normal);
  if (candidates == nullptr) {
    HelpResult* offered = help_browse(database, &arena, normal, HELP_BROWSE_FLAGS, HELP_CHOICE_LIMIT);
    const unsigned char first = static_cast<unsigned char>(normal[0]);
    // The browse is repeated with the other case of the first letter, so "Plot" also offers names
    // that begin with "plot". Each browse has its own limit of 1000, so the joined list can reach
    // 2000.
    if (std::isalpha(first)) {
      char variant[HELP_TOPIC_BUFFER];
      std::memcpy(variant, normal, sizeof variant);
      variant[0] = static_cast<char>(std::isupper(first) ? std::tolower(first) : std::toupper(first));
      offered = append_list(offered,
                            help_browse(database, &arena, variant, HELP_BROWSE_FLAGS, HELP_CHOICE_LIMIT));
    }
    if (offered != nullptr) {
      ShowHelpChoice(hm::no_match, normal, offered);
    } else {
      // The format limits the topic to 255 characters and adds 29 of its own, so with the null at
      // most 285 of the 320 bytes are used.
      char message[HELP_TOPIC_BUFFER + 64];
      std::snprintf(message, sizeof message, hm::not_found, normal);
      errorRoutine(message);
    }
  } else if (candidates->next != nullptr) {
    ShowHelpChoice(hm::several_matches, nullptr, candidates);
  } else {
    const std::string key = candidates->name;
    ZDocumentWindow* open = nullptr;
    // A topic that already has a window is brought forward and not loaded again. This lookup is
    // skipped when the caller names a target window, since the page has to go there.
    if (targetWindow == nullptr && help_windows != nullptr) open = help_windows->FindTopicWindow(key.c_str());
    if (open != nullptr) {
      help_windows->BringForward(open);
      if (section != nullptr) OpenHelpSections(help_windows->DocumentOf(open), section, 1);
      if (addToHistory && manager.GetHistory() != nullptr) help_history_add(manager.GetHistory(), normal);
      manager.RefreshDialogs(4);
    } else {
      // The rest of the work happens in ShowHelpPage, reached through the callback, which also
      // adds the history entry for this branch.
      ZHelpDisplayRequest request{addToHistory, sameWindow, section, targetWindow};
      help_load(database, key.c_str(), help_load_callback, &request);
    }
    result = 1;
  }
  // The candidates were made with this arena, so it is released only after the choice page has
  // been built from them.
  arena_release(&arena);
  return result;
}

void ShowHelpPage(const ZHelpDisplayRequest* request, std::uint32_t, const char* topic,
                  std::uint32_t textLength, const std::uint8_t* text, int active) {
  std::string name;
  // An active page opens as a worksheet under its plain topic name and keeps its stored mark and
  // view. Any other page gets the help title in front of its name and loses both.
  if (active == 0) {
    name = kernel_messages::help_title;
    name += ' ';
  }
  name += topic;
  ZInStream in;
  in.OpenBuffer(reinterpret_cast<const char*>(text), textLength);
  if (help_windows != nullptr) help_windows->SetWaitPointer(true);
  ZLoadedWorksheet loaded;
  // Text that cannot be read ends here with the wait pointer restored, before any window or
  // history change.
  if (!ReadWorksheet(in, name.c_str(), &loaded, 0) || loaded.document == nullptr) {
    loaded.Clear();
    if (help_windows != nullptr) help_windows->SetWaitPointer(false);
    return;
  }
  auto* document = static_cast<ZSessionDocument*>(loaded.document);
  document->SetHelpDocument(1);
  if (active == 0) {
    loaded.mark.reset();
    loaded.view.reset();
  }
  // No window shows the document yet, so the sections are set without redrawing. MakeHelpPage
  // passes 1 for a page already on screen.
  if (request->section != nullptr) OpenHelpSections(document, request->section, 0);
  {
    ZUndoSuspend suspended;
    if (help_windows == nullptr) {
      loaded.Clear();
    } else {
      // Hands the document over to the window code. If the pointer stayed in the loaded record,
      // two owners would hold the same document. Without windows it stays there and Clear disposes
      // of it.
      loaded.document = nullptr;
      ZDocumentWindow* active_window = help_windows->ActiveDocumentWindow();
      // The order decides: an active page gets a worksheet window, then comes the caller's target,
      // then the active window if reuse was asked for and it shows help, and last a new browser.
      if (active != 0) {
        help_windows->OpenWorksheetWindow(document, std::move(loaded.mark), std::move(loaded.view));
      } else if (request->targetWindow != nullptr) {
        help_windows->ReplaceDocument(request->targetWindow, document);
      } else if (request->sameWindow && active_window != nullptr &&
                 help_windows->ShowsHelpDocument(active_window)) {
        help_windows->ReplaceDocument(active_window, document);
      } else {
        help_windows->OpenHelpBrowser(document, topic);
      }
    }
  }
  if (help_windows != nullptr) help_windows->SetWaitPointer(false);
  ZHelpManager& manager = helpManager();
  if (request->addToHistory && manager.GetHistory() != nullptr) help_history_add(manager.GetHistory(), topic);
  // Refreshes the history dialog even when nothing was added.
  manager.RefreshDialogs(4);
}

void ShowHelpChoice(const char* message, const char* typedTopic, const HelpResult* candidates) {
  ZUndoSuspend suspended;
  auto* document = new ZSessionDocument(kernel_messages::help_title);
  auto root = std::make_unique<ZSection>();
  root->SetDocument(document);
  auto text = std::make_unique<ZParagraph>();
  text->InsertChild(std::make_unique<ZText>(-1, message), nullptr, 0);
  root->InsertChild(std::move(text), nullptr, 0);
  auto links = std::make_unique<ZParagraph>();
  const std::size_t typedLength = typedTopic != nullptr ? std::strlen(typedTopic) : 0;
  bool firstLink = true;
  for (const HelpResult* candidate = candidates; candidate != nullptr; candidate = candidate->next) {
    // With a typed prefix, names that have a comma after the prefix are left out. For "plot",
    // "plot3d" stays and "plot,color" goes; for "plot,c", "plot,color" stays, because only the
    // rest "olor" is searched. Without a typed topic every candidate is listed.
    if (typedTopic != nullptr && std::strlen(candidate->name) > typedLength &&
        std::strchr(candidate->name + typedLength, ',') != nullptr)
      continue;
    // The space goes before each link but the first, so candidates that were skipped leave no
    // stray spaces.
    if (!firstLink) links->InsertChild(std::make_unique<ZText>(-1, " "), nullptr, 0);
    links->InsertChild(makeHelpTopicLink(candidate->name), nullptr, 0);
    firstLink = false;
  }
  root->InsertChild(std::move(links), nullptr, 0);
  document->SetRoot(std::move(root));
  document->AppendDocumentEnd();
  // The window code takes the finished document; with no windows set nobody else holds it, so it
  // is deleted here.
  if (help_windows != nullptr)
    help_windows->OpenHelpBrowser(document, HELP_CHOICE_TITLE);
  else
    delete document;
}

void OpenHelpSections(ZSessionDocument* document, const char* name, int redraw) {
  if (document == nullptr || document->GetRoot() == nullptr) return;
  ZElement* root = document->GetRoot();
  for (int i = 0; i < root->ChildCount(); ++i) {
    ZElement* child = root->ChildAt(i);
    if (child == nullptr || child->GetType() != ELEMENT_SECTION) continue;
    auto* section = static_cast<ZSection*>(child);
    // The first child of a section is taken as its heading. A null name expands every top-level
    // section; otherwise those whose heading does not match exactly are collapsed. "usage" also
    // expands the section that is the root's first child, whatever its heading says.
    const bool expand = name == nullptr || heading_text(section->ChildAt(0)) == name ||
                        (std::strcmp(name, "usage") == 0 && i == 0);
    if (expand)
      section->Expand(redraw);
    else
      section->Collapse(redraw);
  }
}

void HelpNext(int sameWindow) { show_neighbour(sameWindow, HELP_NEXT_ARENA, help_next_topic); }
void HelpPrev(int sameWindow) { show_neighbour(sameWindow, HELP_PREV_ARENA, help_previous_topic); }
void HelpParent(int sameWindow) { show_neighbour(sameWindow, HELP_PARENT_ARENA, help_parent_topic); }
void HelpBack() { show_from_history(help_history_back); }
void HelpForward() { show_from_history(help_history_forward); }

// Searches for the topic as given, without the normalising that MakeHelpPage does, so callers pass
// it in the form the database uses. Without a database the answer is 0.
int HelpTopicExists(const char* topic) {
  HelpSet* database = helpManager().GetDatabase();
  if (database == nullptr || topic == nullptr) return 0;
  Arena arena;
  arena_init(&arena, ARENA_ALIGN8, HELP_TOPIC_EXISTS_ARENA);
  const int found = help_search(database, &arena, topic) != nullptr ? 1 : 0;
  arena_release(&arena);
  return found;
}

void showIntroductionOnce(int* lastRevisionStartup) {
  // A negative value means the introduction is still to be shown. The value becomes 0 before the
  // page opens, so later calls with the same variable return here.
  if (*lastRevisionStartup >= 0) return;
  *lastRevisionStartup = 0;
  MakeHelpPage(HELP_INTRODUCTION, 0, 1, nullptr, nullptr, nullptr);
}

// ---- Error routines ----

int helpLibraryError(const char* message) {
  reportHelpError(message);
  return 0;
}

// Clears the error flag, which stream_insert reads after help_create, and shows the box over the
// window in helpDialogParent, so a dialog can have errors appear above itself.
void reportHelpError(const char* message) {
  const std::string text = capitalised(message);
  helpErrorFlag = 0;
  showErrorBox(text.c_str(), helpDialogParent);
}

void reportHelpStreamError(const char* message) {
  const std::string text = capitalised(message);
  helpErrorFlag = 0;
  // Without a requesting document the message is dropped, but the flag has been cleared all the
  // same.
  if (requesting_document != nullptr) requesting_document->DeliverText(OUTPUT_ERROR, text.c_str());
}
