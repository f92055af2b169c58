// The document: device registration and its own end, update holds, layout and drawing for a
// device, the broadcasts over the tree, mark placement, joins and the save and export drivers.
#include "worksheet/model/document.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "kernel/iface/interface.h"
#include "tty/help/words.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/model/composite.h"
#include "worksheet/model/group.h"
#include "worksheet/model/section.h"
#include "worksheet/model/style_list.h"
#include "worksheet/model/view_context.h"

namespace {
constexpr const char* PLATFORM = "IBM INTEL LINUX";
// These two go into the VERSION record of every save. The fields fileMajor_ and fileMinor_ of a
// new document start at the same 3 and 0, so a change here needs the same change there.
constexpr int FILE_MAJOR = 3;
constexpr int FILE_MINOR = 0;

// What a buffer stream holds.
std::string contentsOf(ZOutStream& stream) {
  // The array that GetContents hands out is owned here: it is copied by its length, so zero bytes
  // inside it survive, and then released with delete[].
  char* text = nullptr;
  std::size_t length = 0;
  stream.GetContents(&text, &length);
  std::string contents(text != nullptr ? text : "", length);
  delete[] text;
  return contents;
}

// A null root makes the walk a no-op, so callers may pass root_.get() of an empty document
// unchecked. The record then keeps its starting values: CollectExecGroups, for one, returns its
// null first.
void broadcast(ZElement* root, ZVisitor operation, ZVisitRecord* record) {
  if (root != nullptr) root->ForEach(operation, record);
}

void countSelectedLeaf(ZElement* element, ZVisitRecord* record) { ZElement::CountSelectedLeaves(element, record); }

void markForLayout(ZElement* element, ZVisitRecord*) { ZElement::SetLayoutFlags(element, 0); }

// Searches depth first, and the match is case-sensitive. The whole pattern must lie within one
// text element: a phrase that is split over two neighbours is not found. An empty pattern matches
// the first text element reached.
int containsText(const ZElement* element, const char* pattern) {
  if (element->GetType() == ELEMENT_TEXT) {
    const char* chars = element->GetTextChars();
    const std::string text(chars != nullptr ? chars : "", static_cast<size_t>(element->GetTextLength()));
    if (text.find(pattern) != std::string::npos) return 1;
  }
  const int n = element->ChildCount();
  for (int i = 0; i < n; ++i)
    if (const ZElement* child = element->ChildAt(i); child != nullptr && containsText(child, pattern)) return 1;
  return 0;
}

// Looks at an element before its children, so the outermost match that comes first in document
// order wins. An unselected element cuts off its whole subtree, which relies on a parent reporting
// at least a partial selection when something below it is selected.
ZElement* firstSelectedOfType(ZElement* element, int type) {
  if (element->SelectionState() == SELECTION_NONE) return nullptr;
  if (element->GetType() == type) return element;
  const int n = element->ChildCount();
  for (int i = 0; i < n; ++i)
    if (ZElement* child = element->ChildAt(i))
      if (ZElement* found = firstSelectedOfType(child, type)) return found;
  return nullptr;
}
}  // namespace

// The cast is unchecked: this may only be called during a walk whose record really is a
// ZVisitCollectText, as ScanWords sets up.
void scanText(ZVisitRecord* record, const char* characters) {
  auto* collect = static_cast<ZVisitCollectText*>(record);
  if (collect->scanner != nullptr && characters != nullptr) wordscanner_scan(collect->scanner, characters);
}

ZDocument::ZDocument()
    : styleUndo_(std::make_unique<ZDocumentStyleUndo>(this)),
      styleTable_(std::make_unique<ZStyleTable>(this, styleUndo_.get())),
      bookmarks_(std::make_unique<ZBookmarkList>(this)),
      undo_(std::make_unique<ZUndoList>(this)) {
  // The default of 15 stands only where there is no settings store; with one, whatever GetInt
  // returns for the key becomes the limit.
  int limit = DEFAULT_UNDO_LIMIT;
  if (ZSettingsStore* settings = applicationServices().settings)
    limit = settings->GetInt("Options", "UndoBufferLength");
  undo_->SetLimit(limit);
}

ZDocument::~ZDocument() {
  // The tree goes first: its elements tell the document they go while the lists still stand.
  root_.reset();
  undo_.reset();
  bookmarks_.reset();
  // styleUndo_ is not reset here. It goes with the remaining members after this body, so it
  // outlives the table that keeps a pointer to it.
  styleTable_.reset();
}

