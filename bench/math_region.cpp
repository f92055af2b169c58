// Layout of a 2,000-term result in a worksheet math region through the worksheet's formatter
// device, and its layout again after a width change, against the terminal's 2-D character output
// of the same result in the same run. Prints "name seconds" and the region's ratios to it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "bench/timing.h"
#include "formatter/render.h"
#include "formatter/run.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/output_device.h"
#include "worksheet/model/document.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/section.h"
#include "worksheet/model/worksheet_fmt_device.h"

namespace {

constexpr std::uint32_t TERMS = 2000;
constexpr int FONT_CHAR_WIDTH = 7;

// Fixed metrics, as a screen font caches them; drawing is not timed.
class BenchDevice : public ZOutputDevice {
 public:
  explicit BenchDevice(ZDocument* document) : ZOutputDevice(document) {
    metrics_ = ZFontMetrics{16, 4, 12, 16, 0, 0};
  }
  int GetDeviceKind() const override { return DEVICE_SCREEN; }
  int CharWidth(char) override { return FONT_CHAR_WIDTH; }
  int StringWidth(const char* characters, int count) override {
    return FONT_CHAR_WIDTH * (count < 0 ? static_cast<int>(std::strlen(characters)) : count);
  }
  const ZFontMetrics* GetFontMetrics() override { return &metrics_; }
  void DrawText(const ZPoint&, const char*, int, int) override {}

 private:
  ZFontMetrics metrics_;
};

// c_n x^n + ... + c_1 x with coefficients below 1000.
Dag polynomial(std::uint32_t terms) {
  std::mt19937 rng(20240601);
  Dag x = intern_name("x");
  Dag sum = new_dag_zeroed(2 * terms + 1, TAG_SUM);
  for (std::uint32_t i = 0; i < terms; ++i) {
    std::int32_t degree = static_cast<std::int32_t>(terms - i);
    Dag power = new_dag3(TAG_POWER, x.ref, ws_make_integer(degree).ref);
    sum.set_op(2 * i + 1, degree == 1 ? x : power);
    sum.set_op(2 * i + 2, ws_make_integer(static_cast<std::int32_t>(1 + rng() % 999)));
  }
  return sum;
}

int ignore_char(void*, int) { return 0; }

}  // namespace

int main() {
  ws_kernel_init();
  ws_dag_arena_init();
  Dag result = polynomial(TERMS);

  auto* document = new ZDocument;  // ends with its last device
  auto section = std::make_unique<ZSection>();
  ZElement* paragraph = section->InsertChild(std::make_unique<ZParagraph>(PARA_NORMAL), nullptr, INSERT_AFTER);
  document->SetRoot(std::move(section));
  auto device = std::make_unique<BenchDevice>(document);
  ZRect extent;
  document->Format(device.get(), 600, &extent);

  FmtExpr* holder = fmt_expr_new(result);
  FmtSettings settings{};
  fmt_default_settings(FMT_DEVICE_SCREEN, &settings, nullptr);
  auto layout = [&](int width) {
    settings.width = width;
    FormatRegion(holder, &settings, static_cast<ZParagraph*>(paragraph), 20, 1);
    SetFormatOrigin(holder->contexts, width, width);
  };
  layout(600);
  int lines = holder->contexts->lines != nullptr ? holder->contexts->lines->count : 0;
  double region = time_per_call([&] { layout(600); }, 0.2, 3);
  bool wide = false;
  double relayout = time_per_call([&] { layout((wide = !wide) ? 900 : 600); }, 0.2, 3);

  FmtSettings chars{};
  fmt_default_settings(FMT_DEVICE_CHARS, &chars, nullptr);
  chars.width = 600 / FONT_CHAR_WIDTH;
  double terminal = time_per_call([&] { fmt_print_chars(result, &chars, ignore_char, nullptr, 0, nullptr); }, 0.2, 3);

  std::printf("terminal_2d_%u_terms %.6f\n", TERMS, terminal);
  std::printf("region_layout_%u_terms %.6f lines %d ratio %.2f\n", TERMS, region, lines, region / terminal);
  std::printf("region_width_change_%u_terms %.6f ratio %.2f\n", TERMS, relayout, relayout / terminal);
  CloseFormatState(holder->contexts);
  fmt_expr_free(holder);
  device.reset();
  return 0;
}
