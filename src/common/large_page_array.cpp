#include "common/large_page_array.hpp"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vornel {

LargePageMemory::LargePageMemory(std::size_t bytes, std::size_t smallAlignment) {
  if (bytes == 0) {
    return;
  }
  const bool large = bytes >= kLargePage;
  alignment_ = std::align_val_t{large ? kLargePage : smallAlignment};
  data_ = ::operator new(bytes, alignment_);
#ifdef __linux__
  if (large) {
    // Only a hint: where large pages are off this does nothing.
    ::madvise(data_, bytes, MADV_HUGEPAGE);
  }
#endif
}

LargePageMemory::~LargePageMemory() {
  if (data_ != nullptr) {
    ::operator delete(data_, alignment_);
  }
}

}  // namespace vornel