// Only a section gets the link back to the document; any other root is stored without one. The
// assignment destroys the former tree, so pointers into it end here, and a null root leaves the
// document empty.
void ZDocument::SetRoot(std::unique_ptr<ZElement> root) {
  if (auto* section = dynamic_cast<ZSection*>(root.get())) section->SetDocument(this);
  root_ = std::move(root);
}

void ZDocument::AppendDocumentEnd() {
  if (root_ == nullptr) return;
  // Must stand before the insert, since its scope is what keeps the new element off the undo list.
  ZUndoSuspend suspended;
  root_->InsertChild(std::make_unique<ZDocumentEnd>(), nullptr, INSERT_AFTER);
}

// Both back pointers are aimed at this document before the table takes its place, because a table
// kept for undo may have been set up with others. The assignment destroys the old table, so style
// pointers taken from it must not be used afterwards.
void ZDocument::InstallStyleTable(std::unique_ptr<ZStyleTable> table) {
  if (table == nullptr) return;
  table->SetDocument(this);
  table->SetUndoRecorder(styleUndo_.get());
  styleTable_ = std::move(table);
}

void ZDocument::ReplaceStyleNumber(int kind, std::int16_t number, std::int16_t replacement) {
  if (root_ == nullptr) return;
  // The root is passed explicitly because a null subtree would make ReplaceStyle work on the
  // selection only. Any kind other than STYLE_PARAGRAPH counts as a character style.
  ReplaceStyle(kind == STYLE_PARAGRAPH ? 1 : 0, number, replacement, root_.get());
}

void ZDocument::DropCharacterFont(const ZStyleKey& key) {
  ForgetFontInViews(ZFontKey{key.character, key.paragraph, key.override_style});
}

// ---- Devices ----

void ZDocument::AddView(ZOutputDevice* device) {
  // There is no check for duplicates: a device added twice is listed twice, hears each
  // notification twice and needs two RemoveView calls.
  ++viewCount_;
  views_.push_back(device);
}

int ZDocument::RemoveView(ZOutputDevice* device) {
  for (auto it = views_.begin(); it != views_.end(); ++it) {
    if (*it != device) continue;
    views_.erase(it);
    break;
  }
  // A device that goes must not stay the one the tree is laid out for.
  if (device == currentDevice_) currentDevice_ = nullptr;
  // The test sees the count before the decrement, so 1 means the last device has just gone, while
  // 2 leaves the document alive with one. The document must have been created with new, no member
  // may be touched after the delete, and a caller that gets 0 must drop its pointer.
  if (viewCount_-- == 1) {
    delete this;
    return 0;
  }
  return 1;
}

int ZDocument::HasView(const ZOutputDevice* device) const {
  for (const ZOutputDevice* view : views_)
    if (view == device) return 1;
  return 0;
}

void ZDocument::SetFileName(const char* name) {
  // The name is stored before the devices are told, so one that reads it back sees the new one. A
  // null or empty name reaches them as a null pointer, because that is how GetFileName reports an
  // empty string.
  fileName_ = name != nullptr ? name : "";
  for (ZOutputDevice* view : views_) view->FileNameChanged(GetFileName());
}

void ZDocument::NotifyViewsModified(ZElement* change) {
  // The flag is set first, so a device that asks IsModified during the notification gets 1. The
  // callback must not register or remove a device, as that would invalidate the loop over views_.
  modified_ = 1;
  for (ZOutputDevice* view : views_) view->DocumentChanged(change);
}

void ZDocument::ForgetFontInViews(const ZFontKey& key) {
  for (ZOutputDevice* view : views_) view->ForgetFont(key);
}

void ZDocument::FlushFontsInViews(int paraStyle) {
  for (ZOutputDevice* view : views_) view->FlushFonts(paraStyle);
}

ZDocumentWindow* ZDocument::GetDocumentWindow() const {
  // The current device is the one Format last laid the tree out for. It is null before the first
  // Format and after that device is removed, so callers have to expect null from here and from
  // everything built on it, GetView and GetCaret included.
  if (currentDevice_ == nullptr || !currentDevice_->IsDocumentWindowDevice()) return nullptr;
  return currentDevice_->GetDocumentWindow();
}

