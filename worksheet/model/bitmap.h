// ZBitmap: the element of type 13 (file tag BITMAP), a raster picture in a paragraph line. An
// embedded object that is not resized with the mouse, and the image source through which the
// PostScript device and the HTML export read its pixels. The linked image derives from it.
#pragma once

#include <memory>

#include "worksheet/files/bmp_codec.h"
#include "worksheet/files/output_device.h"
#include "worksheet/model/embedded_object.h"
#include "worksheet/model/export_writers.h"

class ZInStream;

// The alternative text of a bitmap's picture in an HTML export.
constexpr const char* BITMAP_HTML_ALTERNATIVE = "[Orvex Bitmap]";

class ZBitmap : public ZEmbeddedObject, public ZPixelSource, public ZPictureSource {
 public:
  // A bitmap of the picture (a clipboard's or a file's), handle size 5 and minimum 10 x 10.
  explicit ZBitmap(ZRasterImage picture);
  ZBitmap(const ZBitmap& other);
  ~ZBitmap() override;

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_BITMAP; }
  void Write(ZVisitRecord* record) override;
  void WriteHtml(ZVisitRecord* record) override;
  // The selection frame without handles.
  void DrawCaret(ZViewMark* mark) override;
  // Never resized, never a pointer change.
  int MouseButtonDown(ZMouseEvent*) override { return 0; }
  int MouseOver(ZMouseEvent*) override { return 0; }
  using ZLeafElement::Draw;
  void Draw(int x, int y, const ZRect& clip) override;
  // The picture's pixel size, ascent the height.
  void ComputeNaturalSize() override;

  // The image source: the picture's pixels.
  int PixelWidth() const override { return picture_.Width(); }
  int PixelHeight() const override { return picture_.Height(); }
  ZRgb PixelColour(int x, int y) const override;
  void GetSize(int* width, int* height) override;
  std::uint32_t GetPixelColour(int x, int y) override;  // 0xRRGGBB
  // A picture kept as it was stored: 1.
  int IsStoredPicture() const { return 1; }

  const ZRasterImage& Picture() const { return picture_; }
  // The kit's image of the picture for the screen, made once; null without a display.
  const ZKitBitmap* KitBitmap();

  // The BITMAP body: natural width, height and ascent, then the picture as a BMP file in a
  // packed field of kind 1, encoded in memory.
  void WriteBody(ZWorksheetOutput* stream);
  // Reads a BITMAP body into the picture and the extent reconciled with it (a size that differs
  // from the picture's sets the stream's unsupported flag). Raises the read failure for a
  // damaged body or a picture that is no BMP.
  static void ReadBody(ZInStream& in, ZRasterImage* picture, ZExtent* extent);

 private:
  ZRasterImage picture_;
  std::shared_ptr<const ZKitBitmap> kitBitmap_;
};

// The BITMAP record's reader of the tag registry.
int readBitmapRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);
