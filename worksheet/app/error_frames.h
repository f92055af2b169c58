// The worksheet's error frames: failure records, raising, the memory reserve and the
// out-of-memory handler, failure reports and the message boxes through which the program speaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// ---- Failure records ----
constexpr std::int32_t FAILURE_MEMORY = 1;
constexpr std::int32_t FAILURE_STREAM = 2;
constexpr std::int32_t STREAM_READ_FAILED = 2;
constexpr std::int32_t STREAM_WRITE_FAILED = 3;

struct ZFailure {
  std::int32_t kind;   // FAILURE_MEMORY or FAILURE_STREAM
  std::int64_t value;  // memory: bytes of the request that failed; stream: the code (-1 unset)
  std::int32_t detail;
};
extern ZFailure memoryFailure;
extern ZFailure streamFailure;

// What a raise throws to the innermost frame; failure is null for a failure without a record.
struct ZRaise {
  ZFailure* failure;
};
// Exhaustion, from the out-of-memory handler and from ws_foreign_alloc: a memory failure that
// allocation code everywhere already knows how to pass on.
class ZOutOfMemory : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "worksheet memory exhausted"; }
};

// ---- Frames ----
// A frame is open for its lifetime: the operation runs inside it, and a raise below abandons the
// work and comes back to the frame's catch. runInErrorFrame opens one around an operation.
class ZErrorFrame {
 public:
  ZErrorFrame();
  ~ZErrorFrame();
  ZErrorFrame(const ZErrorFrame&) = delete;
  ZErrorFrame& operator=(const ZErrorFrame&) = delete;
};
int errorFrameDepth();

// Runs operation inside a frame of its own: true when it completed, false when a failure was
// raised, with *failure (when asked) its record or null.
template <typename Operation>
bool runInErrorFrame(Operation&& operation, ZFailure** failure = nullptr);

// Runs operation inside a frame; a failure is reported with reportCommandFailure(operationName).
template <typename Operation>
bool runReportedOperation(const char* operationName, Operation&& operation);

// ---- Raising ----
// Raises to the innermost frame; with no frame open the program ends with status 1 after
// "Internal Orvex Error.  Exiting." on standard error.
[[noreturn]] void raiseFailure(ZFailure* failure);
// The error hook the worksheet puts around kernel code it runs itself: shows a non-null message,
// then raises without a record.
[[noreturn]] void raiseWorksheetError(const char* message);
bool hasFailed();
// The failure flag stays set until a caller clears it (the opening of a worksheet does first).
void clearFailed();
// An exhaustion that came by another way than the handler (a plain std::bad_alloc): both flags.
void noteMemoryExhausted();

bool isOutOfMemory();
void setOutOfMemory(bool on);

// n words from the worksheet's DAG region, zeroed; exhaustion raises the memory failure with
// 4n bytes. A null block is ignored by ws_foreign_free.
std::uint32_t* ws_foreign_alloc(std::size_t n);
void ws_foreign_free(std::uint32_t* block);

// ---- The reserve and the out-of-memory handler ----
constexpr std::size_t MEMORY_RESERVE_BYTES = 131072;
void allocateMemoryReserve();  // the first step of start-up
void releaseMemoryReserve();   // the end of the program
bool memoryReserveHeld();
// Runs the release callbacks, sets the out-of-memory flag, frees the reserve the first time and
// raises the memory failure. Installed as the program's new_handler.
[[noreturn]] void outOfMemoryHandler();

constexpr int RELEASE_CALLBACK_LIMIT = 100;
using ZReleaseCallback = void (*)();
bool registerReleaseCallback(ZReleaseCallback callback);  // false when the table is full
void runReleaseCallbacks();

// ---- Reports and message boxes ----
// The report after a frame caught a failure: the out-of-memory text after exhaustion, else
// "Orvex Error.  This %s could not be completed." with the operation's name.
void reportCommandFailure(const char* operationName);
// The text reportCommandFailure shows for an operation in the current state.
const char* commandFailureText(const char* operationName);

// The message boxes, as the GUI kit shows them while its event loop runs. Until a kit connects
// its boxes, every text goes to standard error unchanged.
class ZMessageBoxes {
 public:
  virtual ~ZMessageBoxes() = default;
  virtual void ShowError(const char* text, void* owner) = 0;  // owner null: the main window
  virtual int AskQuery(const char* text, int buttons) = 0;
  virtual void ShowInfo(const char* text) = 0;
  virtual void RingBell() = 0;
  // False while the boxes cannot be shown (the kit's loop is not running): the texts then go to
  // standard error.
  virtual bool CanShow() const { return true; }
};
// Connects the kit's boxes; null goes back to standard error.
void setMessageBoxes(ZMessageBoxes* boxes);

// Button sets of query boxes (Yes the default where there is one) and the answers, which are
// the GUI kit's button codes.
constexpr int QUERY_YES_NO = 0;
constexpr int QUERY_YES_NO_CANCEL = 1;
constexpr int QUERY_OK_ONLY = 2;
constexpr int QUERY_CANCEL = 0;
constexpr int QUERY_OK = 1;
constexpr int QUERY_YES = 2;
constexpr int QUERY_NO = 3;

void showErrorBox(const char* text, void* owner);
void showError(const char* text);
int askQueryBox(const char* text, int buttons);  // without a kit: the default, Yes
void showInfoBox(const char* text);

// The low-resource warnings, each shown at most once per run. This platform never reports low
// resources or low virtual memory.
bool platformResourcesLow();
void warnLowResources();
int warnLowVirtualMemory();

// ---- Template definitions ----
template <typename Operation>
bool runInErrorFrame(Operation&& operation, ZFailure** failure) {
  ZFailure* caught = nullptr;
  {
    ZErrorFrame frame;
    try {
      operation();
      return true;
    } catch (const ZRaise& raised) {
      caught = raised.failure;
    } catch (const ZOutOfMemory&) {
      caught = &memoryFailure;
    } catch (const std::bad_alloc&) {
      noteMemoryExhausted();
      caught = &memoryFailure;
    }
  }
  if (failure != nullptr) *failure = caught;
  return false;
}

template <typename Operation>
bool runReportedOperation(const char* operationName, Operation&& operation) {
  if (runInErrorFrame(operation)) return true;
  reportCommandFailure(operationName);
  return false;
}
