// The PostScript device: two passes over the document (formatting, which records fonts and
// cuts the pages, then output of prolog, pages and trailer), AFM metrics, Latin-1 re-encoding.
#include "worksheet/files/ps_device.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "formatter/afm.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/files/messages.h"
#include "worksheet/files/pagination.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/document.h"

namespace {

using namespace files_messages;

constexpr const char* CREATOR = "Orvex V";
constexpr const char* RELEASE = "Release 5";
constexpr const char* PLATFORM = "IBM INTEL LINUX";
// WriteReEncoding defines the fonts under this suffix and SelectFontByKey asks for them under it,
// so both must use the same text.
constexpr const char* FONT_SUFFIX = "-Orvex";

// The drawing procedures of the prolog, each written with its trailing blank.
constexpr const char* PROCEDURES[] = {
    "/fsf    %% stk: size font ",
    "{ findfont exch scalefont setfont } def ",
    "/line   %% stk: width x1 y1 x2 y2 ",
    "{ gsave newpath 4 2 roll moveto lineto setlinewidth ",
    "  stroke grestore } def ",
    "/underline   %% stk: string ulOffset ulThickness ",
    "{ gsave setlinewidth 0 exch rmoveto  %% stk: string ",
    "  dup stringwidth pop 0 rlineto stroke       %% stk: string ",
    "  grestore show } def ",
    "/pagenum   %% stk: x y string ",
    "{ gsave 10 /Times-Roman fsf ",
    "  3 1 roll moveto ",
    "  dup stringwidth pop       %% stk: string wx ",
    "  2 div neg -14 rmoveto     %% stk: string ",
    "  show grestore ",
    "} def ",
    "/solid { [] 0 setdash } def ",
    "/dot { [1 3] 0 setdash } def ",
    "/dash { [5 5] 0 setdash } def ",
    "/dashdot { [5 3 1 3] 0 setdash } def ",
};

// Called as: base-font-name new-font-name [code /glyph ...] ReEncodeSmall. Copies the base
// font but its FID, puts the pairs into a copy of its encoding and defines the new font.
constexpr const char* RE_ENCODE_SMALL =
    "/reencsmalldict 12 dict def\n"
    "/ReEncodeSmall   % stk: basefont newfont pairs\n"
    "{ reencsmalldict begin\n"
    "  /pairs exch def /newname exch def\n"
    "  findfont /base exch def\n"
    "  /font base maxlength dict def\n"
    "  base { 1 index /FID eq { pop pop } { font 3 1 roll put } ifelse } forall\n"
    "  /enc base /Encoding get 256 array copy def\n"
    "  0 2 pairs length 2 sub { /i exch def enc pairs i get pairs i 1 add get put } for\n"
    "  font /Encoding enc put\n"
    "  font /FontName newname put\n"
    "  newname font definefont pop\n"
    "  end } def\n";

// The glyphs that re-encoding places, with the Latin-1 characters they print.
struct ExtraGlyph {
  unsigned char character;
  const char* name;
};
// An entry's position is also its index in extraCodes_, where the code given to that glyph is
// kept.
constexpr ExtraGlyph EXTRA_GLYPHS[PS_EXTRA_GLYPHS] = {
    {169, "copyright"},  {172, "logicalnot"}, {173, "minus"},       {174, "registered"},
    {192, "Agrave"},     {193, "Aacute"},     {194, "Acircumflex"}, {195, "Atilde"},
    {196, "Adieresis"},  {197, "Aring"},      {199, "Ccedilla"},    {200, "Egrave"},
    {201, "Eacute"},     {202, "Ecircumflex"}, {203, "Edieresis"},  {204, "Igrave"},
    {205, "Iacute"},     {206, "Icircumflex"}, {207, "Idieresis"},  {209, "Ntilde"},
    {210, "Ograve"},     {211, "Oacute"},     {212, "Ocircumflex"}, {213, "Otilde"},
    {214, "Odieresis"},  {217, "Ugrave"},     {218, "Uacute"},      {219, "Ucircumflex"},
    {220, "Udieresis"},  {224, "agrave"},     {225, "aacute"},      {226, "acircumflex"},
    {227, "atilde"},     {228, "adieresis"},  {229, "aring"},       {231, "ccedilla"},
    {232, "egrave"},     {233, "eacute"},     {234, "ecircumflex"}, {235, "edieresis"},
    {236, "igrave"},     {237, "iacute"},     {238, "icircumflex"}, {239, "idieresis"},
    {241, "ntilde"},     {242, "ograve"},     {243, "oacute"},      {244, "ocircumflex"},
    {245, "otilde"},     {246, "odieresis"},  {249, "ugrave"},      {250, "uacute"},
    {251, "ucircumflex"}, {252, "udieresis"}, {255, "ydieresis"},
};
// Codes are handed out in this order, one for each new glyph. None of them is a target in
// STANDARD_CODES, so re-encoding leaves those characters alone. The list holds 40 codes for 55
// glyphs, so a document that uses many of them can run out.
constexpr std::uint8_t SPARE_CODES[PS_SPARE_CODES] = {
    176, 181, 190, 192, 201, 204, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222,
    223, 224, 226, 228, 229, 230, 231, 236, 237, 238, 239, 240, 242, 243, 244, 246, 247, 252, 253, 254,
};
// Latin-1 characters above 160 that have a code of their own in the standard encoding.
struct StandardCode {
  unsigned char character;
  unsigned char code;
};
// The first ten keep their Latin-1 code; the others move, as 223 does to 251.
constexpr StandardCode STANDARD_CODES[] = {
    {161, 161}, {162, 162}, {163, 163}, {165, 165}, {167, 167}, {171, 171}, {182, 182}, {183, 183},
    {187, 187}, {191, 191}, {164, 168}, {168, 200}, {170, 227}, {175, 197}, {176, 202}, {180, 194},
    {184, 203}, {186, 235}, {198, 225}, {216, 233}, {223, 251}, {230, 241}, {248, 249},
};

// The AFM fonts that stand for a style's family and attributes, first match wins.
constexpr int ATTR_BOLD = 1;
constexpr int ATTR_ITALIC = 2;
// No row of SUBSTITUTES asks for this bit: underlining is drawn by a prolog procedure and not by a
// face.
constexpr int ATTR_UNDERLINE = 4;
constexpr int ATTR_FIXED = 8;
constexpr const char* TIMES_FAMILIES[] = {"Times", "Times Roman", "Times-Roman", "Times New Roman",
                                          "Geneva", "Book Antiqua", nullptr};
constexpr const char* SYMBOL_FAMILIES[] = {"Symbol", nullptr};
constexpr const char* COURIER_FAMILIES[] = {"Courier", "Courier New", "System", "Console", nullptr};
constexpr const char* HELVETICA_FAMILIES[] = {"Helvetica", "Ariel", "Ariel Narrow", nullptr};
struct Substitute {
  // All these bits must be set in the style; further bits in the style do not prevent a match.
  int required;
  const char* font;
  const char* const* families;  // null: any family
};
// Rows that need more attributes must come before those that need fewer. A bold fixed style has
// bits 9: it fails the first row, which needs 11, and takes Courier-Bold from the second. The last
// row needs nothing and accepts any family, so the search ends with a font name in every case.
constexpr Substitute SUBSTITUTES[] = {
    {ATTR_FIXED | ATTR_BOLD | ATTR_ITALIC, "Courier-BoldOblique", nullptr},
    {ATTR_FIXED | ATTR_BOLD, "Courier-Bold", nullptr},
    {ATTR_FIXED | ATTR_ITALIC, "Courier-Oblique", nullptr},
    {ATTR_FIXED, "Courier", nullptr},
    {ATTR_BOLD | ATTR_ITALIC, "Times-BoldItalic", TIMES_FAMILIES},
    {ATTR_BOLD, "Times-Bold", TIMES_FAMILIES},
    {ATTR_ITALIC, "Times-Italic", TIMES_FAMILIES},
    {0, "Times-Roman", TIMES_FAMILIES},
    {0, "Symbol", SYMBOL_FAMILIES},
    {ATTR_BOLD | ATTR_ITALIC, "Courier-BoldOblique", COURIER_FAMILIES},
    {ATTR_BOLD, "Courier-Bold", COURIER_FAMILIES},
    {ATTR_ITALIC, "Courier-Oblique", COURIER_FAMILIES},
    {0, "Courier", COURIER_FAMILIES},
    {ATTR_BOLD | ATTR_ITALIC, "Helvetica-BoldOblique", HELVETICA_FAMILIES},
    {ATTR_BOLD, "Helvetica-Bold", HELVETICA_FAMILIES},
    {ATTR_ITALIC, "Helvetica-Oblique", HELVETICA_FAMILIES},
    {0, "Helvetica", HELVETICA_FAMILIES},
    {ATTR_BOLD | ATTR_ITALIC, "Times-BoldItalic", nullptr},
    {ATTR_BOLD, "Times-Bold", nullptr},
    {ATTR_ITALIC, "Times-Italic", nullptr},
    {0, "Times-Roman", nullptr},
};

bool isSymbol(const std::string& name) { return strcasecmp(name.c_str(), "Symbol") == 0; }

bool familyIn(const char* family, const char* const* list) {
  if (list == nullptr) return true;
  for (; *list != nullptr; ++list)
    if (strcasecmp(family, *list) == 0) return true;
  return false;
}

// The grey level of a named colour kind on paper.
const char* greyOfKind(int kind) {
  switch (kind) {
    case 1: return "0.5";
    case 2: return "0.3";
    case 3: return "0.8";
    default: return "0";
  }
}

// Paper and margins in points, cut to a bound far beyond any paper, so that tenths of a point
// and the sums of page geometry stay inside an int.
constexpr int PS_POINTS_MAX = 1000000;
// A letter page 612 points wide becomes 6120 units.
int pointsToUnits(int points) { return std::clamp(points, -PS_POINTS_MAX, PS_POINTS_MAX) * PS_UNITS_PER_POINT; }

// A double that fits an int, truncated toward zero.
int truncated(double value) {
  // The negated comparison is also true for NaN, which then fails to equal itself and gives 0.
  if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
  if (!(value < 2147483647.0)) return INT32_MAX;
  return static_cast<int>(value);
}

}  // namespace

