// Reader and writer of the transfer header and the PlotRecord body.
#include "kernel/plotxfer/plot_codec.h"

#include <cstring>
#include <initializer_list>

#include "kernel/plotxfer/wire.h"

// Turns a plot header and a PlotRecord into one flat byte stream and rebuilds them from it in an
// arena. The writers walk the linked structure depth first, and the Reader methods take the fields
// in the same order. The stream has no field tags, so a field added, dropped or moved on one side
// must change on the other too. A failed read travels as a ReadFailure exception and stops in
// plot_read_header or plot_read. Everything read is allocated by plot_alloc_bytes, whose zeroing
// gives unset pointers and links their null value.
void* plot_alloc_bytes(Arena* arena, std::size_t bytes) {
  // Keeps the rounding below, and the extra word for alignment, from wrapping round to a small
  // request.
  if (bytes > SIZE_MAX - 2 * sizeof(ArenaWord)) return nullptr;
  std::size_t words = (bytes + sizeof(ArenaWord) - 1) / sizeof(ArenaWord);
  // A request for zero bytes still takes a word, so null from here means only that the memory
  // could not be had.
  if (words == 0) words = 1;
  bool aligned = (arena->flags & ARENA_ALIGN8) != 0;
  // An arena without the 8-byte flag is asked for one spare word, to be skipped when the block
  // starts off the boundary. With 4-byte words, 20 bytes need 5 words and 6 are requested.
  auto* memory = static_cast<unsigned char*>(arena_alloc(arena, aligned ? words : words + 1));
  if (memory == nullptr) return nullptr;
  if ((reinterpret_cast<std::uintptr_t>(memory) & 7) != 0) memory += sizeof(ArenaWord);
  // Clears only when the arena's flags say that it does not zero. The readers depend on this: they
  // leave absent options, list ends and unused union members untouched.
  if ((arena->flags & ARENA_NO_ZERO) != 0) std::memset(memory, 0, bytes);
  return memory;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// Keeps the low 8 bits only, and the reader takes them as unsigned: 7 comes back as 7, but -1
// would come back as 255.
void put_byte(PlotStream* stream, int value) {
  auto byte = static_cast<unsigned char>(value);
  plot_buffer_write(stream, &byte, 1);
}

void put_int(PlotStream* stream, std::int32_t value) {
  unsigned char word[4];
  wire_put_int(word, value);
  plot_buffer_write(stream, word, 4);
}

void put_double(PlotStream* stream, double value) {
  unsigned char bytes[8];
  wire_put_double(bytes, value);
  plot_buffer_write(stream, bytes, 8);
}

// Sends minimum and maximum axis by axis, the order in which Reader::box assigns them. A view is
// sent in another order, so the two are not interchangeable.
void put_box(PlotStream* stream, const PlotBox& box) {
  for (double v : {box.xmin, box.xmax, box.ymin, box.ymax, box.zmin, box.zmax}) {
    put_double(stream, v);
  }
}

// The count byte held in memory is widened to a 4-byte integer on the stream. A null sequence and
// one with count 0 both send just the integer 0, and both are read back as null.
void put_terminal(PlotStream* stream, const unsigned char* bytes) {
  std::int32_t n = plot_terminal_length(bytes);
  put_int(stream, n);
  if (n > 0) plot_buffer_write(stream, bytes + 1, static_cast<std::size_t>(n));
}

// A zero or negative factor gives 0, so the loops and bulk writes that use this count are skipped.
// The 64-bit result lets a product such as 70000 * 70000 pass the 32-bit range without overflow.
std::int64_t item_count(std::int64_t a, std::int64_t b = 1, std::int64_t c = 1) {
  if (a <= 0 || b <= 0 || c <= 0) return 0;
  return a * b * c;  // each factor is a 32-bit int
}

void put_lists(PlotStream* stream, const PlotListsData& lists) {
  put_int(stream, lists.vertex_count);
  for (std::int64_t i = 0; i < item_count(lists.vertex_count); ++i) {
    plot_write_point(stream, lists.vertices[i]);
  }
  std::int32_t k = 0;
  // The number of lists is found by walking the chain and not taken from list_count, so the count
  // sent always matches the lists that follow.
  for (const PlotIndexList* list = lists.lists; list != nullptr; list = list->next) ++k;
  put_int(stream, k);
  for (const PlotIndexList* list = lists.lists; list != nullptr; list = list->next) {
    put_int(stream, list->count);
    for (std::int64_t i = 0; i < item_count(list->count); ++i) put_int(stream, list->indices[i]);
  }
}

void put_kind_data(PlotStream* stream, const PlotObject* object) {
  switch (object->kind) {
    case PLOT_GRID: {
      const PlotGridData& grid = object->data.grid;
      put_int(stream, grid.m);
      put_int(stream, grid.n);
      std::int64_t count = item_count(grid.m, grid.n);
      // All presence flags go first as one block, then all values. A value is sent even where its
      // flag is 0, so a 2 by 3 grid always has 6 flags and 6 doubles.
      if (count > 0) plot_buffer_write(stream, grid.present, static_cast<std::size_t>(count));
      for (std::int64_t i = 0; i < count; ++i) put_double(stream, grid.values[i]);
      break;
    }
    case PLOT_MESH: {
      const PlotMeshData& mesh = object->data.mesh;
      put_int(stream, mesh.m);
      put_int(stream, mesh.n);
      for (std::int64_t i = 0; i < item_count(mesh.m, mesh.n); ++i) {
        plot_write_point(stream, mesh.points[i]);
      }
      break;
    }
    case PLOT_POINTS:
      put_int(stream, object->data.points.count);
      for (std::int64_t i = 0; i < item_count(object->data.points.count); ++i) {
        plot_write_point(stream, object->data.points.points[i]);
      }
      break;
    case PLOT_CURVES:
    case PLOT_POLYGONS:
      put_lists(stream, object->data.lists);
      break;
    case PLOT_TEXT: {
      const PlotTextData& text = object->data.text;
      put_int(stream, text.attributes);
      // The length goes ahead of the text and no NUL is sent. Null text is sent as length 0, which
      // the reader turns into an allocated empty string and not into null.
      std::size_t length = text.text == nullptr ? 0 : std::strlen(text.text);
      put_int(stream, static_cast<std::int32_t>(length));
      if (length > 0) plot_buffer_write(stream, text.text, length);
      plot_write_point(stream, text.anchor);
      break;
    }
    case PLOT_ISOSURFACE: {
      const PlotIsosurfaceData& iso = object->data.isosurface;
      put_int(stream, iso.l);
      put_int(stream, iso.m);
      put_int(stream, iso.n);
      std::int64_t count = item_count(iso.l, iso.m, iso.n);
      // The points all go before the values, and the reader must keep these two passes apart. The
      // result member is not sent.
      for (std::int64_t i = 0; i < count; ++i) plot_write_point(stream, iso.points[i]);
      for (std::int64_t i = 0; i < count; ++i) put_double(stream, iso.values[i]);
      break;
    }
    default:
      break;  // kind 5 and unknown kinds carry no data
  }
}

}  // namespace

