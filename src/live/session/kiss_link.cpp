/*
 * Joins the deframer, the decoder and the recorder for one live link. The deframer hands each
 * frame to OnFrame, which filters by port, passes binary stamps to the decoder and compares
 * clocks, drops other commands and oversized frames, and reads the clock once before handing a
 * data frame to the decoder. The decoder calls back OnDataFrame, which passes the frame to the
 * recorder, and AppendBeacon, which counts and forwards beacons. arrivalMillis_ is shared state:
 * OnFrame sets it before decoding, and the stamp rule and OnDataFrame read it during that call.
 */
#include "live/session/kiss_link.hpp"

#include "common/number_format.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace vornel {

namespace {
constexpr std::uint8_t kDataCommand = 0x00;
}  // namespace

std::string ClockOffsetText(std::int64_t tncMinusLocalMillis) {
  // The sign only picks the wording; for example, -5300 ms gives "5.3 s behind".
  const std::int64_t size = tncMinusLocalMillis < 0 ? -tncMinusLocalMillis : tncMinusLocalMillis;
  return "the TNC's time stamps are " + FormatFixed(static_cast<double>(size) / 1000.0, 1, ".") + " s " +
         (tncMinusLocalMillis > 0 ? "ahead of" : "behind") +
         " this machine's clock: one of the two is wrong (reception times follow the TNC)";
}

KissLinkSession::KissLinkSession(RecordSink* records, LinkFrameRecorder* recorder, LinkFilter filter,
                                 std::function<std::int64_t()> clock)
    : records_(records), recorder_(recorder), filter_(filter), clock_(std::move(clock)) {
  // The session itself takes the decoder's beacons and data frames, so it can count beacons and
  // feed the recorder.
  decoder_.SetRecordSink(this);
  decoder_.SetDataFrameSink(this);
  // A frame without a stamp is stamped with its arrival, read once.
  decoder_.SetStampRule(StampRule::NextFrameOrArrival, [this] { return arrivalMillis_; });
}

std::string OtherPortsText(const LinkCounts& counts) {
  if (counts.otherPort == 0) {
    return {};
  }
  std::string text = std::to_string(counts.otherPort) +
                     (counts.otherPort == 1 ? " frame of another KISS port" : " frames of other KISS ports") +
                     " ignored";
  // The question is added only while no data frame of the chosen port has been accepted.
  if (counts.frames == 0) {
    text += ": is the KISS port right?";
  }
  return text;
}

void KissLinkSession::OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length) {
  const std::uint8_t command = frame[0];
  // The high nibble is the port and the low nibble the command; for example, 0x19 is port 1,
  // command 9.
  const auto port = static_cast<std::uint8_t>(command >> 4U);
  const auto kind = static_cast<std::uint8_t>(command & 0x0FU);
  if (filter_.kissPort && *filter_.kissPort != port) {
    ++counts_.ignored;
    ++counts_.otherPort;
    return;
  }
  // A stamp counts only when whole: a 0x?9 frame of any other length falls through and is ignored
  // as a non-data command.
  if (kind == kBinaryStampCommand && kept == kBinaryStampLength && length == kBinaryStampLength) {
    decoder_.OnFrame(frame, kept, length);
    CompareClocks();
    return;
  }
  if (kind != kDataCommand) {
    ++counts_.ignored;
    return;
  }
  // The full length is judged, not the kept bytes, so a frame cut short in the buffer is still
  // dropped if it was too long.
  if (length > static_cast<std::int64_t>(kMaxLinkFrameLength)) {
    ++counts_.oversized;
    return;
  }
  ++counts_.frames;
  // Read before decoding, so the stamp rule and OnDataFrame see this same arrival time.
  arrivalMillis_ = clock_();
  decoder_.OnFrame(frame, kept, length);
}

void KissLinkSession::OnDataFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t /*length*/,
                                  const StampInForce& stamp) {
  if (recorder_ == nullptr) {
    return;
  }
  // A stamp always has a time here: the link takes binary stamps and the
  // clock only.
  const std::optional<std::int64_t> stamped = stamp.Stamp().Millis();
  recorder_->RecordFrame({frame, kept}, stamped ? *stamped : arrivalMillis_, arrivalMillis_);
}

void KissLinkSession::CompareClocks() {
  // The offset is reported at most once per session.
  if (clockOffsetTold_ || !clockOffsetHandler_) {
    return;
  }
  const std::optional<std::int64_t> stamped = decoder_.CurrentStamp().Stamp().Millis();
  if (!stamped) {
    return;
  }
  const std::int64_t offset = *stamped - clock_();
  // With the 2000 ms tolerance, an offset of 2500 is reported but 2000 is not.
  if (offset > kClockToleranceMillis || offset < -kClockToleranceMillis) {
    clockOffsetTold_ = true;
    clockOffsetHandler_(offset);
  }
}

void KissLinkSession::AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) {
  ++counts_.beacons;
  if (records_ != nullptr) {
    records_->AppendBeacon(data, stamp);
  }
}

void KissLinkSession::LinkClosed() {
  // Abandon is true only when a partly received frame was dropped.
  if (deframer_.Abandon()) {
    ++counts_.cutOff;
  }
  decoder_.Abandon();
}

}  // namespace vornel
