// plotgen: writes a transfer header and a plot record from a compact text description, so that
// plot drivers can be tested without a kernel.
//
// One directive a line; '#' starts a comment. Values are bare words or "quoted" with \n, \t,
// \\, \" and \xHH escapes.
//   header [device=S] [prefix=S] [suffix=S] [options=S] [dim=N] [output=S] [height=N] [width=N]
//   plot box=X0,X1,Y0,Y1,Z0,Z1 [framescaling=N] [plot options]
//   font family=S style=S size=N
//   frame box=... [plot options]
//   grid box=... m=M n=N values=V,... [present=F,...] [object options]
//   mesh box=... m=M n=N points=P;P;...          P is X,Y,Z or - for a missing point
//   points box=... points=P;...
//   curves box=... points=P;... lists=I,I,.../I,...
//   polygons box=... points=P;... lists=...
//   text box=... text=S [align=N] at=P
//   isosurface box=... l=L m=M n=N values=V,... points=P;...
//   object kind=K box=...                         any kind code, without data
//   truncate N                                    only the first N bytes are written
//   poke OFFSET BYTE                              the byte at OFFSET of the stream is replaced
// Plot options: title=S view=X0,Y0,Z0,X1,Y1,Z1[,GX,GY,GZ] projection=A1,A2,R scaling=N
//   projkind=N axesstyle=N ticks=T|T|T (T: - or KIND:COUNT[:V,...[:S,...]]) tickdiv=N
//   xlabel=S ylabel=S zlabel=S ambient=R,G,B light=A1,A2,R,G,B (repeatable) lightmodel=N
//   titlefont=N labelsfont=N ticksfont=N, and the object options, which hold for the objects
//   beneath.
// Object options: name=S colour=KIND[:V,...] gridstyle=N style=N contours=T symbol=N
//   linestyle=N font=N thickness=N
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "kernel/plotxfer/plot_codec.h"

namespace {

// Turns a line-based description into a plot header and plot record in memory, then has the plot
// codec encode them. Each line is split into key and value tokens, which fill the header, the
// plot, a font, or a new frame or object. Order matters in one place: an object joins the latest
// frame, so a frame line must come before it. The structures come from one arena, which main
// creates before reading. The encoded bytes go to a scratch file, are patched by the pokes, and
// are then copied to standard output up to the truncation limit.
int line_number = 0;

// Ends the program with status 2 and the number of the line last read; stream_error uses status 1.
[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "plotgen: line %d: %s\n", line_number, message.c_str());
  std::exit(2);
}

// Also given to plot_buffer_open as its error callback. It prints no line number, as the
// description has been read by then.
void stream_error(const char* message) {
  std::fprintf(stderr, "plotgen: %s\n", message);
  std::exit(1);
}

// Must be set before the first call of make. Nothing here frees single allocations; they stay
// until the process ends.
Arena* arena;

// Callers count on zeroed memory: they test or leave fields such as next, last_object and
// axes_labels without setting them first.
template <typename T>
T* make(std::size_t n = 1) {
  // A count of zero still allocates one element, so an empty array has a pointer that is not null.
  T* p = plot_alloc_array<T>(arena, n > 0 ? n : 1);
  if (p == nullptr) die("out of memory");
  return p;
}

// Copies by length, so a \x00 escape is kept and ends the text early for a reader that stops at a
// zero byte.
char* make_string(const std::string& s) {
  char* p = make<char>(s.size() + 1);
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// The first byte holds the length and no zero byte follows: "ab" becomes 2, 'a', 'b'. That one
// byte is why 255 is the limit. An empty string becomes null.
unsigned char* make_counted(const std::string& s) {
  if (s.empty()) return nullptr;
  if (s.size() > 255) die("prefix or suffix longer than 255 bytes");
  auto* p = make<unsigned char>(s.size() + 1);
  p[0] = static_cast<unsigned char>(s.size());
  std::memcpy(p + 1, s.data(), s.size());
  return p;
}

// A word without '=' is all key with an empty value, which is how directive names and the numbers
// of truncate and poke arrive.
struct Token {
  std::string key, value;
};

// Needs no return at the end because die does not return.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  die("bad \\x escape");
}

