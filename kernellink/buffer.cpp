// The kernel link's byte buffer.
#include "kernellink/buffer.h"

#include "kernellink/limits.h"

// Holds bytes in one linear array of at least KL_BUFFER_BYTES; both positions go back to zero once
// GetCh has taken the last unread byte.
KL_Buffer::KL_Buffer(int size)
    : size_(size < KL_BUFFER_BYTES ? KL_BUFFER_BYTES : size), storage_(new char[size_ + 1]) {}

KL_Buffer::~KL_Buffer() { delete[] storage_; }

int KL_Buffer::GetCh() {
  int byte = static_cast<unsigned char>(storage_[read_++]);
  if (read_ >= write_) Reset();
  return byte;
}

bool KL_Buffer::PutCh(char byte) {
  storage_[write_] = byte;
  if (write_ < size_) ++write_;
  return Pending() >= size_;
}