ZPlotWindow* ZDocument::GetPlotWindow() const {
  if (currentDevice_ == nullptr || !currentDevice_->IsPlotWindowDevice()) return nullptr;
  return currentDevice_->GetPlotWindow();
}

ZViewContext* ZDocument::GetView() const {
  // A document window without a view context does not end the search; the plot window is asked
  // next.
  if (ZDocumentWindow* window = GetDocumentWindow())
    if (ZViewContext* view = window->GetViewContext()) return view;
  if (ZPlotWindow* window = GetPlotWindow()) return window->GetViewContext();
  return nullptr;
}

ZCaret* ZDocument::GetCaret() const {
  ZViewContext* view = GetView();
  return view != nullptr ? view->GetCaret() : nullptr;
}

// ---- Updates, layout and drawing ----

void ZDocument::HoldUpdates(int release) {
  // Zero takes a hold and any other value releases one. Two holds followed by two releases take
  // holds_ through 1, 2, 1, 0, and only the final step to 0 calls Update.
  if (!release) {
    ++holds_;
    return;
  }
  if (holds_ <= 0) return;  // a release without its hold
  if (--holds_ == 0) Update();
}

void ZDocument::Update() {
  if (root_ != nullptr) root_->Layout(nullptr);
}

void ZDocument::Format(ZOutputDevice* device, int width, ZRect* extent) {
  // Cached math and resolved styles belong to the former device, so they are dropped when the
  // device changes. The new device is remembered even when there is no tree yet.
  if (device != currentDevice_) {
    ClearCachedState();
    currentDevice_ = device;
  }
  if (root_ == nullptr) return;
  ZVisitRecord record;
  record.mode = VISIT_BEFORE;
  // Every element is marked before Measure runs, so the measuring starts from a fully marked tree.
  // A root that is not composite is marked but not measured, and extent then stays as the caller
  // left it.
  root_->ForEach(&markForLayout, &record);
  if (auto* root = dynamic_cast<ZCompositeElement*>(root_.get())) root->Measure(extent, width);
}

void ZDocument::DrawRange(ZOutputDevice* device, const ZRect& rect) {
  // Positions in the tree hold only for the device it was last laid out for, so another device
  // draws nothing until Format has been called with it.
  if (device == nullptr || device != currentDevice_ || root_ == nullptr) return;
  // Elements may change the drawing state as they draw; the matching PopState gives the device
  // back as it was.
  device->PushState(0, COLOUR_VALUE, 0, LINE_SOLID, 0);
  root_->Draw(0, 0, rect);
  device->PopState();
}

void ZDocument::ClearCachedState() {
  ClearMathFlags(nullptr);
  styleTable_->InvalidateAll();
}

void ZDocument::ClearMathFlags(ZElement* root) {
  ZVisitRecord record;
  record.mode = VISIT_AFTER;
  broadcast(root != nullptr ? root : root_.get(), &ZElement::VisitClearMathCache, &record);
}

void ZDocument::NormalizeParagraphs(ZElement* root) {
  ZVisitRecord record;
  record.mode = VISIT_AFTER;
  broadcast(root != nullptr ? root : root_.get(), &ZElement::VisitNormalize, &record);
}

int ZDocument::CountSelectedLeaves(ZElement* root) {
  ZVisitCounter record;
  // A null root adds VISIT_SELECTED, which limits the walk to the selection; an explicit root is
  // walked without that filter. MarkStylesInUse, CountElementsByType and ReplaceStyle treat a null
  // subtree the same way, so null there does not mean the whole document.
  record.mode = VISIT_BEFORE | (root == nullptr ? VISIT_SELECTED : 0);
  broadcast(root != nullptr ? root : root_.get(), &countSelectedLeaf, &record);
  return record.count;
}

void ZDocument::NotifyShown() {
  ZVisitRecord record;
  record.mode = VISIT_BEFORE;
  broadcast(root_.get(), &ZElement::VisitShown, &record);
}

void ZDocument::BroadcastOp57() {
  ZVisitRecord record;
  record.mode = VISIT_BEFORE;
  broadcast(root_.get(), &ZElement::VisitMathQuery, &record);
}

// ---- Marks and points ----

void ZDocument::LocateMark(ZViewMark* mark, int x, int y) {
  auto* root = dynamic_cast<ZCompositeElement*>(root_.get());
  if (root == nullptr || mark == nullptr) return;
  // The old rectangle is cleared first, so a placement that finds nothing does not leave the
  // previous position in the mark.
  mark->rect = ZRect{};
  root->PlaceMarkAtPoint(mark, x, y);
}

