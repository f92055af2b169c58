// Formatting runs: contexts, the run entry points and the labels of repeated subexpressions.
#pragma once

#include "formatter/device.h"
#include "formatter/storage.h"

FmtContext* fmt_context_new(const FmtDeviceClass* device);
void fmt_context_free(FmtContext* ctx);
int fmt_layout(FmtContext* ctx, Dag dag, const FmtSettings* settings);
int fmt_break_lines(FmtContext* ctx);
// A context of the device with dag laid out and its lines broken; null with *status set when
// any step fails (the context is then freed).
FmtContext* fmt_laid_out(const FmtDeviceClass* device, Dag dag, const FmtSettings* settings,
                         int* status);

// The worksheet's holder of one formatted expression: a deep copy in an arena of its own.
FmtExpr* fmt_expr_new(Dag dag);
void fmt_expr_free(FmtExpr* holder);

// The labelling pass: chooses the subexpressions shown as %1, %2, ... in this run.
void fmt_labels_prepare(FmtAllocHook hook, FmtContext* ctx, Dag dag);
int fmt_label_count(FmtContext* ctx);
Dag fmt_label_dag(FmtContext* ctx, int n);
