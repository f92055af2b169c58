// The help dialogs' behaviour, and the help manager's opening, synchronising and refreshing of
// the search dialogs.
#include "worksheet/app/help_dialogs.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "worksheet/app/error_frames.h"
#include "worksheet/app/help_history.h"
#include "worksheet/app/help_limits.h"
#include "worksheet/app/help_manager.h"
#include "worksheet/app/help_search.h"
#include "worksheet/model/services.h"

namespace hm = help_messages;
namespace fs = std::filesystem;

namespace {

// Runs the help dialogs on two shared pieces: the help manager, whose slots point at the open
// search dialogs, and the search state, which keeps pattern, query and results beyond the life of
// a dialog. Init refuses to open without a database, edits are written through to the search
// state, and Apply and OK hand the choice to ShowTopic. Search dialogs delete themselves on Close
// and empty their slot in the destructor. The dialogs for saving and removing a page have no slot
// and check their fields before acting.
char lower_first(const std::string& text) {
  return text.empty() ? 0 : static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
}

template <class Dialog>
void open_dialog(Dialog*& slot) {
  delete slot;  // its destructor clears the slot
  auto* dialog = new Dialog();
  // The slot is filled before Init, so anything Init reaches through the manager finds the new
  // dialog. When Init returns 0, the delete empties the slot again through the destructor.
  slot = dialog;
  if (!dialog->Init()) {
    delete dialog;
    return;
  }
  dialog->shown = 1;
}

}  // namespace

// ---- The manager's control of the dialogs ----

void ZHelpManager::OpenDialogs(int flags) {
  // The flags are bits, so one call can open several dialogs.
  if (flags & HELP_DIALOG_TOPIC) open_dialog(topicDialog_);
  if (flags & HELP_DIALOG_FULL_TEXT) open_dialog(fullTextDialog_);
  if (flags & HELP_DIALOG_HISTORY) open_dialog(historyDialog_);
}

void ZHelpManager::SyncDialogs(int flags) {
  if ((flags & HELP_DIALOG_TOPIC) && topicDialog_ != nullptr) topicDialog_->sameWindowBox = sameWindow_;
  if ((flags & HELP_DIALOG_FULL_TEXT) && fullTextDialog_ != nullptr) fullTextDialog_->sameWindowBox = sameWindow_;
  if ((flags & HELP_DIALOG_HISTORY) && historyDialog_ != nullptr) historyDialog_->sameWindowBox = sameWindow_;
}

void ZHelpManager::RefreshDialogs(int flags) {
  // Searching again needs the databases: without them it would try to open them, and refresh.
  if (flags & HELP_DIALOG_TOPIC) {
    // Forgotten even when no dialog is open, so that the next one does not list names from before
    // the change.
    forgetHelpTopicNames();
    if (topicDialog_ != nullptr && database_ != nullptr) topicDialog_->Refresh();
  }
  if (flags & HELP_DIALOG_FULL_TEXT) {
    forgetHelpFullTextResults();
    if (fullTextDialog_ != nullptr && database_ != nullptr) fullTextDialog_->Search();
  }
  // The history list needs no check for a database, because Fill reads only the manager's history.
  if ((flags & HELP_DIALOG_HISTORY) && historyDialog_ != nullptr) historyDialog_->Fill();
}

void closeHelpDialogs() {
  ZHelpManager& manager = helpManager();
  // Each destructor empties its own slot, so a second call deletes only null pointers.
  delete manager.TopicDialog();
  delete manager.FullTextDialog();
  delete manager.HistoryDialog();
}

// ---- Common ----

void ZHelpSearchDialog::ClickSameWindow(int on) {
  sameWindowBox = on;
  *helpManager().GetSameWindow() = on;
  // SyncDialogs copies the manager's setting into each open dialog, so the setting has to be
  // stored first.
  helpManager().SyncDialogs(HELP_DIALOG_TOPIC | HELP_DIALOG_FULL_TEXT | HELP_DIALOG_HISTORY);
}

void ZHelpSearchDialog::Close() {
  shown = 0;
  // The object is gone after this, so a caller must not touch a member once Close returns; the OK
  // methods call it last.
  delete this;
}

int ZHelpSearchDialog::ShowTopic(const std::string& topic, int addToHistory) {
  if (topic.empty()) {
    ringBell();
    return 0;
  }
  // The former parent is saved and put back, so a call made while another is under way leaves the
  // outer one's parent intact.
  void* parent = helpDialogParent;
  helpDialogParent = this;
  const int shownPage = MakeHelpPage(topic.c_str(), *helpManager().GetSameWindow(), addToHistory, nullptr,
                                     nullptr, nullptr);
  helpDialogParent = parent;
  return shownPage;
}

// ---- Topic search ----

ZTopicSearchDialog::~ZTopicSearchDialog() {
  // The manager may already be gone when a dialog is destroyed, and a slot that by now holds
  // another dialog must be left alone.
  if (ZHelpManager* manager = liveHelpManager(); manager != nullptr && manager->TopicDialog() == this)
    manager->TopicDialog() = nullptr;
}

