// The HTML writer: names, the file stack, escaping, the recurring markup and GIF pictures.
#include "worksheet/files/html_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "plot/gif_encoder.h"
#include "worksheet/files/styles.h"

namespace {

constexpr const char* HTML_CREATED_BY = "Created by Orvex V ";
constexpr const char* HTML_RELEASE = "Release 5";
constexpr const char* HTML_PLATFORM = "IBM INTEL LINUX";
// New pages and pictures take the user's umask, as any file an editor writes.
constexpr mode_t HTML_FILE_MODE = 0666;
constexpr int HTML_DEFAULT_SIZE = 3;

// stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
// examined counts as no directory.
bool isDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The font tag's size for a style: from its point size relative to 12 points, 3 without one.
int htmlFontSize(const ZCharStyle& style) {
  if (style.sizeKind != SIZE_POINTS) return HTML_DEFAULT_SIZE;
  // r = points / 12 against the bounds 0.8, 0.9, 1.1, 1.2, 1.5 and 2.0, in whole numbers.
  const int tenfold = 10 * style.size;
  // Each bound is the ratio times 120, because tenfold is ten times the points, and a bound
  // belongs to the smaller size. 12 points give 120, within 132, so size 3; 18 points give 180,
  // size 5; anything above 24 points passes every bound and gets 7.
  const int bounds[] = {96, 108, 132, 144, 180, 240};
  int size = 1;
  for (int bound : bounds) {
    if (tenfold <= bound) return size;
    ++size;
  }
  return size;
}

// The entity of a character that markup reserves; the double quote only inside an attribute.
const char* reservedEntity(char c, bool attribute) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      // Null tells the caller to write the character by its own rule.
      return attribute ? "&quot;" : nullptr;
    default:
      return nullptr;
  }
}

// A colour of the style's own; a named colour (the built-in styles' black) gives none.
bool hasOwnColour(const ZCharStyle& style) { return style.colourSet != 0 && style.colourKind == 0; }

// The encoder's sink and pixel source for WriteBitmapGIF: the stream bound for the call, and the
// picture rendered into memory.
std::FILE* boundStream = nullptr;

// The callback has no argument for a stream, hence the file-wide boundStream, which allows one
// encoding at a time. Without a stream the bytes are dropped, so a pass can run with no file open.
void GIFStreamPutByte(int, int byte) {
  if (boundStream != nullptr) std::fputc(byte, boundStream);
}

struct RenderedPicture {
  int width = 0;
  std::vector<std::uint32_t> pixels;  // rows top down
};

std::uint32_t GIFBitmapGetPixel(void* argument, int x, int y) {
  const auto* picture = static_cast<const RenderedPicture*>(argument);
  return picture->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->width) +
                         static_cast<std::size_t>(x)] &
         0xFFFFFF;
}

}  // namespace

// ---- Names ----

void ZNameGenerator::Set(const char* prefix, const char* suffix, int maximum) {
  // The counter is left alone, so numbering goes on under a new prefix unless ResetCounter() is
  // called.
  prefix_.Assign(prefix);
  suffix_.Assign(suffix);
  maximum_ = maximum;
}

void ZNameGenerator::MakeName(ZString& out, const char* text) {
  // Only a null text uses up a number, and the first one is 1. A given text is taken as it is, so
  // the same text gives the same name again.
  const std::string middle = text != nullptr ? std::string(text) : std::to_string(++counter_);
  std::string name = prefix_.Chars();
  const int prefixLength = static_cast<int>(name.size());
  const int middleLength = static_cast<int>(middle.size());
  if (maximum_ > 0 && prefixLength + middleLength > maximum_) {
    // The prefix gives way before the middle part, which is what tells names apart. With a maximum
    // of 8, "report" and "TOC" make 9, so the prefix shrinks to "repor" and the name is
    // "reporTOC". A middle part longer than the maximum drops the prefix altogether and is itself
    // cut. The suffix is added afterwards and does not count.
    name.resize(static_cast<std::size_t>(std::max(maximum_ - middleLength, 0)));
    name.append(middle, 0, static_cast<std::size_t>(std::min(maximum_, middleLength)));
  } else {
    name += middle;
  }
  name += suffix_.Chars();
  out.Assign(name.c_str());
}

