// ZElementVectorList: worksheet content that comes back from the clipboard, the primary
// selection, a memory buffer or a file, read into rows of elements (row 0 the content itself,
// one row per "{NEWREP" alternative representation) with the style table that came with it.
#pragma once

#include <memory>
#include <vector>

#include "worksheet/model/element.h"
#include "worksheet/model/worksheet_reader.h"

class ZInStream;
class ZStyleTable;

// One row: owned elements. Reading an index at or past the count extends the row to hold it,
// the new slots empty.
class ZElementVector {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  ZElement* At(int index);
  void Append(std::unique_ptr<ZElement> element);
  // The element, its slot left empty.
  std::unique_ptr<ZElement> Take(int index);

 private:
  void Cover(int index);
  std::vector<std::unique_ptr<ZElement>> items_;
};

// The most type numbers FindRowOfTypes compares with.
constexpr int ELEMENT_LIST_TYPE_ARGUMENTS = 7;

class ZElementVectorList : public ZRepresentationTarget {
 public:
  ZElementVectorList();
  ~ZElementVectorList() override;
  ZElementVectorList(const ZElementVectorList&) = delete;
  ZElementVectorList& operator=(const ZElementVectorList&) = delete;

  // Every row and element deleted, and the style table.
  void Clear();
  void AddRow();
  // To the last row (a first row is made when there is none).
  void Append(std::unique_ptr<ZElement> element);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  int RowLength(int row);
  ZElement* At(int row, int index);
  int TypeAt(int row, int index);  // 0 for an empty slot
  std::unique_ptr<ZElement> Take(int row, int index);
  ZElementVector* LastRow() { return rows_.empty() ? nullptr : rows_.back().get(); }
  ZStyleTable* Styles() const { return styles_.get(); }

  // The first row, from row 0 on, all of whose elements have one of the types (types not given
  // are 0, which an empty slot has): 1 with the row; else -1 with the row 0.
  int FindRowOfTypes(int* row, int t1 = 0, int t2 = 0, int t3 = 0, int t4 = 0, int t5 = 0, int t6 = 0,
                     int t7 = 0);
  // The first row of exactly one element, a math one: 1 with the row, else 0.
  int FindSingleMathRow(int* row);

  // Appends a row and reads element records into it; at the top level the style table first,
  // and a plain element drops every alternative representation (the rows after row 0). 1.
  int Read(ZInStream& in, int topLevel);
  // Merges the list's run-time styles into the document's table and translates every element's
  // style numbers; the number of rows, or 0 with nothing to merge.
  int MergeStylesInto(ZStyleTable* documentStyles);

  // A "{NEWREP" record's body: a row of its own.
  void ReadRepresentation(ZInStream& in) override { Read(in, 0); }

  // The worksheet's own format on the clipboard or on the primary selection, or a file; null
  // when there is no content or it does not read.
  static std::unique_ptr<ZElementVectorList> FromClipboard();
  static std::unique_ptr<ZElementVectorList> FromSelection();
  static std::unique_ptr<ZElementVectorList> FromFile(const char* path);

 private:
  ZElementVector* Row(int row);
  static std::unique_ptr<ZElementVectorList> FromClipboardData(bool primary);
  static std::unique_ptr<ZElementVectorList> ReadNew(ZInStream& in);

  std::unique_ptr<ZStyleTable> styles_;
  std::vector<std::unique_ptr<ZElementVector>> rows_;
  int depth_ = 0;  // representations being read inside one another
};
