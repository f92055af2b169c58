// The worksheet's own plot devices.
#include "worksheet/plots/plot_devices.h"

#include <memory>

#include "kernel/core/names.h"
#include "kernel/plotlaunch/plotlaunch.h"
#include "worksheet/model/plot_services.h"
#include "worksheet/plots/inline_plot.h"
#include "worksheet/plots/plot_records.h"

int inlinePlotDevice(const PlotHeader*, PlotRecord* record) {
  if (record == nullptr || record->structure == 0) return 0;
  // The view keeps the plot as the PLOT or PLOT3D call that its worksheet record holds, and a
  // conversion of its own in an arena that it owns.
  const Dag elements{record->structure};
  const Dag plot = new_dag3(TAG_FUNCTION, intern_name(record->dimension == 3 ? "PLOT3D" : "PLOT").ref, elements.ref);
  Arena* arena = arena_create(ARENA_ALIGN8, "inline-plot");
  if (arena == nullptr) return 0;
  PlotRecord* own = convertPlotQuietly(plot, record->dimension, arena);
  if (own == nullptr) {
    arena_destroy(arena);
    return 0;
  }
  auto view = std::make_unique<ZInlinePlot>(own, arena, plot, 1);
  view->UseDefaultExtent();
  setPendingPlotElement(std::move(view));
  return 1;
}

void registerInlinePlotDevices() {
  for (const char* name : {"gdi", "inline"}) plot_register_device(name, inlinePlotDevice, nullptr);
}
