/*
 * Turns a set of measurements into the bytes of the spatialiser's files. Small helpers append
 * text, little-endian words and float bits to a growing vector, and the two plain writers call
 * them in field order, so the order of calls is the layout. The alternate versions re-encode no
 * measurement: they put bytes into or before a finished plain file.
 */
#include "tools/hrirdata/format.h"

#include <openssl/sha.h>

#include <cstring>
#include <string_view>

#include "internal/base/error.h"

namespace tools::hrirdata {
namespace {

// Two angles (8 bytes), six provenance words (24) and 2 * 512 four-byte taps (4096) make 4128; a
// field added to the chunk must change this too.
constexpr uint32_t kChunkBody = 4128;
constexpr size_t kLegacyHeader = 7008;
constexpr size_t kLegacyRecord = 4125;
constexpr size_t kPrefix = 76;

constexpr std::string_view kAttribution =
    "HRIRs from the MIT Media Lab KEMAR measurements (normal pinna), "
    "Bill Gardner and Keith Martin, 1994, via the SOFA conversion shipped with libmysofa.";

void PutBytes(std::vector<uint8_t>& out, const void* data, size_t n) {
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (n == 0) return;
  const size_t at = out.size();
  out.resize(at + n);
  std::memcpy(out.data() + at, data, n);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(out, bits);
}

void PutTaps(std::vector<uint8_t>& out, const std::array<float, kTaps>& taps) {
  for (float t : taps) PutF32(out, t);
}

void PutText(std::vector<uint8_t>& out, std::string_view text, size_t size) {
  // Without this check the resize below would silently cut an overlong text to the field.
  if (text.size() > size) base::Panic("hrirdata: text does not fit its field");
  PutBytes(out, text.data(), text.size());
  out.resize(out.size() + size - text.size(), 0);
}

void CheckSet(const std::vector<Measurement>& set) {
  if (set.size() != static_cast<size_t>(kCount)) base::Panic("hrirdata: a set holds 187 measurements");
}

}  // namespace

float Radians(float degrees) {
  // Multiplies before dividing, in double, and rounds to float once; another order could change
  // the last bit and miss the exact match.
  return static_cast<float>((static_cast<double>(degrees) * 3.141592653589793) / 180);
}

std::vector<uint8_t> CurrentFile(const std::vector<Measurement>& set) {
  CheckSet(set);
  std::vector<uint8_t> out;
  PutBytes(out, "HRIR", 4);
  PutU32(out, 1);  // layout version
  for (const Measurement& m : set) {
    PutBytes(out, "hrir", 4);
    PutU32(out, kChunkBody);
    PutF32(out, Radians(m.azimuth));
    PutF32(out, Radians(m.elevation));
    // Provenance: the measured direction in degrees, distance and SOFA index.
    PutF32(out, m.azimuth);
    PutF32(out, m.elevation);
    PutF32(out, m.distance);
    PutU32(out, m.source);
    PutU32(out, 44100);
    PutU32(out, kTaps);
    PutTaps(out, m.left);
    PutTaps(out, m.right);
  }
  return out;
}

std::vector<uint8_t> LegacyFile(const std::vector<Measurement>& set) {
  CheckSet(set);
  std::vector<uint8_t> out;
  PutText(out, std::string("AURELON LEGACY HRIR SET\n") + std::string(kAttribution) + "\n", kLegacyHeader);
  for (const Measurement& m : set) {
    const size_t start = out.size();
    out.push_back('M');
    PutU32(out, m.source);
    PutF32(out, m.elevation);
    PutF32(out, m.azimuth);
    PutF32(out, m.distance);
    PutU32(out, 44100);
    PutTaps(out, m.left);
    PutTaps(out, m.right);
    // The fields above take 21 + 4096 = 4117 bytes, so this adds 8 zeros; anything past 4125 would
    // be cut off here.
    out.resize(start + kLegacyRecord, 0);
  }
  out.push_back(0);
  return out;
}

std::vector<uint8_t> CurrentFileWithNote(const std::vector<uint8_t>& plain, int after) {
  // Skips the 8-byte header and after + 1 chunks of 4136 bytes: 92 gives 8 + 93 * 4136 = 384656.
  // The last index, 186, gives the file's end, which still passes the check.
  const size_t at = 8 + static_cast<size_t>(after + 1) * (8 + kChunkBody);
  if (at > plain.size()) base::Panic("hrirdata: note position past the measurements");
  std::vector<uint8_t> note;
  PutBytes(note, "note", 4);
  PutU32(note, static_cast<uint32_t>(kAttribution.size()));
  PutBytes(note, kAttribution.data(), kAttribution.size());
  std::vector<uint8_t> out(plain.begin(), plain.begin() + static_cast<ptrdiff_t>(at));
  out.insert(out.end(), note.begin(), note.end());
  out.insert(out.end(), plain.begin() + static_cast<ptrdiff_t>(at), plain.end());
  return out;
}

std::vector<uint8_t> LegacyFileWithPrefix(const std::vector<uint8_t>& plain) {
  std::vector<uint8_t> out;
  PutText(out, "AURELON LEGACY HRIR SET, PREFIXED EDITION\n", kPrefix);
  out.insert(out.end(), plain.begin(), plain.end());
  return out;
}

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), md);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : md) {
    // High half first, so 0x0a gives "0a".
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

}  // namespace tools::hrirdata