// Blanks separate tokens except inside quotes. A quoted part may stand anywhere in a word and
// joins what is around it: title="a b"c gives the value "a bc".
std::vector<Token> tokenize(const std::string& line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // A '#' starts a comment only where a token would start; in a#b it is an ordinary character.
    if (i >= line.size() || line[i] == '#') break;
    Token t;
    std::string* into = &t.key;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      char c = line[i];
      // Only the first '=' outside quotes separates key from value, so title=a=b has the value
      // "a=b".
      if (c == '=' && into == &t.key) {
        into = &t.value;
        ++i;
      } else if (c == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') {
          if (line[i] == '\\' && i + 1 < line.size()) {
            char e = line[++i];
            if (e == 'n') {
              into->push_back('\n');
            } else if (e == 't') {
              into->push_back('\t');
            } else if (e == 'x' && i + 2 < line.size()) {
              // \x41 gives 4 * 16 + 1 = 65, the letter A. The index is left on the second digit,
              // and the common step below moves past it.
              into->push_back(static_cast<char>(hex_digit(line[i + 1]) * 16 + hex_digit(line[i + 2])));
              i += 2;
            } else {
              into->push_back(e);
            }
          } else {
            into->push_back(line[i]);
          }
          ++i;
        }
        // A string cannot run on to the next line, since tokenize sees one line at a time.
        if (i >= line.size()) die("unterminated string");
        ++i;
      } else {
        into->push_back(c);
        ++i;
      }
    }
    tokens.push_back(t);
  }
  return tokens;
}

// An empty string has no parts. Quotes are already gone here, so quoting a separator inside a
// value does not keep it from splitting.
std::vector<std::string> split(const std::string& s, char at) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, at)) parts.push_back(part);
  // getline reports no empty part after a final separator, so it is added: "a,b," gives "a", "b"
  // and "".
  if (!s.empty() && s.back() == at) parts.emplace_back();
  return parts;
}

double number(const std::string& s) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  // The end pointer must reach the end of the text, which refuses "1x". Empty text needs its own
  // test because strtod stops at its end too.
  if (s.empty() || *end != '\0') die("bad number '" + s + "'");
  return v;
}

// Also catches a missing field: callers pass an empty string for a key that was not given, and
// that is refused.
std::int32_t integer(const std::string& s) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  // ERANGE catches what does not fit a long; the two comparisons catch what fits a long but not 32
  // bits.
  if (s.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
    die("bad integer '" + s + "'");
  }
  return static_cast<std::int32_t>(v);
}

// An empty string is an empty list, but an empty part is an error: "1,,2" stops at the second
// number.
std::vector<double> numbers(const std::string& s) {
  std::vector<double> v;
  if (s.empty()) return v;
  for (const std::string& part : split(s, ',')) v.push_back(number(part));
  return v;
}

double* doubles(const std::vector<double>& v) {
  double* p = make<double>(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) p[i] = v[i];
  return p;
}

// The order is low and high for each axis in turn, unlike the view option, which gives one corner
// and then the other.
void box_from(const std::string& s, PlotBox* box) {
  std::vector<double> v = numbers(s);
  if (v.size() != 6) die("a box takes six numbers");
  *box = {v[0], v[1], v[2], v[3], v[4], v[5]};
}

// A missing point is a null pointer. It still takes its place in a list, so "0,0,0;-;1,1,1" counts
// as three points.
PlotPoint* point_from(const std::string& s) {
  if (s == "-") return nullptr;
  std::vector<double> v = numbers(s);
  if (v.size() != 3) die("a point takes three numbers");
  auto* p = make<PlotPoint>();
  *p = {v[0], v[1], v[2], 0};
  return p;
}

std::vector<PlotPoint*> points_from(const std::string& s) {
  std::vector<PlotPoint*> points;
  if (s.empty()) return points;
  for (const std::string& part : split(s, ';')) points.push_back(point_from(part));
  return points;
}

PlotPoint** point_array(const std::vector<PlotPoint*>& v) {
  auto** p = make<PlotPoint*>(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) p[i] = v[i];
  return p;
}

