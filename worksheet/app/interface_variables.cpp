// A kernel server's interface variables as the worksheet keeps them.
#include "worksheet/app/interface_variables.h"

#include <cstdio>
#include <cstring>

#include "kernel/core/names.h"
#include "worksheet/app/settings.h"

namespace {
// Fills a record of interface variables from the worksheet's settings, then answers the kernel's
// SET and GET requests from it. Both go through the kernel's own functions, except where the
// worksheet differs: Set corrects the record after the kernel's setter has run, and Get answers
// "version" without asking the kernel's getter.
constexpr const char* VERSION_FORMAT = "Orvex Worksheet Interface, %s, %s, %s";
// The present text has 66 characters and its end mark, so it fits; snprintf would cut a longer one
// at 127.
constexpr int VERSION_TEXT_BYTES = 128;

// The variable a one-name request (GET) or a name-and-value request (SET) is about; null for
// any other shape, which the kernel's own rules then refuse.
const char* requestedName(Dag request, std::uint32_t length) {
  // The tests run in this order because type, length and op need a Dag that is not null, and op(1)
  // needs the length. The length is one more than the operands: 2 for a name, 3 for a name and a
  // value.
  if (request.ref == 0 || request.type() != EXPSEQ || request.length() != length || request.op(1).type() != NAME)
    return nullptr;
  return names_symbol_text(request.op(1));
}
}  // namespace

const char* WorksheetVersionText() {
  static char text[VERSION_TEXT_BYTES];
  std::snprintf(text, sizeof text, VERSION_FORMAT, WORKSHEET_RELEASE, WORKSHEET_PLATFORM, WORKSHEET_BUILD_DATE);
  return text;
}

ZInterfaceSettings::ZInterfaceSettings(const ZSettings* settings) : record_(std::make_unique<InterfaceSettings>()) {
  record_->prettyprint = settings != nullptr ? settings->prettyPrint : PRETTY_PRINT_DEFAULT;
  record_->showassumed = settings != nullptr ? settings->showAssumed : SHOW_ASSUMED_DEFAULT;
  copy_text_bounded(record_->plotdevice, settings != nullptr ? settings->plotDevice.Chars() : PLOT_DEVICE_DEFAULT,
                    sizeof record_->plotdevice);
}

Dag ZInterfaceSettings::Set(Dag request) {
  // The setter runs first because it would overwrite the correction below; its answer is returned
  // unchanged either way.
  Dag answer = interface_set(request, record_.get());
  const char* name = requestedName(request, 3);
  if (name != nullptr && std::strcmp(name, "plotdevice") == 0) {
    Dag value = request.op(2);
    if ((value.type() == NAME || value.type() == STRING) && std::strcmp(names_symbol_text(value), "default") == 0)
      copy_text_bounded(record_->plotdevice, WORKSHEET_DEFAULT_PLOT_DEVICE, sizeof record_->plotdevice);
  }
  return answer;
}

Dag ZInterfaceSettings::Get(Dag request) {
  const char* name = requestedName(request, 2);
  if (name != nullptr && std::strcmp(name, "version") == 0) return intern_name(WorksheetVersionText());
  return interface_get(request, record_.get());
}
