// The pagination pass of a printing device and the page list's construction.
#include "worksheet/files/pagination.h"

#include "worksheet/files/output_device.h"
#include "worksheet/model/document.h"

// The printable size is read once, before NewPage copies it into the first page; later margin
// changes do not reach this list.
ZPageList::ZPageList(ZOutputDevice* device)
    : device_(device), pageWidth_(device->PrintableWidth()), pageHeight_(device->PrintableHeight()) {
  NewPage();
}

void paginateDocument(ZOutputDevice* device) {
  device->SetPageList(nullptr);
  device->SetPageList(std::make_unique<ZPageList>(device));
  ZDocument* document = device->GetDocument();
  // With nothing to paginate, the device keeps a list of one empty page.
  if (document == nullptr || document->GetRoot() == nullptr) return;
  ZVisitPaginate record;
  record.mode = VISIT_AFTER;
  record.pages = device->GetPageList();
  document->GetRoot()->ForEach(&ZElement::VisitPaginate, &record);
}
