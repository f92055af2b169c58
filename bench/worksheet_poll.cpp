// 5,000 small results from the real kserver through the worksheet's kernel poll, in messages per
// second; beside it the same statement through orvex -t, where the kernel prints in-process.
//   worksheet_poll BUILD_TREE   (the orvex/ installation tree of a Release build)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "kernel/iface/streams.h"
#include "kernel/parse/parser.h"
#include "worksheet/app/kernel_server.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/app/kernel_transports.h"

namespace {

// Measures how fast printed results from a kserver process, joined by pipes, reach stream handlers
// when the link is polled in ticks. run hands a statement to the Document, which sends it from its
// idle callback; on_print then counts messages and on_done ends the loop, both through shared
// globals. A first run of a trivial statement keeps the server's start-up out of the timing. The
// same statement then goes through orvex in a shell for comparison.
constexpr char STATEMENT[] = "for i to 5000 do print(i) od:";
constexpr int MESSAGES = 5000;

long printed = 0;
bool done = false;
Dag on_print(void*, Dag) {
  ++printed;
  return NULL_DAG;
}
Dag on_done(void*, Dag) {
  done = true;
  return NULL_DAG;
}

class Document : public ZKernelClient {
 public:
  bool HasCaret() override { return true; }
  void OnKernelIdle() override {
    // Clearing pending after the request makes a later idle call do nothing, so a statement is
    // sent once per run.
    if (pending != nullptr) {
      link->SendRequest(parse_string(pending, 1), 1);
      pending = nullptr;
    }
  }
  int IsClosePending() override { return 0; }
  bool HasWindow() override { return false; }
  void CloseWindow() override {}
  void StartInitRequest() override {}
  KL_DocumentLink* link = nullptr;
  const char* pending = nullptr;
};

// Ticks of 18 ms until DONE; the seconds from the first tick.
double run(ZKernelLinks& links, StreamHandlerTable* table, Document& d, const char* statement) {
  // The previous run left done true; without the reset the loop would end before a single poll.
  done = false;
  d.pending = statement;
  auto start = std::chrono::steady_clock::now();
  while (!done) {
    links.PollKernels(table);
    // No sleep follows the tick that saw DONE, so a last wait is not charged to the measurement.
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(KERNEL_POLL_MS));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: worksheet_poll BUILD_TREE\n");
    return 2;
  }
  std::string tree = argv[1];
  ::setenv("ORVEX", tree.c_str(), 1);
  ws_kernel_init();
  ws_dag_arena_init();
  std::string program = tree + "/bin/kserver";
  KL_LinkParams params(KL_LinkParams::CONNECT_PIPES, program.c_str());
  params.arguments.Append("xorvex");
  params.arguments.Append(nullptr);
  auto* server = new ZKernelServer(new KL_PipeServer(params));
  Document document;
  document.link = new KL_DocumentLink(&document, server);
  ZKernelLinks links;
  links.Add(document.link);
  StreamHandlerTable* table = stream_table_new(2);
  stream_install(table, "PRINT", on_print);
  stream_install(table, "DONE", on_done);
  server->SetStarted();
  document.link->SendArguments();
  run(links, table, document, "0:");  // the server's start-up
  // Drops whatever the start-up run counted, so that the total can be compared with MESSAGES.
  printed = 0;
  double seconds = run(links, table, document, STATEMENT);
  std::printf("worksheet poll: %ld messages from kserver in %.3f s: %.0f messages/s\n", printed,
              seconds, printed / seconds);
  // The quoted EOF keeps the shell from expanding anything in the statement.
  std::string command = "ORVEX=" + tree + " " + tree + "/bin/orvex -t -s >/dev/null <<'EOF'\n" +
                        STATEMENT + "\nEOF";
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  double peer = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status == 0)
    std::printf("orvex -t (peer, start-up included): %d lines in %.3f s: %.0f lines/s; ratio %.2f\n",
                MESSAGES, peer, MESSAGES / peer, seconds / peer);
  links.DeleteAll();
  stream_table_free(table);
  // Status 0 needs exactly 5000 PRINT messages; the peer's result does not affect it.
  return printed == MESSAGES ? 0 : 1;
}
