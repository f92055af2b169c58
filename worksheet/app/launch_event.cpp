// Launched text: the document's check and the submission with a new launch sink.
#include "worksheet/app/launch_event.h"

#include "worksheet/app/session_document.h"
#include "worksheet/model/launch_sink.h"

bool acceptsLaunchedText(ZSessionDocument* document) {
  return document != nullptr && document->GetDocumentKind() == DOCUMENT_SESSION && document->IsKernelIdle() != 0;
}

void launchText(ZSessionDocument* document, const char* text) {
  document->SubmitInput(new ZLaunchOutputSink(document), text);
}
