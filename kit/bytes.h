// Little-endian fields of the kit's byte forms (bitmaps, metafiles), written and read one by one;
// the reader never reads past its data and remembers that it tried.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kit {

class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { Unsigned(v, 2); }
  void U32(uint32_t v) { Unsigned(v, 4); }
  void I32(int32_t v) { Unsigned(uint32_t(v), 4); }
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  // Overwrites a 32-bit field written earlier (a length known only later).
  void PatchU32(size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes_[at + k] = uint8_t(v >> (8 * k));
  }
  size_t Position() const { return bytes_.size(); }
  std::vector<uint8_t>& Result() { return bytes_; }

 private:
  void Unsigned(uint32_t v, int n) {
    for (int k = 0; k < n; ++k) bytes_.push_back(uint8_t(v >> (8 * k)));
  }
  std::vector<uint8_t> bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint8_t U8() { return uint8_t(Unsigned(1)); }
  uint16_t U16() { return uint16_t(Unsigned(2)); }
  uint32_t U32() { return Unsigned(4); }
  int32_t I32() { return int32_t(Unsigned(4)); }
  // n bytes, or none (and failed) when fewer are left.
  std::span<const uint8_t> Take(size_t n) {
    if (!Has(n)) return {};
    std::span<const uint8_t> part = bytes_.subspan(at_, n);
    at_ += n;
    return part;
  }
  bool Has(size_t n) {
    if (failed_ || n > bytes_.size() - at_) failed_ = true;
    return !failed_;
  }
  void Skip(size_t n) { Take(n); }
  void SeekTo(size_t at) {
    if (at > bytes_.size()) failed_ = true; else at_ = at;
  }
  size_t Left() const { return bytes_.size() - at_; }
  size_t Position() const { return at_; }
  void Fail() { failed_ = true; }
  bool Failed() const { return failed_; }

 private:
  uint32_t Unsigned(int n) {
    if (!Has(size_t(n))) return 0;
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v |= uint32_t(bytes_[at_ + k]) << (8 * k);
    at_ += size_t(n);
    return v;
  }
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace kit