int ZDocument::MoveMarkByPage(ZViewMark* mark, int kind) {
  // The range test relies on the movement codes being consecutive. Within the range the result is
  // 1, whether or not the mark ends up somewhere new.
  if (kind < MOVE_PAGE_UP || kind > MOVE_DOCUMENT_END) return 0;
  const ZRect r = mark->GetRect();
  int x = 0;
  int y = 0;
  switch (kind) {
    case MOVE_PAGE_UP:
    case MOVE_PAGE_DOWN: {
      const int h = currentDevice_ != nullptr ? currentDevice_->PrintableHeight() : 0;
      // Nine tenths of the page height, cut to a whole number: a height of 605 gives 544. Without
      // a device both heights are 0.
      const int most = static_cast<int>(0.9 * h);
      // The remembered column is used rather than the x of the rectangle, so repeated page moves
      // keep to the same column.
      x = mark->column;
      y = kind == MOVE_PAGE_UP ? r.y - h : r.y + h;
      ZRect line;
      // A line taller than the page could hold the mark, as the target would still fall inside it.
      // With h 600, a mark at 1500 and a line from 800 to 1700, page up aims at 900, which is not
      // above the line, so y becomes 800 - 540 - 1 = 259. From 1000, page down aims at 1600 and is
      // moved on to 1700 + 540 + 1 = 2241.
      if (mark->GetLineRect(&line)) {
        if (kind == MOVE_PAGE_UP && y >= line.y) y = line.y - most - 1;
        if (kind == MOVE_PAGE_DOWN && y <= line.y + line.height) y = line.y + line.height + most + 1;
      }
      break;
    }
    case MOVE_LINE_START:
      y = r.y;
      break;
    case MOVE_LINE_END:
      x = FAR_COORDINATE;
      y = r.y;
      break;
    // Nothing to set: x and y still hold their initial 0, the top left corner.
    case MOVE_DOCUMENT_START:
      break;
    // After the range test only MOVE_DOCUMENT_END arrives here.
    default:
      x = FAR_COORDINATE;
      y = FAR_COORDINATE;
      break;
  }
  mark->MoveToPoint(x, y, 0);
  return 1;
}

void ZDocument::PlaceMarkAtSelection(ZViewMark* mark, int end) {
  if (mark == nullptr) return;
  if (root_ != nullptr && root_->SelectionState() != SELECTION_NONE) {
    // The flag is the reverse of the parameter: end 0 passes 1, and any other end passes 0.
    root_->PlaceCaret(mark, end == 0 ? 1 : 0);
    return;
  }
  // Without a selection the mark takes over the caret's position; only the part that ZViewMark
  // declares is copied. With no caret the mark keeps its place, and the caret itself is not copied
  // onto itself.
  if (const ZCaret* caret = GetCaret(); caret != nullptr && caret != mark) *mark = *caret;
}

int ZDocument::HasSelectionOrObjectCaret() {
  if (root_ != nullptr && root_->SelectionState() != SELECTION_NONE) return 1;
  const ZCaret* caret = GetCaret();
  if (caret == nullptr || caret->Element() == nullptr) return 0;
  switch (caret->Element()->GetType()) {
    case 18:
    case 20:
    case 21:
    case 22:
    case 23:
      return 1;
    default:
      return 0;
  }
}

int ZDocument::AcceptsPoint(int x, int y) {
  // This guard also passes when there is only an object caret, but the checks below still need a
  // selected element under the point, so the answer is then 0.
  if (!HasSelectionOrObjectCaret()) return 0;
  ZViewMark mark(this);
  LocateMark(&mark, x, y);
  ZElement* element = mark.Element();
  if (element == nullptr) return 0;
  if (element->SelectionState() == SELECTION_WHOLE) return 1;
  if (element->SelectionState() == SELECTION_PARTIAL) return element->IsMarkInSelection(&mark);
  return 0;
}

int ZDocument::HitTest(int x, int y) {
  ZViewMark mark(this);
  LocateMark(&mark, x, y);
  ZElement* element = mark.Element();
  // The answer is 1 for a point off the selection, nearly the reverse of AcceptsPoint. A point
  // that hits no element counts as off it, a wholly selected element never does, and for the rest
  // the element decides from the mark.
  if (element == nullptr) return 1;
  if (element->SelectionState() == SELECTION_WHOLE) return 0;
  return element->IsMarkOutsideSelection(&mark);
}

