// Plots in LaTeX filter mode, where a transcript cannot reach them yet: the numbered EPS file
// that the plot is written to, the \orvexplot line, and the plot root restored afterwards, also
// when the plot fails. Filter mode is process-wide, so each case runs in a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/numbers/numbers.h"
#include "tty/tty.h"

namespace {

std::vector<std::string> plotted;  // plotoutput and plotdevice as each plot saw them
bool fail_plot = false;

int fake_plot_entry(Dag, PlotPutByte, TtyErrorReport, int, InterfaceSettings* settings, int, void*,
                    std::FILE*) {
  plotted.push_back(std::string(settings->plotoutput) + " " + settings->plotdevice);
  if (fail_plot) kernel_error("the plot failed");
  return 0;
}

std::FILE* start_filter(const char* root_option) {
  kernel_core_init();
  numbers_init();
  latex_suboption(root_option);
  latex_register_handlers();
  tty_services.plot_entry = fake_plot_entry;
  tty_output = std::tmpfile();
  return tty_output;
}

std::string written(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

void plot_once() {
  const char* texts[] = {"CURVES"};
  tty_send_names("PLOT", texts, 1, nullptr);
}

[[noreturn]] void finish(bool ok, const std::string& what) {
  if (!ok) std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(ok ? 0 : 1);
}

void numbered_files_and_the_plot_line() {
  std::FILE* out = start_filter("p=fig");
  latex_begin_env(LATEX_ENV_INPUT, true);
  plot_once();
  std::string first = written(out);
  bool ok = first == "\\begin{orvexinput}\n\\end{orvexinput}\n\\orvexplot{fig01.eps}\n" &&
            std::strcmp(tty_settings.plotoutput, "fig") == 0;
  for (int i = 2; i <= 101; ++i) plot_once();
  ok = ok && plotted.size() == 101 && plotted[0] == "fig01.eps ps" && plotted[98] == "fig99.eps ps" &&
       plotted[99] == "fig00.eps ps" && plotted[100] == "fig01.eps ps";
  finish(ok, first + (plotted.empty() ? "" : plotted.back()));
}

void failed_plot_restores_the_root() {
  start_filter("p=fail");
  fail_plot = true;
  bool raised = false;
  try {
    FrameScope scope;
    plot_once();
  } catch (const KernelUnwind&) {
    raised = true;
  }
  finish(raised && std::strcmp(tty_settings.plotoutput, "fail") == 0 && plotted.size() == 1,
         tty_settings.plotoutput);
}

void plotting_switched_off() {
  std::FILE* out = start_filter("p");  // a single -l p turns plotting off
  plot_once();
  finish(plotted.empty() && written(out).empty(), written(out));
}

TEST(LatexFilterPlots, NumberedFilesAndThePlotLine) {
  EXPECT_EXIT(numbered_files_and_the_plot_line(), ::testing::ExitedWithCode(0), "");
}

TEST(LatexFilterPlots, FailedPlotRestoresTheRoot) {
  EXPECT_EXIT(failed_plot_restores_the_root(), ::testing::ExitedWithCode(0), "");
}

TEST(LatexFilterPlots, PlottingSwitchedOff) {
  EXPECT_EXIT(plotting_switched_off(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
