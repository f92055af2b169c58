// The print run: the PostScript device over a named file or a temporary one, and the print
// command started on that file.
#include "worksheet/files/print_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kernel/sysio/shell_spawn.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/files/messages.h"
#include "worksheet/files/ps_device.h"

namespace {

// mkostemp demands that the template end in six X characters, and it overwrites them in place with
// the unique part.
constexpr const char* PRINT_TEMPORARY_PREFIX = "/oxwprintXXXXXX";

// Closes the descriptor when the scope ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The device writes the document; 1 when every byte reached the output.
int printThrough(ZDocument* document, ZOutputDevice* owner, ZRatio zoom, const ZPrintSettings& settings,
                 int descriptor) {
  ZPostScriptDevice device(document, owner);
  device.SetZoom(zoom.numerator, zoom.denominator);
  // A negative descriptor selects the named output file.
  const int opened = descriptor >= 0 ? device.SetPageSetup(settings, descriptor) : device.SetPageSetup(settings);
  if (!opened) {
    showErrorBox(files_messages::printer_output_error, nullptr);
    return 0;
  }
  if (!device.PrintDocument()) return 0;
  // Closed here and not left to the destructor, which discards the result: buffered bytes may fail
  // to reach the disk only at the close.
  if (!device.FinishOutput()) {
    showErrorBox(files_messages::printer_output_error, nullptr);
    return 0;
  }
  return 1;
}

}  // namespace

int openPrintTemporary() {
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + PRINT_TEMPORARY_PREFIX;
  // The close-on-exec flag keeps the descriptor itself from leaking into programs started later.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::unlink(name.c_str());
  return fd;
}

int runPrintCommand(const char* command, int descriptor) {
  // The device wrote through a duplicate that shares this descriptor's file offset, so the offset
  // now stands at the end. Without the rewind the command would read an empty input.
  if (command == nullptr || descriptor < 0 || ::lseek(descriptor, 0, SEEK_SET) != 0) return 0;
  ShellSpawn how;
  how.input = descriptor;
  pid_t pid = -1;
  if (shell_spawn(command, how, &pid) != 0) return 0;
  const int status = shell_wait(pid);
  // A command ended by a signal counts as failed, as does a negative result from the wait.
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}

int printWorksheet(ZDocument* document, ZOutputDevice* owner, ZRatio zoom, const ZPrintSettings& settings) {
  if (settings.writeToFile) return printThrough(document, owner, zoom, settings, -1);
  // The file has no name any more, so it lives as long as this descriptor, which must stay open
  // until the command has finished.
  const Descriptor temporary(openPrintTemporary());
  if (temporary.get() < 0) {
    showErrorBox(files_messages::printer_output_error, nullptr);
    return 0;
  }
  if (!printThrough(document, owner, zoom, settings, temporary.get())) return 0;
  if (!runPrintCommand(settings.printCommand.Chars(), temporary.get())) {
    showErrorBox(files_messages::print_command_failed, nullptr);
    return 0;
  }
  return 1;
}