ZElement* ZDocument::GetCurrentParagraph() const {
  // The walk begins with the current element itself, so a paragraph that is current is its own
  // answer.
  for (ZElement* e = currentElement_; e != nullptr; e = e->GetParent())
    if (e->GetType() == ELEMENT_PARAGRAPH) return e;
  return nullptr;
}

ZElement* ZDocument::ElementAtPoint(int x, int y, ZPoint* offset) {
  if (offset != nullptr) *offset = ZPoint{};
  return root_ != nullptr ? root_->ElementAtPoint(x, y, offset) : nullptr;
}

// ---- Broadcasts ----

void ZDocument::MarkStylesInUse(ZElement* subtree) {
  if (styleTable_ == nullptr || root_ == nullptr) return;
  // The visits add marks, so those of an earlier call have to go first. The result stays in the
  // style table until the next marking, and WriteWorksheet and ExportLatex read it from there.
  styleTable_->ClearMarks();
  ZVisitRecord record;
  record.mode = VISIT_BEFORE | (subtree == nullptr ? VISIT_SELECTED : 0);
  broadcast(subtree != nullptr ? subtree : root_.get(), &ZElement::VisitMarkStylesInUse, &record);
}

void ZDocument::ScanWords(WordScanner* scanner) {
  ZVisitCollectText record;
  record.scanner = scanner;
  broadcast(root_.get(), &ZElement::VisitCollectText, &record);
}

ZElement* ZDocument::CollectExecGroups(int linkAll, int selectedOnly) {
  ZVisitCollectGroups record;
  record.mode = VISIT_BEFORE | (selectedOnly ? VISIT_SELECTED : 0);
  record.linkAll = linkAll;
  broadcast(root_.get(), &ZElement::VisitCollectGroups, &record);
  return record.first;
}

void ZDocument::CountElementsByType(int* counts, ZElement* subtree) {
  // The caller's array must have room for ELEMENT_TYPE_COUNT entries. It is cleared here, so
  // counts do not add up over calls and an empty document gives zeros.
  for (int i = 0; i < ELEMENT_TYPE_COUNT; ++i) counts[i] = 0;
  ZVisitCountByType record;
  record.mode = VISIT_BEFORE | (subtree == nullptr ? VISIT_SELECTED : 0);
  record.counters = counts;
  broadcast(subtree != nullptr ? subtree : root_.get(), &ZElement::VisitCountByType, &record);
}

void ZDocument::CountCharacters(int* counts) {
  // The array must hold CHARACTER_COUNTERS entries, which are cleared even when there is no tree
  // to walk.
  for (int i = 0; i < CHARACTER_COUNTERS; ++i) counts[i] = 0;
  ZVisitCharacters record;
  record.mode = VISIT_BEFORE;
  record.counters = counts;
  broadcast(root_.get(), &ZElement::VisitCollectCharacters, &record);
}

void ZDocument::ReplaceStyle(int paragraph, int from, int to, ZElement* subtree) {
  ZVisitReplaceStyle record;
  record.mode = VISIT_BEFORE | (subtree == nullptr ? VISIT_SELECTED : 0);
  record.paragraph = paragraph;
  record.from = from;
  record.to = to;
  broadcast(subtree != nullptr ? subtree : root_.get(), &ZElement::VisitReplaceStyle, &record);
}

void ZDocument::PlaceForeignWindows() {
  ZVisitRecord record;
  record.mode = VISIT_BEFORE;
  broadcast(root_.get(), &ZElement::VisitPlaceWindow, &record);
}

// Only foreign objects act on the zoom, and they act on nothing the model keeps.
void ZDocument::ZoomChanged(int, int, int, int) {}

void ZDocument::ForwardToForeignObjects(void* value) {
  ZVisitPerform record;
  record.mode = VISIT_BEFORE;
  record.a = value;
  broadcast(root_.get(), &ZElement::VisitForwardToWindow, &record);
}

void ZDocument::UpdateSources() {
  ZVisitRecord record;
  broadcast(root_.get(), &ZElement::VisitUpdateSource, &record);
}

