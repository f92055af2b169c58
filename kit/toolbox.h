// Tool boxes from tables: buttons with bitmaps, check and enable states, help texts, separators
// and kit windows of any kind placed among them; docked in a window or floating in a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kit/window.h"

namespace kit {

// A one-bit image in X bitmap order: rows of bytes, the lowest bit leftmost.
struct Bitmap {
  int width = 0;
  int height = 0;
  const unsigned char* bits = nullptr;
};

namespace tool_item {
inline constexpr unsigned kSeparator = 1;
inline constexpr unsigned kDisabled = 2;
inline constexpr unsigned kChecked = 4;
inline constexpr unsigned kCheckable = 8;  // a click turns its check mark over
}  // namespace tool_item

// One row of a tool box table. A button shows its bitmap, or its text without one.
struct ToolEntry {
  uint16_t id = 0;
  const char* text = "";
  const char* help = nullptr;
  Bitmap bitmap;
  unsigned bits = 0;
};

// The buttons sit in rows of `columns` items (0: one row). A kit control is placed in a tool box
// by creating it with the tool box as its parent and inserting it with InsertWindow; the box
// sizes nothing of it and places it in its slot.
class ToolBox : public Window {
 public:
  static constexpr uint16_t kNotFound = 0xFFFF;
  using Handler = std::function<void(ToolBox&)>;

  // Docked in parent, or floating in a shell of its own when parent is null.
  ToolBox(Window* parent, std::span<const ToolEntry> table, int columns = 0);

  uint16_t GetItemCount() const { return uint16_t(items_.size()); }
  uint16_t GetItemId(uint16_t position) const;
  uint16_t GetItemPos(uint16_t id) const;
  void InsertItem(const ToolEntry& entry, uint16_t position = kNotFound);
  void InsertWindow(uint16_t id, Window* window, uint16_t position = kNotFound);
  void InsertSeparator(uint16_t position = kNotFound);
  void RemoveItem(uint16_t position);
  Window* GetItemWindow(uint16_t id) const;

  void EnableItem(uint16_t id, bool enable = true);
  bool IsItemEnabled(uint16_t id) const;
  void CheckItem(uint16_t id, bool check = true);
  bool IsItemChecked(uint16_t id) const;
  std::string GetItemText(uint16_t id) const;
  void SetHelpText(uint16_t id, const std::string& text);
  std::string GetHelpText(uint16_t id) const;
  // The whole box greyed and deaf, or back.
  void Enable(bool enable = true);
  bool IsEnabled() const { return enabled_; }

  // The item under the pointer (highlight) or clicked (select).
  uint16_t GetCurItemId() const { return current_; }
  // The size that shows every item.
  Size CalcWindowSizePixel();

  // Activate: the pointer came into the box; highlight: onto another item (0 when off every
  // item); select: a button was clicked (traced "command: ID 0"); deactivate: the pointer left.
  void SetActivateHandler(Handler handler) { activate_ = std::move(handler); }
  void SetHighlightHandler(Handler handler) { highlight_ = std::move(handler); }
  void SetSelectHandler(Handler handler) { select_ = std::move(handler); }
  void SetDeactivateHandler(Handler handler) { deactivate_ = std::move(handler); }

  void Paint(const Rectangle& rect) override;
  void Resize() override;
  void MouseMove(const MouseEvent& event) override;
  void MouseButtonDown(const MouseEvent& event) override;
  void MouseButtonUp(const MouseEvent& event) override;

 private:
  struct Item {
    uint16_t id = 0;
    std::string text;
    std::string help;
    Bitmap bitmap;
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    bool checkable = false;
    Window* window = nullptr;  // a control in the box; not owned
    Rectangle rect;
  };
  Item* Find(uint16_t id);
  const Item* Find(uint16_t id) const;
  Size ItemSize(const Item& item);
  void Layout();
  int ItemAt(Point at) const;
  void PaintItem(const Item& item);
  void SetHot(int position);

  std::vector<Item> items_;
  int columns_ = 0;
  bool enabled_ = true;
  bool inside_ = false;
  int hot_ = -1;      // the item under the pointer
  int pressed_ = -1;  // the button held down
  uint16_t current_ = 0;
  Handler activate_, highlight_, select_, deactivate_;
};

}  // namespace kit
