// ZHtmlWriter: the HTML export's writer: a stack of open pages and image files in the export's
// directory, unique page, image and anchor names, escaped text and attribute values, the
// recurring markup, and pictures written as GIF files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "worksheet/app/zstring.h"

class ZCharStyle;
class ZParaStyle;

// A source of unique names: prefix, a middle part (a given text, or the next number) and suffix.
class ZNameGenerator {
 public:
  // maximum: the longest prefix plus middle; 0 or less means no limit.
  void Set(const char* prefix, const char* suffix, int maximum);
  void MakeName(ZString& out, const char* text);
  void ResetCounter() { counter_ = 0; }

 private:
  ZString prefix_;
  ZString suffix_;
  int maximum_ = 0;
  int counter_ = 0;
};

// A picture the export writes as an image file: a math region's, a plot's or a bitmap's
// off-screen image, which answers its size and the colour of each pixel.
class ZPictureSource {
 public:
  virtual ~ZPictureSource() = default;
  virtual void GetSize(int* width, int* height) = 0;
  virtual std::uint32_t GetPixelColour(int x, int y) = 0;  // 0xRRGGBB
};

// The anchor-name prefix and the texts every page carries.
constexpr const char* HTML_ANCHOR_PREFIX = "OrvexAutoBookmark";
constexpr const char* HTML_IMAGES_DIRECTORY = "images";
constexpr const char* HTML_CONTENTS_SUFFIX = "TOC";
constexpr const char* HTML_DEFAULT_TARGET = "Content";

class ZHtmlWriter {
 public:
  // The pages are named after the export path's base name and extension; every file goes into
  // its directory, pictures into its subdirectory "images" when there is one.
  explicit ZHtmlWriter(const char* exportPath);
  ~ZHtmlWriter();
  ZHtmlWriter(const ZHtmlWriter&) = delete;
  ZHtmlWriter& operator=(const ZHtmlWriter&) = delete;

  // ---- Files ----
  // A new page (image 0) or image file named by its generator from text (null: the next number),
  // created or truncated, as the current output; 0 when it cannot be created.
  int OpenFile(const char* text, int image);
  // A page the generator named earlier (a collapsed section's, the frames' content page).
  int OpenPage(const char* fileName);
  void CloseFile();
  int Depth() const { return static_cast<int>(files_.size()); }
  // 1 once a file could not be created or written.
  int Failed() const { return failed_; }

  // ---- Text and markup (nothing is written while no file is open) ----
  void PutRaw(const char* text);
  void Put(const char* text) { PutRaw(text); }
  void NewLine() { PutRaw("\n"); }
  void LineBreak() { PutRaw("\n"); }
  void PutText(const char* text);
  void PutInt(int value);
  // A value inside a quoted attribute: & < > and " escaped.
  void PutAttribute(const char* text);

  void WriteHead(int frameset);
  void WriteTail(int frameset);
  void WriteFrameset();

  void Anchor(const char* name);
  // href as made by htmlPathReference; target null for the content frame.
  void BeginLink(const char* href, const char* target);
  // A link that opens in the frame it is clicked in: no target attribute.
  void BeginLinkInPlace(const char* href);
  void EndLink() { PutRaw("</a>"); }
  void BeginComment() { PutRaw("<!-- "); }
  void EndComment() { PutRaw(" -->\n"); }

  void BeginParagraph(const ZParaStyle* style);
  void EndParagraph() { PutRaw("</p>\n"); }
  void BeginCharStyle(const ZCharStyle* style);
  void EndCharStyle(const ZCharStyle* style);

  // ---- Pictures ----
  // A picture as a GIF file of its own (or the next frame of an open animation, flags as
  // gif_encode's) and its image tag on the page; 0 when the file cannot be created.
  int WriteImage(ZPictureSource* source, const char* alternative, int middle, unsigned flags);
  // The picture through the GIF encoder alone, with its palette pass flag: an animation's
  // palette-gathering pass over its frames.
  void WriteImageFile(ZPictureSource* source, unsigned flags);

  // ---- Names ----
  void SetImageName(const char* name) { contentName_.Assign(name); }
  const char* GetImageName() const { return contentName_.Chars(); }
  ZNameGenerator& GetTitleTable() { return pages_; }
  ZNameGenerator& GetBookmarkTable() { return anchors_; }
  // The export file's own name: base name and extension.
  const char* PageName() const { return pageName_.c_str(); }
  void Flush() {}

 private:
  struct OpenOutput {
    std::FILE* stream = nullptr;
    std::string name;  // relative to the directory
    bool image = false;
  };
  std::FILE* Current() const { return files_.empty() ? nullptr : files_.back().stream; }
  int Open(const std::string& name, bool image);

  std::vector<OpenOutput> files_;
  ZNameGenerator pages_;
  ZNameGenerator images_;
  ZNameGenerator anchors_;
  std::string directory_;
  std::string pageName_;
  ZString contentName_;
  int failed_ = 0;
};

// A relative path as it goes into an href or src: every byte but letters, digits, "-._~" and
// "/" percent-encoded.
std::string htmlPathReference(const char* path);

// Writes the picture as GIF onto the stream (nothing for a picture without pixels).
void WriteBitmapGIF(std::FILE* stream, ZPictureSource* picture, unsigned flags);
