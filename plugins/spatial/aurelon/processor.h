// The spatialiser's processor: one per instance and edition.
//
// It owns the edition's parameters, the program bank and the filters, shares
// the edition's measurement set, and per block turns the source direction
// into a left and a right response: input 0 is filtered with the left ear,
// input 1 with the right.
//
//   edition 0 (current): direction from Azimuth/Polar, current set, three
//     interpolation modes, partitioned convolution (latency 64);
//   edition 1 (retained): direction from the editor's camera word 0, legacy
//     set and blend, partitioned convolution (latency 64);
//   edition 2 (2007): direction from Azimuth/Polar, legacy set and blend,
//     1024-point overlap-save (latency 512), silent while not edited.
//
// A Polar of 0 takes the elevation from the current program's camera word,
// where the editor keeps elevations below the horizon that Polar cannot
// express.
//
// Threads: ProcessAudio and AutomationParameterChanged run on the audio
// thread and own `position`, `appliedMode`, `legacyConfigured` and the
// filters' contents; everything shared with the UI thread and the editor is
// atomic. No lock, no allocation on the block road.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hollin/dsp/conv/partitioned.h"
#include "internal/programbank/programbank.h"
#include "korvan/pkg/framework/param/param.h"
#include "korvan/pkg/framework/plugin/plugin.h"
#include "plugins/spatial/aurelon/dataset.h"
#include "plugins/spatial/aurelon/interpolate.h"
#include "plugins/spatial/aurelon/overlapsave.h"

namespace aurelon {

enum edition : int32_t {
  releaseEdition = 0,
  retainedEdition = 1,
  oldEdition = 2,
};

inline constexpr uint32_t azimuthID = 0;
inline constexpr uint32_t polarID = 1;
inline constexpr uint32_t radiusID = 2;
inline constexpr uint32_t interpolationID = 3;
inline constexpr uint32_t displayID = 4;
inline constexpr uint32_t programID = 5;
inline constexpr int partitionOrder = 6;
inline constexpr int maximumPartitionOrder = 13;
inline constexpr uint8_t editorStateFlag = 128;

// Camera direction word: azimuth degrees in the high half, polar (elevation)
// degrees in the low half, both single precision; 0 means none.
uint64_t packDirection(direction degrees);
direction unpackDirection(uint64_t word);

class processor final : public korvan::framework::plugin::BaseProcessor,
                        public korvan::framework::plugin::StatefulProcessor,
                        public korvan::framework::plugin::AutomationParameterProcessor,
                        public korvan::framework::plugin::ControllerParameterProcessor,
                        public korvan::framework::plugin::FactoryProgramProvider,
                        public korvan::framework::plugin::EditorProvider {
 public:
  using Parameter = korvan::framework::param::Parameter;

  // Processor.
  int32_t GetLatencySamples() override { return variant == oldEdition ? 512 : 64; }
  int32_t GetTailSamples() override { return variant == oldEdition ? 1023 : 575; }
  base::Error Initialize(double sampleRate, int32_t maxBlockSize) override;
  void ProcessAudio(korvan::framework::process::Context& ctx) override;
  base::Error SetActive(bool active) override;

  // Capabilities.
  korvan::framework::plugin::FactoryProgramList FactoryPrograms() override;
  void ApplyFactoryProgram(int32_t index) override;
  void ControllerParameterChanged(uint32_t id, double value) override;
  void AutomationParameterChanged(uint32_t id, double value) override;
  base::Error SaveCustomState(korvan::framework::state::Writer& w) override;
  base::Error LoadCustomState(korvan::framework::state::Reader& r) override;
  // The orbit editor (editor.cc).
  std::unique_ptr<korvan::framework::plugin::EditorView> CreateEditor(
      korvan::framework::plugin::EditorContext ctx) override;

  // For the editor.
  void cameraOpened();
  void applyCameraDirection(int32_t slot, direction degrees);
  int32_t cameraSlot() const;
  direction selectedDegrees() const;
  direction selectedPosition() const;

  std::string formatValue(double value) const;
  std::string formatRadius(double value) const;
  std::string formatInterpolation(double value) const;

  const edition variant;
  std::vector<std::unique_ptr<Parameter>> controls;  // index = parameter identifier
  std::unique_ptr<Parameter> radiusDefined;
  std::unique_ptr<Parameter> interpolationDefined;
  std::unique_ptr<programbank::Bank> bank;
  std::vector<std::string> names;
  std::atomic<int32_t> mode{nearest};
  std::array<std::atomic<uint64_t>, 3> cameraDirections{};
  std::atomic<Parameter*> programSelector{nullptr};
  std::atomic<int32_t> cameraProgram{0};
  std::atomic<int32_t> cameraEditing{0};
  std::atomic<bool> legacyEdited{false};

 private:
  friend std::unique_ptr<processor> newProcessor(edition e);
  explicit processor(edition e) : variant(e) {}

  void parameterChanged(uint32_t id, bool controller, double value);
  void resetRetainedAxis(uint32_t id, bool controller, double value);
  void updateInterpolation();
  void clearSlotWord();

  using convolver = hollin::dsp::conv::PartitionedConvolution32;

  bool legacyConfigured = false;
  std::unique_ptr<overlapSave> legacyFilter;
  const dataset* set = nullptr;
  std::array<std::unique_ptr<convolver>, 2> filters;
  // Set once the filters exist; the audio thread reads them only after an
  // acquire load of it.
  std::atomic<bool> filtersReady{false};
  direction position;
  int32_t appliedMode = nearest;
};

// A processor of the edition with its parameters, flags and bank. A broken
// internal contract (a duplicate parameter identifier) raises a fault.
std::unique_ptr<processor> newProcessor(edition e);

// The factory programs' default slot values of an edition.
double defaultSlotValue(edition e, int32_t program, int32_t control, int32_t controlCount);

}  // namespace aurelon