std::int32_t plot_terminal_length(const unsigned char* bytes) { return bytes == nullptr ? 0 : bytes[0]; }

// A missing point costs one byte, a present one 25: the flag and three 8-byte doubles. The colour
// word is not sent; the reader sets it to 0.
void plot_write_point(PlotStream* stream, const PlotPoint* point) {
  if (point == nullptr) {
    put_byte(stream, 0);
    return;
  }
  put_byte(stream, 1);
  put_double(stream, point->x);
  put_double(stream, point->y);
  put_double(stream, point->z);
}

void plot_write_values(PlotStream* stream, const PlotValueList* values) {
  if (values == nullptr) {
    put_byte(stream, 0);
    return;
  }
  put_byte(stream, 1);
  put_byte(stream, values->kind);
  put_int(stream, values->count);
  // For other kinds the count is the last thing sent. A labelled list of 2 sends flag, kind, count
  // and two doubles, 22 bytes in all, and then its two label strings.
  if (values->kind != PLOT_VALUES_GIVEN && values->kind != PLOT_VALUES_LABELLED) return;
  for (std::int64_t i = 0; i < item_count(values->count); ++i) put_double(stream, values->values[i]);
  if (values->kind != PLOT_VALUES_LABELLED) return;
  for (std::int64_t i = 0; i < item_count(values->count); ++i) {
    plot_buffer_write_string(stream, values->labels[i]);
  }
}