// ---- ZPostScriptFont ----

ZPostScriptFont::ZPostScriptFont(AfmFont* afm, int size, std::string name)
    : afm_(afm), size_(size), name_(std::move(name)) {
  // Needs a loaded font with its global section present; MakeFont checks both before it constructs
  // one.
  const AfmGlobalInfo& g = *afm_->global;
  // The bounding box reaches below the baseline with a negative value, so the sign is turned. At
  // 12 points, -250 gives a descent of 30 units.
  metrics.descent = Scaled(-g.font_bbox.lly);
  metrics.ascent = Scaled(g.font_bbox.ury);
  metrics.height = metrics.ascent + metrics.descent;
  // Line spacing is the height plus a tenth: 140 gives 154. The wider type keeps the product from
  // overflowing.
  metrics.lineSpacing = static_cast<int>(static_cast<long long>(metrics.height) * 110 / 100);
  const double pi = std::acos(-1.0);
  // AFM angles are negative for faces that lean right, so the minus sign makes their slant
  // positive.
  metrics.slant = truncated(-std::tan(g.italic_angle * pi / 180.0) * metrics.height * 10);
  metrics.fixedPitch = 1;
  underlinePosition_ = Scaled(g.underline_position);
  underlineThickness_ = Scaled(g.underline_thickness);
}