std::string htmlPathReference(const char* path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char* p = path != nullptr ? path : ""; *p != '\0'; ++p) {
    // Unsigned, so that a byte above 127 gives a hex index from 0 to 15 and not a negative one.
    const auto c = static_cast<unsigned char>(*p);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      // A space, 0x20, becomes %20, and "#" becomes %23, which would otherwise start a fragment.
      // The slash stays plain so that "images/a1.gif" still names a file in a subdirectory.
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

// ---- Construction and files ----

ZHtmlWriter::ZHtmlWriter(const char* exportPath) {
  const std::string path = exportPath != nullptr ? exportPath : "";
  const std::size_t slash = path.rfind('/');
  // For "/tmp/report.htm" the directory is "/tmp" and the page name "report.htm". A slash in first
  // place needs its own case, since the part before it is empty.
  directory_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  pageName_ = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string base = pageName_;
  std::string extension;
  const std::size_t dot = base.rfind('.');
  // A dot in first place does not start an extension: ".notes" is all base name.
  if (dot != std::string::npos && dot > 0) {
    extension = base.substr(dot);
    base.resize(dot);
  }
  pages_.Set(base.c_str(), extension.c_str(), 0);
  const std::string imagePrefix =
      isDirectory(directory_ + "/" + HTML_IMAGES_DIRECTORY) ? std::string(HTML_IMAGES_DIRECTORY) + "/" + base : base;
  // The directory test runs once, here, so an "images" directory made later is not used by this
  // writer. The prefix carries the subdirectory, so the stored name serves both for opening the
  // file and for the src of its tag.
  images_.Set(imagePrefix.c_str(), ".gif", 0);
  anchors_.Set(HTML_ANCHOR_PREFIX, "", 0);
}

ZHtmlWriter::~ZHtmlWriter() {
  while (!files_.empty()) CloseFile();
}

int ZHtmlWriter::Open(const std::string& name, bool image) {
  const std::string path = directory_ + "/" + name;
  // Never through a link planted at the page's name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, HTML_FILE_MODE);
  std::FILE* stream = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (stream == nullptr) {
    // fdopen takes over the descriptor only when it succeeds; after a failure it has to be closed
    // here or it would leak.
    if (fd >= 0) ::close(fd);
    failed_ = 1;
    return 0;
  }
  // The new entry becomes the current output, and the one below it resumes when this one is
  // closed. A failed open leaves the stack as it was, so output continues into the earlier file.
  files_.push_back({stream, name, image});
  return 1;
}

int ZHtmlWriter::OpenFile(const char* text, int image) {
  ZString name;
  (image ? images_ : pages_).MakeName(name, text);
  return Open(name.Chars(), image != 0);
}

int ZHtmlWriter::OpenPage(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0') {
    failed_ = 1;
    return 0;
  }
  return Open(fileName, false);
}

void ZHtmlWriter::CloseFile() {
  if (files_.empty()) return;
  std::FILE* stream = files_.back().stream;
  // The error flag has to be read before fclose, which ends the stream's life.
  const bool written = std::ferror(stream) == 0;
  // fclose comes first in the test so that it runs even after an earlier write error. It also
  // writes out what is still buffered, so a full disk may show up only here.
  if (std::fclose(stream) != 0 || !written) failed_ = 1;
  files_.pop_back();
}

// ---- Text ----

void ZHtmlWriter::PutRaw(const char* text) {
  if (std::FILE* out = Current(); out != nullptr && text != nullptr) std::fputs(text, out);
}

void ZHtmlWriter::PutText(const char* text) {
  std::FILE* out = Current();
  if (out == nullptr || text == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p) {
    // Bytes outside printable ASCII go out as numeric references, such as 0xE9 as &#233;. Where
    // char is signed, the uncast value would print as a negative number.
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\n') std::fputs("<br>\n", out);
    else if (const char* entity = reservedEntity(*p, false)) std::fputs(entity, out);
    else if (c >= ' ' && c <= '~') std::fputc(c, out);
    else std::fprintf(out, "&#%d;", c);
  }
}

