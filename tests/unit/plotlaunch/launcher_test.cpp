// The plot-driver launcher in its driver-program form: what a driver's failures look like to the
// program that started it, which a transcript through orvex cannot reach (the reply cut, drivers
// beyond the table of slots, a callback that returns).
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kernel/plotlaunch/limits.h"
#include "kernel/plotlaunch/plotlaunch.h"
#include "kernel/plotxfer/wire.h"

namespace {

std::vector<std::string> messages;
void remember(const char* message) { messages.emplace_back(message); }

class PlotLauncher : public ::testing::Test {
 protected:
  void SetUp() override {
    messages.clear();
    arena_ = arena_create(ARENA_ALIGN8, "plot");
    record_ = plot_alloc_array<PlotRecord>(arena_, 1);
    record_->arena = arena_;
    record_->dimension = 2;
    record_->frame_count = 1;
    record_->first_frame = record_->last_frame = plot_alloc_array<PlotFrame>(arena_, 1);
  }
  void TearDown() override { arena_destroy(arena_); }

  // One curve of n vertices, so that the request outgrows a pipe.
  void add_curve(int n) {
    auto* object = plot_alloc_array<PlotObject>(arena_, 1);
    object->kind = PLOT_CURVES;
    PlotListsData& data = object->data.lists;
    data.vertex_count = n;
    data.vertices = plot_alloc_array<PlotPoint*>(arena_, static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      data.vertices[i] = plot_alloc_array<PlotPoint>(arena_, 1);
      data.vertices[i]->x = i;
    }
    record_->first_frame->first_object = record_->first_frame->last_object = object;
  }

  PlotHeader header(const char* device) {
    return PlotHeader{const_cast<char*>(device), nullptr, nullptr, const_cast<char*>(""), 2,
                      const_cast<char*>("terminal"), 24, 80};
  }

  Arena* arena_ = nullptr;
  PlotRecord* record_ = nullptr;
};

// The reply a driver sends, framed as it sends it.
void put_reply(int fd, const std::string& reply) {
  unsigned char length[4];
  wire_put_int(length, static_cast<std::int32_t>(reply.size()));
  ASSERT_EQ(::write(fd, length, 4), 4);
  ASSERT_EQ(::write(fd, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
}

std::string refusal(const std::string& text) {
  std::string reply = "E";
  unsigned char length[4];
  wire_put_int(length, static_cast<std::int32_t>(text.size()));
  reply.append(reinterpret_cast<const char*>(length), 4);
  return reply + text;
}

TEST_F(PlotLauncher, RepliesOfEveryKind) {
  struct Case {
    std::string reply;
    int answer;
    std::vector<std::string> told;
  } cases[] = {
      {" ", 0, {}},
      {"x", 0, {}},  // anything but 'E' is done
      {refusal("no paper"), -1, {"no paper"}},
      {refusal(""), -1, {""}},
      // A message too long for the buffer keeps its first 511 bytes; the rest is read and dropped.
      {refusal(std::string(511, 'a') + std::string(300, 'b')), -1, {std::string(511, 'a')}},
      {"E", -1, {PLOT_READ_FAILED}},
      {refusal("cut").substr(0, 6), -1, {PLOT_READ_FAILED}},
  };
  for (const Case& c : cases) {
    messages.clear();
    int reply[2], request[2];
    ASSERT_EQ(::pipe(reply), 0);
    ASSERT_EQ(::pipe(request), 0);
    if (c.reply.size() > 1000) {
      // Frames hold at most 1024 bytes.
      put_reply(reply[1], c.reply.substr(0, 1000));
      put_reply(reply[1], c.reply.substr(1000));
    } else {
      put_reply(reply[1], c.reply);
    }
    ::close(reply[1]);
    PlotHeader h = header("test");
    EXPECT_EQ(plot_send(&h, record_, reply[0], request[1], remember), c.answer) << c.reply.size();
    EXPECT_EQ(messages, c.told) << c.reply.size();
    // plot_send closed both of its ends.
    EXPECT_EQ(::close(reply[0]), -1);
    EXPECT_EQ(::close(request[1]), -1);
    ::close(request[0]);
  }
}

TEST_F(PlotLauncher, MissingProgramStillReadsALargeRequestAndRefuses) {
  add_curve(20000);  // half a megabyte: far more than a pipe holds
  PlotHeader h = header("no_such_device_here");
  EXPECT_EQ(plot_run_device(&h, record_, 1, remember), -1);
  EXPECT_EQ(messages, std::vector<std::string>{PLOT_DRIVER_NOT_FOUND});
}

TEST_F(PlotLauncher, DeviceNamesThatAreNotPlainWordsRunNothing) {
  for (const char* device : {"../x", "a/b", "", "sp ace", "semi;colon", "dot.name"}) {
    messages.clear();
    plot_reap_drivers();
    int alive = plot_drivers_alive();
    PlotHeader h = header(device);
    EXPECT_EQ(plot_run_device(&h, record_, 1, remember), -1) << device;
    EXPECT_EQ(messages, std::vector<std::string>{PLOT_DRIVER_NOT_FOUND}) << device;
    EXPECT_EQ(plot_drivers_alive(), alive) << device;
  }
}

TEST_F(PlotLauncher, DriversBeyondTheSlotsAreReapedToo) {
  // "true" ends without reading or replying: each start fails, and leaves a driver to collect.
  for (int i = 0; i < PLOT_DRIVER_SLOTS + 4; ++i) {
    PlotHeader h = header("test");
    EXPECT_EQ(start_plot_driver(&h, record_, "true", 1, remember), -1);
  }
  for (int tries = 0; tries < 500 && plot_drivers_alive() > 0; ++tries) {
    ::usleep(20000);
    plot_reap_drivers();
  }
  EXPECT_EQ(plot_drivers_alive(), 0);
  // No zombie is left behind.
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace

namespace {

std::vector<std::string> handled;
int handleHere(const PlotHeader* header, PlotRecord* record) {
  handled.push_back(std::string(header->device) + " " + std::to_string(record->dimension));
  return 0;
}
int handleAgain(const PlotHeader* header, PlotRecord*) {
  handled.push_back(std::string("again ") + header->device);
  return 1;
}

// A device with a handler of the program's own is drawn by it, with no driver started, and is
// not external; a handler given again replaces the first; other devices stay external.
TEST_F(PlotLauncher, DevicesWithAHandlerRunInTheProgram) {
  handled.clear();
  EXPECT_EQ(plot_device_is_external("testown"), 1);
  ASSERT_EQ(plot_register_device("testown", handleHere, nullptr), 1);
  EXPECT_EQ(plot_device_is_external("testown"), 0);
  EXPECT_EQ(plot_device_is_external("testother"), 1);
  const int alive = plot_drivers_alive();
  PlotHeader h = header("testown");
  EXPECT_EQ(plot_run_device(&h, record_, -1, remember), 0);
  ASSERT_EQ(plot_register_device("testown", handleAgain, nullptr), 1);
  EXPECT_EQ(plot_run_device(&h, record_, -1, remember), 0);
  EXPECT_EQ(handled, (std::vector<std::string>{"testown 2", "again testown"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(plot_drivers_alive(), alive);
}

}  // namespace