int ZTopicSearchDialog::Init() {
  if (helpManager().GetDatabase() == nullptr) return 0;
  ZHelpSearchState& state = helpSearchState();
  sameWindowBox = *helpManager().GetSameWindow();
  autoSearchBox = state.autoSearch;
  // The search button is enabled only while typing does not search by itself.
  searchEnabled = state.autoSearch ? 0 : 1;
  loadedLetter = lower_first(state.topicPattern);
  field = state.topicPattern;
  // Without automatic search, names loaded earlier are listed again at once; otherwise the list
  // stays empty until the user searches.
  if (state.autoSearch || !state.topicNames.empty()) Refresh();
  return 1;
}

void ZTopicSearchDialog::Type(const char* text) {
  field = text;
  // Stored even when no search follows, so a dialog opened later starts with this text.
  helpSearchState().topicPattern = field;
  if (helpSearchState().autoSearch) Refresh();
}

void ZTopicSearchDialog::Search() {
  helpSearchState().topicPattern = field;
  Refresh();
}

void ZTopicSearchDialog::ClickAutoSearch(int on) {
  autoSearchBox = on;
  helpSearchState().autoSearch = on;
  searchEnabled = on ? 0 : 1;
  if (on) Refresh();
}

void ZTopicSearchDialog::Select(int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  selected = index;
  field = list[static_cast<std::size_t>(index)];
  // The pattern follows the choice but the list is not refreshed, so the other matches stay in
  // view.
  helpSearchState().topicPattern = field;
}

void ZTopicSearchDialog::Apply() { ShowTopic(field, 1); }

void ZTopicSearchDialog::OK() {
  // An empty field simply closes the dialog. Otherwise it closes only when ShowTopic returns 1,
  // leaving the user able to correct the topic.
  if (field.empty() || ShowTopic(field, 1) == 1) Close();
}

void ZTopicSearchDialog::Refresh() {
  list.clear();
  selected = -1;
  ZHelpSearchState& state = helpSearchState();
  const std::string& pattern = state.topicPattern;
  if (pattern.empty()) return;
  // Names are loaded by first letter, ignoring case. Going from "pl" to "plo" only filters the
  // names held, while going on to "sin" loads a new set.
  if (state.topicNames.empty() || lower_first(pattern) != loadedLetter) {
    loadHelpTopicNames(pattern[0]);
    loadedLetter = lower_first(pattern);
  }
  list = helpTopicsMatching(pattern.c_str());
}

// ---- Full-text search ----

ZFullTextSearchDialog::~ZFullTextSearchDialog() {
  if (ZHelpManager* manager = liveHelpManager(); manager != nullptr && manager->FullTextDialog() == this)
    manager->FullTextDialog() = nullptr;
}

int ZFullTextSearchDialog::Init() {
  if (helpManager().GetDatabase() == nullptr) return 0;
  ZHelpSearchState& state = helpSearchState();
  sameWindowBox = *helpManager().GetSameWindow();
  showGoodnessBox = state.showGoodness;
  field = state.fullTextQuery;
  // Results still held, or an empty query, are only listed; a query without results is run.
  if (state.fullTextResults != nullptr || field.empty())
    Fill();
  else
    Search();
  return 1;
}

void ZFullTextSearchDialog::Type(const char* text) {
  field = text;
  helpSearchState().fullTextQuery = field;
}

void ZFullTextSearchDialog::Search() {
  runHelpFullTextSearch(field.c_str());
  Fill();
}

void ZFullTextSearchDialog::ClickShowGoodness(int on) {
  showGoodnessBox = on;
  helpSearchState().showGoodness = on;
  Fill();
}

void ZFullTextSearchDialog::Select(int index) {
  // Stored as given; chosen_result checks the range when the selection is used.
  selected = index;
  okFocused = 1;
}

void ZFullTextSearchDialog::Fill() {
  list = helpFullTextEntries(showGoodnessBox);
  // A refill may change the rows, so an old index would no longer name the same result.
  selected = -1;
}

namespace {

std::string chosen_result(const ZFullTextSearchDialog& dialog) {
  if (dialog.list.empty()) return "";
  // Without a valid selection the first result is taken.
  const std::size_t index =
      dialog.selected >= 0 && dialog.selected < static_cast<int>(dialog.list.size()) ? dialog.selected : 0;
  const std::string& entry = dialog.list[index];
  // The topic is the text before the first space: "plot 87" gives "plot", and an entry without a
  // space is taken whole.
  return entry.substr(0, entry.find(' '));
}

}  // namespace

void ZFullTextSearchDialog::Apply() { ShowTopic(chosen_result(*this), 1); }

void ZFullTextSearchDialog::OK() {
  // Unlike the topic search, this dialog closes whatever ShowTopic returns. The topic is shown
  // first because Close deletes the object.
  ShowTopic(chosen_result(*this), 1);
  Close();
}

// ---- History ----

