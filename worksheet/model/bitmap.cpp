// The bitmap element: its BITMAP record with the picture as a BMP in a packed field, and its
// drawing through the kit on screen and through the pixel interface on PostScript.
#include "worksheet/model/bitmap.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "worksheet/app/error_frames.h"
#include "worksheet/files/quoted_data.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/mark.h"

// Keeps a raster picture as an element of a line, draws it, and stores it in a record as an
// encoded BMP. A PostScript device pulls the pixels from the object itself, while other devices
// get a kit image that is made at first need and then kept. Writing turns the picture into BMP
// bytes and these into quoted text; reading decodes them through a memory stream and then fits the
// stored size to the decoded picture. A record that fails to read gives no element, but the stream
// still moves past it.
ZBitmap::ZBitmap(ZRasterImage picture)
    : ZEmbeddedObject(EMBEDDED_HANDLE_SIZE, EMBEDDED_MINIMUM_SIDE, EMBEDDED_MINIMUM_SIDE),
      picture_(std::move(picture)) {}

// The kit image is not taken over, so a copy makes its own when it is first drawn on screen.
ZBitmap::ZBitmap(const ZBitmap& other)
    : ZEmbeddedObject(other), ZPixelSource(), ZPictureSource(), picture_(other.picture_) {}

ZBitmap::~ZBitmap() = default;

std::unique_ptr<ZElement> ZBitmap::Clone() const { return std::make_unique<ZBitmap>(*this); }

// The ascent equals the height, so the whole picture stands on the baseline.
void ZBitmap::ComputeNaturalSize() { SetExtent(ZExtent{picture_.Width(), picture_.Height(), picture_.Height()}); }

ZRgb ZBitmap::PixelColour(int x, int y) const {
  const ZRasterPixel p = picture_.Pixel(x, y);
  return ZRgb{p.red, p.green, p.blue};
}

void ZBitmap::GetSize(int* width, int* height) {
  *width = picture_.Width();
  *height = picture_.Height();
}

std::uint32_t ZBitmap::GetPixelColour(int x, int y) {
  const ZRasterPixel p = picture_.Pixel(x, y);
  // Red 18, green 52 and blue 86 give 0x123456.
  return static_cast<std::uint32_t>(p.red) << 16 | static_cast<std::uint32_t>(p.green) << 8 | p.blue;
}

const ZKitBitmap* ZBitmap::KitBitmap() {
  // While no image could be made the pointer stays null, so the next call tries again.
  if (kitBitmap_ == nullptr)
    if (ZBitmapKit* kit = applicationServices().bitmaps) kitBitmap_ = kit->Make(picture_);
  return kitBitmap_.get();
}

void ZBitmap::DrawCaret(ZViewMark* mark) {
  if (GetDocumentWindow() == nullptr) return;
  if (ZOutputDevice* device = GetDevice()) device->DrawSelectionFrame(mark->rect, 0);
}

void ZBitmap::Draw(int x, int y, const ZRect&) {
  ZOutputDevice* device = GetDevice();
  if (device == nullptr) return;
  const ZRect box{x, y, width_, height_};
  if (device->GetDeviceKind() == DEVICE_POSTSCRIPT)
    device->DrawPixelImage(box, this);
  else
    device->DrawBitmap(box, KitBitmap());
  if (SelectionState() == SELECTION_WHOLE && IsParentNotWhollySelected()) OnSelectionChanged(1);
}

// ---- The record ----