int ZDocument::FindSectionByHeading(const char* pattern, ZElement** section) {
  *section = nullptr;
  if (root_ == nullptr || pattern == nullptr) return 0;
  // Only direct children of the root are tried, so a section nested in another is not found. Its
  // first child is taken as the heading, and the first section that matches wins. The returned
  // pointer still belongs to the tree.
  const int n = root_->ChildCount();
  for (int i = 0; i < n; ++i) {
    ZElement* child = root_->ChildAt(i);
    if (child == nullptr || child->GetType() != ELEMENT_SECTION) continue;
    const ZElement* heading = child->FirstChild();
    if (heading != nullptr && containsText(heading, pattern)) {
      *section = child;
      return 1;
    }
  }
  return 0;
}

int ZDocument::JoinSelected(int type) {
  if (root_ == nullptr) return 0;
  // With nothing selected the caret's own join command does the work, and it exists for sections
  // and execution groups only; any other type gives 0.
  if (root_->SelectionState() == SELECTION_NONE) {
    ZCaret* caret = GetCaret();
    if (caret == nullptr) return 0;
    if (type == ELEMENT_SECTION) return caret->ForEachElement(CMD_JOIN_SECTIONS);
    if (type == ELEMENT_EXEC_GROUP) return caret->ForEachElement(CMD_JOIN_GROUPS);
    return 0;
  }
  // The root has no sibling to join: the search starts below it.
  ZElement* first = nullptr;
  for (int i = 0; i < root_->ChildCount() && first == nullptr; ++i)
    if (ZElement* child = root_->ChildAt(i)) first = firstSelectedOfType(child, type);
  if (first == nullptr) return 0;
  // Each round joins the next sibling and goes on from the element the join returns, as the old
  // pointer may no longer stand for the result. With A, B and C selected side by side, A takes B
  // and the result takes C. The first sibling of another type, or one not selected, ends the run.
  // A single selected element joins nothing and still gives 1.
  for (;;) {
    ZElement* parent = first->GetParent();
    ZElement* next = parent != nullptr ? parent->NextChild(first) : nullptr;
    if (next == nullptr || next->GetType() != type || next->SelectionState() == SELECTION_NONE) break;
    first = first->JoinWithSibling(INSERT_AFTER);
  }
  return 1;
}

// ---- Saving and exports ----

int ZDocument::WriteWorksheet(ZWorksheetOutput* stream, const ZMark* mark,
                              const ZWritableRecord* viewOptions, int full) {
  return runInErrorFrame([&] {
    stream->PutChars("{VERSION ");
    stream->PutInt(FILE_MAJOR);
    stream->PutInt(FILE_MINOR);
    stream->PutQuoted(PLATFORM);
    char release[32];
    // Gives "3.0", so the record carries the version as two integers and again as a quoted string.
    std::snprintf(release, sizeof release, "%d.%d", FILE_MAJOR, FILE_MINOR);
    stream->PutQuoted(release);
    stream->PutChars("}\n");
    // Saved styles: a full save keeps those in use and every named run-time style; a style-set
    // save keeps every named style.
    if (full) {
      // Has to come before MarkStyles, because it clears all marks before it sets those in use;
      // the other way round, the named run-time styles would be lost.
      MarkStylesInUse(root_.get());
      styleTable_->MarkStyles(STYLE_KIND_CHARACTER | STYLE_KIND_PARAGRAPH | STYLE_KIND_RUNTIME |
                                  STYLE_KIND_NAMED,
                              1);
    } else {
      styleTable_->MarkStyles(STYLE_KIND_CHARACTER | STYLE_KIND_PARAGRAPH | STYLE_KIND_BUILTIN |
                                  STYLE_KIND_RUNTIME | STYLE_KIND_NAMED,
                              1);
    }
    // The style table writes to a ZOutStream while the worksheet takes characters, so the text is
    // collected in memory and then passed on.
    ZOutStream styles;
    styles.OpenBuffer(nullptr, 0);
    styleTable_->Write(styles, true, true);
    const std::string record = contentsOf(styles);
    // Line by line, each already within the record line limit.
    std::size_t start = 0;
    while (start < record.size()) {
      std::size_t end = record.find('\n', start);
      if (end == std::string::npos) end = record.size();
      // The piece includes its newline. For "ab\ncd" the first round sends "ab\n" and moves start
      // to 3; the second finds no newline, sends "cd", which substr cuts at the end of the text,
      // and start 6 ends the loop.
      stream->PutChars(record.substr(start, end + 1 - start).c_str());
      start = end + 1;
    }
    if (full && root_ != nullptr) {
      ZVisitWrite record;
      // Elements are visited both before and after their children, so that a record opened on the
      // way in can be closed on the way out.
      record.mode = VISIT_BEFORE | VISIT_AFTER;
      record.stream = stream;
      root_->ForEach(&ZElement::Write, &record);
      // The mark follows the tree and the view options follow the mark; this order is part of the
      // file's layout.
      if (mark != nullptr) {
        ZOutStream record;
        record.OpenBuffer(nullptr, 0);
        mark->Write(record);
        stream->PutChars(contentsOf(record).c_str());
      }
      if (viewOptions != nullptr) viewOptions->Write(stream);
    }
    stream->PutChars("\n");
  }) ? 1 : 0;
}

