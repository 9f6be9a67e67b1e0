#pragma once

#include <cstdint>

#include "kiss/reception_time.hpp"

namespace vornel {

// Takes the beacons a decoder finds, each with the time stamp in force.
class RecordSink {
 public:
  RecordSink() = default;
  RecordSink(const RecordSink&) = default;
  RecordSink& operator=(const RecordSink&) = default;
  RecordSink(RecordSink&&) = default;
  RecordSink& operator=(RecordSink&&) = default;
  virtual ~RecordSink() = default;

  virtual void AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) = 0;
};

}  // namespace vornel