// The font owns the AFM data given to its constructor.
ZPostScriptFont::~ZPostScriptFont() { afm_free_font(afm_); }

// AFM measures are thousandths of the font size. A width of 500 at 12 points gives 60 units.
int ZPostScriptFont::Scaled(double thousandths) const {
  return truncated(thousandths / 1000.0 * size_ * PS_UNITS_PER_POINT);
}

// Where char is signed, a Latin-1 character would be a negative index without the cast.
int ZPostScriptFont::CharWidth(char c) const { return Scaled(afm_->widths[static_cast<unsigned char>(c)]); }

// A negative count means that the text runs to its terminating zero.
int ZPostScriptFont::StringWidth(const char* characters, int count) const {
  if (characters == nullptr) return 0;
  if (count < 0) count = static_cast<int>(std::strlen(characters));
  // The widths are summed before scaling, so the fraction is dropped once and not for each
  // character. Three characters of 278 at 10 points give 83 units, while three single widths of 27
  // would give 81.
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += afm_->widths[static_cast<unsigned char>(characters[i])];
  return Scaled(sum);
}

// Decides whether a font line must be written again. The colour components count only when the
// kind is COLOUR_VALUE, since PutColour ignores them for the named kinds.
bool ZPostScriptFont::SameLook(const ZPostScriptFont& other) const {
  if (name_ != other.name_ || size_ != other.size_ || underline_ != other.underline_) return false;
  if (colourKind_ != other.colourKind_) return false;
  return colourKind_ != COLOUR_VALUE || (colour_.red == other.colour_.red && colour_.green == other.colour_.green &&
                                         colour_.blue == other.colour_.blue);
}

// ---- Construction and page setup ----

ZPostScriptDevice::ZPostScriptDevice(ZDocument* document, ZOutputDevice* owner)
    : ZOutputDevice(document), owner_(owner) {
  SetUnitsPerPoint(PS_UNITS_PER_POINT, 1);
  SetZoom(1, 1);
}

ZPostScriptDevice::~ZPostScriptDevice() {
  // Closes a stream left open by an early return; the result is lost here, so callers who need it
  // must call FinishOutput themselves.
  FinishOutput();
  fonts_.Flush(-1);
}

int ZPostScriptDevice::SetPageSetup(const ZPrintSettings& settings) { return OpenOutput(settings, -1); }

int ZPostScriptDevice::SetPageSetup(const ZPrintSettings& settings, int descriptor) {
  // A negative descriptor is refused here because OpenOutput would take it as a request for the
  // named file.
  return descriptor < 0 ? 0 : OpenOutput(settings, descriptor);
}

