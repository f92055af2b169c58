// The worksheet's kernel connection for tools and tests without a display: a kernel server
// started behind two pipes through the worksheet's own settings, transports, request queue and
// poll, and a driver that runs the poll until a document's requests are all answered.
#pragma once

#include <memory>
#include <string>

#include "worksheet/app/kernel_server.h"
#include "worksheet/app/settings.h"

class ZSessionDocument;

// The longest a document's requests may take before the driver gives up on them.
constexpr int TEST_KERNEL_TIMEOUT_MS = 120000;

// The poll's links without the failure box: whether a dying server is seen inside a poll (which
// shows the box for a document with a window) or after it is a race, and the driver reports the
// failure itself either way.
class TestKernelLinks : public ZKernelLinks {
 protected:
  void ShowFailure(const char*) override {}
};

class TestKernelConnection {
 public:
  // The server program and its installation tree (ORVEX of the child; null: the environment's).
  // From now on every new session document connects to a server of this program, with the
  // worksheet's settings at their defaults but pretty-printing as given.
  TestKernelConnection(const char* program, const char* tree, int prettyPrint);
  ~TestKernelConnection();
  TestKernelConnection(const TestKernelConnection&) = delete;
  TestKernelConnection& operator=(const TestKernelConnection&) = delete;

  // Runs the kernel poll until the document's server has started, its queue is empty and its
  // link idle: true then; false with error() set when the link died or the time ran out.
  bool RunUntilIdle(ZSessionDocument* document, int timeoutMs = TEST_KERNEL_TIMEOUT_MS);
  const std::string& Error() const { return error_; }

  ZKernelLinks& Links() { return links_; }
  ZSettings& Settings() { return *settings_; }

 private:
  TestKernelLinks links_;
  std::unique_ptr<ZSettings> settings_;
  std::string error_;
};
