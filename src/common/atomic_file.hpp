#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vornel {

// Writes a file in full beside its final place and only then puts it there,
// so a failure leaves the earlier file of that name as it was and no
// half-written file behind. `path` is UTF-8 text.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path);
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  AtomicFileWriter(AtomicFileWriter&&) = delete;
  AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
  ~AtomicFileWriter();

  // Each returns false once anything has failed; error() then says why.
  bool Write(std::string_view bytes);
  bool Commit();

  [[nodiscard]] bool ok() const { return error_.empty(); }
  // The reason of the first failure, such as "No such file or directory".
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  bool Fail(int errorNumber);
  void Discard();

  std::filesystem::path path_;
  std::filesystem::path temporaryPath_;
  std::FILE* file_ = nullptr;
  std::string error_;
};

// Writes `bytes` as the whole file at `path`, atomically. Empty on success,
// else the reason.
std::string WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace vornel