// "1:3:0,5,10:a,b,c" gives kind 1, count 3, three values and three labels. "1:3" alone leaves
// values and labels null, and "-" gives no list at all.
PlotValueList* values_from(const std::string& s) {
  if (s == "-") return nullptr;
  std::vector<std::string> parts = split(s, ':');
  if (parts.size() < 2) die("a value list takes KIND:COUNT");
  auto* list = make<PlotValueList>();
  list->kind = integer(parts[0]);
  list->count = integer(parts[1]);
  if (parts.size() > 2) {
    std::vector<double> v = numbers(parts[2]);
    // The count is written out, not derived, because it may stand without values. Labels need
    // values before them: in "1:2::a,b" the empty third part fails this test.
    if (static_cast<std::int64_t>(v.size()) != list->count) die("value count does not match");
    list->values = doubles(v);
  }
  if (parts.size() > 3) {
    std::vector<std::string> labels = split(parts[3], ',');
    if (static_cast<std::int64_t>(labels.size()) != list->count) die("label count does not match");
    list->labels = make<char*>(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) list->labels[i] = make_string(labels[i]);
  }
  return list;
}

// Returns false for a key it does not know and leaves the error to the caller, so that plot_option
// can share these keys.
bool object_option(const Token& t, PlotObjectOptions* o) {
  if (t.key == "name") {
    o->name = make_string(t.value);
  } else if (t.key == "colour") {
    std::vector<std::string> parts = split(t.value, ':');
    auto* colour = make<PlotColour>();
    colour->kind = integer(parts[0]);
    if (parts.size() > 1) {
      std::vector<double> v = numbers(parts[1]);
      // The count is taken from the values given, unlike a value list, where it is part of the
      // text.
      colour->count = static_cast<std::int32_t>(v.size());
      colour->values = doubles(v);
    }
    o->colour = colour;
  } else if (t.key == "gridstyle") {
    o->grid_style = integer(t.value);
  } else if (t.key == "style") {
    o->style = integer(t.value);
  } else if (t.key == "contours") {
    o->contours = values_from(t.value);
  } else if (t.key == "symbol") {
    o->symbol = integer(t.value);
  } else if (t.key == "linestyle") {
    o->line_style = integer(t.value);
  } else if (t.key == "font") {
    o->font = integer(t.value);
  } else if (t.key == "thickness") {
    o->thickness = integer(t.value);
  } else {
    return false;
  }
  return true;
}

// Made at the first label, so the three label options can come in any order and share one
// structure.
PlotAxesLabels* labels_of(PlotOptions* o) {
  if (o->axes_labels == nullptr) o->axes_labels = make<PlotAxesLabels>();
  return o->axes_labels;
}

// Serves both plot and frame lines. Keys not listed here go to object_option, which stores them in
// the options' own object part. A repeated key replaces the earlier value, except light, which
// adds one.
void plot_option(const Token& t, PlotOptions* o) {
  if (t.key == "title") {
    o->title = make_string(t.value);
  } else if (t.key == "view") {
    std::vector<double> v = numbers(t.value);
    if (v.size() != 6 && v.size() != 9) die("view takes six or nine numbers");
    auto* view = make<PlotView>();
    *view = {v[0], v[1], v[2], v[3], v[4], v[5], 1, 1, 1};
    // With six numbers the three given flags stay 1. Nine numbers set them: "0,0,0,1,1,1,1,1,0"
    // leaves z_given at 0.
    if (v.size() == 9) {
      view->x_given = static_cast<std::int32_t>(v[6]);
      view->y_given = static_cast<std::int32_t>(v[7]);
      view->z_given = static_cast<std::int32_t>(v[8]);
    }
    o->view = view;
  } else if (t.key == "projection") {
    std::vector<double> v = numbers(t.value);
    if (v.size() != 3) die("projection takes three numbers");
    o->orientation = make<PlotOrientation>();
    *o->orientation = {v[0], v[1], v[2]};
  } else if (t.key == "scaling") {
    o->scaling = integer(t.value);
  } else if (t.key == "projkind") {
    o->projection_kind = integer(t.value);
  } else if (t.key == "axesstyle") {
    o->axes_style = integer(t.value);
  } else if (t.key == "ticks") {
    std::vector<std::string> parts = split(t.value, '|');
    // All three axes must be named, with "-" for one without a specification: "-|-|1:5" sets only
    // z, to kind 1 and count 5.
    if (parts.size() != 3) die("ticks take three specifications");
    o->axes_ticks = make<PlotAxesTicks>();
    o->axes_ticks->x = values_from(parts[0]);
    o->axes_ticks->y = values_from(parts[1]);
    o->axes_ticks->z = values_from(parts[2]);
  } else if (t.key == "tickdiv") {
    o->tick_subdivisions = integer(t.value);
  } else if (t.key == "xlabel") {
    labels_of(o)->x = make_string(t.value);
  } else if (t.key == "ylabel") {
    labels_of(o)->y = make_string(t.value);
  } else if (t.key == "zlabel") {
    labels_of(o)->z = make_string(t.value);
  } else if (t.key == "ambient") {
    std::vector<double> v = numbers(t.value);
    if (v.size() != 3) die("ambient takes three numbers");
    o->ambient_light = make<PlotLight>();
    o->ambient_light->red = v[0];
    o->ambient_light->green = v[1];
    o->ambient_light->blue = v[2];
  } else if (t.key == "light") {
    std::vector<double> v = numbers(t.value);
    if (v.size() != 5) die("light takes five numbers");
    auto* light = make<PlotLight>();
    *light = {nullptr, v[0], v[1], v[2], v[3], v[4]};
    // Walks to the null link at the end, so lights keep the order of the description and the first
    // needs no special case.
    PlotLight** tail = &o->lights;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = light;
  } else if (t.key == "lightmodel") {
    o->light_model = integer(t.value);
  } else if (t.key == "titlefont") {
    o->title_font = integer(t.value);
  } else if (t.key == "labelsfont") {
    o->labels_font = integer(t.value);
  } else if (t.key == "ticksfont") {
    o->ticks_font = integer(t.value);
  } else if (!object_option(t, &o->object)) {
    die("unknown option '" + t.key + "'");
  }
}

