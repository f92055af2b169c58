// Clipboard element lists: rows read from worksheet-format text, looked up by the kinds of their
// elements, and their styles merged into the document that takes them.
#include "worksheet/model/clipboard_list.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "worksheet/app/error_frames.h"
#include "worksheet/files/limits.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/style_table.h"
#include "worksheet/model/services.h"

// ---- Rows ----

void ZElementVector::Cover(int index) {
  // The new slots are null, so a row may hold gaps that callers must check for.
  if (index >= Count()) items_.resize(static_cast<std::size_t>(index) + 1);
}

ZElement* ZElementVector::At(int index) {
  if (index < 0) return nullptr;
  // Even a read lengthens the row, so a loop over it has to stop at Count rather than at the first
  // null.
  Cover(index);
  return items_[static_cast<std::size_t>(index)].get();
}

void ZElementVector::Append(std::unique_ptr<ZElement> element) { items_.push_back(std::move(element)); }

std::unique_ptr<ZElement> ZElementVector::Take(int index) {
  if (index < 0) return nullptr;
  Cover(index);
  // The slot stays in place as null, so later elements keep their indexes and Count does not
  // change.
  return std::move(items_[static_cast<std::size_t>(index)]);
}

// ---- The list ----

ZElementVectorList::ZElementVectorList() = default;
ZElementVectorList::~ZElementVectorList() = default;

void ZElementVectorList::Clear() {
  rows_.clear();
  styles_.reset();
}

void ZElementVectorList::AddRow() { rows_.push_back(std::make_unique<ZElementVector>()); }

void ZElementVectorList::Append(std::unique_ptr<ZElement> element) {
  // Elements go to the last row, so whoever adds a row redirects what follows.
  if (rows_.empty()) AddRow();
  rows_.back()->Append(std::move(element));
}

ZElementVector* ZElementVectorList::Row(int row) {
  // A missing row is made on demand: asking an empty list for the length of row 5 leaves it with
  // six rows.
  if (row < 0) return nullptr;
  while (row >= RowCount()) AddRow();
  return rows_[static_cast<std::size_t>(row)].get();
}

int ZElementVectorList::RowLength(int row) {
  ZElementVector* r = Row(row);
  return r != nullptr ? r->Count() : 0;
}

ZElement* ZElementVectorList::At(int row, int index) {
  ZElementVector* r = Row(row);
  return r != nullptr ? r->At(index) : nullptr;
}

int ZElementVectorList::TypeAt(int row, int index) {
  ZElement* element = At(row, index);
  return element != nullptr ? element->GetType() : 0;
}

std::unique_ptr<ZElement> ZElementVectorList::Take(int row, int index) {
  ZElementVector* r = Row(row);
  return r != nullptr ? r->Take(index) : nullptr;
}

int ZElementVectorList::FindRowOfTypes(int* row, int t1, int t2, int t3, int t4, int t5, int t6, int t7) {
  const int types[ELEMENT_LIST_TYPE_ARGUMENTS] = {t1, t2, t3, t4, t5, t6, t7};
  for (int r = 0; r < RowCount(); ++r) {
    // Stays true for a row without elements, so an empty row matches any set of types.
    bool all = true;
    for (int i = 0; all && i < RowLength(r); ++i) {
      const int type = TypeAt(r, i);
      all = std::find(std::begin(types), std::end(types), type) != std::end(types);
    }
    if (all) {
      *row = r;
      return 1;
    }
  }
  *row = 0;
  // Callers must compare with 1, since -1 also counts as true.
  return -1;
}

int ZElementVectorList::FindSingleMathRow(int* row) {
  for (int r = 0; r < RowCount(); ++r) {
    // Empty slots count towards the length, so one element beside a gap does not qualify.
    if (RowLength(r) != 1) continue;
    ZElement* element = At(r, 0);
    if (element != nullptr && element->IsMath()) {
      *row = r;
      return 1;
    }
  }
  return 0;
}

