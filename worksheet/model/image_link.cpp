// The linked image: hit areas, the mouse and the context menu, outlines, and the IMAGEMAP
// record.
#include "worksheet/model/image_link.h"

#include "worksheet/app/error_frames.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/document.h"
#include "worksheet/model/export_writers.h"

namespace {
// A press looks up the area under the pointer and keeps it in pressed_, which the release, the
// context menu and its open commands then read. HitArea serves all of these and the pointer shape,
// so they agree on which area a point belongs to. pressed_ is a bare pointer into areas_, which
// owns the areas, so it must not outlive its entry there. Both ways of opening a link copy the
// target out before activating it. In the file each area is a nested record inside the image's
// own, and the reader takes the fields in the order Write puts them.
constexpr const char* AREA_RECORD_WORD = "{IMAGELINK";
}  // namespace

ZImageLink::ZImageLink(ZRasterImage picture) : ZBitmap(std::move(picture)) { SetHandleSize(0); }

ZImageLink::~ZImageLink() = default;

ZImageLinkArea* ZImageLink::HitArea(const ZMouseEvent& event) const {
  const int x = event.x - event.originX;
  const int y = event.y - event.originY;
  // Where areas overlap, the one added first wins. An area with x 10 and width 5 takes 10 to 14;
  // 15 belongs to a neighbour that starts there.
  for (const auto& area : areas_) {
    const ZRect& r = area->rect;
    if (r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height) return area.get();
  }
  return nullptr;
}

int ZImageLink::MouseButtonDown(ZMouseEvent* event) {
  pressed_ = HitArea(*event);
  if (pressed_ == nullptr) return 0;
  if (ZDocumentWindow* window = GetDocumentWindow()) {
    pressed_->ShowDescription(window);
    window->CaptureMouse(this, event->originX, event->originY);
  }
  return 1;
}

int ZImageLink::MouseButtonUp(ZMouseEvent* event) {
  if (pressed_ == nullptr) return 0;
  ZDocumentWindow* window = GetDocumentWindow();
  // The capture taken by the press ends before the area test, so a release outside the area gives
  // it up too.
  if (window != nullptr) window->ReleaseMouse();
  if (HitArea(*event) != pressed_) {
    pressed_ = nullptr;
    return 0;
  }
  // Activation may replace the document holding the image: the target is copied first.
  const ZLinkTarget target = *pressed_;
  // Cleared before Activate, since this image may be gone afterwards; no member may be touched
  // after that call.
  pressed_ = nullptr;
  // The first argument is the new-window flag, as in RunPopupMenuCommand: a release with control
  // zero passes 1, any other passes 0.
  if (event->onCapturingElement)
    target.Activate(event->control == 0 ? 1 : 0, GetDocument(), window,
                    ZPoint{event->x + IMAGE_LINK_POPUP_OFFSET_X, event->y + IMAGE_LINK_POPUP_OFFSET_Y});
  else
    ZLinkTarget::ClearDescription(window);
  return 1;
}

int ZImageLink::MouseOver(ZMouseEvent* event) {
  if (HitArea(*event) == nullptr) return ZBitmap::MouseOver(event);
  if (ZDocumentWindow* window = GetDocumentWindow()) window->SetPointer(POINTER_LINK);
  return 1;
}

void ZImageLink::BuildPopupMenuAt(ZPopupMenu* menu, const ZMouseEvent& event) {
  // This must come before BuildPopupMenu, which enables the open commands by pressed_;
  // RunPopupMenuCommand later opens the same area.
  pressed_ = HitArea(event);
  BuildPopupMenu(menu);
}

void ZImageLink::BuildPopupMenu(ZPopupMenu* menu) {
  if (menu == nullptr) return;
  menu->EnableItem(LINK_COMMAND_OPEN_HERE, pressed_ != nullptr ? 1 : 0);
  menu->EnableItem(LINK_COMMAND_OPEN_NEW, pressed_ != nullptr ? 1 : 0);
  menu->CheckItem(LINK_COMMAND_SHOW_AREAS, showAreas_);
}