// "0,1,2/3,4" gives two lists, with counts 3 and 2, and sets *count to 2. An empty part, as in
// "0//1", becomes a list with no indices.
PlotIndexList* lists_from(const std::string& s, std::int32_t* count) {
  PlotIndexList* first = nullptr;
  PlotIndexList** tail = &first;
  *count = 0;
  if (s.empty()) return nullptr;
  for (const std::string& part : split(s, '/')) {
    auto* list = make<PlotIndexList>();
    std::vector<std::string> indices = part.empty() ? std::vector<std::string>{} : split(part, ',');
    list->count = static_cast<std::int32_t>(indices.size());
    list->indices = make<std::int32_t>(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) list->indices[i] = integer(indices[i]);
    *tail = list;
    // The tail is the address of the last link, so each list is appended without walking the
    // chain.
    tail = &list->next;
    ++*count;
  }
  return first;
}

struct Description {
  PlotHeader header{};
  PlotRecord* plot = nullptr;
  // Negative means no limit; 0 is a real limit, which sends nothing.
  long truncate = -1;
  std::vector<std::pair<long, int>> pokes;
};

// Values are first kept as text and read after the loop, because keys may come in any order and
// the directive decides which count. A known key that the directive does not use is ignored.
void add_object(PlotRecord* plot, const std::string& kind, const std::vector<Token>& tokens) {
  if (plot->last_frame == nullptr) die("an object needs a frame");
  auto* object = make<PlotObject>();
  std::string m, n, l, values, present, points, lists, text, align, at, code;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.key == "box") {
      box_from(t.value, &object->box);
    } else if (t.key == "m") {
      m = t.value;
    } else if (t.key == "n") {
      n = t.value;
    } else if (t.key == "l") {
      l = t.value;
    } else if (t.key == "values") {
      values = t.value;
    } else if (t.key == "present") {
      present = t.value;
    } else if (t.key == "points") {
      points = t.value;
    } else if (t.key == "lists") {
      lists = t.value;
    } else if (t.key == "text") {
      text = t.value;
    } else if (t.key == "align") {
      align = t.value;
    } else if (t.key == "at") {
      at = t.value;
    } else if (t.key == "kind") {
      code = t.value;
    } else if (!object_option(t, &object->options)) {
      die("unknown object option '" + t.key + "'");
    }
  }
  if (kind == "grid") {
    object->kind = PLOT_GRID;
    PlotGridData& g = object->data.grid;
    g.m = integer(m);
    g.n = integer(n);
    std::vector<double> v = numbers(values);
    // The product is taken in 64 bits, since m and n of 65536 each would overflow 32 bits.
    if (static_cast<std::int64_t>(v.size()) != std::int64_t{g.m} * g.n) die("grid needs m*n values");
    g.values = doubles(v);
    g.present = make<std::uint8_t>(v.size());
    std::vector<double> flags = numbers(present);
    if (!flags.empty() && flags.size() != v.size()) die("grid needs m*n present flags");
    for (std::size_t i = 0; i < v.size(); ++i) {
      // Without present flags each value is marked present.
      g.present[i] = flags.empty() ? 1 : static_cast<std::uint8_t>(flags[i]);
    }
  } else if (kind == "mesh") {
    object->kind = PLOT_MESH;
    object->data.mesh.m = integer(m);
    object->data.mesh.n = integer(n);
    std::vector<PlotPoint*> p = points_from(points);
    // Missing points written as "-" count towards m*n, so a mesh with holes still lists each
    // position.
    if (static_cast<std::int64_t>(p.size()) != std::int64_t{object->data.mesh.m} * object->data.mesh.n) {
      die("mesh needs m*n points");
    }
    object->data.mesh.points = point_array(p);
  } else if (kind == "points") {
    object->kind = PLOT_POINTS;
    std::vector<PlotPoint*> p = points_from(points);
    object->data.points.count = static_cast<std::int32_t>(p.size());
    object->data.points.points = point_array(p);
  } else if (kind == "curves" || kind == "polygons") {
    object->kind = kind == "curves" ? PLOT_CURVES : PLOT_POLYGONS;
    std::vector<PlotPoint*> p = points_from(points);
    object->data.lists.vertex_count = static_cast<std::int32_t>(p.size());
    object->data.lists.vertices = point_array(p);
    object->data.lists.lists = lists_from(lists, &object->data.lists.list_count);
  } else if (kind == "text") {
    object->kind = PLOT_TEXT;
    object->data.text.text = make_string(text);
    object->data.text.attributes = align.empty() ? 0 : integer(align);
    // Without at= the text has a null anchor, the same as at=-.
    object->data.text.anchor = point_from(at.empty() ? "-" : at);
  } else if (kind == "isosurface") {
    object->kind = PLOT_ISOSURFACE;
    PlotIsosurfaceData& iso = object->data.isosurface;
    iso.l = integer(l);
    iso.m = integer(m);
    iso.n = integer(n);
    std::vector<double> v = numbers(values);
    std::vector<PlotPoint*> p = points_from(points);
    std::int64_t count = std::int64_t{iso.l} * iso.m * iso.n;
    if (static_cast<std::int64_t>(v.size()) != count || static_cast<std::int64_t>(p.size()) != count) {
      die("isosurface needs l*m*n values and points");
    }
    iso.values = doubles(v);
    iso.points = point_array(p);
  } else {
    // Here kind= is required, as an empty code is refused as a bad integer. The data part is left
    // as allocated.
    object->kind = integer(code);
  }
  // Appends to the latest frame's chain, so objects stay in the order of their lines.
  PlotFrame* frame = plot->last_frame;
  if (frame->last_object == nullptr) {
    frame->first_object = object;
  } else {
    frame->last_object->next = object;
  }
  frame->last_object = object;
}

