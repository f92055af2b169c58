// A loaded worksheet shown on the test device in a recording window with a caret, as a document
// window shows one. The device owns the document from then on.
#pragma once

#include <memory>
#include <string>

#include "tests/support/test_device.h"
#include "worksheet/files/worksheet_file.h"
#include "worksheet/model/document.h"
#include "worksheet/model/headless.h"

// An element by its dotted child indexes from the root ("root" for the root itself); null when
// there is none.
ZElement* oxwElementAt(ZDocument* document, const std::string& path);

constexpr int OXW_DEVICE_WIDTH = 600;
constexpr int OXW_DEVICE_HEIGHT = 400;

struct OxwShownDocument {
  explicit OxwShownDocument(ZLoadedWorksheet& loaded, int width = OXW_DEVICE_WIDTH)
      : document(loaded.document), device(std::make_unique<TestDevice>(loaded.document)) {
    loaded.document = nullptr;  // the device has it now
    device->window = &window;
    device->SetSize(width, OXW_DEVICE_HEIGHT);
    window.view = &view;
    window.document = document;
    window.contentWidth = device->PrintableWidth();
  }
  // The caret leaves the tree before the device ends the document.
  ~OxwShownDocument() {
    view.Caret()->Clear(0);
    device.reset();
  }
  OxwShownDocument(const OxwShownDocument&) = delete;
  OxwShownDocument& operator=(const OxwShownDocument&) = delete;

  // Lays the document out for the device's width.
  ZRect Format() {
    ZRect extent;
    document->Format(device.get(), device->PrintableWidth(), &extent);
    return extent;
  }
  ZCaret& Caret() { return *view.Caret(); }

  ZDocument* document;
  ZRecordingWindow window;
  ZRecordingViewContext view;
  std::unique_ptr<TestDevice> device;
};
