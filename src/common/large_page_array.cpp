/*
 * Allocates and frees raw memory through aligned operator new and delete, aligning blocks of at
 * least kLargePage to a large page and asking Linux to back them with huge pages. Freeing
 * recomputes the alignment from the same byte count and smallAlignment, since aligned delete must
 * match the new.
 */
#include "common/large_page_array.hpp"

#include <algorithm>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vornel {
namespace {

std::align_val_t AlignmentFor(std::size_t bytes, std::size_t smallAlignment) {
  // Smaller blocks get at least the alignment of max_align_t.
  return std::align_val_t{bytes >= kLargePage ? kLargePage
                                              : std::max(smallAlignment, alignof(std::max_align_t))};
}

}  // namespace

void* AllocateLargePageBytes(std::size_t bytes, std::size_t smallAlignment) {
  if (bytes == 0) {
    // No bytes gives null, which FreeLargePageBytes skips.
    return nullptr;
  }
  void* data = ::operator new(bytes, AlignmentFor(bytes, smallAlignment));
#ifdef __linux__
  if (bytes >= kLargePage) {
    // Only a hint: where large pages are off this does nothing.
    ::madvise(data, bytes, MADV_HUGEPAGE);
  }
#endif
  return data;
}

void FreeLargePageBytes(void* data, std::size_t bytes, std::size_t smallAlignment) noexcept {
  if (data != nullptr) {
    ::operator delete(data, AlignmentFor(bytes, smallAlignment));
  }
}

}  // namespace vornel
