// The style name list: a style table's qualifying styles, sorted by name under their kinds.
#include "worksheet/model/style_list.h"

#include <algorithm>
#include <cstring>

#include "worksheet/files/style_table.h"

ZStyleList::ZStyleList(ZStyleTable& table) : table_(table) {}

ZStyleList::~ZStyleList() { Clear(); }

// The list owns its Entry objects but not the names they point to, so the entries can go in any
// order, while a style must outlive the entries made from it.
void ZStyleList::Clear() {
  for (Entry* entry : entries_) delete entry;
  entries_.clear();
}

void ZStyleList::Fill(int flags) {
  Clear();
  auto add = [&](int kind, const char* name, int number) {
    // A kind passes only if it has no bit outside the flags. With flags 12, kinds 4 and 8 pass,
    // but kind 5 fails because 5 & 12 is 4.
    if (kind == 0 || (kind & flags) != kind) return;
    if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.size() + GROWTH_STEP);
    entries_.push_back(new Entry{name, kind, static_cast<std::int16_t>(number)});
  };
  if ((flags & STYLE_KIND_PARAGRAPH) != 0)
    for (int n = 0; n < table_.ParaStyleCount(); ++n)
      if (const ZParaStyle* style = table_.GetParaStyle(n))
        add(table_.ParaStyleKind(n), style->name, n);
  if ((flags & STYLE_KIND_CHARACTER) != 0)
    for (int n = 0; n < table_.CharStyleCount(); ++n)
      if (const ZCharStyle* style = table_.GetCharStyle(n))
        add(table_.CharStyleKind(n), style->name, n);
  // Styles of one kind with equal names keep their table order, because the sort is stable and
  // they were added by rising number.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry* a, const Entry* b) {
    bool a_para = (a->kind & STYLE_KIND_PARAGRAPH) != 0;
    bool b_para = (b->kind & STYLE_KIND_PARAGRAPH) != 0;
    bool a_char = (a->kind & STYLE_KIND_CHARACTER) != 0;
    bool b_char = (b->kind & STYLE_KIND_CHARACTER) != 0;
    if ((a_para && b_para) || (a_char && b_char)) {
      // Byte-wise by name; an unnamed style sorts before every name.
      if (a->name == nullptr || b->name == nullptr) return a->name == nullptr && b->name != nullptr;
      return std::strcmp(a->name, b->name) < 0;
    }
    return a_para && !b_para;
  });
}

// A paragraph style and a character style can share a number, so the bits tell them apart. Bits of
// 0 match an entry of either kind.
int ZStyleList::Find(int bits, int number) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if ((entries_[i]->kind & bits) == bits && entries_[i]->number == number)
      return static_cast<int>(i);
  return -1;
}
