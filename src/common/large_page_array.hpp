#pragma once

// Arrays of megabytes that are filled as soon as they are made (the record
// chunks, the duplicate index). Such an array is aligned to a large memory
// page and, where the system has them, asks for large pages: filling it then
// costs one page fault per 2 MiB instead of one per 4 KiB, which on a
// virtual machine is the most of what filling it costs. Smaller arrays are
// plain allocations.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vornel {

// The size of a large page on the machines that have them (2 MiB on x86-64
// and most ARM systems).
inline constexpr std::size_t kLargePage = std::size_t{2} << 20U;

// Raw memory as described above: `bytes` bytes aligned to at least
// `smallAlignment`; freed with the same two figures.
void* AllocateLargePageBytes(std::size_t bytes, std::size_t smallAlignment);
void FreeLargePageBytes(void* data, std::size_t bytes, std::size_t smallAlignment) noexcept;

// For containers that grow by reserving: a std::vector with this allocator
// takes large pages for its megabytes (the frames of a server log).
template <typename T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <typename U>
  explicit LargePageAllocator(const LargePageAllocator<U>& /*other*/) noexcept {}
  T* allocate(std::size_t count) {
    return static_cast<T*>(AllocateLargePageBytes(count * sizeof(T), alignof(T)));
  }
  void deallocate(T* data, std::size_t count) noexcept {
    FreeLargePageBytes(data, count * sizeof(T), alignof(T));
  }
  friend bool operator==(const LargePageAllocator& /*a*/, const LargePageAllocator& /*b*/) { return true; }
};

// Raw memory as described above; empty when made with no bytes.
class LargePageMemory {
 public:
  LargePageMemory() = default;
  LargePageMemory(std::size_t bytes, std::size_t smallAlignment)
      : data_(AllocateLargePageBytes(bytes, smallAlignment)),
        bytes_(bytes),
        smallAlignment_(smallAlignment) {}
  LargePageMemory(const LargePageMemory&) = delete;
  LargePageMemory& operator=(const LargePageMemory&) = delete;
  LargePageMemory(LargePageMemory&& other) noexcept { Swap(other); }
  LargePageMemory& operator=(LargePageMemory&& other) noexcept {
    LargePageMemory gone(std::move(other));
    Swap(gone);
    return *this;
  }
  ~LargePageMemory() { FreeLargePageBytes(data_, bytes_, smallAlignment_); }

  [[nodiscard]] void* data() const { return data_; }

 private:
  void Swap(LargePageMemory& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(bytes_, other.bytes_);
    std::swap(smallAlignment_, other.smallAlignment_);
  }

  void* data_ = nullptr;
  std::size_t bytes_ = 0;
  std::size_t smallAlignment_ = 1;
};

// `size` elements, not initialised: the owner writes each before reading it.
template <typename T>
class LargePageArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  LargePageArray() = default;
  explicit LargePageArray(std::size_t size) : memory_(size * sizeof(T), alignof(T)), size_(size) {}

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] T* data() const { return static_cast<T*>(memory_.data()); }
  [[nodiscard]] T* begin() const { return data(); }
  [[nodiscard]] T* end() const { return data() + size_; }
  T& operator[](std::size_t i) const { return data()[i]; }

 private:
  LargePageMemory memory_;
  std::size_t size_ = 0;
};

}  // namespace vornel
