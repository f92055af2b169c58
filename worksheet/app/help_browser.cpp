// The help browser's columns, layout, splitter and synchronising, and the popups' closing rule.
#include "worksheet/app/help_browser.h"

#include "worksheet/app/help_manager.h"

// Computes the browser's geometry and keeps its columns in step with the page shown. Choosing a
// folder fills the next column, and choosing a page loads it; a page that arrives another way goes
// through Synchronise, which rebuilds the columns from the topic's location. loadingFromBrowser
// tells the two apart, so the browser's own loading leaves the columns alone. Entries live in
// their column's arena, so refilling a column ends the life of those found in it before.
ZHelpBrowserLayout helpBrowserLayout(int w, int h, double fraction) {
  ZHelpBrowserLayout layout;
  layout.split = static_cast<int>(fraction * h);
  if (h < HELP_SPLITTER_HEIGHT) return layout;
  const int a = layout.split;
  layout.laidOut = true;
  layout.splitter = {0, a, w, HELP_SPLITTER_HEIGHT};
  layout.pane = {0, 0, w, a};
  const int gaps = (HELP_BROWSER_COLUMNS - 1) * HELP_COLUMN_GAP;
  const int c = (w - gaps) / HELP_BROWSER_COLUMNS;
  for (int i = 0; i < HELP_BROWSER_COLUMNS - 1; ++i) layout.columns[i] = {(c + HELP_COLUMN_GAP) * i, 0, c, a};
  // The last column takes the pixels the division leaves over. For w = 600 the gaps are 12 and c
  // is 117, so columns start at 0, 120, 240 and 360, and the last starts at 480 and is 120 wide.
  const int last = (HELP_BROWSER_COLUMNS - 1) * c + gaps;
  layout.columns[HELP_BROWSER_COLUMNS - 1] = {last, 0, w - last, a};
  layout.status = {0, h - (HELP_STATUS_LINE_HEIGHT + 1), w, HELP_STATUS_LINE_HEIGHT + 1};
  // The document fills what lies between splitter and status line: with h = 400 and a = 200 it
  // starts at 205 and is 180 high, ending at 385 where the status line begins.
  layout.document = {0, a + HELP_SPLITTER_HEIGHT, w,
                     h - a - HELP_SPLITTER_HEIGHT - (HELP_STATUS_LINE_HEIGHT + 1)};
  return layout;
}

double helpBrowserSplit(int position, int height, double current) {
  if (height == 0) return current;
  // The cast keeps the division from being done in integers. Position 10 of 400 gives 0.025, which
  // is raised to 0.05.
  double fraction = static_cast<double>(position) / height;
  if (fraction < HELP_SPLIT_MIN) fraction = HELP_SPLIT_MIN;
  if (fraction > HELP_SPLIT_MAX) fraction = HELP_SPLIT_MAX;
  return fraction;
}

double& helpBrowserSharedFraction() {
  static double fraction = 0.3;
  return fraction;
}

// ---- Columns ----

ZHelpBrowserColumn::ZHelpBrowserColumn() { arena_init(&arena_, ARENA_ALIGN8, HELP_BROWSER_ARENA); }

ZHelpBrowserColumn::~ZHelpBrowserColumn() { arena_release(&arena_); }

// The arena keeps its memory here; the next Fill or the destructor gives it back.
void ZHelpBrowserColumn::Clear() {
  items.clear();
  entries_.clear();
  selected = -1;
  path.clear();
}

void ZHelpBrowserColumn::Fill(HelpSet* database, const std::string& browserPath) {
  items.clear();
  entries_.clear();
  selected = -1;
  path = browserPath;
  // The old entries point into this arena, which is why entries_ is emptied before the release.
  arena_release(&arena_);
  if (database == nullptr) return;
  for (const HelpBrowserEntry* entry = help_browser(database, &arena_, path.c_str()); entry != nullptr;
       entry = entry->next) {
    std::string item = entry->name;
    if (entry->kind == HELP_BROWSER_FOLDER) item += HELP_BRANCH_SUFFIX;
    items.push_back(item);
    // Both lists grow together, so an index into items is also the index of its entry; Find
    // depends on that.
    entries_.push_back(entry);
  }
}