ZHelpHistoryDialog::ZHelpHistoryDialog() { arena_init(&arena_, ARENA_ALIGN8, HELP_HISTORY_DIALOG_ARENA); }

ZHelpHistoryDialog::~ZHelpHistoryDialog() {
  if (ZHelpManager* manager = liveHelpManager(); manager != nullptr && manager->HistoryDialog() == this)
    manager->HistoryDialog() = nullptr;
  arena_release(&arena_);
}

int ZHelpHistoryDialog::Init() {
  if (helpManager().GetDatabase() == nullptr) return 0;
  sameWindowBox = *helpManager().GetSameWindow();
  Fill();
  return 1;
}

void ZHelpHistoryDialog::Fill() {
  list.clear();
  selected = -1;
  // The former snapshot is released before another is taken from the same arena, so repeated
  // refills do not pile up.
  arena_release(&arena_);
  HelpHistory* history = helpManager().GetHistory();
  if (history == nullptr) return;
  // Inserting at the front reverses the snapshot: a, b, c is listed as c, b, a.
  for (HelpHistorySnapshot* entry = help_history_snapshot(history, &arena_); entry != nullptr; entry = entry->next)
    list.insert(list.begin(), entry->topic);
}

namespace {

std::string chosen_topic(const ZHelpHistoryDialog& dialog) {
  if (dialog.selected >= 0 && dialog.selected < static_cast<int>(dialog.list.size()))
    return dialog.list[static_cast<std::size_t>(dialog.selected)];
  // A single entry needs no selection. With several and none selected the result is empty, and
  // ShowTopic rings the bell.
  if (dialog.list.size() == 1) return dialog.list[0];
  return "";
}

}  // namespace

// The 0 keeps a topic chosen from the history from being added to it again.
void ZHelpHistoryDialog::Apply() { ShowTopic(chosen_topic(*this), 0); }

void ZHelpHistoryDialog::OK() {
  ShowTopic(chosen_topic(*this), 0);
  Close();
}

// ---- Save as help page ----

namespace {

// Saving and removing a page both need a topic and a database: a box says which is missing.
bool topicAndDatabaseGiven(const std::string& topic, const std::string& database) {
  if (topic.empty()) {
    showErrorBox(hm::no_topic_name, nullptr);
    return false;
  }
  if (database.empty()) {
    showErrorBox(hm::no_database_name, nullptr);
    return false;
  }
  return true;
}

}  // namespace

ZSaveHelpPageDialog::ZSaveHelpPageDialog(ZDocument* documentToSave)
    : databases(helpWritableDatabases()), document(documentToSave) {
  // The first writable database is the default; with none, the field is left as it was and the
  // check before saving decides.
  if (!databases.empty()) database = databases[0];
}

void ZSaveHelpPageDialog::SelectDatabase(int index) {
  if (index >= 0 && index < static_cast<int>(databases.size())) database = databases[static_cast<std::size_t>(index)];
}

int ZSaveHelpPageDialog::Save() {
  if (!topicAndDatabaseGiven(topic, database)) return -1;
  const std::string path = helpDatabaseFileOf(database.c_str());
  std::error_code error;
  // The form with an error code does not throw, and a file that cannot be examined counts as
  // missing.
  if (!fs::exists(path, error)) {
    char question[1200];
    std::snprintf(question, sizeof question, hm::create_question, path.c_str());
    if (askQueryBox(question, QUERY_YES_NO) != QUERY_YES) return -1;
    fs::create_directories(fs::path(path).parent_path(), error);
    // A flag found at 0 after help_create counts as failure. Setting it to 1 first keeps an
    // earlier error from being taken for this one.
    helpErrorFlag = 1;
    help_create(path.c_str(), 1, nullptr, helpLibraryError);
    if (helpErrorFlag == 0) return -1;
  }
  // An empty parent is passed as null, while empty aliases are passed as an empty string.
  const int result = SaveHelpPage(document, path.c_str(), topic.c_str(), parent.empty() ? nullptr : parent.c_str(),
                                  aliases.c_str());
  // The note only informs: the page has been handed over for saving by then, and the result is
  // returned unchanged.
  if (!helpManager().HasPath(path.c_str())) {
    char note[1200];
    std::snprintf(note, sizeof note, hm::not_in_libname, fs::path(path).parent_path().c_str());
    showInfoBox(note);
  }
  return result;
}

// ---- Remove a help page ----

ZRemoveHelpPageDialog::ZRemoveHelpPageDialog() : databases(helpWritableDatabases()) {
  if (!databases.empty()) database = databases[0];
}

void ZRemoveHelpPageDialog::SelectDatabase(int index) {
  // An index outside the list leaves the database chosen before in place.
  if (index >= 0 && index < static_cast<int>(databases.size())) database = databases[static_cast<std::size_t>(index)];
}

int ZRemoveHelpPageDialog::Remove() {
  if (!topicAndDatabaseGiven(topic, database)) return -1;
  RemoveHelpPage(database.c_str(), topic.c_str());
  // Tells that both fields were given and the removal was requested, whereas -1 means that one was
  // missing.
  return 1;
}
