#pragma once

#include <iostream>
#include <string>
#include <string_view>
#include <utility>

#include "kiss/kiss_decoder.hpp"

namespace vornel {

// The decoder's failures on stderr for the command-line tools: each on one
// line behind a prefix of the tool's, CR LF inside the text as plain line
// ends.
class ConsoleListener final : public DecoderListener {
 public:
  ConsoleListener(std::string openErrorPrefix, std::string readErrorPrefix)
      : openErrorPrefix_(std::move(openErrorPrefix)), readErrorPrefix_(std::move(readErrorPrefix)) {}

  void ShowOpenError(std::string_view /*title*/, std::string_view text) override {
    std::cerr << openErrorPrefix_ << WithoutCarriageReturns(text) << '\n';
  }
  void ReportReadError(std::string_view text) override { std::cerr << readErrorPrefix_ << text << '\n'; }

 private:
  static std::string WithoutCarriageReturns(std::string_view text) {
    std::string out;
    for (const char c : text) {
      if (c != '\r') {
        out += c;
      }
    }
    return out;
  }

  std::string openErrorPrefix_;
  std::string readErrorPrefix_;
};

}  // namespace vornel
