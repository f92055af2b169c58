// File dialogs: a folder list, a file list under the chosen filter, a name field and the filters.
#include "kit/filedialog.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kit {

namespace {

namespace fs = std::filesystem;

// Control ids.
constexpr int kFolderLabel = 1, kFolderPath = 2, kFoldersLabel = 3, kFilesLabel = 4,
              kNameLabel = 5, kTypeLabel = 6;
// Ids need to be unique only within a kind, so these may repeat the numbers of the labels above.
constexpr int kFolders = 1, kFiles = 2, kTypes = 3;
constexpr int kName = 1;

// The code below finds these controls by kind and id, and Get throws if an entry's kind or id no
// longer matches.
constexpr ControlSpec kOpenControls[] = {
    {ControlKind::kFixedText, kNameLabel, {12, 14, 110, 24}, "File ~name:"},
    {ControlKind::kEdit, kName, {124, 12, 284, 28}},
    {ControlKind::kFixedText, kFolderLabel, {12, 48, 60, 20}, "Folder:"},
    {ControlKind::kFixedText, kFolderPath, {76, 48, 332, 20}},
    {ControlKind::kFixedText, kFilesLabel, {12, 72, 190, 20}, "F~iles"},
    {ControlKind::kListBox, kFiles, {12, 94, 190, 180}, "", style::kSorted},
    {ControlKind::kFixedText, kFoldersLabel, {218, 72, 190, 20}, "F~olders"},
    {ControlKind::kListBox, kFolders, {218, 94, 190, 180}, "", style::kSorted},
    {ControlKind::kFixedText, kTypeLabel, {12, 288, 110, 24}, "Files of ~type:"},
    {ControlKind::kDropDownListBox, kTypes, {124, 286, 284, 28}},
    {ControlKind::kOkButton, 1, {230, 324, 84, 30}, "~Open", style::kDefault},
    {ControlKind::kCancelButton, 1, {324, 324, 84, 30}, "Cancel"},
};

// Holds a view of the static table above, not a copy. Execute replaces the title.
constexpr DialogSpec kFileDialogSpec{0, "Open", {420, 366}, kOpenControls};

}  // namespace

// True when one of the patterns between semicolons matches the whole name. For "*.txt;*.md" the
// pieces start at 0 and 6, and the loop ends when start reaches 11. Empty pieces are skipped, so
// an empty list matches nothing; spaces around a pattern are not trimmed, and case counts.
bool MatchesFilter(const std::string& patterns, const std::string& name) {
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string pattern = patterns.substr(start, end - start);
    if (!pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
    start = end + 1;
  }
  return false;
}

FileDialog::FileDialog(Window* parent, Mode mode) : parent_(parent), mode_(mode) {}

FileDialog::~FileDialog() = default;

void FileDialog::AddFilter(const std::string& name, const std::string& patterns) {
  filters_.push_back({name, patterns});
}

// The dialog lives only for this call. dialog_ points to it meanwhile, and Fill, FilterChosen and
// Confirm may run only while it does.
std::optional<std::string> FileDialog::Execute() {
  Dialog dialog(parent_, kFileDialogSpec, true);
  dialog_ = &dialog;
  dialog.SetText(!title_.empty() ? title_ : mode_ == Mode::kOpen ? "Open" : "Save As");
  if (mode_ == Mode::kSave) dialog.SetControlText(ControlKind::kOkButton, 1, "~Save");

  auto& types = dialog.Get<ListBox>(ControlKind::kDropDownListBox, kTypes);
  // This list is not sorted, so an entry's position is also its index in filters_; FilterChosen
  // depends on that.
  for (const FileFilter& filter : filters_) types.InsertEntry(filter.name);
  if (filters_.empty()) {
    types.InsertEntry("All Files");
    // The stand-by filter is stored too, so that the positions match and a later Execute does not
    // add it again.
    filters_.push_back({"All Files", "*"});
  }
  auto chosen_filter = std::find_if(filters_.begin(), filters_.end(), [this](const FileFilter& f) {
    return f.name == current_filter_;
  });
  // An unset or unknown filter name falls back to the first filter, which exists by now.
  if (chosen_filter == filters_.end()) chosen_filter = filters_.begin();
  current_filter_ = chosen_filter->name;
  types.SelectEntryPos(int(chosen_filter - filters_.begin()));
  // Set after the first selection, so that selection cannot call FilterChosen; EnterDirectory
  // below fills the lists.
  types.SetSelectHandler([this] { FilterChosen(); });

  auto& files = dialog.Get<ListBox>(ControlKind::kListBox, kFiles);
  auto& folders = dialog.Get<ListBox>(ControlKind::kListBox, kFolders);
  auto& name = dialog.Get<Edit>(ControlKind::kEdit, kName);
  files.SetSelectHandler([&files, &name] { name.SetText(files.GetSelectEntry()); });
  files.SetDoubleClickHandler([this, &files, &name] {
    name.SetText(files.GetSelectEntry());
    Confirm();
  });
  folders.SetDoubleClickHandler([this, &folders] {
    std::string entry = folders.GetSelectEntry();
    // For ".." the joined path still holds the two dots; EnterDirectory resolves them to the
    // folder above.
    if (!entry.empty()) EnterDirectory((fs::path(directory_) / entry).string());
  });
  // Takes the place of the handler from the dialog's constructor, which would end the dialog at
  // once: Confirm may keep it open.
  dialog.Get<PushButton>(ControlKind::kOkButton, 1).SetClickHandler([this] { Confirm(); });

  std::error_code error;
  if (directory_.empty()) directory_ = fs::current_path(error).string();
  EnterDirectory(directory_);
  name.SetText(file_name_);
  // The whole name is selected, so typing replaces it.
  name.SetSelection(0, int(file_name_.size()));
  name.GrabFocus();

  int result = dialog.Execute();
  // Read while the dialog still exists, and after Cancel too, so the next run starts with the text
  // last typed.
  file_name_ = name.GetText();
  dialog_ = nullptr;
  if (Application* app = Application::Current()) app->DrainXEvents();
  if (result != answer::kOk) return std::nullopt;
  return chosen_;
}