int ZDocument::ExportText(ZTextWriter* writer) {
  if (root_ == nullptr) return 0;
  ZVisitTextExport record;
  record.mode = VISIT_BEFORE | VISIT_AFTER;
  record.writer = writer;
  root_->ForEach(&ZElement::WriteText, &record);
  // The writer may still hold the last line, so it is flushed after the walk.
  writer->Flush();
  return 1;
}

namespace {

// The time of an export in ctime's form: SOURCE_DATE_EPOCH when it holds a time (as UTC, so that
// the output repeats anywhere), else the local time now.
std::string exportTime() {
  char text[64] = "";
  std::tm parts{};
  bool known = false;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    errno = 0;
    const long long seconds = std::strtoll(epoch, &end, 10);
    const auto when = static_cast<std::time_t>(seconds);
    // The value counts only if all of it is a number that is not negative, does not overflow and
    // fits time_t. "86400" gives "Fri Jan  2 00:00:00 1970", while "12x" stops at the x and falls
    // back to the local time.
    known = errno == 0 && *end == '\0' && seconds >= 0 && static_cast<long long>(when) == seconds &&
            gmtime_r(&when, &parts) != nullptr;
  }
  if (!known) {
    const std::time_t now = std::time(nullptr);
    // A bare newline still ends the "Generated" comment line, so the LaTeX command written next
    // does not become part of it.
    if (localtime_r(&now, &parts) == nullptr) return "\n";
  }
  if (std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &parts) == 0) return "\n";
  return text;
}

}  // namespace

int ZDocument::ExportLatex(ZLatexWriter* writer, int width, int latex2e, const char* directory,
                           const char* baseName) {
  if (root_ == nullptr) return 0;
  // Preamble mode covers the header, the document class and the style definitions; it is switched
  // off after \begin{document}, before the first element is written.
  writer->SetPreamble(1);
  writer->PutString("%% Created by Orvex V");
  writer->PutString(" ");
  writer->PutString("Release 5");
  writer->PutString(" (");
  writer->PutString(PLATFORM);
  writer->PutString(")\n");
  writer->PutString("%% Source Worksheet: ");
  // Past the line buffer, so that a long title is not broken out of its comment line.
  for (const char* c = GetTitle(); *c != '\0'; ++c) writer->PutChar(*c == '\n' ? ' ' : *c, 1);
  writer->PutString("\n%% Generated: ");
  writer->PutString(exportTime().c_str());
  if (latex2e) {
    writer->PutString("\\documentclass{article}\n");
    writer->PutString("\\usepackage{orvex2e}\n");
  } else {
    writer->PutString("\\documentstyle[orvex209]{article}\n");
  }
  // "Normal", "Text Output" and the default character style need no definition.
  constexpr int NORMAL = 0;
  constexpr int TEXT_OUTPUT = 2;
  // The order matters: first the styles in use are marked, then the three that need no definition
  // are unmarked, and only then does Fill pick the marked ones.
  MarkStylesInUse(root_.get());
  styleTable_->SetParaStyleMark(NORMAL, 0);
  styleTable_->SetParaStyleMark(TEXT_OUTPUT, 0);
  styleTable_->SetCharStyleMark(0, 0);
  ZStyleList used(*styleTable_);
  used.Fill(STYLE_KIND_BUILTIN | STYLE_KIND_RUNTIME | STYLE_KIND_PARAGRAPH | STYLE_KIND_CHARACTER |
            STYLE_KIND_NAMED | STYLE_KIND_MARKED);
  for (int i = 0; i < used.Count(); ++i) {
    const ZStyleList::Entry& entry = used.At(i);
    writer->BeginCommand((entry.kind & STYLE_KIND_PARAGRAPH) != 0 ? "DefineParaStyle" : "DefineCharStyle",
                         nullptr);
    writer->PutStyleName(entry.name);
    writer->EndCommand();
  }
  writer->StartLine("\\begin{document}\n");
  writer->SetPreamble(0);
  // The pictures of the export are PostScript files, whatever the worksheet plots to.
  auto* settings = static_cast<InterfaceSettings*>(GetInterfaceVariables());
  std::string plotDevice;
  std::string plotOutput;
  if (settings != nullptr) {
    // strnlen bounds the copy to the array, so a setting that fills it without a terminating zero
    // is not read past its end.
    plotDevice.assign(settings->plotdevice, strnlen(settings->plotdevice, sizeof settings->plotdevice));
    plotOutput.assign(settings->plotoutput, strnlen(settings->plotoutput, sizeof settings->plotoutput));
    std::snprintf(settings->plotdevice, sizeof settings->plotdevice, "%s", "ps");
  }
  ZVisitLatexExport record;
  record.mode = VISIT_BEFORE | VISIT_AFTER;
  record.writer = writer;
  record.width = width;
  record.latex2e = latex2e;
  record.settings = settings;
  record.baseName = baseName;
  record.directory = directory;
  root_->ForEach(&ZElement::WriteLatex, &record);
  // A walk that stopped inside a paragraph leaves constructs open; the document still ends whole.
  writer->CloseUntil(-1);
  writer->StartLine("\\end{document}\n");
  writer->PutString("%% End of Orvex V Output\n");
  writer->Flush();
  // Both settings are put back, though only the plot device is set above: the walk receives the
  // settings through its record, so the output name can change on the way.
  if (settings != nullptr) {
    std::snprintf(settings->plotdevice, sizeof settings->plotdevice, "%s", plotDevice.c_str());
    std::snprintf(settings->plotoutput, sizeof settings->plotoutput, "%s", plotOutput.c_str());
  }
  return 1;
}