void plot_write_object_options(PlotStream* stream, const PlotObjectOptions* options) {
  plot_buffer_write_string(stream, options->name);
  // A null colour is a single 0 byte. Otherwise the flag 1 is followed by kind, count and that
  // many doubles, so the reader does not need to know how many values a kind takes.
  if (options->colour == nullptr) {
    put_byte(stream, 0);
  } else {
    put_byte(stream, 1);
    put_byte(stream, options->colour->kind);
    put_int(stream, options->colour->count);
    for (std::int64_t i = 0; i < item_count(options->colour->count); ++i) {
      put_double(stream, options->colour->values[i]);
    }
  }
  put_byte(stream, options->grid_style);
  put_byte(stream, options->style);
  plot_write_values(stream, options->contours);
  put_byte(stream, options->symbol);
  put_int(stream, options->line_style);
  put_int(stream, options->font);
  put_int(stream, options->thickness);
}

// Optional groups are each led by a presence byte, 0 for a null pointer. The order is that of
// Reader::options and not that of the struct, where scaling and projection_kind come near the end.
void plot_write_options(PlotStream* stream, const PlotOptions* options) {
  plot_buffer_write_string(stream, options->title);
  if (options->view == nullptr) {
    put_byte(stream, 0);
  } else {
    const PlotView& view = *options->view;
    put_byte(stream, 1);
    // The three minima come before the three maxima here, unlike in put_box.
    for (double v : {view.xmin, view.ymin, view.zmin, view.xmax, view.ymax, view.zmax}) {
      put_double(stream, v);
    }
    put_int(stream, view.x_given);
    put_int(stream, view.y_given);
    put_int(stream, view.z_given);
  }
  if (options->orientation == nullptr) {
    put_byte(stream, 0);
  } else {
    put_byte(stream, 1);
    put_double(stream, options->orientation->first_angle);
    put_double(stream, options->orientation->second_angle);
    put_double(stream, options->orientation->distance);
  }
  put_byte(stream, options->scaling);
  put_byte(stream, options->projection_kind);
  put_byte(stream, options->axes_style);
  if (options->axes_ticks == nullptr) {
    put_byte(stream, 0);
  } else {
    put_byte(stream, 1);
    plot_write_values(stream, options->axes_ticks->x);
    plot_write_values(stream, options->axes_ticks->y);
    plot_write_values(stream, options->axes_ticks->z);
  }
  if (options->axes_labels == nullptr) {
    put_byte(stream, 0);
  } else {
    put_byte(stream, 1);
    plot_buffer_write_string(stream, options->axes_labels->x);
    plot_buffer_write_string(stream, options->axes_labels->y);
    plot_buffer_write_string(stream, options->axes_labels->z);
  }
  put_int(stream, options->tick_subdivisions);
  if (options->ambient_light == nullptr) {
    put_byte(stream, 0);
  } else {
    put_byte(stream, 1);
    put_double(stream, options->ambient_light->red);
    put_double(stream, options->ambient_light->green);
    put_double(stream, options->ambient_light->blue);
  }
  // The lights carry no count. Each is preceded by a 1 and the chain is closed by the 0 after the
  // loop, so two lights send 1, light, 1, light, 0.
  for (const PlotLight* light = options->lights; light != nullptr; light = light->next) {
    put_byte(stream, 1);
    for (double v : {light->first_angle, light->second_angle, light->red, light->green,
                     light->blue}) {
      put_double(stream, v);
    }
  }
  put_byte(stream, 0);
  put_byte(stream, options->light_model);
  put_int(stream, options->title_font);
  put_int(stream, options->labels_font);
  put_int(stream, options->ticks_font);
  plot_write_object_options(stream, &options->object);
}

