// A resizable block of bytes that, unlike a vector, does not fill what it allocates: the line
// buffers are large and written before they are read. It may also be lent its first memory,
// which it then writes in place until it must grow.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace obr {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }

  // Makes the buffer at least `size` bytes long, keeping its contents.
  void reserve(size_t size) {
    if (size <= size_) return;
    std::unique_ptr<char[]> bigger(new char[size]);
    if (size_ > 0) std::memcpy(bigger.get(), data_, size_);
    bytes_ = std::move(bigger);
    data_ = bytes_.get();
    size_ = size;
  }

  // The buffer's memory from now on: `size` bytes at `memory`, owned by the caller and kept
  // for as long as the buffer uses them. What the buffer held is dropped.
  void borrow(char* memory, size_t size) {
    bytes_.reset();
    data_ = memory;
    size_ = size;
  }

 private:
  std::unique_ptr<char[]> bytes_;  // the memory of the buffer's own, if it has any
  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace obr