// Starts from a complete header and an empty plot, so a description without header or plot lines
// still gives something to write. A header line changes only the fields it names.
Description read_description(std::istream& in) {
  Description d;
  d.header.device = make_string("char");
  d.header.options = make_string("");
  d.header.dimension = 2;
  d.header.output = make_string("terminal");
  d.header.screen_height = 24;
  d.header.screen_width = 80;
  d.plot = make<PlotRecord>();
  d.plot->arena = arena;
  // Gathered here because the record needs one array, whose size is known only after the last
  // line.
  std::vector<PlotFont*> fonts;
  std::string line;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so that messages give the line's place
    // in the input.
    ++line_number;
    std::vector<Token> tokens = tokenize(line);
    if (tokens.empty()) continue;
    const std::string& what = tokens[0].key;
    if (what == "header") {
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.key == "device") {
          d.header.device = make_string(t.value);
        } else if (t.key == "prefix") {
          d.header.preplot = make_counted(t.value);
        } else if (t.key == "suffix") {
          d.header.postplot = make_counted(t.value);
        } else if (t.key == "options") {
          d.header.options = make_string(t.value);
        } else if (t.key == "dim") {
          d.header.dimension = integer(t.value);
        } else if (t.key == "output") {
          d.header.output = make_string(t.value);
        } else if (t.key == "height") {
          d.header.screen_height = integer(t.value);
        } else if (t.key == "width") {
          d.header.screen_width = integer(t.value);
        } else {
          die("unknown header field '" + t.key + "'");
        }
      }
    } else if (what == "plot") {
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.key == "box") {
          box_from(t.value, &d.plot->box);
        } else if (t.key == "framescaling") {
          d.plot->frame_scaling = integer(t.value);
        } else {
          plot_option(t, &d.plot->options);
        }
      }
    } else if (what == "font") {
      auto* font = make<PlotFont>();
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.key == "family") {
          font->family = make_string(t.value);
        } else if (t.key == "style") {
          font->style = make_string(t.value);
        } else if (t.key == "size") {
          font->size = integer(t.value);
        } else {
          die("unknown font field '" + t.key + "'");
        }
      }
      fonts.push_back(font);
    } else if (what == "frame") {
      auto* frame = make<PlotFrame>();
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i].key == "box") {
          box_from(tokens[i].value, &frame->box);
        } else {
          plot_option(tokens[i], &frame->options);
        }
      }
      // Frames are linked both ways, and last_frame must move on after both links are set, as they
      // are made through the old last frame.
      frame->previous = d.plot->last_frame;
      if (d.plot->last_frame == nullptr) {
        d.plot->first_frame = frame;
      } else {
        d.plot->last_frame->next = frame;
      }
      d.plot->last_frame = frame;
      ++d.plot->frame_count;
    } else if (what == "truncate") {
      if (tokens.size() != 2) die("truncate takes a byte count");
      // The number is in the key, as the token has no '='. A second truncate line replaces the
      // first, while pokes accumulate.
      d.truncate = integer(tokens[1].key);
    } else if (what == "poke") {
      if (tokens.size() != 3) die("poke takes an offset and a byte");
      // Only the low eight bits are kept, so -1 becomes 255 and 321 becomes 65.
      d.pokes.emplace_back(integer(tokens[1].key), integer(tokens[2].key) & 0xff);
    } else if (what == "grid" || what == "mesh" || what == "points" || what == "curves" ||
               what == "polygons" || what == "text" || what == "isosurface" || what == "object") {
      add_object(d.plot, what, tokens);
    } else {
      die("unknown directive '" + what + "'");
    }
  }
  d.plot->font_count = static_cast<std::int32_t>(fonts.size());
  d.plot->fonts = make<PlotFont*>(fonts.size());
  for (std::size_t i = 0; i < fonts.size(); ++i) d.plot->fonts[i] = fonts[i];
  return d;
}

