// Tool boxes: layout, painting and the pointer over their items.
#include "kit/toolbox.h"

#include <algorithm>

#include "kit/limits.h"
#include "kit/trace.h"

namespace kit {

namespace {

// Keeps a list of buttons, separators and child controls in rows, and turns pointer events into
// check marks and handler calls. Changes to the list run Layout, which stores a rectangle in the
// items; painting and hit testing read those rectangles. The pointer's state is two positions in
// the list, hot_ and pressed_, with -1 for none. Movement sets the hot item, a press remembers a
// button, and a release over that same button selects it. State changes just invalidate an area;
// the drawing follows when the exposure comes back.
constexpr Color kFace{192, 192, 192};
constexpr Color kLight{255, 255, 255};
constexpr Color kShadow{128, 128, 128};
constexpr Color kCheckedFace{224, 224, 224};
const Font kButtonFont{"Helvetica", 10, false, false};
constexpr int kSeparatorWidth = 6;

}  // namespace

ToolBox::ToolBox(Window* parent, std::span<const ToolEntry> table, int columns)
    : Window(parent), columns_(columns) {
  SetBackground(kFace);
  for (const ToolEntry& entry : table) InsertItem(entry);
}

// Separators are passed over, so an id of 0 does not match one by accident. With duplicate ids the
// first in the list wins.
ToolBox::Item* ToolBox::Find(uint16_t id) {
  for (Item& item : items_)
    if (!item.separator && item.id == id) return &item;
  return nullptr;
}

const ToolBox::Item* ToolBox::Find(uint16_t id) const { return const_cast<ToolBox*>(this)->Find(id); }

uint16_t ToolBox::GetItemId(uint16_t position) const {
  return position < items_.size() && !items_[position].separator ? items_[position].id : 0;
}

uint16_t ToolBox::GetItemPos(uint16_t id) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].separator && items_[i].id == id) return uint16_t(i);
  return kNotFound;
}

// The position is clamped to the list's length, so kNotFound appends: in a box of 5 items, 65535
// becomes 5. Null texts become empty because a std::string cannot be built from null.
void ToolBox::InsertItem(const ToolEntry& entry, uint16_t position) {
  Item item;
  item.id = entry.id;
  item.text = entry.text ? entry.text : "";
  item.help = entry.help ? entry.help : "";
  // Copies the pointer and not the pixels: the image bytes must outlive the item.
  item.bitmap = entry.bitmap;
  item.separator = entry.bits & tool_item::kSeparator;
  item.enabled = !(entry.bits & tool_item::kDisabled);
  item.checked = entry.bits & tool_item::kChecked;
  item.checkable = entry.bits & tool_item::kCheckable;
  items_.insert(items_.begin() + long(std::min<size_t>(position, items_.size())), std::move(item));
  Layout();
}

void ToolBox::InsertWindow(uint16_t id, Window* window, uint16_t position) {
  if (!window || window->GetParent() != this) return;  // a control lives in the box it sits in
  Item item;
  item.id = id;
  item.window = window;
  items_.insert(items_.begin() + long(std::min<size_t>(position, items_.size())), std::move(item));
  // A child window starts unmapped, so it has to be shown here; Layout then moves it to its slot.
  window->Show();
  Layout();
}

void ToolBox::InsertSeparator(uint16_t position) {
  ToolEntry entry;
  entry.bits = tool_item::kSeparator;
  InsertItem(entry, position);
}

void ToolBox::RemoveItem(uint16_t position) {
  if (position >= items_.size()) return;
  // The control is hidden but not destroyed, as the box does not own it.
  if (items_[position].window) items_[position].window->Hide();
  items_.erase(items_.begin() + position);
  // Erasing moves the later items down by one, so the remembered positions would name the wrong
  // items or run past the end.
  hot_ = pressed_ = -1;
  Layout();
}

Window* ToolBox::GetItemWindow(uint16_t id) const {
  const Item* item = Find(id);
  return item ? item->window : nullptr;
}

void ToolBox::EnableItem(uint16_t id, bool enable) {
  Item* item = Find(id);
  if (!item || item->enabled == enable) return;
  item->enabled = enable;
  Invalidate(item->rect);
}

bool ToolBox::IsItemEnabled(uint16_t id) const {
  const Item* item = Find(id);
  return item && item->enabled;
}