int ZDocument::ExportHtml(const char* path, std::string* errorText) {
  if (root_ == nullptr) return 0;
  // errorText is written without a null check wherever a failure gives a reason. An empty document
  // returns 0 before that and leaves it untouched.
  ZHtmlWriter writer(path);
  ZVisitHtmlExport record;
  record.writer = &writer;
  record.mode = VISIT_BEFORE;
  // Anchors are assigned in a walk of their own, since the contents page is written before the
  // body it refers to.
  root_->ForEach(&ZElement::AssignHtmlAnchor, &record);
  const ZSettingsStore* settings = applicationServices().settings;
  // Frames are the default where there is no settings store; with one, a value of 0 turns them
  // off.
  const int frames = settings == nullptr || settings->GetInt("Exports", "HTML Frames") != 0 ? 1 : 0;
  if (frames) {
    if (!writer.OpenFile("", 0)) {
      *errorText = "Unable to create the main file";
      return 0;
    }
    writer.WriteFrameset();
    // The writer has one file open at a time here, so each is closed before the next is opened:
    // the frameset, the contents, then the body page.
    writer.CloseFile();
    if (!writer.OpenFile(HTML_CONTENTS_SUFFIX, 0)) {
      *errorText = "Unable to create a table of contents";
      return 0;
    }
    writer.WriteHead(0);
    writer.Put("<table width=1000><tr><td>\n");
    record.mode = VISIT_BEFORE | VISIT_AFTER;
    root_->ForEach(&ZElement::WriteHtmlContentsEntry, &record);
    writer.Put("</td></tr></table>\n");
    writer.WriteTail(0);
    writer.CloseFile();
  }
  // With frames the main file already holds the frameset, so the body goes to a page of its own;
  // without them the body is the main file.
  if (!(frames ? writer.OpenPage(writer.GetImageName()) : writer.OpenFile("", 0))) {
    *errorText = "Unable to save the document as HTML";
    return 0;
  }
  writer.WriteHead(0);
  record.mode = VISIT_BEFORE | VISIT_AFTER;
  root_->ForEach(&ZElement::WriteHtml, &record);
  writer.WriteTail(0);
  // Failed is asked only after this last close, so its answer covers the whole export.
  writer.CloseFile();
  // A section's page that could not be made, or a file the disk could not take, leaves the
  // export incomplete: that is a failure, not a success.
  if (writer.Failed()) {
    *errorText = "Unable to save the document as HTML";
    return 0;
  }
  return 1;
}