int ZPostScriptDevice::OpenOutput(const ZPrintSettings& settings, int descriptor) {
  // Paper sizes are in points, 72 to the inch: letter is 8.5 by 11 inches, thus 612 by 792.
  int paperWidth = 612, paperHeight = 792;
  switch (settings.paperKind) {
    case PAPER_LETTER: break;
    case PAPER_LEGAL: paperHeight = 1008; break;
    case PAPER_A4: paperWidth = 595, paperHeight = 841; break;
    default: paperWidth = settings.customWidth, paperHeight = settings.customHeight; break;
  }
  SetMargins(pointsToUnits(settings.left), pointsToUnits(settings.right), pointsToUnits(settings.top),
             pointsToUnits(settings.bottom));
  // Landscape swaps the sides, so the layout sees the turned page; WritePageStart adds the
  // rotation that fits it onto the sheet.
  if (settings.landscape)
    SetSize(pointsToUnits(paperHeight), pointsToUnits(paperWidth));
  else
    SetSize(pointsToUnits(paperWidth), pointsToUnits(paperHeight));
  pageNumbers_ = settings.pageNumbers ? 1 : 0;
  colour_ = settings.monochrome ? 0 : 1;
  landscape_ = settings.landscape ? 1 : 0;

  // Output from an earlier setup is closed first. The failure flag is cleared after that, because
  // closing the old stream may set it.
  FinishOutput();
  outputFailed_ = false;
  int fd = -1;
  if (descriptor >= 0) {
    // The stream gets a duplicate, so closing it in FinishOutput leaves the caller's descriptor
    // open for reading the result back.
    fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  } else {
    const char* name = settings.outputFile.Chars();
    // The page geometry has already been taken over at this point, although 0 is returned.
    if (name == nullptr || *name == '\0') return 0;
    fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (fd < 0) return 0;
  output_ = ::fdopen(fd, "w");
  // A successful fdopen makes the stream the owner of the descriptor; after a failure it must be
  // closed by hand.
  if (output_ == nullptr) {
    ::close(fd);
    return 0;
  }
  return 1;
}

int ZPostScriptDevice::FinishOutput() {
  // With no stream open the remembered outcome is returned, so a repeated call gives the same
  // answer as the first.
  if (output_ == nullptr) return outputFailed_ ? 0 : 1;
  // The error flag must be read before fclose, which frees the stream. The close writes out the
  // last buffer and can fail on its own.
  if (std::ferror(output_) != 0) outputFailed_ = true;
  if (std::fclose(output_) != 0) outputFailed_ = true;
  output_ = nullptr;
  return outputFailed_ ? 0 : 1;
}

// ---- Writing ----

void ZPostScriptDevice::Put(const char* text) {
  if (output_ != nullptr) std::fputs(text, output_);
}

void ZPostScriptDevice::Printf(const char* format, ...) {
  if (output_ == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(output_, format, arguments);
  va_end(arguments);
}

// Document y grows downward and PostScript y upward, so y is subtracted from the page height. On a
// letter page of 7920 units, a device point (720, 720) is written as "72 720". The subtraction is
// done in double, where it cannot overflow an int.
void ZPostScriptDevice::PutPoint(const ZPoint& point) {
  ZPoint p;
  DocToDeviceCopy(point, &p);
  Printf("%g %g", p.x / 10.0, (static_cast<double>(Height()) - p.y) / 10.0);
}

void ZPostScriptDevice::PutColour(std::uint32_t value, int kind, const char* procedure) {
  if (kind == COLOUR_VALUE) {
    // Red is in the lowest byte: 0x0000FF is written as "1 0 0" and the procedure's name. The
    // other kinds go straight to setgray and do not use the procedure.
    Printf("%g %g %g %s\n", (value & 0xFF) / 255.0, (value >> 8 & 0xFF) / 255.0, (value >> 16 & 0xFF) / 255.0,
           procedure);
  } else {
    Printf("%s setgray\n", greyOfKind(kind));
  }
}

// ---- Fonts ----

bool ZPostScriptDevice::FixedPitch(const ZFontKey& key, const ZCharStyle& style) {
  if (style.pitch == PITCH_FIXED) return true;
  if (style.charset == CHARSET_SYMBOL || owner_ == nullptr) return false;
  // When the style does not say, the owner's device is asked: equal widths for a wide and a narrow
  // letter mean fixed pitch. The question selects the font on that device.
  owner_->SelectFontByKey(key, 0);
  return owner_->GetCurrentFont() != nullptr && owner_->CharWidth('M') == owner_->CharWidth('i');
}

std::unique_ptr<ZPostScriptFont> ZPostScriptDevice::MakeFont(const ZFontKey& key, const ZCharStyle& style) {
  // The symbol character set overrides whatever family the style names.
  const char* family = style.charset == CHARSET_SYMBOL ? "Symbol" : (style.family != nullptr ? style.family : "");
  std::string name;
  AfmFont* afm = nullptr;
  // The family is first tried as a font name of its own. An empty one, or one with a slash, goes
  // directly to the substitutes.
  if (*family != '\0' && std::strchr(family, '/') == nullptr) {
    afm = afm_load_font(family);
    if (afm != nullptr) name = family;
  }
  if (afm == nullptr) {
    int bits = 0;
    if (style.bold == STYLE_ON) bits |= ATTR_BOLD;
    if (style.italic == STYLE_ON) bits |= ATTR_ITALIC;
    if (style.underline == STYLE_ON) bits |= ATTR_UNDERLINE;
    if (FixedPitch(key, style)) bits |= ATTR_FIXED;
    for (const Substitute& s : SUBSTITUTES) {
      if ((bits & s.required) != s.required || !familyIn(family, s.families)) continue;
      afm = afm_load_font(s.font);
      name = s.font;
      break;
    }
  }
  // The font's constructor reads the global section, so data without one is treated as a missing
  // font.
  if (afm != nullptr && afm->global == nullptr) {
    afm_free_font(afm);
    afm = nullptr;
  }
  if (afm == nullptr) {
    // Once a print: every line in a missing face would otherwise bring its own box.
    if (!fontsMissingShown_) showErrorBox(fonts_missing, nullptr);
    fontsMissingShown_ = 1;
    return nullptr;
  }
  // From here the font owns the AFM data and frees it.
  auto font = std::make_unique<ZPostScriptFont>(afm, style.size, name);
  font->SetUnderline(style.underline == STYLE_ON);
  if (style.colourSet)
    font->SetColour(ZRgb{style.red, style.green, style.blue}, style.colourKind);
  return font;
}

void ZPostScriptDevice::SelectFontByKey(const ZFontKey& key, int) {
  auto* font = static_cast<ZPostScriptFont*>(fonts_.Find(key));
  if (font == nullptr) {
    ZDocument* document = GetDocument();
    const ZCharStyle* style = document != nullptr ? document->ResolveFontKey(key) : nullptr;
    // When no style or face is found, the previously selected font stays current.
    if (style == nullptr) return;
    std::unique_ptr<ZPostScriptFont> made = MakeFont(key, *style);
    if (made == nullptr) return;
    // The plain pointer is taken before the move, which empties the unique_ptr; fonts_ holds the
    // font from then on.
    font = made.get();
    fonts_.Insert(key, std::move(made));
  }
  // While formatting, the name is recorded once, and WriteProlog later lists and re-encodes the
  // recorded names. While printing, a font line is written if the look has changed, for example
  // "12 /Times-Roman-Orvex fsf". Symbol gets no suffix because it is not re-encoded.
  if (!printing_) {
    bool known = false;
    for (const std::string& name : fontNames_) known = known || name == font->Name();
    if (!known) fontNames_.push_back(font->Name());
  } else if (current_ == nullptr || !current_->SameLook(*font)) {
    Printf("%d /%s%s fsf\n", Zoom(font->Size()), font->Name().c_str(), isSymbol(font->Name()) ? "" : FONT_SUFFIX);
  }
  current_ = font;
}

int ZPostScriptDevice::CharWidth(char c) {
  return current_ != nullptr ? Zoom(current_->CharWidth(c)) : ZOutputDevice::CharWidth(c);
}

int ZPostScriptDevice::StringWidth(const char* characters, int count) {
  return current_ != nullptr ? Zoom(current_->StringWidth(characters, count))
                             : ZOutputDevice::StringWidth(characters, count);
}

void ZPostScriptDevice::MeasureString(ZExtent* out, const char* characters, int count) {
  // Without a current font the caller's extent is left untouched.
  if (current_ == nullptr) return;
  *out = ZExtent{StringWidth(characters, count), Zoom(current_->metrics.lineSpacing), Zoom(current_->metrics.ascent)};
}

void ZPostScriptDevice::MeasureStringFull(ZExtent* out, const char* characters, int count) {
  if (current_ == nullptr) return;
  *out = ZExtent{StringWidth(characters, count), Zoom(current_->metrics.height), Zoom(current_->metrics.ascent)};
}

const ZFontMetrics* ZPostScriptDevice::GetFontMetrics() {
  if (current_ == nullptr) return nullptr;
  const ZFontMetrics& m = current_->metrics;
  // The zoomed copy lives in the device, so the next call overwrites what the returned pointer
  // shows.
  metrics_ = ZFontMetrics{Zoom(m.height), Zoom(m.descent), Zoom(m.ascent), Zoom(m.lineSpacing), Zoom(m.slant),
                          m.fixedPitch};
  return &metrics_;
}

// ---- Re-encoding ----

int ZPostScriptDevice::MapCharacter(unsigned char c) {
  // Codes up to 160 pass unchanged; higher ones are looked up in the standard encoding first, then
  // among the extra glyphs.
  if (c <= 160) return c;
  for (const StandardCode& s : STANDARD_CODES)
    if (s.character == c) return s.code;
  for (int g = 0; g < PS_EXTRA_GLYPHS; ++g) {
    if (EXTRA_GLYPHS[g].character != c) continue;
    if (extraCodes_ == nullptr) extraCodes_ = std::make_unique<std::array<std::uint8_t, PS_EXTRA_GLYPHS>>();
    // Zero means that the glyph has no code yet. The first new glyph receives 176 and the next
    // 181, and each keeps its code when it occurs again. Once the spare codes are used up, a
    // further new glyph prints as a blank.
    std::uint8_t& code = (*extraCodes_)[g];
    if (code == 0 && codesUsed_ < PS_SPARE_CODES) code = SPARE_CODES[codesUsed_++];
    if (code != 0) return code;
    NoteTooManyCharacters();
    return ' ';
  }
  return ' ';  // the Latin-1 characters the standard fonts cannot show
}

void ZPostScriptDevice::NoteTooManyCharacters() {
  // One box is enough for a print; WriteProlog resets the flag.
  if (warned_) return;
  warned_ = 1;
  showInfoBox(too_many_characters);
}

// Reads extraCodes_ without a check, so WriteProlog must have created it.
void ZPostScriptDevice::WriteReEncoding() {
  Put(RE_ENCODE_SMALL);
  Put("/ExtraChars [ \n");
  // Only glyphs that received a code are listed, in octal: eacute at code 176 becomes "8#260
  // /eacute".
  for (int g = 0; g < PS_EXTRA_GLYPHS; ++g)
    if (const int code = (*extraCodes_)[g]; code != 0) Printf(" 8#%o /%s\n", code, EXTRA_GLYPHS[g].name);
  Put("] def\n");
  // Symbol has an encoding of its own, which the Latin-1 glyphs must not replace.
  for (const std::string& name : fontNames_)
    if (!isSymbol(name)) Printf("/%s /%s%s ExtraChars ReEncodeSmall\n", name.c_str(), name.c_str(), FONT_SUFFIX);
}

// ---- Prolog, pages and trailer ----

void ZPostScriptDevice::WriteProlog() {
  if (extraCodes_ == nullptr) extraCodes_ = std::make_unique<std::array<std::uint8_t, PS_EXTRA_GLYPHS>>();
  warned_ = 0;
  ZDocument* document = GetDocument();
  if (document != nullptr) {
    // Codes are assigned from the character counts before anything is drawn, because the encoding
    // table stands ahead of the pages. A code first assigned during drawing would be absent from
    // that table.
    int counts[CHARACTER_COUNTERS];
    document->CountCharacters(counts);
    for (int c = 161; c < CHARACTER_COUNTERS; ++c)
      if (counts[c] != 0) MapCharacter(static_cast<unsigned char>(c));
  }
  // Put takes the text literally; the lines sent through Printf must double each percent sign.
  Put("%!PS-Adobe-2.0\n");
  // A name's control characters would end the comment line and start PostScript of its own.
  std::string title = document != nullptr && document->GetFileName() != nullptr ? document->GetFileName() : "";
  for (char& c : title)
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = '?';
  Printf("%%%%Title: %s\n", title.c_str());
  Printf("%%%%Creator: %s %s %s\n", CREATOR, RELEASE, PLATFORM);
  Put("%%DocumentFonts: ");
  for (const std::string& name : fontNames_) Printf("%s ", name.c_str());
  Put("\n");
  ZPageList* pages = GetPageList();
  // The count is known here because the formatting pass has already cut the pages.
  Printf("%%%%Pages: %d\n", pages != nullptr ? pages->Count() : 1);
  Put("%%EndComments\n");
  // Both sets of colour procedures are written, and a leading "% " turns the unwanted set into
  // comments. In black and white, sc weighs red, green and blue by 30, 59 and 11 hundredths, so
  // pure red becomes grey 0.3, while stc drops the colour and prints text black.
  const char* colourOff = colour_ ? "" : "% ";
  const char* greyOff = colour_ ? "% " : "";
  Printf("%s/sc { setrgbcolor } def %% color\n", colourOff);
  Printf("%s/stc { setrgbcolor } def %% color\n", colourOff);
  Printf("%s/sc { 11 mul exch 59 mul add exch 30 mul add 100 div setgray } def %% b&w\n", greyOff);
  Printf("%s/stc { pop pop pop 0 setgray } def %% b&w\n", greyOff);
  for (const char* line : PROCEDURES) Printf("%s\n", line);
  WriteReEncoding();
  Put("%%EndProlog\n");
}

void ZPostScriptDevice::WritePageStart(int page, int pages) {
  Printf("%%%%Page: %d %d\n", page, pages);
  // The origin moves up by the page width and the axes turn clockwise, so page x runs down the
  // sheet and page y to the right. This outer gsave is undone in WritePageEnd, after the page
  // number.
  if (landscape_) Printf("gsave\n0 %g translate\n-90 rotate\n", Width() / 10.0);
  Put("gsave\nnewpath\n");
  // The path runs around the printable area from its upper left corner and becomes the clip. With
  // margins of 72 points on a letter page it starts at "72 720".
  Printf("%g %g moveto\n", LeftMargin() / 10.0, (static_cast<double>(Height()) - TopMargin()) / 10.0);
  Printf("%g 0 rlineto\n", PrintableWidth() / 10.0);
  Printf("0 %g rlineto\n", -PrintableHeight() / 10.0);
  Printf("%g 0 rlineto\n", -PrintableWidth() / 10.0);
  Put("closepath clip newpath\n");
}

void ZPostScriptDevice::WritePageEnd(int page) {
  // Lifts the clip first: the page number is printed 14 points below the bottom margin line, where
  // the clip would hide it. The landscape rotation must still hold, so its grestore follows.
  Put("grestore\n");
  if (pageNumbers_)
    Printf("%g %g (Page %d) pagenum\n", (PrintableWidth() / 2 + LeftMargin()) / 10.0, BottomMargin() / 10.0, page);
  if (landscape_) Put("grestore\n");
  Put("showpage\n");
  // The grestore also brought back the font from before the page, so the next page has to write
  // its font line again.
  current_ = nullptr;
}

void ZPostScriptDevice::LayoutDone() { paginateDocument(this); }

int ZPostScriptDevice::PrintDocument() {
  fontsMissingShown_ = 0;
  SelectFont(-1, 0, -1, 0);
  // Without a usable font the print ends before anything is written.
  if (current_ == nullptr) return 0;
  ZCommandStates* application = applicationServices().application;
  if (application != nullptr) application->SetStatusText(print_formatting_status);
  Reformat();  // the formatting pass: fonts recorded, pages cut
  if (application != nullptr) application->SetStatusText("");
  // Must follow the formatting pass: from here on SelectFontByKey writes font lines and no longer
  // records names.
  printing_ = 1;
  // The font chosen while formatting was never written. If it stayed current, the first font line
  // could be skipped as unchanged.
  current_ = nullptr;
  WriteProlog();
  ZPageList* pages = GetPageList();
  const int count = pages != nullptr ? pages->Count() : 0;
  for (int i = 1; i <= count; ++i) {
    ZRect rect = pages->GetPageRect(i - 1);
    // The page is drawn over a fixed wide strip, and the clip from WritePageStart cuts it to the
    // printable width.
    rect.x = 0;
    rect.width = PS_PAGE_DRAW_WIDTH;
    // The origin must be set before drawing, since PutPoint converts document coordinates as each
    // point is written.
    SetOrigin(0, rect.y);
    WritePageStart(i, count);
    if (ZDocument* document = GetDocument()) document->DrawRange(this, rect);
    WritePageEnd(i);
  }
  Put("%%Trailer\n");
  Put("%% END of OrvexV Session Output\n");
  // A write failure does not change the return value; it is kept in outputFailed_ and reported by
  // FinishOutput, which the caller must therefore check too.
  if (output_ != nullptr && std::fflush(output_) != 0) outputFailed_ = true;
  printing_ = 0;
  // The formatting pass laid the document out with this device's font widths, so the owner has to
  // restore its own layout.
  if (owner_ != nullptr) owner_->Reformat();
  return 1;
}

// ---- Drawing ----

void ZPostScriptDevice::PushState(std::uint32_t colour, int kind, int width, int lineStyle, int contrast) {
  if (!Writing()) return;
  // Saves the graphics state so that PopState can drop the line attributes set here; the two calls
  // must be paired.
  Put("gsave\n");
  SetLineAttributes(colour, kind, width, lineStyle, contrast);
}

void ZPostScriptDevice::SetLineAttributes(std::uint32_t colour, int kind, int width, int lineStyle, int) {
  if (!Writing()) return;
  PutColour(colour, kind, "sc");
  // A width of 0 is drawn as one unit, a tenth of a point.
  Printf("%g setlinewidth\n", (width != 0 ? width : 1) / 10.0);
  switch (lineStyle) {
    case 0:
    case LINE_SOLID: Put("solid\n"); break;
    case LINE_DOTTED: Put("dot\n"); break;
    case LINE_DASHED: Put("dash\n"); break;
    case LINE_DASH_DOT: Put("dashdot\n"); break;
    // An unknown style leaves the dash pattern in force.
    default: break;
  }
}

void ZPostScriptDevice::PopState() {
  if (Writing()) Put("grestore\n");
}

void ZPostScriptDevice::DrawText(const ZPoint& at, const char* characters, int count, int blankControls) {
  if (!Writing() || current_ == nullptr || characters == nullptr) return;
  if (count < 0) count = static_cast<int>(std::strlen(characters));
  if (count == 0) return;
  // Symbol text keeps its codes, since its font is used under its own encoding.
  const bool reEncoded = !isSymbol(current_->Name());
  std::string text;
  text.reserve(static_cast<std::size_t>(count) + 8);
  for (int i = 0; i < count; ++i) {
    unsigned char c = static_cast<unsigned char>(characters[i]);
    // Control characters are blanked before the mapping; without blankControls they are written as
    // octal escapes.
    if (blankControls && c < ' ') c = ' ';
    if (reEncoded) c = static_cast<unsigned char>(MapCharacter(c));
    if (c >= 32 && c <= 126) {
      // Parentheses and backslashes would otherwise end or alter the PostScript string, so "a(b"
      // is written as "a\(b".
      if (c == '(' || c == ')' || c == '\\') text += '\\';
      text += static_cast<char>(c);
    } else {
      // Room for a backslash, three digits and the terminating zero; the largest code, 255, gives
      // "\377".
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      text += octal;
    }
  }
  // The text colour is confined to this gsave, so it does not reach lines drawn afterwards.
  Put("gsave\n");
  const ZRgb colour = current_->Colour();
  // Packs the colour with red in the lowest byte, the order PutColour unpacks.
  PutColour(colour.red | colour.green << 8 | static_cast<std::uint32_t>(colour.blue) << 16, current_->ColourKind(),
            "stc");
  // The given point is the top of the text, while show starts at the baseline, so the ascent is
  // added.
  PutPoint(ZPoint{at.x, at.y + Zoom(current_->metrics.ascent)});
  Put(" moveto\n(");
  Put(text.c_str());
  // The underline procedure takes the offset, then the thickness, and shows the string itself, so
  // it stands in place of show.
  if (current_->Underlined())
    Printf(") %g %g underline\n", Zoom(current_->UnderlinePosition()) / 10.0,
           Zoom(current_->UnderlineThickness()) / 10.0);
  else
    Put(") show\n");
  Put("grestore\n");
}

void ZPostScriptDevice::DrawPoint(const ZPoint& point) {
  if (!Writing()) return;
  PutPoint(point);
  Put(" moveto 0 0 rlineto stroke\n");
}

void ZPostScriptDevice::DrawLine(const ZPoint& from, const ZPoint& to, int width) {
  if (!Writing()) return;
  // The line procedure expects the width ahead of the two points.
  Printf("%g ", (width != 0 ? width : 1) / 10.0);
  PutPoint(from);
  Put(" ");
  PutPoint(to);
  Put(" line\n");
}

void ZPostScriptDevice::DrawPointList(const std::vector<ZPoint>& points) {
  DrawPolyline(points.data(), static_cast<int>(points.size()));
}

void ZPostScriptDevice::PutPath(const ZPoint* points, int count) {
  for (int i = 0; i < count; ++i) {
    PutPoint(points[i]);
    // The first point starts the path and the others extend it.
    Put(i == 0 ? " moveto\n" : " lineto\n");
  }
}

void ZPostScriptDevice::FillPath(const ZPoint* points, int count, std::uint32_t colour, int kind) {
  Put("gsave\n");
  PutColour(colour, kind, "sc");
  Put("newpath\n");
  PutPath(points, count);
  // Closing the path joins the last point to the first, so callers need not repeat the first
  // corner.
  Put("closepath fill\n");
  Put("grestore\n");
}

void ZPostScriptDevice::DrawPolyline(const ZPoint* points, int count) {
  // Also covers the empty list that DrawPointList may pass on.
  if (!Writing() || points == nullptr || count <= 0) return;
  Put("newpath\n");
  PutPath(points, count);
  Put("stroke\n");
}

void ZPostScriptDevice::FillRect(const ZRect& r, std::uint32_t colour, int kind, int) {
  if (!Writing()) return;
  const ZPoint corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
  FillPath(corners, 4, colour, kind);
}

void ZPostScriptDevice::FillPolygon(const std::vector<ZPoint>& points, std::uint32_t colour, int kind) {
  if (!Writing() || points.empty()) return;
  FillPath(points.data(), static_cast<int>(points.size()), colour, kind);
}

// The image matrix maps the unit square onto the pixels, whatever size the rectangle prints.
void ZPostScriptDevice::DrawPixelImage(const ZRect& r, const ZPixelSource* pixels) {
  if (!Writing() || pixels == nullptr) return;
  const int w = pixels->PixelWidth();
  const int h = pixels->PixelHeight();
  if (w <= 0 || h <= 0) return;
  // The string holds one row of pixels, a byte each; image calls the reading procedure again for
  // every row.
  Printf("/picstr %d string def\n", w);
  Put("/drawbitmap \n");
  // The negative height turns the picture over, so that the first row sent lands at the top. An
  // image of 4 by 2 pixels gets the matrix [4 0 0 -2 0 2], which takes height 1 of the unit square
  // to row 0.
  Printf("{ %d %d 8 [%d 0 0 %d 0 %d]\n", w, h, w, -h, h);
  Put("{ currentfile picstr readhexstring pop } image } def\n");
  Put("gsave\n");
  // The unit square grows up from its lower left corner, which lies at r.y + r.height in downward
  // coordinates.
  PutPoint(ZPoint{r.x, r.y + r.height});
  Put(" translate\n");
  Printf("%g %g scale\n", r.width / 10.0, r.height / 10.0);
  // The procedure reads its data from the file itself, so the hex digits must follow this line
  // directly.
  Put("drawbitmap\n");
  int written = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const ZRgb p = pixels->PixelColour(x, y);
      // The weights add up to 100. White comes to 256 and is cut to 255, so it stays within two
      // hex digits; pure red gives 76, written "4c".
      const int grey = std::min(255, (59 * p.green + 30 * p.red + 11 * p.blue) * 256 / 25500);
      Printf("%02x", grey);
      // Lines are broken after 35 pixels, or 70 digits. The break may fall inside a row because
      // readhexstring skips characters that are not hex digits.
      if (++written % 35 == 0) Put("\n");
    }
  }
  Put("\n");
  Put("grestore\n");
}
