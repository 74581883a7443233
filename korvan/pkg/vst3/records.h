// Descriptions that the bridge reports to the host, in the system's own terms.
#pragma once

#include <cstdint>
#include <string>

namespace korvan::vst3 {

// A bus as reported to the host.
struct BusInfo {
  int32_t MediaType = 0;  // 0 audio, 1 event
  int32_t Direction = 0;  // 0 input, 1 output
  int32_t ChannelCount = 0;
  std::string Name;
  int32_t BusType = 0;  // 0 main, 1 auxiliary
  uint32_t Flags = 0;   // 1 = active by default
};

// A parameter as reported to the host.
struct ParameterInfo {
  uint32_t ID = 0;
  std::string Title;
  std::string ShortTitle;
  std::string Units;
  int32_t StepCount = 0;
  double DefaultValue = 0;  // normalised
  int32_t UnitID = 0;
  int32_t Flags = 0;
};

// The host's processing setup.
struct ProcessSetup {
  int32_t ProcessMode = 0;
  int32_t SymbolicSampleSize = 0;
  int32_t MaxSamplesPerBlock = 0;
  double SampleRate = 0;
};

}  // namespace korvan::vst3
