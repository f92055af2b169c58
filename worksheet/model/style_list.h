// A sorted snapshot of a style table's named styles, for the style dialogs' lists and the LaTeX
// export.
#pragma once

#include <cstdint>
#include <vector>

class ZStyleTable;

class ZStyleList {
 public:
  struct Entry {
    const char* name;  // the style's own name, not copied
    int kind;
    std::int16_t number;
  };

  explicit ZStyleList(ZStyleTable& table);
  ~ZStyleList();
  ZStyleList(const ZStyleList&) = delete;
  ZStyleList& operator=(const ZStyleList&) = delete;

  void Clear();
  // Paragraph styles (flags bit 4), then character styles (bit 8), whose kind bits all lie within
  // the flags; sorted by name, paragraph styles first.
  void Fill(int flags);
  // The first entry whose kind has all the bits and whose number is number; -1 when none.
  int Find(int bits, int number) const;

  int Count() const { return static_cast<int>(entries_.size()); }
  const Entry& At(int i) const { return *entries_[static_cast<std::size_t>(i)]; }

 private:
  static constexpr std::size_t GROWTH_STEP = 32;

  ZStyleTable& table_;
  std::vector<Entry*> entries_;
};