int ZImageLink::RunPopupMenuCommand(int id) {
  switch (id) {
    case LINK_COMMAND_OPEN_HERE:
    case LINK_COMMAND_OPEN_NEW: {
      if (pressed_ == nullptr) return 1;
      const ZLinkTarget target = *pressed_;
      ZDocumentWindow* window = GetDocumentWindow();
      ZPoint at;
      GetAbsolutePosition(&at);
      // The user chose the command: the target shows in the status text before it opens.
      target.ShowDescription(window);
      target.Activate(id == LINK_COMMAND_OPEN_NEW ? 1 : 0, GetDocument(), window, at);
      return 1;
    }
    case LINK_COMMAND_SHOW_AREAS: {
      showAreas_ = showAreas_ ? 0 : 1;
      if (ZDocumentWindow* window = GetDocumentWindow()) {
        const ZRect rect = AbsoluteRect();
        window->Invalidate(&rect);
      }
      return 1;
    }
    default:
      return 0;
  }
}

void ZImageLink::Draw(int x, int y, const ZRect& clip) {
  ZBitmap::Draw(x, y, clip);
  ZOutputDevice* device = GetDevice();
  if (!showAreas_ || device == nullptr) return;
  // Inset by one, so that neighbouring areas' outlines stay apart.
  for (const auto& area : areas_) {
    const ZRect& r = area->rect;
    // Two areas 10 wide at x 0 and 10 get frames starting at 1 and 11, each 9 wide.
    device->DrawRectFrame(ZRect{x + r.x + 1, y + r.y + 1, r.width - 1, r.height - 1});
  }
}

void ZImageLink::Write(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  ZWorksheetOutput* stream = static_cast<ZVisitWrite*>(record)->stream;
  WriteRecordStart(record);
  WriteBody(stream);
  for (const auto& area : areas_) {
    stream->PutChars(AREA_RECORD_WORD);
    stream->PutChars(" ");
    stream->PutInt(area->rect.x);
    stream->PutInt(area->rect.y);
    stream->PutInt(area->rect.width);
    stream->PutInt(area->rect.height);
    area->WriteTarget(stream);
    stream->PutChars("} ");
  }
  WriteRecordEnd(record);
}

int readImageLinkRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  std::unique_ptr<ZImageLink> image;
  // An area record being read when a failure comes must be skipped before the image's own.
  int openAreaRecord = 0;
  const bool read = runInErrorFrame([&] {
    ZRasterImage picture;
    ZExtent extent;
    ZBitmap::ReadBody(in, &picture, &extent);
    image = std::make_unique<ZImageLink>(std::move(picture));
    image->SetExtent(extent);
    while (!in.AtRecordEnd()) {
      ZString word;
      in.ReadWord(word);
      // A word that also ends in "}" has closed its record already, so there is nothing of it left
      // to skip. The flag is set before the word is checked, so that an unknown nested record is
      // skipped as well.
      openAreaRecord = word.Length() > 0 && word.Chars()[0] == '{' && word.Chars()[word.Length() - 1] != '}';
      if (!word.Equals(AREA_RECORD_WORD)) record_stream_raise(STREAM_READ_FAILED);
      auto area = std::make_unique<ZImageLinkArea>();
      in.ReadInt(area->rect.x);
      in.ReadInt(area->rect.y);
      in.ReadInt(area->rect.width);
      in.ReadInt(area->rect.height);
      area->ReadTarget(in);
      in.SkipRecord();
      openAreaRecord = 0;
      image->AddArea(std::move(area));
    }
  });
  // A failure drops the whole image, including the areas read so far. The nested record is skipped
  // first, because the SkipRecord below must end the image's own record.
  if (!read) {
    image.reset();
    if (openAreaRecord) in.SkipRecord();
  }
  in.SkipRecord();
  *out = std::move(image);
  return 1;
}