void plot_write_header(PlotStream* stream, const PlotHeader* header) {
  plot_buffer_write_string(stream, header->device);
  put_terminal(stream, header->preplot);
  put_terminal(stream, header->postplot);
  // Null options are replaced before the call; device and output are passed on as they are.
  plot_buffer_write_string(stream, header->options != nullptr ? header->options : "");
  put_int(stream, header->dimension);
  plot_buffer_write_string(stream, header->output);
  put_int(stream, header->screen_height);
  put_int(stream, header->screen_width);
}

void plot_write(PlotStream* stream, const PlotRecord* record) {
  put_box(stream, record->box);
  plot_write_options(stream, &record->options);
  // A null font table is sent as count 0 whatever font_count says, so the loop does not index a
  // null array.
  std::int32_t fonts = record->fonts == nullptr ? 0 : record->font_count;
  put_int(stream, fonts);
  for (std::int32_t i = 0; i < fonts; ++i) {
    const PlotFont* font = record->fonts[i];
    // A null entry still sends two strings and a size. Leaving it out would shift the later fonts,
    // which are referred to by their position in the table.
    plot_buffer_write_string(stream, font != nullptr ? font->family : nullptr);
    plot_buffer_write_string(stream, font != nullptr ? font->style : nullptr);
    put_int(stream, font != nullptr ? font->size : 0);
  }
  put_byte(stream, record->frame_scaling);
  std::int32_t frames = 0;
  // Frames are counted along the chain, as the count must be sent before the first frame. Objects
  // need no count: each is led by a 1, and a 0 ends the frame.
  for (const PlotFrame* frame = record->first_frame; frame != nullptr; frame = frame->next) ++frames;
  put_int(stream, frames);
  for (const PlotFrame* frame = record->first_frame; frame != nullptr; frame = frame->next) {
    put_box(stream, frame->box);
    plot_write_options(stream, &frame->options);
    for (const PlotObject* object = frame->first_object; object != nullptr; object = object->next) {
      put_byte(stream, 1);
      plot_write_object_options(stream, &object->options);
      // The kind must go before the data, because the reader picks the union member and the layout
      // from it.
      put_byte(stream, object->kind);
      put_box(stream, object->box);
      put_kind_data(stream, object);
    }
    put_byte(stream, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// Unwinds a read whose error callback returned.
struct ReadFailure {};

// Reads straight through without checks in the callers: each method either returns a complete
// value or throws ReadFailure. The memory belongs to the arena, so nothing is freed when a read is
// abandoned halfway.
struct Reader {
  PlotStream* stream;
  Arena* arena;

  [[noreturn]] void fail(const char* message) {
    // The stream is marked failed before the callback runs, since the callback may unwind and
    // never come back here. If it returns, or there is none, the throw ends the read.
    stream->failed = true;
    if (stream->error != nullptr) stream->error(message);
    throw ReadFailure{};
  }

  void bytes(void* to, std::size_t n) {
    // A failed buffer read only throws here and does not call the error callback again. With n of
    // 0 the stream is not touched.
    if (n > 0 && plot_buffer_read(stream, to, n) != 0) throw ReadFailure{};
  }

  int byte() {
    unsigned char b;
    bytes(&b, 1);
    return b;
  }

  std::int32_t integer() {
    unsigned char word[4];
    bytes(word, 4);
    return wire_get_int(word);
  }

  double real() {
    unsigned char b[8];
    bytes(b, 8);
    return wire_get_double(b);
  }

  // A count of items that must be allocated; products are checked against the same bound.
  std::int32_t count() {
    std::int32_t n = integer();
    // The bound is 2^24, or 16777216, inclusive. Checking here, before the value is used as a
    // size, also lets the later code treat counts as non-negative.
    if (n < 0 || n > PLOT_MAX_ITEMS) fail(PLOT_READ_FAILED);
    return n;
  }

  // Checked after each multiplication so that nothing overflows: a * b is at most 2^48, and once
  // it has passed the first check, multiplying by c is again at most 2^48. For example 4096 * 4096
  // is just accepted and 4096 * 4097 is refused.
  std::int64_t product(std::int64_t a, std::int64_t b, std::int64_t c = 1) {
    std::int64_t total = a * b;  // both at most 2^24
    if (total > PLOT_MAX_ITEMS) fail(PLOT_READ_FAILED);
    total *= c;
    if (total > PLOT_MAX_ITEMS) fail(PLOT_READ_FAILED);
    return total;
  }

  template <typename T>
  T* array(std::int64_t n) {
    // An empty array still gets room for one element, so its pointer is not null even though its
    // count is 0.
    T* memory = plot_alloc_array<T>(arena, static_cast<std::size_t>(n > 0 ? n : 1));
    if (memory == nullptr) fail(PLOT_OUT_OF_MEMORY);
    return memory;
  }

  // One zeroed T. No constructor runs, so this suits only plain structs for which all-zero bytes
  // are a valid start.
  template <typename T>
  T* record() {
    return array<T>(1);
  }

  char* string() {
    char* text = plot_buffer_read_string(stream, arena);
    // Failure is judged by the stream's flag and not by the returned pointer, so a null string is
    // handed on as a value.
    if (stream->failed) throw ReadFailure{};
    return text;
  }

  unsigned char* terminal() {
    std::int32_t n = integer();
    // The limit of 255 comes from the count byte in memory; 256 would be stored as 0.
    if (n < 0 || n > PLOT_TERMINAL_BYTES) fail(PLOT_READ_FAILED);
    if (n == 0) return nullptr;
    // One byte more than the data: for n of 3 the sequence takes 4 bytes, the first holding 3.
    auto* sequence = array<unsigned char>(n + 1);
    sequence[0] = static_cast<unsigned char>(n);
    bytes(sequence + 1, static_cast<std::size_t>(n));
    return sequence;
  }

  void box(PlotBox* box) {
    box->xmin = real();
    box->xmax = real();
    box->ymin = real();
    box->ymax = real();
    box->zmin = real();
    box->zmax = real();
  }

  PlotPoint* point() {
    int present = byte();
    if (present == 0) return nullptr;
    if (present != 1) fail(PLOT_READ_FAILED);
    auto* p = record<PlotPoint>();
    p->x = real();
    p->y = real();
    p->z = real();
    p->colour = 0;
    return p;
  }

  // Missing points stay in the list as null, so positions are kept and users of the list must test
  // each entry.
  PlotPoint** points(std::int64_t n) {
    auto** list = array<PlotPoint*>(n);
    for (std::int64_t i = 0; i < n; ++i) list[i] = point();
    return list;
  }

  double* reals(std::int64_t n) {
    auto* values = array<double>(n);
    for (std::int64_t i = 0; i < n; ++i) values[i] = real();
    return values;
  }

  // A presence byte: 0 or 1, anything else means the stream is out of step.
  bool present() {
    int flag = byte();
    if (flag > 1) fail(PLOT_READ_FAILED);
    return flag == 1;
  }

  PlotValueList* values() {
    if (!present()) return nullptr;
    auto* list = record<PlotValueList>();
    list->kind = byte();
    // For these kinds nothing is allocated from the count, so it is read without the range check,
    // and values and labels stay null.
    if (list->kind != PLOT_VALUES_GIVEN && list->kind != PLOT_VALUES_LABELLED) {
      list->count = integer();
      return list;
    }
    list->count = count();
    list->values = reals(list->count);
    if (list->kind == PLOT_VALUES_LABELLED) {
      list->labels = array<char*>(list->count);
      for (std::int32_t i = 0; i < list->count; ++i) list->labels[i] = string();
    }
    return list;
  }

  void object_options(PlotObjectOptions* options) {
    options->name = string();
    if (present()) {
      auto* colour = record<PlotColour>();
      colour->kind = byte();
      colour->count = count();
      // With no values the pointer stays null, unlike arrays made through reals, which are never
      // null.
      if (colour->count > 0) colour->values = reals(colour->count);
      options->colour = colour;
    }
    options->grid_style = byte();
    options->style = byte();
    options->contours = values();
    options->symbol = byte();
    options->line_style = integer();
    options->font = integer();
    options->thickness = integer();
  }

  void options(PlotOptions* options) {
    options->title = string();
    if (present()) {
      auto* view = record<PlotView>();
      view->xmin = real();
      view->ymin = real();
      view->zmin = real();
      view->xmax = real();
      view->ymax = real();
      view->zmax = real();
      view->x_given = integer();
      view->y_given = integer();
      view->z_given = integer();
      options->view = view;
    }
    if (present()) {
      auto* orientation = record<PlotOrientation>();
      orientation->first_angle = real();
      orientation->second_angle = real();
      orientation->distance = real();
      options->orientation = orientation;
    }
    options->scaling = byte();
    options->projection_kind = byte();
    options->axes_style = byte();
    if (present()) {
      auto* ticks = record<PlotAxesTicks>();
      ticks->x = values();
      ticks->y = values();
      ticks->z = values();
      options->axes_ticks = ticks;
    }
    if (present()) {
      auto* labels = record<PlotAxesLabels>();
      labels->x = string();
      labels->y = string();
      labels->z = string();
      options->axes_labels = labels;
    }
    options->tick_subdivisions = integer();
    if (present()) {
      // Only the three colour components are on the stream; the angles and next stay zero from the
      // allocation.
      auto* ambient = record<PlotLight>();
      ambient->red = real();
      ambient->green = real();
      ambient->blue = real();
      options->ambient_light = ambient;
    }
    while (present()) {
      auto* light = record<PlotLight>();
      light->first_angle = real();
      light->second_angle = real();
      light->red = real();
      light->green = real();
      light->blue = real();
      // Each light is put at the front, so the list ends up in the reverse of stream order. The
      // first one takes the zeroed lights pointer as its next, which ends the list.
      light->next = options->lights;
      options->lights = light;
    }
    options->light_model = byte();
    options->title_font = integer();
    options->labels_font = integer();
    options->ticks_font = integer();
    object_options(&options->object);
  }

  // Curves and polygons; every index must name one of the vertices.
  void lists(PlotListsData* data) {
    data->vertex_count = count();
    data->vertices = points(data->vertex_count);
    data->list_count = count();
    // The tail points at the link to be filled next, first the head and then the next field of the
    // latest list. This keeps the stream order with no special case for the first list.
    PlotIndexList** tail = &data->lists;
    for (std::int32_t k = 0; k < data->list_count; ++k) {
      auto* list = record<PlotIndexList>();
      list->count = count();
      list->indices = array<std::int32_t>(list->count);
      for (std::int32_t i = 0; i < list->count; ++i) {
        std::int32_t index = integer();
        // This protects users of the lists from indexing past the vertices. With 4 vertices the
        // indices 0 to 3 pass. The vertex named may still be null, as points keeps missing ones.
        if (index < 0 || index >= data->vertex_count) fail(PLOT_READ_FAILED);
        list->indices[i] = index;
      }
      *tail = list;
      tail = &list->next;
    }
  }

  void kind_data(PlotObject* object) {
    switch (object->kind) {
      case PLOT_GRID: {
        PlotGridData& grid = object->data.grid;
        grid.m = count();
        grid.n = count();
        // Each factor has passed count, which product needs for its own arithmetic to stay in
        // range. Here the product sizes both the flags and the values.
        std::int64_t n = product(grid.m, grid.n);
        grid.present = array<std::uint8_t>(n);
        bytes(grid.present, static_cast<std::size_t>(n));
        grid.values = reals(n);
        break;
      }
      case PLOT_MESH: {
        PlotMeshData& mesh = object->data.mesh;
        mesh.m = count();
        mesh.n = count();
        mesh.points = points(product(mesh.m, mesh.n));
        break;
      }
      case PLOT_POINTS:
        object->data.points.count = count();
        object->data.points.points = points(object->data.points.count);
        break;
      case PLOT_CURVES:
      case PLOT_POLYGONS:
        lists(&object->data.lists);
        break;
      case PLOT_TEXT: {
        PlotTextData& text = object->data.text;
        text.attributes = integer();
        std::int32_t length = count();
        // The extra byte is for the terminator, which is not on the stream.
        text.text = array<char>(std::int64_t{length} + 1);
        bytes(text.text, static_cast<std::size_t>(length));
        text.text[length] = '\0';
        text.anchor = point();
        break;
      }
      case PLOT_ISOSURFACE: {
        PlotIsosurfaceData& iso = object->data.isosurface;
        iso.l = count();
        iso.m = count();
        iso.n = count();
        std::int64_t n = product(iso.l, iso.m, iso.n);
        iso.points = points(n);
        iso.values = reals(n);
        break;
      }
      // The writer sends nothing for such kinds, so reading nothing keeps the stream in step. The
      // object is kept, with its data zeroed.
      default:
        break;
    }
  }

  // Rebuilds the body written by plot_write. The dimension and structure fields are not part of
  // the body and stay 0; the dimension is carried in the header.
  PlotRecord* plot() {
    auto* plot = record<PlotRecord>();
    plot->arena = arena;
    box(&plot->box);
    options(&plot->options);
    plot->font_count = count();
    plot->fonts = array<PlotFont*>(plot->font_count);
    for (std::int32_t i = 0; i < plot->font_count; ++i) {
      auto* font = record<PlotFont>();
      font->family = string();
      font->style = string();
      font->size = integer();
      plot->fonts[i] = font;
    }
    plot->frame_scaling = byte();
    // No array is sized from this number, so only negative values are refused. Frames are
    // allocated one at a time, and a number larger than the data fails when the stream runs out.
    std::int32_t frames = integer();
    if (frames < 0) fail(PLOT_READ_FAILED);
    for (std::int32_t f = 0; f < frames; ++f) {
      auto* frame = record<PlotFrame>();
      box(&frame->box);
      options(&frame->options);
      while (present()) {
        auto* object = record<PlotObject>();
        object_options(&object->options);
        object->kind = byte();
        box(&object->box);
        kind_data(object);
        // Appending through last_object keeps the stream order. The zeroed frame starts with both
        // ends null, which marks the first object.
        if (frame->last_object == nullptr) {
          frame->first_object = object;
        } else {
          frame->last_object->next = object;
        }
        frame->last_object = object;
      }
      // The previous link must be taken before last_frame is moved on to this frame. The first
      // frame gets null.
      frame->previous = plot->last_frame;
      if (plot->last_frame == nullptr) {
        plot->first_frame = frame;
      } else {
        plot->last_frame->next = frame;
      }
      plot->last_frame = frame;
      // Counted as frames are linked, so frame_count agrees with the chain.
      ++plot->frame_count;
    }
    return plot;
  }
};

}  // namespace

// The header is cleared first, so after a failure the fields not reached are null or 0, while
// those already read keep their values. Only ReadFailure is caught: an exception thrown by the
// error callback passes through to the caller.
bool plot_read_header(PlotStream* stream, Arena* arena, PlotHeader* header) {
  Reader reader{stream, arena};
  try {
    *header = PlotHeader{};
    header->device = reader.string();
    header->preplot = reader.terminal();
    header->postplot = reader.terminal();
    header->options = reader.string();
    header->dimension = reader.integer();
    header->output = reader.string();
    header->screen_height = reader.integer();
    header->screen_width = reader.integer();
    return true;
  } catch (const ReadFailure&) {
    return false;
  }
}

// A null result means the read failed; the parts already built stay in the arena until its owner
// releases them. As with the header, whatever the error callback throws is not caught here.
PlotRecord* plot_read(PlotStream* stream, Arena* arena) {
  Reader reader{stream, arena};
  try {
    return reader.plot();
  } catch (const ReadFailure&) {
    return nullptr;
  }
}