int ZElementVectorList::Read(ZInStream& in, int topLevel) {
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  // Representations nest through this reader; content nested deeper than any worksheet is damaged.
  if (depth_ >= RECORD_NESTING_LIMIT) {
    // The record is skipped before the failure is raised, and the depth has not been raised yet.
    in.SkipRecord();
    record_stream_raise(STREAM_READ_FAILED);
  }
  // Counts this call while it runs; a nested representation comes back into Read on the same list.
  struct Nesting {
    int& depth;
    explicit Nesting(int& d) : depth(d) { ++depth; }
    ~Nesting() { --depth; }
  } nesting(depth_);

  // Each call fills a row of its own, which keeps an alternative's elements apart from the main
  // content.
  AddRow();
  ZString first;
  bool haveFirst = false;
  if (topLevel) {
    reader.ClearState();
    styles_ = std::make_unique<ZStyleTable>();
    // The reader only borrows the table; the list goes on owning it.
    reader.styles = styles_.get();
    // Content without a style table goes straight on to its records.
    in.ReadWord(first);
    // The word is already taken from the stream, so it must be passed on, either to the style
    // table or, through haveFirst, to the first record.
    if (styles_->IsStyleTableWord(first))
      styles_->ReadAfter(first, in, reader.maps);
    else
      haveFirst = true;
  }
  bool representations = true;
  for (;;) {
    std::unique_ptr<ZElement> element;
    ZRepresentationTarget* target = representations ? this : nullptr;
    const int more = haveFirst ? reader.ReadElementAfter(first, in, &element, nullptr, target)
                               : reader.ReadElement(in, &element, nullptr, topLevel, target);
    // The word taken in advance belongs to the first record alone.
    haveFirst = false;
    if (!more) break;
    // A record may give no element, as a damaged bitmap does, and reading goes on with the next
    // one.
    if (element == nullptr) continue;
    // Row 0 has to be the last row again before the Append below, or the plain element would land
    // in an alternative's row.
    if (topLevel) {
      // Plain content at the top: the alternatives go, and later ones are skipped.
      while (RowCount() > 1) rows_.pop_back();
      representations = false;
    }
    Append(std::move(element));
  }
  if (topLevel) reader.ClearState();
  return 1;
}

int ZElementVectorList::MergeStylesInto(ZStyleTable* documentStyles) {
  if (styles_ == nullptr || documentStyles == nullptr) return 0;
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  // The tables are merged before the walk, because the elements can only be renumbered once the
  // styles have their places in the document's table.
  documentStyles->MergeStyles(*styles_, reader.maps);
  ZVisitRecord record;
  record.mode = VISIT_BEFORE;
  for (auto& row : rows_)
    for (int i = 0; i < row->Count(); ++i)
      if (ZElement* element = row->At(i)) element->ForEach(&ZElement::VisitTranslateStyles, &record);
  return RowCount();
}

// ---- Sources ----

std::unique_ptr<ZElementVectorList> ZElementVectorList::ReadNew(ZInStream& in) {
  auto list = std::make_unique<ZElementVectorList>();
  // A failure skips the clearing at the end of Read. The reader is shared by all reads, so its
  // state is cleared here, while the list and the table it borrowed still exist.
  if (!runInErrorFrame([&] { list->Read(in, 1); })) {
    ZWorksheetReader::Instance().ClearState();
    return nullptr;
  }
  return list;
}

std::unique_ptr<ZElementVectorList> ZElementVectorList::FromClipboardData(bool primary) {
  ZClipboard* clipboard = applicationServices().clipboard;
  if (clipboard == nullptr || !clipboard->Available(primary)) return nullptr;
  const std::vector<std::uint8_t> data = clipboard->Data(primary);
  if (data.empty()) return nullptr;
  // The data is read up to its first NUL.
  std::vector<char> buffer(data.size() + 1, '\0');
  // The buffer is one byte longer than the data and filled with NULs, so strlen stops inside it
  // even when the data has no NUL. Five bytes with a NUL in third place are read as two.
  std::memcpy(buffer.data(), data.data(), data.size());
  ZInStream in;
  in.OpenBuffer(buffer.data(), std::strlen(buffer.data()));
  return ReadNew(in);
}

std::unique_ptr<ZElementVectorList> ZElementVectorList::FromClipboard() { return FromClipboardData(false); }
std::unique_ptr<ZElementVectorList> ZElementVectorList::FromSelection() { return FromClipboardData(true); }

std::unique_ptr<ZElementVectorList> ZElementVectorList::FromFile(const char* path) {
  ZInStream in;
  // A null path or a file that does not open gives null before any list is made or the reader's
  // state is touched.
  if (path == nullptr || !in.OpenFile(path)) return nullptr;
  return ReadNew(in);
}