const HelpBrowserEntry* ZHelpBrowserColumn::Find(const std::string& text) const {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return entries_[i];
  return nullptr;
}

// ---- The browser ----

ZHelpBrowser::ZHelpBrowser() : fraction(helpBrowserSharedFraction()) {
  columns[0].Fill(helpManager().GetDatabase(), "");
}

void ZHelpBrowser::ClearColumnsFrom(int index) {
  for (int i = index; i < HELP_BROWSER_COLUMNS; ++i) columns[i].Clear();
}

void ZHelpBrowser::SelectInColumn(int index, const std::string& text) {
  ZHelpBrowserColumn& column = columns[index];
  // The text must match as listed, so the folder "plot..." and the page "plot" are told apart.
  const HelpBrowserEntry* entry = column.Find(text);
  if (entry == nullptr) {
    status.clear();
    return;
  }
  for (std::size_t i = 0; i < column.items.size(); ++i)
    if (column.items[i] == text) column.selected = static_cast<int>(i);
  const std::string name = entry->name;
  const std::string description = entry->description != nullptr ? entry->description : "";
  if (entry->kind == HELP_BROWSER_FOLDER) {
    // A folder chosen in the last column has no column to open into, and only the selection and
    // status line change.
    if (index + 1 < HELP_BROWSER_COLUMNS) {
      const std::string next = column.path.empty() ? name : column.path + "/" + name;
      ClearColumnsFrom(index + 1);
      columns[index + 1].Fill(helpManager().GetDatabase(), next);
    }
  } else {
    ClearColumnsFrom(index + 1);
    const std::string topic = entry->topic != nullptr ? entry->topic : "";
    title = topic;
    loadingFromBrowser = 1;
    MakeHelpPage(topic.c_str(), 0, 1, nullptr, documentWindow, nullptr);
    loadingFromBrowser = 0;
  }
  status = description.empty() ? name : name + " - " + description;
}

void ZHelpBrowser::Synchronise(const char* topic) {
  if (loadingFromBrowser || documentWindow == nullptr || topic == nullptr) return;
  title = topic;
  HelpSet* database = helpManager().GetDatabase();
  char location[HELP_LOCATION_BUFFER];
  if (database == nullptr || help_browser_location(database, topic, location, sizeof location) == nullptr) {
    ClearColumnsFrom(0);
    columns[0].Fill(database, "");
    return;
  }
  std::vector<std::string> components;
  std::string rest = location;
  // The location "a/b/c" gives the components "a", "b" and "c". Column 0 then lists the root with
  // "a..." selected, column 1 lists "a" with "b..." selected, and column 2 lists "a/b" with "c"
  // selected. Components beyond the fifth have no column.
  for (std::size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1))
    components.push_back(rest.substr(0, slash));
  components.push_back(rest);
  std::string prefix;
  ClearColumnsFrom(0);
  for (std::size_t i = 0; i < components.size() && i < HELP_BROWSER_COLUMNS; ++i) {
    ZHelpBrowserColumn& column = columns[i];
    column.Fill(database, prefix);
    const bool last = i + 1 == components.size();
    const std::string item = last ? components[i] : components[i] + HELP_BRANCH_SUFFIX;
    for (std::size_t k = 0; k < column.items.size(); ++k)
      if (column.items[k] == item) column.selected = static_cast<int>(k);
    prefix = prefix.empty() ? components[i] : prefix + "/" + components[i];
  }
}

void ZHelpBrowser::Split(int position, int height) {
  fraction = helpBrowserSplit(position, height, fraction);
  helpBrowserSharedFraction() = fraction;
}

bool ZHelpPopupState::Idle() {
  if (!dismissRequested || closing) return false;
  // Stays set, so later idle passes return false although the request still stands.
  closing = 1;
  return true;
}
