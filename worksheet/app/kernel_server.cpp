// Kernel servers, document links and the kernel poll.
#include "worksheet/app/kernel_server.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kernel/arena/arena.h"
#include "kernel/parse/parser.h"
#include "worksheet/app/kernel_transports.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/kernel_messages.h"
#include "worksheet/app/kernel_support.h"

namespace km = kernel_messages;

namespace {

// Lets documents share a kernel server: each KL_DocumentLink forwards to the server's one
// transport and holds a reference, and the last link to go deletes the server. SendRequest marks
// its link as the served one, and PollKernels reads replies only for that link, passing them to
// its document through the caller's handler table. Query works without the poll: it sends a
// request and reads the replies itself, with a table of its own, until the kernel is done.
unsigned next_server_number = 1;

// The parser's callbacks receive this as their untyped source; failed is how they report an error
// back to QueryText.
struct TextSource {
  const char* text;
  std::size_t position;
  bool failed;
};

int next_char(void* source) {
  auto* s = static_cast<TextSource*>(source);
  // Without the unsigned step, a byte of 255 could read as -1, the value that marks the end.
  unsigned char c = static_cast<unsigned char>(s->text[s->position]);
  if (c == 0) return -1;
  ++s->position;
  return c;
}

void syntax_failed(void* source, long, const char*) { static_cast<TextSource*>(source)->failed = true; }
void input_ended(void* source, long) { static_cast<TextSource*>(source)->failed = true; }
void ignore_warning(void*, long, const char*) {}

}  // namespace

// ---- ZKernelServer ----

ZKernelServer::ZKernelServer(KL_KernelLink* transport)
    : memory_(km::initial_memory), time_(km::initial_time), number_(next_server_number++),
      transport_(transport) {}

ZKernelServer::~ZKernelServer() = default;

bool ZKernelServer::WaitForMessage(int ms) {
  // A transport of another class cannot be waited on, so the answer is false at once, without a
  // delay.
  auto* transport = dynamic_cast<KL_BufferedTransport*>(transport_.get());
  return transport != nullptr && transport->WaitReadable(ms);
}

// ---- KL_DocumentLink ----

KL_DocumentLink::KL_DocumentLink(ZKernelClient* document, ZKernelServer* server)
    : KL_KernelLink(server->Transport()->Params()),
      document_(document),
      server_(server),
      settings_(server->Settings()) {
  server_->AddRef();
}

KL_DocumentLink::~KL_DocumentLink() {
  // Cleared before the reference is given up, while the server surely exists. If the mark stayed,
  // the other links of the server would wait on a deleted one.
  if (server_->ServedLink() == this) server_->SetServedLink(nullptr);
  int remaining = server_->Release();
  stream_table_free(queryTable_);
  if (remaining == 0) delete server_;
}

int KL_DocumentLink::SendRequest(Dag statement, int flag) {
  server_->SetServedLink(this);
  return server_->Transport()->SendRequest(statement, flag);
}

Dag KL_DocumentLink::OnQueryResult(void* link, Dag args) {
  static_cast<KL_DocumentLink*>(link)->queryResult_ = args;
  return NULL_DAG;
}

Dag KL_DocumentLink::OnQueryDone(void* link, Dag) {
  static_cast<KL_DocumentLink*>(link)->queryDone_ = 1;
  return NULL_DAG;
}

Dag KL_DocumentLink::OnQueryGet(void* link, Dag args) {
  return interface_get(args, static_cast<KL_DocumentLink*>(link)->settings_);
}

Dag KL_DocumentLink::OnQuerySet(void* link, Dag args) {
  return interface_set(args, static_cast<KL_DocumentLink*>(link)->settings_);
}

Dag KL_DocumentLink::OnQueryIgnore(void*, Dag) { return NULL_DAG; }

Dag KL_DocumentLink::Query(Dag statement) {
  // Both members keep their values from the previous query; an old done flag would end the loop
  // before the first reply was read.
  queryResult_ = Dag();
  queryDone_ = 0;
  if (queryTable_ == nullptr) {
    queryTable_ = stream_table_new(QUERY_STREAMS);
    stream_set_default_handler(queryTable_, OnQueryIgnore);
    stream_install(queryTable_, "RESULT", OnQueryResult);
    stream_install(queryTable_, "PRINT", OnQueryResult);
    stream_install(queryTable_, "DONE", OnQueryDone);
    stream_install(queryTable_, "STOP", OnQueryDone);
    stream_install(queryTable_, "GET", OnQueryGet);
    stream_install(queryTable_, "SET", OnQuerySet);
    // These eight streams and the six above make up the 14 of QUERY_STREAMS, so the constant has
    // to follow the list.
    for (const char* stream :
         {"STATUS", "ERROR", "FATALERR", "WARN", "SMARTPLOT2D", "SMARTPLOT3D", "CHAR", "DIAG"})
      stream_install(queryTable_, stream, OnQueryIgnore);
  }
  // Here 0 means the request was sent; any other value skips the loop and the result stays null.
  if (SendRequest(statement, 1) == 0) {
    while (queryDone_ == 0) {
      Dag reply = ReceiveReply(1);
      // A link that died sends nothing more: the poll reports it.
      if (!reply) break;
      // The handlers cast this context back to KL_DocumentLink, so the link itself must be passed,
      // whereas the poll's table gets the document.
      Dag answer = stream_dispatch(queryTable_, reply, this);
      SendDAG(answer);
    }
  }
  return queryResult_;
}