// A negative limit copies up to the end of the file. With a limit of 5000, the first read asks for
// 4096 bytes and, if it gets them, the next for 904.
void copy_out(int from, long limit) {
  char buffer[4096];
  long sent = 0;
  while (limit < 0 || sent < limit) {
    long want = sizeof buffer;
    if (limit >= 0 && limit - sent < want) want = limit - sent;
    ssize_t got = ::read(from, buffer, static_cast<std::size_t>(want));
    if (got <= 0) break;
    // write may take only part of what it is given, for instance into a pipe, so the rest is
    // offered again.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(1, buffer + done, static_cast<std::size_t>(got - done));
      if (put <= 0) stream_error("write failed");
      done += put;
    }
    sent += got;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the reading below, which allocates from it at once for the header's defaults.
  arena = arena_create(ARENA_ALIGN8, "plotgen");
  Description d;
  if (argc > 1) {
    std::ifstream file(argv[1]);
    if (!file) {
      std::fprintf(stderr, "plotgen: cannot open %s\n", argv[1]);
      return 2;
    }
    d = read_description(file);
  } else {
    d = read_description(std::cin);
  }
  // Written whole into a scratch file first, so that a truncated copy can be sent.
  std::FILE* scratch = std::tmpfile();
  if (scratch == nullptr) stream_error("cannot make a scratch file");
  // Works on the file's descriptor, as do the pokes and the copy below, so stdio's own buffer for
  // the scratch file plays no part.
  PlotStream* stream = plot_buffer_open(fileno(scratch), 'w', arena, stream_error);
  plot_write_header(stream, &d.header);
  plot_write(stream, d.plot);
  // The stream is finished before the pokes, which need the encoded bytes in the file to replace
  // them.
  plot_buffer_close(stream);
  // Pokes are applied in the order given, so the last one at an offset wins. Offsets count from
  // the start of the header, and truncation comes afterwards.
  for (const auto& [offset, byte] : d.pokes) {
    auto b = static_cast<unsigned char>(byte);
    if (::pwrite(fileno(scratch), &b, 1, offset) != 1) stream_error("poke outside the stream");
  }
  ::lseek(fileno(scratch), 0, SEEK_SET);
  copy_out(fileno(scratch), d.truncate);
  return 0;
}