void ZHtmlWriter::PutAttribute(const char* text) {
  std::FILE* out = Current();
  if (out == nullptr || text == nullptr) return;
  // Unlike PutText, this leaves line ends and bytes above 127 as they are; a <br> tag has no place
  // inside a quoted value.
  for (const char* p = text; *p != '\0'; ++p) {
    if (const char* entity = reservedEntity(*p, true)) std::fputs(entity, out);
    else std::fputc(*p, out);
  }
}

void ZHtmlWriter::PutInt(int value) {
  if (std::FILE* out = Current()) std::fprintf(out, "%d", value);
}

// ---- Pages ----

void ZHtmlWriter::WriteHead(int frameset) {
  PutRaw("<html>\n<head>\n<title>");
  PutText(pageName_.c_str());
  PutRaw("</title>\n");
  PutRaw("<!-- ");
  PutRaw(HTML_CREATED_BY);
  PutRaw(HTML_RELEASE);
  PutRaw(", ");
  PutRaw(HTML_PLATFORM);
  PutRaw(" -->\n");
  PutRaw("</head>\n");
  // A frameset page has no body element, so WriteTail must be given the same flag for the tags to
  // pair up.
  if (!frameset) PutRaw("<body bgcolor=\"FFFFFF\">\n");
}

void ZHtmlWriter::WriteTail(int frameset) {
  if (!frameset) PutRaw("</body>\n");
  PutRaw("</html>\n");
}

void ZHtmlWriter::WriteFrameset() {
  ZString contents;
  // Names the contents page without using a number: for "report.htm" it is "reportTOC.htm". This
  // only refers to the page; whoever writes it must ask the same generator with the same suffix.
  pages_.MakeName(contents, HTML_CONTENTS_SUFFIX);
  // The content page's name comes from SetImageName(), which has to be called before this.
  const std::string content = htmlPathReference(contentName_.Chars());
  WriteHead(1);
  PutRaw("<frameset cols=\"25%,*\">\n");
  PutRaw("  <frame src=\"");
  PutAttribute(htmlPathReference(contents.Chars()).c_str());
  PutRaw("\" name=\"TableOfContents\">\n");
  PutRaw("  <frame src=\"");
  PutAttribute(content.c_str());
  PutRaw("\" name=\"Content\">\n");
  PutRaw("<noframes>\n");
  PutText("Sorry, this document requires that your browser support frames. ");
  BeginLink(content.c_str(), HTML_DEFAULT_TARGET);
  PutText("This link");
  EndLink();
  PutText(" will take you to a non-frames presentation of the document.");
  PutRaw("\n</noframes>\n</frameset>\n");
  WriteTail(1);
}

void ZHtmlWriter::Anchor(const char* name) {
  // Closed at once: an open one would take in the rest of the page.
  PutRaw("<a name=\"");
  PutAttribute(name);
  PutRaw("\"></a>");
}

void ZHtmlWriter::BeginLink(const char* href, const char* target) {
  PutRaw("<a href=\"");
  PutAttribute(href);
  PutRaw("\" target=\"");
  PutAttribute(target != nullptr ? target : HTML_DEFAULT_TARGET);
  PutRaw("\">");
}

void ZHtmlWriter::BeginLinkInPlace(const char* href) {
  PutRaw("<a href=\"");
  PutAttribute(href);
  PutRaw("\">");
}

void ZHtmlWriter::BeginParagraph(const ZParaStyle* style) {
  PutRaw("<p");
  if (style != nullptr) {
    if (style->alignment == ALIGN_LEFT) PutRaw(" align=left");
    else if (style->alignment == ALIGN_RIGHT) PutRaw(" align=right");
    else if (style->alignment == ALIGN_CENTRE) PutRaw(" align=center");
  }
  PutRaw(">");
}

