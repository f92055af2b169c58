// KL_Buffer: the byte buffer between a kernel-link transport and its descriptor.
#pragma once

// A byte buffer: data between the read and the write position.
class KL_Buffer {
 public:
  explicit KL_Buffer(int size);
  ~KL_Buffer();
  KL_Buffer(const KL_Buffer&) = delete;
  KL_Buffer& operator=(const KL_Buffer&) = delete;

  int GetCh();
  // True when the buffer is full after the byte.
  bool PutCh(char byte);
  int Pending() const { return write_ - read_; }
  int Size() const { return size_; }
  int Free() const { return size_ - Pending(); }
  char* Storage() { return storage_; }
  const char* Unread() const { return storage_ + read_; }
  void Reset() { read_ = write_ = 0; }
  void Filled(int count) {
    read_ = 0;
    write_ = count;
  }

 private:
  int read_ = 0;
  int write_ = 0;
  int size_;
  char* storage_;  // size + 1 bytes
};
