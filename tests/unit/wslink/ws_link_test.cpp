// The kernel modules the worksheet builds in, linked over the worksheet's kernel support layer
// and without the kernel: a formula laid out and printed, a plot structure converted, a DAG
// framed for the kernel link, a procedure's names resolved and a request routed.
#include <gtest/gtest.h>

#include <string>

#include "formatter/records.h"
#include "formatter/render.h"
#include "kernel/core/names.h"
#include "kernel/iface/streams.h"
#include "kernel/parse/parser.h"
#include "kernel/parse/printer.h"
#include "kernel/plotconv/plotconv.h"
#include "kernel/plotlink/plotlink.h"
#include "kernel/scope/scope.h"
#include "kernellink/framing.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/kernel_support.h"

namespace {

class WorksheetModules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ws_kernel_init();
    ws_dag_arena_init();
  }
};

int put_char(void* cookie, int c) {
  static_cast<std::string*>(cookie)->push_back(static_cast<char>(c));
  return 0;
}
void put_byte(void* cookie, int c) { put_char(cookie, c); }

TEST_F(WorksheetModules, AFormulaIsLaidOutAndPrinted) {
  Dag formula = parse_string("x^2/(1+y);", 1);
  ASSERT_TRUE(formula);
  std::string linear;
  print_linear(formula, put_byte, nullptr, 0, 0, &linear);
  EXPECT_EQ(linear, "x^2/(1+y)");
  FmtSettings settings{};
  fmt_default_settings(FMT_DEVICE_CHARS, &settings, nullptr);
  settings.width = 20;
  std::string drawn;
  ASSERT_EQ(fmt_print_chars(formula, &settings, put_char, nullptr, 0, &drawn), FMT_OK);
  EXPECT_EQ(drawn,
            "         2\n"
            "        x\n"
            "       -----\n"
            "       1 + y\n");
  ws_reset_names();
}

TEST_F(WorksheetModules, APlotStructureIsConverted) {
  Dag plot = parse_string("PLOT(CURVES([[0, 0], [1, 2], [3, 1]]));", 1);
  ASSERT_TRUE(plot);
  Arena* arena = arena_create(0, "plot");
  PlotRecord* record = plot_convert(plot.op(2), 2, arena);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->dimension, 2);
  EXPECT_EQ(record->frame_count, 1);
  ASSERT_NE(record->first_frame, nullptr);
  EXPECT_NEAR(record->box.xmax, 3.0, 0.1);  // the data's extent and a margin
  EXPECT_NEAR(record->box.ymax, 2.0, 0.1);
  arena_destroy(arena);

  // The plot entry reports a bad structure through its error routine.
  std::string message;
  InterfaceSettings settings;
  auto keep = [](void* context, const char* text) -> Dag {
    *static_cast<std::string*>(context) = text;
    return DAG_NULLREF;
  };
  Dag bad = parse_string("PLOT(SPIRALS([0, 0]));", 1);
  EXPECT_EQ(plot_entry(bad.op(2), nullptr, keep, 0, &settings, 2, &message), 0);
  EXPECT_EQ(message, "unknown element SPIRALS");

  // Run under the worksheet's own hook, a conversion error abandons the work at the frame.
  testing::internal::CaptureStderr();
  ZFailure* failure = &memoryFailure;
  bool done = runInErrorFrame(
      [&] {
        ErrorHookScope hook(raiseWorksheetError);
        plot_convert(bad.op(2), 2, arena_create(0, "plot"));
      },
      &failure);
  std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(done);
  EXPECT_EQ(failure, nullptr);
  EXPECT_EQ(shown, message);
  ws_reset_names();
}

// Bytes written are read back, as over a pipe.
class LoopTransport : public KL_Transport {
 public:
  int ReadCh() override { return next_ < bytes_.size() ? static_cast<unsigned char>(bytes_[next_++]) : -1; }
  int WriteBytes(const char* data, int count) override {
    bytes_.append(data, static_cast<std::size_t>(count));
    return 0;
  }

 private:
  std::string bytes_;
  std::size_t next_ = 0;
};

TEST_F(WorksheetModules, ADagIsFramedAndReadBack) {
  Dag statement = parse_string("int(sin(x), x = 0 .. Pi);", 1);
  LoopTransport pipe;
  ASSERT_EQ(kl_write_dag(pipe, statement), 0);
  Dag back = kl_read_dag(pipe, true);
  ASSERT_TRUE(back);
  std::string printed;
  print_linear(back, put_byte, nullptr, 0, 0, &printed);
  EXPECT_EQ(printed, "int(sin(x),x = 0 .. Pi)");
  ws_reset_names();
}

TEST_F(WorksheetModules, NamesResolveAndRequestsRoute) {
  Dag proc = parse_string("proc(a) local b; a + b end;", 1);
  ASSERT_TRUE(proc);
  EXPECT_EQ(lexical_lookup_proc(intern_name("b"), proc).type(), LOCAL);
  EXPECT_EQ(lexical_lookup_proc(intern_name("a"), proc).type(), PARAM);
  Dag bound = lexical_bind_names(intern_name("nargs"), proc);  // a predefined name
  EXPECT_EQ(bound.type(), PARAM);
  EXPECT_EQ(lexical_lookup_proc(intern_name("c"), proc), intern_name("c"));

  StreamHandlerTable* table = stream_table_new(14);
  stream_install(table, "PRINT", [](void*, Dag args) { return args.op(1); });
  Dag request = new_dag3(TAG_FUNCTION, intern_name("INTERFACE_PRINT").ref,
                         new_dag2(TAG_EXPSEQ, make_integer(7).ref).ref);
  EXPECT_EQ(integer_to_int(stream_dispatch(table, request, nullptr)), 7);
  stream_table_free(table);
  ws_reset_names();
}

}  // namespace
