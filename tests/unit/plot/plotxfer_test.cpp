// The plot transfer codec: framing, counted strings, every object kind and option, bad data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "kernel/plotxfer/plot_codec.h"
#include "kernel/plotxfer/wire.h"
#include "tests/unit/plot/plot_fixture.h"

namespace {

// Drives the plot codec over real pipes: streams write framed bytes at one end, and the tests
// either inspect those bytes or read them back as values. The fixture opens a writer and a reader
// on one pipe, whose read end starts non-blocking so that a test can drain it between writes.
// Before a whole header or plot is read back, finish_writing ends the writing side and makes the
// read end blocking. Failures arrive through record_error, which adds to this shared list and
// returns, so the list is emptied before each case that counts its errors.
std::vector<std::string> errors;
void record_error(const char* message) { errors.emplace_back(message); }

// Owns both descriptors: fds[0] is the read end and fds[1] the write end, where -1 means already
// closed.
struct Pipe {
  int fds[2];
  Pipe() {
    // An ASSERT cannot stand in a constructor, because it returns from the enclosing function with
    // a value expression.
    EXPECT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
  }
  void close_writer() {
    ::close(fds[1]);
    // Keeps the destructor from closing the same number twice, when it could already belong to
    // another pipe.
    fds[1] = -1;
  }
  // Everything written so far.
  std::vector<unsigned char> drain() {
    std::vector<unsigned char> bytes;
    unsigned char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      // On the non-blocking read end an empty pipe gives -1 and a closed one gives 0, and both end
      // the loop. With a blocking read end and an open writer this would wait forever.
      if (n <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
  }
  void write_raw(const std::vector<unsigned char>& bytes) {
    // One write has to take everything. The inputs are at most about one frame long, which a pipe
    // holds without anyone reading at the same time.
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

// Builds length words and counts for hand-made frames; wire_put_int gives them the codec's own
// byte order.
std::vector<unsigned char> le(std::int32_t v) {
  unsigned char w[4];
  wire_put_int(w, v);
  return {w, w + 4};
}

// Lets a frame be spelled out piece by piece in wire order. The left side is taken by value, so
// named operands stay unchanged.
std::vector<unsigned char> operator+(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Joins two streams by one pipe: what writer sends, or a test puts in with write_raw, comes out at
// reader unless the test drains it first.
struct Transfer : ::testing::Test {
  Arena arena{};
  Pipe pipe;
  PlotStream* writer = nullptr;
  PlotStream* reader = nullptr;
  void SetUp() override {
    errors.clear();
    arena_init(&arena, ARENA_ALIGN8, "test-transfer");
    writer = plot_buffer_open(pipe.fds[1], 'w', &arena, record_error);
    reader = plot_buffer_open(pipe.fds[0], 'r', &arena, record_error);
  }
  void TearDown() override { arena_release(&arena); }

  // Sends what the writer holds and reads it back through a blocking reader.
  void finish_writing() {
    // The stream goes first, while its descriptor is still open, because up to 1023 bytes may be
    // waiting in its buffer. Closing the write end afterwards gives the reader an end of file
    // instead of an endless wait.
    plot_buffer_close(writer);
    pipe.close_writer();
    ::fcntl(pipe.fds[0], F_SETFL, 0);
  }
};

TEST_F(Transfer, FramesGoOutWhenFullAndOnFlush) {
  std::vector<unsigned char> data(3000, 'x');
  // Exactly the free room: one full frame at once.
  plot_buffer_write(writer, data.data(), 1000);
  // 1000 bytes leave 24 of the 1024 free, so nothing is sent yet.
  EXPECT_TRUE(pipe.drain().empty());
  plot_buffer_write(writer, data.data(), 24);
  // A frame is a 4-byte length word and its payload, so 1028 bytes arrive.
  EXPECT_EQ(pipe.drain().size(), 4u + 1024);
  // 1024 bytes into an empty buffer are also sent at once.
  plot_buffer_write(writer, data.data(), 1024);
  EXPECT_EQ(pipe.drain().size(), 4u + 1024);
  // 2100 bytes: two full frames and a remainder of 52 that waits for the flush.
  plot_buffer_write(writer, data.data(), 2100);
  EXPECT_EQ(pipe.drain().size(), 2 * (4u + 1024));
  plot_buffer_flush(writer);
  std::vector<unsigned char> last = pipe.drain();
  ASSERT_EQ(last.size(), 4u + 52);
  // The length word counts the payload alone: 2100 - 2 * 1024 = 52.
  EXPECT_EQ(wire_get_int(last.data()), 52);
  // A flush with nothing buffered sends no frame at all.
  plot_buffer_flush(writer);
  EXPECT_TRUE(pipe.drain().empty());
}

TEST_F(Transfer, WrongDirectionDoesNothing) {
  char byte = 0;
  // Using a stream against its direction gives -1 without calling the error callback, unlike a
  // failure in the data.
  EXPECT_EQ(plot_buffer_read(writer, &byte, 1), -1);
  EXPECT_EQ(plot_buffer_write(reader, &byte, 1), -1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(Transfer, StringsNullAndEmpty) {
  plot_buffer_write_string(writer, nullptr);
  plot_buffer_write_string(writer, "");
  plot_buffer_write_string(writer, "ab");
  plot_buffer_flush(writer);
  std::vector<unsigned char> bytes = pipe.drain();
  // A string's count includes its terminating zero, so null is count 0 with no bytes, while the
  // empty string is count 1 with a single zero byte. The three strings take 4, 5 and 7 bytes, and
  // the frame's length word holds 16.
  std::vector<unsigned char> expected =
      le(4 + 5 + 7) + le(0) + le(1) + std::vector<unsigned char>{0} + le(3) +
      std::vector<unsigned char>{'a', 'b', 0};
  EXPECT_EQ(bytes, expected);
  pipe.write_raw(bytes);
  EXPECT_EQ(plot_buffer_read_string(reader, &arena), nullptr);
  // Null is a proper value here, so the flag has to show that the stream did not fail.
  EXPECT_FALSE(reader->failed);
  char* empty = plot_buffer_read_string(reader, &arena);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  EXPECT_STREQ(plot_buffer_read_string(reader, &arena), "ab");
}

TEST_F(Transfer, ReaderSkipsEmptyFramesAndJoinsFrames) {
  pipe.write_raw(le(0) + le(2) + std::vector<unsigned char>{'a', 'b'} + le(0) + le(1) +
                 std::vector<unsigned char>{'c'});
  // Zeroed so that the three bytes read are followed by a terminator. They come from frames of 2
  // and 1 bytes with an empty frame before each, so one read has to pass through four frames.
  char got[4] = {};
  EXPECT_EQ(plot_buffer_read(reader, got, 3), 0);
  EXPECT_STREQ(got, "abc");
}

TEST_F(Transfer, BadFramesAndShortDataFail) {
  // 1024 is the largest payload, so 1025 is the first length refused. The third case ends inside
  // the length word, and the last promises 8 bytes but holds 3.
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"frame longer than 1024", le(1025)},
      {"negative frame length", le(-1)},
      {"short length word", {1, 0}},
      {"frame shorter than its length", le(8) + std::vector<unsigned char>{1, 2, 3}},
  };
  for (const Case& c : cases) {
    // A failed stream cannot be used again, so each case gets its own pipe. Closing the write end
    // turns the missing bytes into an end of file.
    Pipe p;
    PlotStream* r = plot_buffer_open(p.fds[0], 'r', &arena, record_error);
    p.write_raw(c.bytes);
    p.close_writer();
    errors.clear();
    char got[16];
    EXPECT_EQ(plot_buffer_read(r, got, 8), -1) << c.what;
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0], "buffer_read: read failed\n") << c.what;
    // A failed stream stays failed and reports nothing more.
    EXPECT_EQ(plot_buffer_read(r, got, 1), -1);
    EXPECT_EQ(errors.size(), 1u);
  }
}

TEST_F(Transfer, HeaderKeepsEachLength) {
  PlotHeader h{};
  h.device = const_cast<char*>("char");
  // The first byte counts those after it: 3 for the escape sequence here and 1 for the bell below.
  // The comparisons cover the count byte as well.
  unsigned char pre[] = {3, 27, '[', 'H'};
  unsigned char post[] = {1, '\a'};
  h.preplot = pre;
  h.postplot = post;
  h.options = const_cast<char*>("width=3 height=4");
  h.dimension = 3;
  h.output = const_cast<char*>("terminal");
  h.screen_height = 24;
  h.screen_width = 80;
  plot_write_header(writer, &h);
  h.preplot = nullptr;
  h.postplot = nullptr;
  h.options = nullptr;  // unset: sent as the empty string
  // The second header follows directly, so it reads correctly only if the first was consumed to
  // its last byte.
  plot_write_header(writer, &h);
  finish_writing();
  PlotHeader r{};
  ASSERT_TRUE(plot_read_header(reader, &arena, &r));
  EXPECT_STREQ(r.device, "char");
  ASSERT_NE(r.preplot, nullptr);
  EXPECT_EQ(std::memcmp(r.preplot, pre, sizeof pre), 0);
  ASSERT_NE(r.postplot, nullptr);
  EXPECT_EQ(std::memcmp(r.postplot, post, sizeof post), 0);
  EXPECT_STREQ(r.options, "width=3 height=4");
  EXPECT_EQ(r.dimension, 3);
  EXPECT_STREQ(r.output, "terminal");
  EXPECT_EQ(r.screen_height, 24);
  EXPECT_EQ(r.screen_width, 80);
  // r still holds the first header's pointers, so the nulls below show that the reader stores null
  // and does not just leave a field alone.
  ASSERT_TRUE(plot_read_header(reader, &arena, &r));
  EXPECT_EQ(r.preplot, nullptr);
  EXPECT_EQ(r.postplot, nullptr);
  EXPECT_STREQ(r.options, "");
}

// One plot with every kind and every option, written and read back.
TEST_F(Transfer, EveryKindAndOptionRoundTrips) {
  plot_test::PlotBuilder b(3);
  PlotRecord* plot = b.plot;
  plot->frame_scaling = 2;
  PlotOptions& o = plot->options;
  o.title = b.text("Title");
  o.view = b.view(-1, -2, -3, 1, 2, 3);
  // view() marks all three axes as given; clearing one shows that the flags travel separately.
  o.view->z_given = 0;
  o.orientation = b.make<PlotOrientation>();
  *o.orientation = {30, 60, 2};
  o.scaling = 1;
  o.projection_kind = 2;
  o.axes_style = 4;
  o.axes_ticks = b.make<PlotAxesTicks>();
  o.axes_ticks->x = b.make<PlotValueList>();
  *o.axes_ticks->x = {1, 5, nullptr, nullptr};
  // The y list stays null between x and z, so a missing axis must not shift the next one. The x
  // list carries a count of 5 without values, while z has both values and labels, one of them
  // null.
  o.axes_ticks->z = b.make<PlotValueList>();
  o.axes_ticks->z->kind = 3;
  o.axes_ticks->z->count = 2;
  o.axes_ticks->z->values = b.make<double>(2);
  o.axes_ticks->z->values[0] = 0.5;
  o.axes_ticks->z->values[1] = 1.5;
  o.axes_ticks->z->labels = b.make<char*>(2);
  o.axes_ticks->z->labels[0] = b.text("a");
  o.axes_ticks->z->labels[1] = nullptr;
  o.tick_subdivisions = 5;
  o.axes_labels = b.make<PlotAxesLabels>();
  o.axes_labels->x = b.text("x");
  o.axes_labels->z = b.text("");
  o.ambient_light = b.make<PlotLight>();
  o.ambient_light->red = 0.25;
  auto* light1 = b.make<PlotLight>();
  auto* light2 = b.make<PlotLight>();
  *light1 = {light2, 10, 20, 1, 0, 0};
  *light2 = {nullptr, 30, 40, 0, 1, 0};
  o.lights = light1;
  o.light_model = 4;
  o.title_font = 1;
  o.labels_font = 2;
  o.ticks_font = 3;
  o.object.style = 2;
  o.object.colour = b.colour(PLOT_COLOUR_ZHUE);
  o.object.contours = b.make<PlotValueList>();
  *o.object.contours = {2, 1, b.make<double>(1), nullptr};
  o.object.contours->values[0] = 0.125;
  o.object.line_style = 3;
  plot->font_count = 1;
  plot->fonts = b.make<PlotFont*>(1);
  plot->fonts[0] = b.make<PlotFont>();
  *plot->fonts[0] = {b.text("times"), b.text("bold"), 12};

  b.frame({0, 1, 0, 1, 0, 1});
  // Has to come after frame(), which copies the first frame's box into the plot. The two boxes
  // differ, so a mix-up would show in zmax, 3 against 1.
  plot->box = {-1, 1, -2, 2, -3, 3};
  PlotObject* grid = b.grid(2, 3);
  // Entry 4 is i = 1, j = 1 in the 2 x 3 grid, since 1 * 3 + 1 = 4. Entry 5 stays present, to show
  // that a gap does not disturb what follows.
  grid->data.grid.present[4] = 0;
  grid->options.name = b.text("g");
  grid->options.grid_style = 1;
  grid->options.symbol = 3;
  grid->options.font = 2;
  grid->options.thickness = 2;
  PlotObject* mesh = b.object(PLOT_MESH);
  mesh->data.mesh.m = 1;
  mesh->data.mesh.n = 2;
  mesh->data.mesh.points = b.points({b.point(1, 2, 3), nullptr});
  PlotObject* points = b.object(PLOT_POINTS);
  points->data.points.count = 1;
  points->data.points.points = b.points({b.point(4, 5, 6)});
  // The second curve names vertex 2, which is null. That is accepted: the index is below the
  // vertex count of 3, and the missing point comes back as null.
  b.lists(PLOT_CURVES, {b.point(0, 0), b.point(1, 1), nullptr}, {{0, 1}, {2, 1, 0}});
  // A list without indices is valid too and comes back with count 0.
  b.lists(PLOT_POLYGONS, {b.point(0, 0), b.point(1, 0), b.point(0, 1)}, {{0, 1, 2}, {}});
  b.text_object("", b.point(0.5, 0.5), 9);
  // Kinds 5 and 9 are written without data. An object with data follows each of them, so a byte
  // too many or too few would spoil it.
  b.object(5);
  PlotObject* iso = b.object(PLOT_ISOSURFACE);
  iso->data.isosurface = {1, 1, 2, nullptr, b.make<double>(2), b.points({b.point(7, 8, 9), nullptr})};
  iso->data.isosurface.values[0] = -1;
  iso->data.isosurface.values[1] = 1;
  b.object(9);
  b.text_object("after", nullptr);
  b.frame({2, 3, 2, 3, 2, 3});

  plot_write(writer, plot);
  finish_writing();
  Arena read_arena{};
  arena_init(&read_arena, 0, "read");  // unaligned, zeroed: the reader aligns for itself
  PlotRecord* r = plot_read(reader, &read_arena);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(r->arena, &read_arena);
  EXPECT_EQ(r->box.zmax, 3);
  EXPECT_EQ(r->frame_scaling, 2);
  EXPECT_EQ(r->frame_count, 2);
  ASSERT_NE(r->first_frame, nullptr);
  EXPECT_EQ(r->first_frame->next, r->last_frame);
  EXPECT_EQ(r->last_frame->previous, r->first_frame);
  EXPECT_EQ(r->last_frame->box.xmin, 2);
  EXPECT_EQ(r->last_frame->first_object, nullptr);

  const PlotOptions& ro = r->options;
  EXPECT_STREQ(ro.title, "Title");
  ASSERT_NE(ro.view, nullptr);
  EXPECT_EQ(ro.view->ymin, -2);
  EXPECT_EQ(ro.view->zmax, 3);
  EXPECT_EQ(ro.view->z_given, 0);
  EXPECT_EQ(ro.view->x_given, 1);
  ASSERT_NE(ro.orientation, nullptr);
  EXPECT_EQ(ro.orientation->second_angle, 60);
  EXPECT_EQ(ro.scaling, 1);
  EXPECT_EQ(ro.projection_kind, 2);
  EXPECT_EQ(ro.axes_style, 4);
  ASSERT_NE(ro.axes_ticks, nullptr);
  EXPECT_EQ(ro.axes_ticks->x->kind, 1);
  EXPECT_EQ(ro.axes_ticks->x->count, 5);
  EXPECT_EQ(ro.axes_ticks->x->values, nullptr);
  EXPECT_EQ(ro.axes_ticks->y, nullptr);
  EXPECT_EQ(ro.axes_ticks->z->values[1], 1.5);
  EXPECT_STREQ(ro.axes_ticks->z->labels[0], "a");
  EXPECT_EQ(ro.axes_ticks->z->labels[1], nullptr);
  EXPECT_EQ(ro.tick_subdivisions, 5);
  EXPECT_STREQ(ro.axes_labels->x, "x");
  EXPECT_EQ(ro.axes_labels->y, nullptr);
  EXPECT_STREQ(ro.axes_labels->z, "");
  EXPECT_EQ(ro.ambient_light->red, 0.25);
  // Lights come back in the reverse order.
  ASSERT_NE(ro.lights, nullptr);
  // light1, with angle 10, was the head when written; now light2, with angle 30, is.
  EXPECT_EQ(ro.lights->first_angle, 30);
  ASSERT_NE(ro.lights->next, nullptr);
  EXPECT_EQ(ro.lights->next->first_angle, 10);
  EXPECT_EQ(ro.lights->next->red, 1);
  EXPECT_EQ(ro.lights->next->next, nullptr);
  EXPECT_EQ(ro.light_model, 4);
  EXPECT_EQ(ro.labels_font, 2);
  EXPECT_EQ(ro.ticks_font, 3);
  EXPECT_EQ(ro.object.style, 2);
  EXPECT_EQ(ro.object.colour->kind, PLOT_COLOUR_ZHUE);
  EXPECT_EQ(ro.object.colour->count, 0);
  EXPECT_EQ(ro.object.contours->values[0], 0.125);
  EXPECT_EQ(ro.object.line_style, 3);
  ASSERT_EQ(r->font_count, 1);
  EXPECT_STREQ(r->fonts[0]->family, "times");
  EXPECT_STREQ(r->fonts[0]->style, "bold");
  EXPECT_EQ(r->fonts[0]->size, 12);

  const PlotObject* ob = r->first_frame->first_object;
  ASSERT_EQ(ob->kind, PLOT_GRID);
  EXPECT_STREQ(ob->options.name, "g");
  EXPECT_EQ(ob->options.grid_style, 1);
  EXPECT_EQ(ob->options.symbol, 3);
  EXPECT_EQ(ob->options.font, 2);
  EXPECT_EQ(ob->options.thickness, 2);
  EXPECT_EQ(ob->data.grid.m, 2);
  EXPECT_EQ(ob->data.grid.n, 3);
  EXPECT_EQ(ob->data.grid.present[4], 0);
  EXPECT_EQ(ob->data.grid.present[5], 1);
  EXPECT_EQ(ob->data.grid.values[5], 5);
  ob = ob->next;
  ASSERT_EQ(ob->kind, PLOT_MESH);
  EXPECT_EQ(ob->data.mesh.points[0]->z, 3);
  EXPECT_EQ(ob->data.mesh.points[0]->colour, 0u);
  EXPECT_EQ(ob->data.mesh.points[1], nullptr);
  ob = ob->next;
  ASSERT_EQ(ob->kind, PLOT_POINTS);
  EXPECT_EQ(ob->data.points.points[0]->y, 5);
  ob = ob->next;
  ASSERT_EQ(ob->kind, PLOT_CURVES);
  EXPECT_EQ(ob->data.lists.vertex_count, 3);
  EXPECT_EQ(ob->data.lists.vertices[2], nullptr);
  EXPECT_EQ(ob->data.lists.list_count, 2);
  EXPECT_EQ(ob->data.lists.lists->next->count, 3);
  EXPECT_EQ(ob->data.lists.lists->next->indices[0], 2);
  ob = ob->next;
  ASSERT_EQ(ob->kind, PLOT_POLYGONS);
  EXPECT_EQ(ob->data.lists.lists->count, 3);
  EXPECT_EQ(ob->data.lists.lists->next->count, 0);
  ob = ob->next;
  ASSERT_EQ(ob->kind, PLOT_TEXT);
  ASSERT_NE(ob->data.text.text, nullptr);
  EXPECT_STREQ(ob->data.text.text, "");
  EXPECT_EQ(ob->data.text.attributes, 9);
  EXPECT_EQ(ob->data.text.anchor->x, 0.5);
  ob = ob->next;
  EXPECT_EQ(ob->kind, 5);
  ob = ob->next;
  ASSERT_EQ(ob->kind, PLOT_ISOSURFACE);
  EXPECT_EQ(ob->data.isosurface.n, 2);
  EXPECT_EQ(ob->data.isosurface.points[0]->x, 7);
  EXPECT_EQ(ob->data.isosurface.points[1], nullptr);
  EXPECT_EQ(ob->data.isosurface.values[0], -1);
  EXPECT_EQ(ob->data.isosurface.result, nullptr);
  ob = ob->next;
  EXPECT_EQ(ob->kind, 9);
  // Kinds without data leave the stream in step.
  ob = ob->next;
  ASSERT_EQ(ob->kind, PLOT_TEXT);
  EXPECT_STREQ(ob->data.text.text, "after");
  EXPECT_EQ(ob->data.text.anchor, nullptr);
  EXPECT_EQ(ob->next, nullptr);
  // The reader also has to rebuild the frame's tail pointer, which must name the object whose next
  // is null.
  EXPECT_EQ(r->first_frame->last_object, ob);
  arena_release(&read_arena);
}

// A plot whose body is cut or corrupted at a given place gives the format's error, and a reader
// whose callback returns gives null.
TEST_F(Transfer, BadBodiesGiveTheReadError) {
  plot_test::PlotBuilder b(2);
  b.frame();
  b.lists(PLOT_CURVES, {b.point(0, 0), b.point(1, 1)}, {{0, 1}});
  Pipe source;
  PlotStream* w = plot_buffer_open(source.fds[1], 'w', &arena, record_error);
  plot_write(w, b.plot);
  plot_buffer_flush(w);
  std::vector<unsigned char> framed = source.drain();
  // Drops the length word. This holds only while the plot fits in one frame of 1024 bytes; a
  // larger plot would leave a second length word inside the body.
  std::vector<unsigned char> body(framed.begin() + 4, framed.end());

  // Wraps the bytes in one frame with a correct length, so the framing passes and only the plot's
  // contents can be refused. The error list is emptied just before the read, so callers see the
  // messages of this read alone.
  auto read_body = [&](const std::vector<unsigned char>& bytes) {
    Pipe p;
    PlotStream* r = plot_buffer_open(p.fds[0], 'r', &arena, record_error);
    p.write_raw(le(static_cast<std::int32_t>(bytes.size())) + bytes);
    p.close_writer();
    ::fcntl(p.fds[0], F_SETFL, 0);
    errors.clear();
    return plot_read(r, &arena);
  };
  // The untouched body has to be accepted first, or the failures below would prove nothing.
  ASSERT_NE(read_body(body), nullptr);
  EXPECT_TRUE(errors.empty());

  // The curve's data ends the body: v, 2 points, k, n, 2 indices, then the end
  // bytes of the object list.
  std::size_t end = body.size();
  std::size_t last_index = end - 1 - 4;
  std::size_t list_length = last_index - 4 - 4;
  std::size_t list_count = list_length - 4;
  // With two vertices, 2 is the first index out of range above and -1 the first below. The huge
  // count promises far more lists than the body holds, and must end in the ordinary error.
  struct Case {
    const char* what;
    std::size_t at;
    std::int32_t value;
  } cases[] = {
      {"index past the vertices", last_index, 2},
      {"negative index", last_index, -1},
      {"negative list length", list_length, -3},
      {"huge list count", list_count, 0x7fffffff},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bad = body;
    // Overwrites one word in place, so the body's length and its other fields stay as they were.
    wire_put_int(bad.data() + c.at, c.value);
    EXPECT_EQ(read_body(bad), nullptr) << c.what;
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0], "buffer_read: read failed\n") << c.what;
  }
  // A cut at 0 leaves an empty frame, which is skipped, and then the end of file. The last cut
  // removes only the final end byte, so a plot complete but for that byte is still refused.
  for (std::size_t cut : {std::size_t{0}, std::size_t{47}, body.size() / 2, body.size() - 1}) {
    std::vector<unsigned char> shorter(body.begin(), body.begin() + static_cast<long>(cut));
    EXPECT_EQ(read_body(shorter), nullptr) << cut;
    ASSERT_EQ(errors.size(), 1u) << cut;
    EXPECT_EQ(errors[0], "buffer_read: read failed\n");
  }
}

}  // namespace