// The tags open as i, b, u, tt, pre, font, and EndCharStyle closes them in reverse, so both calls
// need a style with the same settings.
void ZHtmlWriter::BeginCharStyle(const ZCharStyle* style) {
  if (style == nullptr) return;
  if (style->italic == STYLE_ON) PutRaw("<i>");
  if (style->bold == STYLE_ON) PutRaw("<b>");
  if (style->underline == STYLE_ON) PutRaw("<u>");
  if (style->pitch == PITCH_FIXED) PutRaw("<tt><pre>");
  // The font tag is opened even with no colour or size to set, because EndCharStyle closes it for
  // every style that is not null.
  PutRaw("<font");
  if (hasOwnColour(*style)) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", style->red, style->green, style->blue);
    PutRaw(" color=");
    PutRaw(colour);
  }
  if (const int size = htmlFontSize(*style); size != HTML_DEFAULT_SIZE) {
    PutRaw(" size=");
    PutInt(size);
  }
  PutRaw(">");
}

void ZHtmlWriter::EndCharStyle(const ZCharStyle* style) {
  if (style != nullptr) {
    PutRaw("</font>");
    if (style->pitch == PITCH_FIXED) PutRaw("</pre></tt>");
    if (style->underline == STYLE_ON) PutRaw("</u>");
    if (style->bold == STYLE_ON) PutRaw("</b>");
    if (style->italic == STYLE_ON) PutRaw("</i>");
  }
  // The line end is written for a null style too, where it is the only output.
  NewLine();
}

// ---- Pictures ----

int ZHtmlWriter::WriteImage(ZPictureSource* source, const char* alternative, int middle, unsigned flags) {
  if (source == nullptr) return 0;
  // A single picture is opened, written and closed in one call. An animation takes one call a
  // frame: the first opens the file, the later ones add to it, and the last closes it and writes
  // the tag. Until then the image file is the current output, so any page text put between frames
  // would land in the GIF.
  const bool animation = (flags & GIF_ANIMATION) != 0;
  const bool laterFrame = animation && (flags & GIF_FIRST_FRAME) == 0;
  if (laterFrame) {
    // The file the first frame opened must still be the current output.
    if (files_.empty() || !files_.back().image) return 0;
  } else if (!OpenFile(nullptr, 1)) {
    return 0;
  }
  WriteBitmapGIF(Current(), source, flags);
  if (animation && (flags & GIF_LAST_FRAME) == 0) return 1;
  // Copied because CloseFile() removes the entry that holds it.
  const std::string name = files_.back().name;
  int width = 0;
  int height = 0;
  source->GetSize(&width, &height);
  // Must come before the tag: closing makes the page below the current output again. The size in
  // the tag is that of the source given in this call, which for an animation is the last frame.
  CloseFile();
  PutRaw("<img src=\"");
  PutAttribute(htmlPathReference(name.c_str()).c_str());
  PutRaw("\" width=");
  PutInt(width);
  PutRaw(" height=");
  PutInt(height);
  if (alternative != nullptr) {
    PutRaw(" alt=\"");
    PutAttribute(alternative);
    PutRaw("\"");
  }
  if (middle) PutRaw(" align=middle");
  PutRaw(">\n");
  return 1;
}

void ZHtmlWriter::WriteImageFile(ZPictureSource* source, unsigned flags) {
  WriteBitmapGIF(Current(), source, flags | GIF_PALETTE_PASS);
}

void WriteBitmapGIF(std::FILE* stream, ZPictureSource* picture, unsigned flags) {
  if (picture == nullptr) return;
  RenderedPicture rendered;
  int height = 0;
  picture->GetSize(&rendered.width, &height);
  // Nothing reaches the stream for a size outside 1..GIF_MAX_SIDE. The test also comes before the
  // resize, so a negative side is never turned into a huge count.
  if (rendered.width < 1 || height < 1 || rendered.width > GIF_MAX_SIDE || height > GIF_MAX_SIDE) return;
  // Every pixel is fetched once up front, so however often the encoder asks for one, the source is
  // not asked again.
  rendered.pixels.resize(static_cast<std::size_t>(rendered.width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < rendered.width; ++x)
      rendered.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(rendered.width) +
                      static_cast<std::size_t>(x)] = picture->GetPixelColour(x, y);
  boundStream = stream;
  // The encoder is handed the height before the width.
  gif_encode(&GIFStreamPutByte, &GIFBitmapGetPixel, &rendered, nullptr, height, rendered.width, flags);
  boundStream = nullptr;
}
