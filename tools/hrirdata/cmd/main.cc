// aurelon-hrirdata: builds the spatialiser's two measurement files from the
// MIT KEMAR set (normal pinna) as shipped by libmysofa.
//
//   aurelon-hrirdata <set.sofa> <output folder> [--alternates]
//
// 187 of the 710 measured directions are kept, unchanged: the number taken
// from each elevation ring follows the ring's circumference (the horizontal
// ring is denser so that front, left, back and right are all measured), the
// ring's measurements are taken at even steps starting at azimuth 0, and the
// single measurement at the pole closes the set. (0°, 0°) comes first,
// because the retained edition starts from measurement 0; the rest follow
// ring by ring from -40° upwards, each ring by increasing azimuth. With
// --alternates the second accepted version of each file is written as well.
#include <mysofa.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/hrirdata/format.h"

namespace {

using tools::hrirdata::Measurement;

struct Ring {
  float elevation;
  int measured;  // directions of the ring in the SOFA set
  int taken;
};

constexpr Ring kRings[] = {
    {-40, 56, 14}, {-30, 60, 15}, {-20, 72, 18}, {-10, 72, 18}, {0, 72, 24},
    {10, 72, 18},  {20, 72, 18},  {30, 60, 15},  {40, 56, 14},  {50, 45, 14},
    {60, 36, 9},   {70, 24, 6},   {80, 12, 3},   {90, 1, 1},
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "aurelon-hrirdata: %s\n", message.c_str());
  return 1;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--alternates") != 0)) {
    return Fail("usage: aurelon-hrirdata <set.sofa> <output folder> [--alternates]");
  }
  int err = 0;
  MYSOFA_HRTF* hrtf = mysofa_load(argv[1], &err);
  if (hrtf == nullptr || err != MYSOFA_OK) return Fail("cannot read " + std::string(argv[1]));
  struct Closer {
    MYSOFA_HRTF* h;
    ~Closer() { mysofa_free(h); }
  } closer{hrtf};
  if (hrtf->R != 2 || hrtf->N != tools::hrirdata::kTaps || hrtf->E != 1 || hrtf->C != 3 ||
      hrtf->DataSamplingRate.elements < 1 || hrtf->DataSamplingRate.values[0] != 44100.0f ||
      hrtf->SourcePosition.elements != 3 * hrtf->M || hrtf->DataIR.elements != hrtf->M * 2 * 512) {
    return Fail("not the expected set: 2 receivers, 512 taps at 44.1 kHz");
  }
  // Receiver 0 sits at +y, the listener's left.
  if (hrtf->ReceiverPosition.elements < 6 || !(hrtf->ReceiverPosition.values[1] > 0)) {
    return Fail("receiver 0 is not the left ear");
  }
  for (unsigned i = 0; i < hrtf->DataDelay.elements; ++i) {
    if (hrtf->DataDelay.values[i] != 0) return Fail("the set carries delays beside its responses");
  }

  // Measurements by ring, each ring ordered by azimuth.
  std::map<float, std::map<float, unsigned>> rings;
  for (unsigned m = 0; m < hrtf->M; ++m) {
    const float* p = &hrtf->SourcePosition.values[3 * m];
    if (!rings[p[1]].emplace(p[0], m).second) return Fail("duplicate measured direction");
  }
  auto measurement = [&](unsigned m) {
    Measurement out;
    out.azimuth = hrtf->SourcePosition.values[3 * m];
    out.elevation = hrtf->SourcePosition.values[3 * m + 1];
    out.distance = hrtf->SourcePosition.values[3 * m + 2];
    out.source = m;
    std::memcpy(out.left.data(), &hrtf->DataIR.values[(m * 2 + 0) * 512], 512 * sizeof(float));
    std::memcpy(out.right.data(), &hrtf->DataIR.values[(m * 2 + 1) * 512], 512 * sizeof(float));
    return out;
  };

  std::vector<Measurement> set;
  std::vector<Measurement> rest;
  for (const Ring& ring : kRings) {
    auto it = rings.find(ring.elevation);
    if (it == rings.end() || static_cast<int>(it->second.size()) != ring.measured) {
      return Fail("ring at elevation " + std::to_string(ring.elevation) + " is not as expected");
    }
    std::vector<unsigned> ordered;
    for (const auto& [azimuth, m] : it->second) ordered.push_back(m);
    for (int j = 0; j < ring.taken; ++j) {
      Measurement m = measurement(ordered[static_cast<size_t>(j * ring.measured / ring.taken)]);
      if (m.azimuth == 0 && m.elevation == 0) {
        set.push_back(m);
      } else {
        rest.push_back(m);
      }
    }
  }
  if (set.size() != 1) return Fail("the set has no measurement at (0, 0)");
  set.insert(set.end(), rest.begin(), rest.end());
  if (set.size() != static_cast<size_t>(tools::hrirdata::kCount)) return Fail("the selection is not 187 directions");

  namespace hd = tools::hrirdata;
  const std::string dir = argv[2];
  const std::vector<uint8_t> current = hd::CurrentFile(set);
  const std::vector<uint8_t> legacy = hd::LegacyFile(set);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {hd::kCurrentName, current}, {hd::kLegacyName, legacy}};
  if (argc == 4) {
    files.emplace_back(hd::kCurrentNoteName, hd::CurrentFileWithNote(current, 92));
    files.emplace_back(hd::kLegacyPrefixName, hd::LegacyFileWithPrefix(legacy));
  }
  for (const auto& [name, bytes] : files) {
    const std::string path = dir + "/" + name;
    if (!Write(path, bytes)) return Fail("cannot write " + path);
    std::printf("%s %zu bytes sha256 %s\n", name.c_str(), bytes.size(), hd::Sha256Hex(bytes).c_str());
  }
  return 0;
}