namespace {
// What the two encoder callbacks share through their user pointer: nextByte advances at through
// bytes, and putChar appends to encoded.
struct ByteReading {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at;
  std::string* encoded;
};
int nextByte(void* user) {
  auto* reading = static_cast<ByteReading*>(user);
  // The bytes are unsigned, so a byte of 255 comes back as 255 and cannot be taken for the end
  // mark -1.
  if (reading->at >= reading->bytes->size()) return -1;
  return (*reading->bytes)[reading->at++];
}
void putChar(void* user, int c) { static_cast<ByteReading*>(user)->encoded->push_back(static_cast<char>(c)); }

// A memory stream that a packed field is decoded into; its bytes stay until it goes.
class MemoryOutput {
 public:
  // The stream keeps the addresses of data_ and size_ and updates them later, which is why the
  // object must not be copied.
  MemoryOutput() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryOutput() {
    // The stream has to be closed before the buffer is freed, since closing still writes to it.
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;
  std::FILE* File() const { return file_; }
  // Closes the stream; its bytes from then on.
  std::span<const std::uint8_t> Close() {
    // The buffer and its size are only sure to be up to date after a flush or a close. A second
    // call finds no stream and returns the same bytes.
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    return {reinterpret_cast<const std::uint8_t*>(data_), size_};
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  // Declared last so that data_ and size_ have their initial values before the stream is opened on
  // them.
  std::FILE* file_;
};
}  // namespace

void ZBitmap::WriteBody(ZWorksheetOutput* stream) {
  // A bitmap that was never measured takes its size from the picture here, before the numbers are
  // written.
  if (!IsSizeKnown()) ComputeNaturalSize();
  const ZExtent& extent = NaturalExtent();
  stream->PutInt(extent.width);
  stream->PutInt(extent.height);
  stream->PutInt(extent.ascent);
  // The packed field as the record stream writes one: its kind, then the quoted-data text.
  const std::vector<std::uint8_t> bmp = bmp_encode(picture_);
  std::string encoded;
  ByteReading reading{&bmp, 0, &encoded};
  encode_quoted_data(nextByte, putChar, &reading);
  stream->PutInt(PACKED_QUOTED_DATA);
  stream->PutQuoted(encoded.c_str());
}

void ZBitmap::Write(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  WriteRecordStart(record);
  // The cast relies on the caller passing the record of a write visit.
  WriteBody(static_cast<ZVisitWrite*>(record)->stream);
  WriteRecordEnd(record);
}

void ZBitmap::WriteHtml(ZVisitRecord* record) {
  if (ZHtmlWriter* writer = static_cast<ZVisitHtmlExport*>(record)->writer)
    writer->WriteImage(this, BITMAP_HTML_ALTERNATIVE, 0, 0);
}

void ZBitmap::ReadBody(ZInStream& in, ZRasterImage* picture, ZExtent* extent) {
  ZExtent stored;
  in.ReadInt(stored.width);
  in.ReadInt(stored.height);
  in.ReadInt(stored.ascent);
  // Must live until the picture is decoded, because the bytes from Close lie in its buffer.
  MemoryOutput decoded;
  if (decoded.File() == nullptr) record_stream_raise(STREAM_WRITE_FAILED);
  in.ReadPacked(decoded.File());
  if (!bmp_decode(decoded.Close(), picture)) record_stream_raise(STREAM_READ_FAILED);
  const int pixelWidth = picture->Width();
  const int pixelHeight = picture->Height();
  if (pixelWidth != stored.width) {
    stored.width = pixelWidth;
    in.SetUnsupported(true);
  }
  if (pixelHeight != stored.height) {
    // The ascent keeps its share of the height; a stored height of 0 has none to keep.
    double ascent = pixelHeight;
    // A stored height of 100 with ascent 80 and a picture 50 high give an ascent of 40. Dividing
    // as doubles keeps the fraction that integer division would lose.
    if (stored.height != 0) ascent = std::trunc(static_cast<double>(pixelHeight) / stored.height * stored.ascent);
    // A negative stored height or ascent can make the share negative; the two limits keep it
    // between 0 and the picture's height, so it also fits an int.
    if (!(ascent >= 0)) ascent = 0;
    if (ascent > pixelHeight) ascent = pixelHeight;
    stored.ascent = static_cast<int>(ascent);
    stored.height = pixelHeight;
    in.SetUnsupported(true);
  }
  *extent = stored;
}

int readBitmapRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  std::unique_ptr<ZBitmap> bitmap;
  // A failure raised while the body is read ends here as false instead of stopping the whole
  // worksheet.
  const bool read = runInErrorFrame([&] {
    ZRasterImage picture;
    ZExtent extent;
    ZBitmap::ReadBody(in, &picture, &extent);
    bitmap = std::make_unique<ZBitmap>(std::move(picture));
    bitmap->SetExtent(extent);
  });
  if (!read) bitmap.reset();
  // Done after success and failure alike, so that the next record is read from its start. The
  // return value is 1 even when the element is null.
  in.SkipRecord();
  *out = std::move(bitmap);
  return 1;
}
