/*
 * Gives the program UTF-8 arguments and UTF-8 console output on Windows, and passes both through
 * unchanged on other systems. Arguments are read from the wide command line and converted one by
 * one. For output, Utf8Console owns a Streams pair: when std::cout or std::cerr is attached to a
 * real console, it swaps in a ConsoleBuffer. That buffer collects bytes, converts only whole UTF-8
 * letters to UTF-16, writes them with WriteConsoleW, and keeps a cut letter for the next write.
 * When Utf8Console is destroyed, each stream is flushed and gets its previous buffer back.
 */
#include "tools/utf8_arguments.hpp"

#ifdef _WIN32
#include <algorithm>
#include <array>
#include <iostream>
#include <streambuf>

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>
#endif

namespace vornel {

#ifdef _WIN32
namespace {

// The length passed is -1, so the measured size includes the terminating zero: a size of 1 means
// an empty string and 0 means failure, and both return empty text.
std::string Utf8FromWide(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) {
    return {};
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.pop_back();  // the terminating zero
  return text;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  // The wide list starts with the program name, as argv does; if it cannot be built, the narrow
  // argv is used as it is.
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    return {argv, argv + argc};
  }
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    arguments.push_back(Utf8FromWide(wide[i]));
  }
  ::LocalFree(wide);
  return arguments;
}

namespace {

// How many of the `size` bytes at `text` end with a whole UTF-8 letter: a
// letter cut at the end waits for the rest.
std::size_t WholeUtf8Length(const char* text, std::size_t size) {
  // Looks back at most three bytes, because a lead byte three back can start a 4-byte letter that
  // is still missing a byte. Example: five bytes ending E2 82: back 1 is a continuation byte; back
  // 2 is a lead that needs 3 bytes, more than 2, so 3 is returned.
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0U) == 0x80U) {
      continue;  // a continuation byte: its lead is further back
    }
    const std::size_t length = (byte & 0xE0U) == 0xC0U   ? 2
                               : (byte & 0xF0U) == 0xE0U ? 3
                               : (byte & 0xF8U) == 0xF0U ? 4
                                                         : 1;
    // A lead whose letter fits within `back` bytes is complete, so all bytes are whole; a byte
    // that is neither lead nor continuation counts as length 1.
    return length > back ? size - back : size;
  }
  // When the last three bytes are all continuation bytes, nothing is held back.
  return size;
}

// A console's stream buffer: UTF-8 in, UTF-16 to the console.
class ConsoleBuffer final : public std::streambuf {
 public:
  // The put area is the fixed 1024-byte array, and overflow is called when it is full.
  explicit ConsoleBuffer(HANDLE console) : console_(console) {
    setp(bytes_.data(), bytes_.data() + bytes_.size());
  }

 protected:
  // Empties the buffer first to make room for `c`; a failed console write reports eof to the
  // stream.
  int_type overflow(int_type c) override {
    if (!WriteOut()) {
      return traits_type::eof();
    }
    // eof only asks for a flush and stores nothing.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return WriteOut() ? 0 : -1; }

 private:
  bool WriteOut() {
    // Bytes held back by the previous write sit at the front and are counted again here.
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    const std::size_t whole = WholeUtf8Length(pbase(), size);
    bool written = true;
    if (whole > 0) {
      // The first call measures the UTF-16 length and the second one converts.
      const int wideSize = ::MultiByteToWideChar(CP_UTF8, 0, pbase(), static_cast<int>(whole), nullptr, 0);
      std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
      ::MultiByteToWideChar(CP_UTF8, 0, pbase(), static_cast<int>(whole), wide.data(), wideSize);
      DWORD count = 0;
      written = ::WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &count, nullptr) != 0;
    }
    // The cut letter's bytes move to the front.
    std::copy(pbase() + whole, pbase() + size, bytes_.data());
    setp(bytes_.data(), bytes_.data() + bytes_.size());
    // At most three bytes are held back, so the 1024-byte area always has room after a write.
    pbump(static_cast<int>(size - whole));
    return written;
  }

  HANDLE console_;
  std::array<char, 1024> bytes_{};
};

// Puts a console buffer under `stream` where `handle` is a console.
class ConsoleStream {
 public:
  ConsoleStream(std::ostream& stream, DWORD handle) : stream_(stream) {
    const HANDLE console = ::GetStdHandle(handle);
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console, so output sent to a file or a pipe keeps its
    // original buffer and its bytes.
    if (console != INVALID_HANDLE_VALUE && console != nullptr && ::GetConsoleMode(console, &mode) != 0) {
      buffer_ = std::make_unique<ConsoleBuffer>(console);
      // Flushes first, so bytes already in the old buffer go out before the buffer is swapped.
      stream_.flush();
      previous_ = stream_.rdbuf(buffer_.get());
    }
  }
  ConsoleStream(const ConsoleStream&) = delete;
  ConsoleStream& operator=(const ConsoleStream&) = delete;
  ConsoleStream(ConsoleStream&&) = delete;
  ConsoleStream& operator=(ConsoleStream&&) = delete;
  // The stream gets its old buffer back before buffer_ is destroyed along with this object.
  ~ConsoleStream() {
    if (buffer_) {
      stream_.flush();
      stream_.rdbuf(previous_);
    }
  }

 private:
  std::ostream& stream_;
  std::unique_ptr<ConsoleBuffer> buffer_;
  std::streambuf* previous_ = nullptr;
};

}  // namespace

// Built in member order, cout before cerr, and torn down in reverse order.
struct Utf8Console::Streams {
  ConsoleStream out{std::cout, STD_OUTPUT_HANDLE};
  ConsoleStream err{std::cerr, STD_ERROR_HANDLE};
};

Utf8Console::Utf8Console() : streams_(std::make_unique<Streams>()) {}
Utf8Console::~Utf8Console() = default;

#else

// On other systems argv is taken as UTF-8 already and copied whole, program name included.
std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

struct Utf8Console::Streams {};

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

#endif

}  // namespace vornel
