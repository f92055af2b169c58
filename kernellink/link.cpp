// The abstract kernel link.
#include "kernellink/link.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kernel/core/names.h"
#include "kernellink/limits.h"
#include "kernellink/log.h"
#include "kernellink/messages.h"

// Keeps the connection parameters and runs the front end's side of the request protocol.
// SendRequest writes a flag byte and a statement and makes the link busy; ReceiveReply then takes
// one reply per call, leaves the link busy while more may come, and makes it idle at the
// INTERFACE_DONE reply. Bytes pass through the framing functions to the transport that a derived
// class supplies. Once state_ is KL_DEAD, no method here changes it.
KL_LinkParams::KL_LinkParams(int connection_kind_, const char* program_)
    : kind(KIND_CONNECTION), connection_kind(connection_kind_), program(kl_string_copy(program_)) {}

KL_LinkParams::KL_LinkParams(int connection_kind_, const char* program_, const char* host_,
                             int port_)
    : kind(KIND_CONNECTION),
      connection_kind(connection_kind_),
      program(kl_string_copy(program_)),
      host(kl_string_copy(host_)),
      port(port_) {}

KL_LinkParams::KL_LinkParams(const KL_LinkParams& other)
    : kind(other.kind),
      connection_kind(other.connection_kind),
      program(kl_string_copy(other.program)),
      host(kl_string_copy(other.host)),
      port(other.port),
      arguments(other.arguments) {}

KL_LinkParams& KL_LinkParams::operator=(const KL_LinkParams& other) {
  if (this != &other) {
    // Both texts are copied before the old ones are freed, so a throwing allocation cannot leave
    // program or host dangling.
    char* new_program = kl_string_copy(other.program);
    char* new_host = kl_string_copy(other.host);
    delete[] program;
    delete[] host;
    program = new_program;
    host = new_host;
    kind = other.kind;
    connection_kind = other.connection_kind;
    port = other.port;
    arguments = other.arguments;
  }
  return *this;
}

KL_LinkParams::~KL_LinkParams() {
  delete[] program;
  delete[] host;
}

// kError is masked to four bits so that it cannot spill into osError: kError 2 with osError 3
// gives 0x32.
unsigned kl_status_word(int kError, int osError) {
  return (static_cast<unsigned>(osError) << KL_STATUS_KERROR_BITS) |
         (static_cast<unsigned>(kError) & ((1u << KL_STATUS_KERROR_BITS) - 1));
}

bool kl_is_done_request(Dag reply) {
  if (!reply || reply.type() != FUNCTION || !reply.op(1) || reply.op(1).type() != NAME)
    return false;
  // Only the first 14 characters count, so a name that goes on after INTERFACE_DONE ends the
  // statement too.
  return std::strncmp(names_symbol_text(reply.op(1)), "INTERFACE_DONE", KL_REQUEST_PREFIX_CHARS) == 0;
}

KL_KernelLink::KL_KernelLink(const KL_LinkParams& params) : params_(params) {}

KL_KernelLink::~KL_KernelLink() { delete[] error_text_; }

void KL_KernelLink::SetErrorText(const char* format, ...) {
  if (error_text_ == nullptr) error_text_ = new char[KL_ERROR_TEXT_CHARS + 1];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(error_text_, KL_ERROR_TEXT_CHARS + 1, format, args);
  va_end(args);
  print_message("%s", error_text_);
}

const char* KL_KernelLink::GetErrorText() {
  if (error_text_ != nullptr && error_text_[0] != '\0') return error_text_;
  using namespace kl_messages;
  switch (kError_) {
    case KL_ERROR_NONE: SetErrorText("%s", no_error); break;
    case KL_ERROR_START: SetErrorText("%s", cannot_start_server); break;
    case KL_ERROR_INITIALIZATION: SetErrorText("%s", initialization_failed); break;
    case KL_ERROR_PARAMETERS: SetErrorText("%s", invalid_parameters); break;
    case KL_ERROR_CONNECT: SetErrorText("%s", cannot_connect); break;
    case KL_ERROR_OS: SetErrorText(os_error, static_cast<unsigned>(osError_)); break;
    default: SetErrorText(unexpected_error, static_cast<unsigned>(kError_)); break;
  }
  return error_text_;
}

int KL_KernelLink::GetStatus() {
  // state_ is tested again because getServerStatus may change it; without that a link found dead
  // there would come back as KL_REPLY_READY.
  if (state_ == KL_BUSY && getServerStatus() != 0 && state_ == KL_BUSY) state_ = KL_REPLY_READY;
  return state_;
}

// The count goes first as decimal text and includes the program name: "k", "-q" is sent as "2",
// "k", "-q", each with its NUL, then the end byte.
int KL_KernelLink::SendArguments() {
  KL_ArgList kernel;
  KL_ArgList::KernelOptions(params_.arguments, kernel);
  char count[16];
  std::snprintf(count, sizeof count, "%d", kernel.Count());
  if (PutString(count) != 0) return -1;
  for (int i = 0; i < kernel.Count(); ++i)
    if (PutString(kernel.At(i)) != 0) return -1;
  return PutEnd() == 0 ? 0 : -1;
}

int KL_KernelLink::SendRequest(Dag statement, int flag) {
  request_flag_ = flag;
  if (state_ == KL_DEAD) return 1;
  char flag_byte = flag != 0 ? KL_END_BYTE : '\0';
  WriteBytes(&flag_byte, 1);
  if (WriteDAG(statement) != 0) {
    state_ = KL_DEAD;
    return 1;
  }
  if (state_ != KL_DEAD) state_ = KL_BUSY;
  return 0;
}

Dag KL_KernelLink::ReceiveReply(int wait) {
  if (state_ == KL_DEAD) return Dag();
  if (wait == 0 && GetStatus() != KL_REPLY_READY) return Dag();
  Dag reply = ReadDAG();
  // Busy again, since more replies may follow; ReadDAG may have found the connection dead, and
  // that state must stay.
  if (state_ != KL_DEAD) state_ = KL_BUSY;
  if (kl_is_done_request(reply) && state_ != KL_DEAD) state_ = KL_IDLE;
  return reply;
}

// Does not set state_ itself: the statement that asked is still running.
Dag KL_KernelLink::SendDAG(Dag answer) { return WriteDAG(answer) == 0 ? answer : Dag(); }

Dag KL_KernelLink::ReadDAG() { return kl_read_dag(*this, true); }

int KL_KernelLink::WriteDAG(Dag dag) { return kl_write_dag(*this, dag) == 0 ? 0 : 1; }