Dag KL_DocumentLink::QueryText(const char* text) {
  TextSource source{text, 0, false};
  // Filled by the parser but not used afterwards: Query sends flag 1 whatever ended the statement.
  int print_flag = 1;
  Dag statement = parse_statement(next_char, input_ended, syntax_failed, ignore_warning, nullptr,
                                  PARSE_RESET_LOOKAHEAD, &print_flag, &source);
  if (!statement || source.failed) {
    ws_reset_names();
    return Dag();
  }
  // The statement is copied out of the default arena, which the name reset releases; the result
  // is read into the default arena afterwards and lives until the next reset.
  Arena* parsed = arena_create(0, "Query_DAG");
  Dag copy = dag_deep_copy(statement, ws_arena_words, parsed);
  ws_reset_names();
  Dag result = copy ? Query(copy) : Dag();
  // The copy has to live until Query has finished with it; the result lies in the other arena and
  // outlasts this call.
  arena_destroy(parsed);
  return result;
}

// ---- the list and the poll ----

ZKernelLinks::~ZKernelLinks() = default;

void ZKernelLinks::Remove(KL_DocumentLink* link) {
  // Only takes the link off the list, without deleting it; a link that is not listed changes
  // nothing.
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

void ZKernelLinks::DeleteAll() {
  while (!links_.empty()) {
    KL_DocumentLink* link = links_.back();
    links_.pop_back();
    delete link;
  }
}

void ZKernelLinks::ShowFailure(const char* text) { showErrorBox(text, nullptr); }

void ZKernelLinks::PollKernels(StreamHandlerTable* table) {
  int passes = 0;
  // After anything that may close a document (a dispatch, a window closed), the list is looked
  // at again: the link may be gone, and the one after it now sits at its index.
  auto still_listed = [this](std::size_t& i, KL_DocumentLink* link) {
    if (i < links_.size() && links_[i] == link) return true;
    // If an earlier link went, this one moved down: from index 3 it is found at 2, and i follows.
    // If the link itself went from index 0, i wraps to the largest value and the loop's step
    // brings it back to 0.
    auto at = std::find(links_.begin(), links_.end(), link);
    if (at == links_.end()) {
      --i;  // the loop's step lands on the link that followed
      return false;
    }
    i = static_cast<std::size_t>(at - links_.begin());
    return true;
  };
  for (;;) {
    ++passes;
    bool replied = false;
    bool dead = false;
    for (std::size_t i = 0; i < links_.size(); ++i) {
      KL_DocumentLink* link = links_[i];
      ZKernelClient* document = link->GetDocument();
      // A link whose document was cleared is passed over here, but the loop for dead links below
      // still looks at it.
      if (document == nullptr) continue;
      ZKernelServer* server = link->GetServer();
      int status = link->GetStatus();
      if (status == KL_DEAD) {
        dead = true;
      } else if (status == KL_IDLE && !server->IsStarted()) {
        // Without a caret the server stays unstarted, and a later pass tries again, perhaps
        // through another document's link.
        if (document->HasCaret()) {
          link->SendArguments();
          server->SetStarted();
          document->StartInitRequest();
        }
      } else if (status == KL_IDLE) {
        // While another link is served, the idle kernel belongs to that link's document, so this
        // one is not told.
        if (server->ServedLink() == link || server->ServedLink() == nullptr) {
          document->OnKernelIdle();
          if (!still_listed(i, link)) continue;
        }
        // A pending close waits until the server serves no link at all, not just until this
        // document's own work is done.
        if (document->IsClosePending() && server->ServedLink() == nullptr && document->HasWindow()) {
          document->CloseWindow();
          if (!still_listed(i, link)) continue;
        }
      } else if (status == KL_REPLY_READY && server->ServedLink() == link) {
        Dag reply = link->ReceiveReply(1);
        replied = true;
        if (reply) {
          Dag answer = stream_dispatch(table, reply, document);
          if (!still_listed(i, link)) continue;
          link->SendDAG(answer);
          // A kernel that is still computing usually answers at once: its next message is read
          // in this tick rather than the next one.
          if (link->GetStatus() == KL_BUSY && !InputWaiting()) server->WaitForMessage(KERNEL_NEXT_MESSAGE_MS);
        }
      }
    }
    // Closing a window can change the list, so each dead link is handled alone and the scan starts
    // again from 0. Three dead links take three rounds, and a fourth finds none and ends the loop.
    while (dead) {
      dead = false;
      for (std::size_t i = 0; i < links_.size(); ++i) {
        KL_DocumentLink* link = links_[i];
        if (link->GetStatus() != KL_DEAD) continue;
        ZKernelClient* document = link->GetDocument();
        // The text before the window goes: closing it deletes the link.
        char text[512];
        std::snprintf(text, sizeof text, km::kernel_failure, km::kernel_failure_server,
                      link->GetErrorText());
        // Removed first, so that the next scan cannot find the same dead link again, whether or
        // not closing the window deletes it.
        Remove(link);
        if (document != nullptr && document->HasWindow()) {
          document->CloseWindow();
          ShowFailure(text);
        }
        dead = true;
        break;
      }
    }
    // A pass in which no link had a reply to read ends the tick, so a quiet tick makes one pass.
    if (InputWaiting() || !replied || passes >= KERNEL_POLL_PASSES) break;
  }
  lastPasses_ = passes;
}
