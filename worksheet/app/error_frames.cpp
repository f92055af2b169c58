// The worksheet's error frames, failure records, memory reserve, out-of-memory handler, failure
// reports and message boxes.
#include "worksheet/app/error_frames.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "worksheet/app/messages.h"
#include "worksheet/app/word_region.h"

// Carries a failure from where it is raised to the innermost open frame, and from there to the
// user. Raising sets the failed flag and throws, or ends the process when no frame is open.
// Exhaustion also sets the out-of-memory flag, which chooses the text of the next report; the
// report then clears both flags. Texts go to the connected boxes, or to standard error when there
// are none or they cannot show.
ZFailure memoryFailure{FAILURE_MEMORY, 0, 0};
ZFailure streamFailure{FAILURE_STREAM, -1, 0};

namespace {

int frame_depth = 0;
bool failed = false;
bool out_of_memory = false;
char* memory_reserve = nullptr;
ZReleaseCallback release_callbacks[RELEASE_CALLBACK_LIMIT];
int release_callback_count = 0;
ZMessageBoxes* message_boxes = nullptr;
bool low_resources_warned = false;
bool low_virtual_memory_warned = false;
std::string failure_text;

// The program's new_handler from static construction on; static destruction runs the release
// callbacks once more.
struct HandlerInstaller {
  HandlerInstaller() { std::set_new_handler(outOfMemoryHandler); }
  // Runs after main has returned, and also on the exit without a frame, so a registered callback
  // must still be callable that late.
  ~HandlerInstaller() { runReleaseCallbacks(); }
} handler_installer;

// A null second argument means that the format takes one string. The first snprintf only measures;
// the second writes, with size() + 1 giving it room for the terminating zero.
std::string format_text(const char* format, const char* first, const char* second) {
  int n = second == nullptr ? std::snprintf(nullptr, 0, format, first)
                            : std::snprintf(nullptr, 0, format, first, second);
  std::string text(static_cast<std::size_t>(n), '\0');
  if (second == nullptr)
    std::snprintf(text.data(), text.size() + 1, format, first);
  else
    std::snprintf(text.data(), text.size() + 1, format, first, second);
  return text;
}

bool begins_with_lower_vowel(const char* text) {
  switch (text[0]) {
    case 'a': case 'e': case 'i': case 'o': case 'u': return true;
    default: return false;
  }
}

// With no frame to return to the program cannot go on.
[[noreturn]] void exit_without_frame() {
  std::fprintf(stderr, "%s\n", app_messages::internal_error_exit);
  std::exit(1);
}

}  // namespace

ZErrorFrame::ZErrorFrame() { ++frame_depth; }
ZErrorFrame::~ZErrorFrame() { --frame_depth; }
int errorFrameDepth() { return frame_depth; }

void raiseFailure(ZFailure* failure) {
  failed = true;
  if (frame_depth == 0) exit_without_frame();
  // The memory record is recognised by its address and thrown as a std::bad_alloc, the kind of
  // exception a new_handler may throw. Other records, and null, travel as ZRaise.
  if (failure == &memoryFailure) throw ZOutOfMemory();
  throw ZRaise{failure};
}

void raiseWorksheetError(const char* message) {
  if (message != nullptr) showError(message);
  raiseFailure(nullptr);
}

bool hasFailed() { return failed; }
void clearFailed() { failed = false; }

void noteMemoryExhausted() {
  failed = true;
  out_of_memory = true;
}

bool isOutOfMemory() { return out_of_memory; }
void setOutOfMemory(bool on) { out_of_memory = on; }

std::uint32_t* ws_foreign_alloc(std::size_t n) {
  std::uint32_t* block = ws_region_alloc(n);
  if (block != nullptr) return block;
  out_of_memory = true;
  // A request for 1000 words records 4000 bytes. The out-of-memory handler does not know the size
  // and leaves this value as it was.
  memoryFailure.value = static_cast<std::int64_t>(n) * 4;
  raiseFailure(&memoryFailure);
}

void ws_foreign_free(std::uint32_t* block) { ws_region_free(block); }

void allocateMemoryReserve() {
  // A second call keeps the block already held. With malloc a failed reservation just leaves null,
  // where operator new would enter the out-of-memory handler.
  if (memory_reserve == nullptr) memory_reserve = static_cast<char*>(std::malloc(MEMORY_RESERVE_BYTES));
}

void releaseMemoryReserve() {
  std::free(memory_reserve);
  memory_reserve = nullptr;
}

bool memoryReserveHeld() { return memory_reserve != nullptr; }

void outOfMemoryHandler() {
  runReleaseCallbacks();
  out_of_memory = true;
  // Freed before the throw, so that the code reporting the failure has memory to build its text.
  releaseMemoryReserve();  // only the first exhaustion of a run finds it held
  raiseFailure(&memoryFailure);
}

bool registerReleaseCallback(ZReleaseCallback callback) {
  if (release_callback_count == RELEASE_CALLBACK_LIMIT) return false;
  release_callbacks[release_callback_count++] = callback;
  return true;
}

void runReleaseCallbacks() {
  for (int i = 0; i < release_callback_count; ++i) release_callbacks[i]();
}

// The pointer leads into one shared string and holds only until the next call.
const char* commandFailureText(const char* operationName) {
  // The first argument completes the article: "open" gives "n", while "plot" and also "Open" give
  // an empty string.
  if (out_of_memory)
    failure_text = format_text(app_messages::out_of_memory_report,
                               begins_with_lower_vowel(operationName) ? "n" : "", operationName);
  else
    failure_text = format_text(app_messages::command_failed, operationName, nullptr);
  return failure_text.c_str();
}

void reportCommandFailure(const char* operationName) {
  // The text is made while the out-of-memory flag still stands, and copied so that another call
  // for a failure text cannot change it while the box is up.
  std::string text = commandFailureText(operationName);
  failed = false;
  if (message_boxes != nullptr) message_boxes->RingBell();
  showError(text.c_str());
  out_of_memory = false;
}

void setMessageBoxes(ZMessageBoxes* boxes) { message_boxes = boxes; }

namespace {
ZMessageBoxes* shown_boxes() {
  // Asked anew for each text, since the kit's loop may start or stop between two messages.
  return message_boxes != nullptr && message_boxes->CanShow() ? message_boxes : nullptr;
}
}  // namespace

void showErrorBox(const char* text, void* owner) {
  if (ZMessageBoxes* boxes = shown_boxes()) {
    boxes->ShowError(text, owner);
    return;
  }
  std::fputs(text, stderr);
}

void showError(const char* text) { showErrorBox(text, nullptr); }

int askQueryBox(const char* text, int buttons) {
  if (ZMessageBoxes* boxes = shown_boxes()) return boxes->AskQuery(text, buttons);
  std::fputs(text, stderr);
  return QUERY_YES;
}

void showInfoBox(const char* text) {
  if (ZMessageBoxes* boxes = shown_boxes()) {
    boxes->ShowInfo(text);
    return;
  }
  std::fputs(text, stderr);
}

bool platformResourcesLow() { return false; }

void warnLowResources() {
  if (low_resources_warned) return;
  showError(app_messages::low_resources);
  low_resources_warned = true;
}

int warnLowVirtualMemory() {
  constexpr bool platform_reports_low_virtual_memory = false;  // below 2097152 bytes free
  if (low_virtual_memory_warned || !platform_reports_low_virtual_memory) return 0;
  showInfoBox(app_messages::low_virtual_memory);
  low_virtual_memory_warned = true;
  return 1;
}