void ToolBox::CheckItem(uint16_t id, bool check) {
  Item* item = Find(id);
  if (!item || item->checked == check) return;
  item->checked = check;
  Invalidate(item->rect);
}

bool ToolBox::IsItemChecked(uint16_t id) const {
  const Item* item = Find(id);
  return item && item->checked;
}

std::string ToolBox::GetItemText(uint16_t id) const {
  const Item* item = Find(id);
  return item ? item->text : std::string();
}

void ToolBox::SetHelpText(uint16_t id, const std::string& text) {
  if (Item* item = Find(id)) item->help = text;
}

std::string ToolBox::GetHelpText(uint16_t id) const {
  const Item* item = Find(id);
  return item ? item->help : std::string();
}

void ToolBox::Enable(bool enable) {
  if (enable == enabled_) return;
  enabled_ = enable;
  // The items keep their own enabled flags, so switching the box back on restores each button's
  // earlier state. A press in progress is dropped.
  hot_ = pressed_ = -1;
  Invalidate();
}

// ---- layout

Size ToolBox::ItemSize(const Item& item) {
  // The height of 1 is a placeholder that keeps a separator from setting the row height; Layout
  // stretches it to the tallest item.
  if (item.separator) return {kSeparatorWidth, 1};
  if (item.window) return item.window->GetOutputSizePixel();
  Size inner = {item.bitmap.width, item.bitmap.height};
  if (!item.bitmap.bits) {
    // Text is measured in the font PaintItem draws with, so the font must be set before the two
    // measurements.
    SetFont(kButtonFont);
    inner = {GetTextWidth(item.text), GetTextHeight()};
  }
  return {inner.width + 2 * kToolButtonPadding, inner.height + 2 * kToolButtonPadding};
}

// Works in two passes, since the tallest item of the whole box must be known before anything is
// placed. Every row gets that height. With 2 columns and three items, the third starts again at
// the left margin, one row height down. Separators count as items of a row.
void ToolBox::Layout() {
  std::vector<Size> sizes;
  int tallest = 0;
  for (const Item& item : items_) {
    sizes.push_back(ItemSize(item));
    tallest = std::max(tallest, sizes.back().height);
  }
  int x = kToolBoxMargin, y = kToolBoxMargin, in_row = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (columns_ > 0 && in_row == columns_) {
      x = kToolBoxMargin;
      y += tallest;
      in_row = 0;
    }
    Item& item = items_[i];
    item.rect = {x, y, sizes[i].width, item.separator ? tallest : sizes[i].height};
    if (item.window)  // centred in the row's height
      item.window->SetPosSizePixel({x, y + (tallest - sizes[i].height) / 2}, sizes[i]);
    x += sizes[i].width;
    ++in_row;
  }
  Invalidate();
}

Size ToolBox::CalcWindowSizePixel() {
  // The rectangles are brought up to date first, because the size is read from their right and
  // bottom edges. An empty box yields just the margins. The window itself is not resized.
  Layout();
  Size size{2 * kToolBoxMargin, 2 * kToolBoxMargin};
  for (const Item& item : items_) {
    size.width = std::max(size.width, item.rect.Right() + kToolBoxMargin);
    size.height = std::max(size.height, item.rect.Bottom() + kToolBoxMargin);
  }
  return size;
}

void ToolBox::Resize() { Layout(); }

// Disabled buttons are found too, so they can still be highlighted and their help shown; the
// button handlers test the enabled flag themselves.
int ToolBox::ItemAt(Point at) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].separator && !items_[i].window && items_[i].rect.Contains(at)) return int(i);
  return -1;
}

// ---- painting

void ToolBox::Paint(const Rectangle&) {
  Size size = GetOutputSizePixel();
  Erase({0, 0, size.width, size.height}, kFace);
  SetPen({kShadow, PenStyle::kSolid, 1});
  DrawLine({0, size.height - 1}, {size.width - 1, size.height - 1});
  for (const Item& item : items_) PaintItem(item);
}