// Directory_ changes only once the path is resolved and known to be a folder; otherwise the old
// folder and its lists stay. The stored path is absolute, with links and ".." resolved.
void FileDialog::EnterDirectory(const std::string& directory) {
  std::error_code error;
  fs::path path = fs::weakly_canonical(fs::absolute(directory, error), error);
  if (error || !fs::is_directory(path, error)) return;
  directory_ = path.string();
  Fill();
}

void FileDialog::Fill() {
  auto& files = dialog_->Get<ListBox>(ControlKind::kListBox, kFiles);
  auto& folders = dialog_->Get<ListBox>(ControlKind::kListBox, kFolders);
  dialog_->SetControlText(ControlKind::kFixedText, kFolderPath, directory_);
  files.Clear();
  folders.Clear();
  // The root has no folder above it, so it gets no ".." entry.
  if (fs::path(directory_) != fs::path(directory_).root_path()) folders.InsertEntry("..");
  std::string patterns = "*";
  for (const FileFilter& filter : filters_)
    if (filter.name == current_filter_) patterns = filter.patterns;
  std::error_code error;
  fs::directory_iterator it(directory_, error), end;
  // The error-code form of increment does not throw: a failure ends the loop and leaves the
  // entries read so far.
  for (; !error && it != end; it.increment(error)) {
    std::string entry = it->path().filename().string();
    if (entry.empty() || entry[0] == '.') continue;
    std::error_code kind_error;
    // The test follows symbolic links, so a link to a folder is listed as a folder. It has its own
    // error code, so one unreadable entry does not end the listing.
    if (it->is_directory(kind_error))
      folders.InsertEntry(entry);
    else if (MatchesFilter(patterns, entry))
      files.InsertEntry(entry);
  }
}

void FileDialog::FilterChosen() {
  auto& types = dialog_->Get<ListBox>(ControlKind::kDropDownListBox, kTypes);
  int position = types.GetSelectEntryPos();
  // The position is checked against filters_ before it is used as an index, as a list without a
  // selection may give none.
  if (position < 0 || position >= int(filters_.size())) return;
  current_filter_ = filters_[size_t(position)].name;
  Fill();
}

// OK: a folder's name opens the folder; any other name is the answer.
void FileDialog::Confirm() {
  auto& name_field = dialog_->Get<Edit>(ControlKind::kEdit, kName);
  std::string name = name_field.GetText();
  if (name.empty()) {
    if (Application* app = Application::Current()) app->Beep();
    return;
  }
  // A relative name is taken from the folder shown, not from the process's working directory.
  fs::path path = fs::path(name).is_absolute() ? fs::path(name) : fs::path(directory_) / name;
  std::error_code error;
  if (fs::is_directory(path, error)) {
    EnterDirectory(path.string());
    name_field.SetText("");
    return;
  }
  // The extension is appended as it stands, so it must bring its own dot: with ".txt", "notes"
  // becomes "notes.txt" while "notes.md" is kept. This comes after the folder test, so a folder's
  // name is never extended.
  if (!default_extension_.empty() && !path.has_extension()) path += default_extension_;
  // Tidies "." and ".." by text alone, so the file need not exist. The answer is stored before
  // End, since Execute returns it after the loop.
  chosen_ = path.lexically_normal().string();
  dialog_->End(answer::kOk);
}

}  // namespace kit
