#pragma once

// The forwarding options that vornel-live and vornel-upload share:
// --forward --norad N --callsign CALL --lat DEG --lon DEG [--sids-url URL].

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "forward/http/sids_forwarder.hpp"
#include "forward/queue/sids_form.hpp"

namespace vornel {

class ForwardingArguments {
 public:
  // "  --norad N ..." lines for a usage text.
  static const char* const kUsageLines;

  // Takes arguments[i] and its value when it is one of the options (`i`
  // then points at the last one taken); false for any other argument.
  bool Take(const QStringList& arguments, qsizetype& i);
  // Sets the option `name` (without "--": norad, callsign, lat, lon,
  // sids-url) to `value`; false for any other name.
  bool Set(const std::string& name, const std::string& value);
  // Whether forwarding was asked for; vornel-upload always forwards.
  [[nodiscard]] bool Forward() const { return forward_; }
  void SetForward() { forward_ = true; }
  // The forwarding, or what is wrong with the options (missing, invalid, or
  // given without --forward).
  [[nodiscard]] std::optional<SidsForwarding> Resolve(std::string& problem) const;

 private:
  bool forward_ = false;
  bool stationGiven_ = false;
  StationSettingTexts texts_;
  std::optional<QString> url_;
};

}  // namespace vornel