void ToolBox::PaintItem(const Item& item) {
  const Rectangle& r = item.rect;
  if (item.window) return;
  if (item.separator) {
    SetPen({kShadow, PenStyle::kSolid, 1});
    DrawLine({r.left + r.width / 2, r.top + 1}, {r.left + r.width / 2, r.Bottom() - 2});
    return;
  }
  // The position comes from the item's address, so the argument must be an element of items_ and
  // not a copy.
  int position = int(&item - items_.data());
  bool live = enabled_ && item.enabled;
  // A held button looks sunk just while the pointer is over it; dragging off it shows that a
  // release there will do nothing.
  bool sunk = item.checked || (live && position == pressed_ && position == hot_);
  bool raised = !sunk && live && position == hot_;
  Erase(r, item.checked ? kCheckedFace : kFace);
  if (sunk || raised) {
    SetPen({sunk ? kShadow : kLight, PenStyle::kSolid, 1});
    DrawLine({r.left, r.Bottom() - 1}, {r.left, r.top});
    DrawLine({r.left, r.top}, {r.Right() - 1, r.top});
    SetPen({sunk ? kLight : kShadow, PenStyle::kSolid, 1});
    DrawLine({r.Right() - 1, r.top}, {r.Right() - 1, r.Bottom() - 1});
    DrawLine({r.left, r.Bottom() - 1}, {r.Right() - 1, r.Bottom() - 1});
  }
  int shift = sunk ? 1 : 0;
  Color ink = live ? kBlack : kShadow;
  if (item.bitmap.bits) {
    // Rows are padded to whole bytes: a width of 20 gives (20 + 7) / 8 = 3 bytes. The pixel at x =
    // 10 is then bit 2 of the row's byte 1.
    int row_bytes = (item.bitmap.width + 7) / 8;
    int left = r.left + (r.width - item.bitmap.width) / 2 + shift;
    int top = r.top + (r.height - item.bitmap.height) / 2 + shift;
    for (int y = 0; y < item.bitmap.height; ++y)
      for (int x = 0; x < item.bitmap.width; ++x)
        if (item.bitmap.bits[y * row_bytes + x / 8] & (1 << (x % 8)))
          Erase({left + x, top + y, 1, 1}, ink);
  } else if (SetFont(kButtonFont)) {
    SetPen({ink, PenStyle::kSolid, 1});
    DrawText({r.left + kToolButtonPadding + shift, r.top + kToolButtonPadding + shift}, item.text);
  }
}

// ---- the pointer

void ToolBox::SetHot(int position) {
  if (position == hot_) return;
  int old = hot_;
  hot_ = position;
  if (old >= 0) Invalidate(items_[size_t(old)].rect);
  if (position >= 0) Invalidate(items_[size_t(position)].rect);
  // The current id is set before the handler runs, since the handler gets just the box and asks it
  // for the id.
  current_ = position >= 0 ? items_[size_t(position)].id : 0;
  if (highlight_) highlight_(*this);
}

void ToolBox::MouseMove(const MouseEvent& event) {
  if (event.leaving) {
    if (!inside_) return;
    inside_ = false;
    // Off every item first, then out of the box: the highlight handler sees id 0 before the
    // deactivate handler is called.
    if (enabled_) SetHot(-1);
    hot_ = -1;
    if (enabled_ && deactivate_) deactivate_(*this);
    return;
  }
  if (!enabled_) return;
  if (!inside_) {
    inside_ = true;
    if (activate_) activate_(*this);
  }
  SetHot(ItemAt(event.position));
}

void ToolBox::MouseButtonDown(const MouseEvent& event) {
  if (!enabled_ || event.buttons != mouse::kLeft) return;
  int position = ItemAt(event.position);
  if (position < 0 || !items_[size_t(position)].enabled) return;
  pressed_ = position;
  Invalidate(items_[size_t(position)].rect);
}

void ToolBox::MouseButtonUp(const MouseEvent& event) {
  int pressed = pressed_;
  // Cleared before the repaint and before any early return, so a release anywhere ends the press.
  pressed_ = -1;
  if (pressed < 0) return;
  Invalidate(items_[size_t(pressed)].rect);
  if (!enabled_ || ItemAt(event.position) != pressed || !items_[size_t(pressed)].enabled) return;
  Item& item = items_[size_t(pressed)];
  // The check mark turns before the select handler is called, so the handler reads the new state.
  if (item.checkable) CheckItem(item.id, !item.checked);
  current_ = item.id;
  TraceCommand(item.id, 0);
  if (select_) select_(*this);
}

}  // namespace kit
