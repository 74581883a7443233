// Every interface identifier the module declares, against the value a host
// writes on its own from the published interfaces. A host answers "no
// interface" to an identifier off by one bit, and nothing else in the module
// can notice: the query simply fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "korvan/bridge/testhost/iids.h"
#include "korvan/pkg/vst3/abi.h"
#include "korvan/pkg/vst3/view_abi.h"

namespace korvan::vst3 {
namespace {

namespace host = korvan::testhost;

// The 16 bytes as four words, the way the identifiers are published.
std::string Words(const void* bytes) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  std::string out;
  char two[3];
  for (int i = 0; i < 16; ++i) {
    if (i > 0 && i % 4 == 0) out += ' ';
    std::snprintf(two, sizeof two, "%02X", b[i]);
    out += two;
  }
  return out;
}

TEST(InterfaceIdentifiers, EveryOneTheModuleDeclaresIsThePublishedOne) {
  struct Row {
    const char* name;
    const abi::UID& module;
    const host::Iid& published;
  };
  const Row rows[] = {
      {"FUnknown", abi::kFUnknownIID, host::iidFUnknown},
      {"IPluginBase", abi::kIPluginBaseIID, host::iidIPluginBase},
      {"IPluginFactory", abi::kIPluginFactoryIID, host::iidIPluginFactory},
      {"IBStream", abi::kIBStreamIID, host::iidIBStream},
      {"IComponent", abi::kIComponentIID, host::iidIComponent},
      {"IAudioProcessor", abi::kIAudioProcessorIID, host::iidIAudioProcessor},
      {"IEditController", abi::kIEditControllerIID, host::iidIEditController},
      {"IMidiMapping", abi::kIMidiMappingIID, host::iidIMidiMapping},
      {"IUnitInfo", abi::kIUnitInfoIID, host::iidIUnitInfo},
      {"IComponentHandler", abi::kIComponentHandlerIID, host::iidIComponentHandler},
      {"IComponentHandler2", abi::kIComponentHandler2IID, host::iidIComponentHandler2},
      {"IUnitHandler", abi::kIUnitHandlerIID, host::iidIUnitHandler},
      {"IPlugView", abi::kIPlugViewIID, host::iidIPlugView},
      {"IPlugViewContentScaleSupport", abi::kIPlugViewContentScaleSupportIID,
       host::iidIPlugViewContentScaleSupport},
      {"IPlugFrame", abi::kIPlugFrameIID, host::iidIPlugFrame},
      {"IRunLoop", abi::kIRunLoopIID, host::iidIRunLoop},
      {"ITimerHandler", abi::kITimerHandlerIID, host::iidITimerHandler},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Words(r.module.data()), Words(r.published.bytes)) << r.name;
  }
  // The host's words read as bytes left to right: the Linux layout, where
  // each word is stored big-endian.
  const uint8_t runLoop[16] = {0x18, 0xC3, 0x53, 0x66, 0x97, 0x76, 0x4F, 0x1A,
                               0x9C, 0x5B, 0x83, 0x85, 0x7A, 0x87, 0x13, 0x89};
  EXPECT_EQ(std::memcmp(host::iidIRunLoop.bytes, runLoop, 16), 0) << Words(host::iidIRunLoop.bytes);
}

}  // namespace
}  // namespace korvan::vst3
