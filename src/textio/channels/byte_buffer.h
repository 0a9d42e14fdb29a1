// A resizable block of bytes that, unlike a vector, does not fill what it allocates: the line
// buffers are large and written before they are read.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace obr {

class ByteBuffer {
 public:
  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

  // Makes the buffer at least `size` bytes long, keeping its contents.
  void reserve(size_t size) {
    if (size <= size_) return;
    std::unique_ptr<char[]> bigger(new char[size]);
    if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
    bytes_ = std::move(bigger);
    size_ = size;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

}  // namespace obr
