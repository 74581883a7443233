// Writers of the two measurement files the spatialiser reads.
//
// The generator (cmd/main.cc) picks 187 measured directions of a SOFA set and
// hands them here; everything below is plain byte layout, so the tests can
// rebuild and compare files without the SOFA reader.
//
// "IRC1031C.HRTF" (current set): an 8-byte header, then one "hrir" chunk per
// measurement: tag, 32-bit body length 4128, azimuth and elevation in
// radians, 24 bytes of provenance, 512 left taps, 512 right taps.
//
// "Default.RES" (legacy set): a 7008-byte header, then one 4125-byte record
// per measurement: 5 bytes of provenance, elevation and azimuth in degrees
// (elevation first), 8 bytes of provenance, 512 left taps, 512 right taps,
// 8 spare bytes; one spare byte closes the file.
//
// Each file has a second accepted version: the current file with an extra
// "note" chunk among the measurements, the legacy file behind a 76-byte
// prefix. Both are derived from the plain file's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools::hrirdata {

inline constexpr int kTaps = 512;
inline constexpr int kCount = 187;

struct Measurement {
  float azimuth = 0;    // degrees, counter-clockwise from the front (90 = left)
  float elevation = 0;  // degrees above the horizontal plane
  float distance = 0;   // metres
  uint32_t source = 0;  // index of the measurement in the SOFA set
  std::array<float, kTaps> left{};
  std::array<float, kTaps> right{};
};

// Degrees to the single-precision radians the processor computes for the same
// parameter position, so a measured direction is hit exactly.
float Radians(float degrees);

std::vector<uint8_t> CurrentFile(const std::vector<Measurement>& set);
std::vector<uint8_t> LegacyFile(const std::vector<Measurement>& set);

// The second accepted versions, from the plain files' bytes. The current one
// gains a "note" chunk (the given text) after measurement `after`.
std::vector<uint8_t> CurrentFileWithNote(const std::vector<uint8_t>& plain, int after);
std::vector<uint8_t> LegacyFileWithPrefix(const std::vector<uint8_t>& plain);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);

inline constexpr char kCurrentName[] = "IRC1031C.HRTF";
inline constexpr char kLegacyName[] = "Default.RES";
inline constexpr char kCurrentNoteName[] = "IRC1031C-note.HRTF";
inline constexpr char kLegacyPrefixName[] = "Default-prefixed.RES";

}  // namespace tools::hrirdata
