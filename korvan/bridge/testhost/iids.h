// The VST3 interface identifiers as a host writes them, copied from the
// published interface declarations and from nothing in the module: a test
// that plays the host checks the module against these, so a wrong constant
// on the module's side is refused here instead of agreed with.
//
// Each identifier is written as its four 32-bit words in hex, as published.
// On Linux (the layout without COM compatibility) every word is stored
// big-endian, so the 16 bytes are simply the hex read from left to right.
#pragma once

namespace korvan::testhost {

// 16 identifier bytes, passed wherever an interface call takes `const char*`.
struct Iid {
  char bytes[16];
  constexpr operator const char*() const { return bytes; }
};

namespace iid_detail {
constexpr int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw "an identifier word holds only the hex digits 0-9 and A-F";
}
}  // namespace iid_detail

// "l1 l2 l3 l4": four words of eight hex digits, one space between them.
consteval Iid IidFromWords(const char (&words)[36]) {
  Iid id{};
  for (int b = 0; b < 16; ++b) {
    const int at = b * 2 + b / 4;  // two digits a byte, one space a word
    id.bytes[b] = static_cast<char>(iid_detail::Nibble(words[at]) * 16 + iid_detail::Nibble(words[at + 1]));
  }
  for (int w = 1; w < 4; ++w) {
    if (words[w * 9 - 1] != ' ') throw "identifier words are separated by one space";
  }
  return id;
}

// Base and factory.
inline constexpr Iid iidFUnknown = IidFromWords("00000000 00000000 C0000000 00000046");
inline constexpr Iid iidIPluginBase = IidFromWords("22888DDB 156E45AE 8358B348 08190625");
inline constexpr Iid iidIPluginFactory = IidFromWords("7A4D811C 52114A1F AED9D2EE 0B43BF9F");
inline constexpr Iid iidIPluginFactory2 = IidFromWords("0007B650 F24B4C0B A464EDB9 F00B2ABB");
inline constexpr Iid iidIBStream = IidFromWords("C3BF6EA2 30994752 9B6BF990 1EE33E9B");

// The component's faces.
inline constexpr Iid iidIComponent = IidFromWords("E831FF31 F2D54301 928EBBEE 25697802");
inline constexpr Iid iidIAudioProcessor = IidFromWords("42043F99 B7DA453C A569E79D 9AAEC33D");
inline constexpr Iid iidIEditController = IidFromWords("DCD7BBE3 7742448D A874AACC 979C759E");
inline constexpr Iid iidIMidiMapping = IidFromWords("DF0FF9F7 49B74669 B63AB732 7ADBF5E5");
inline constexpr Iid iidIUnitInfo = IidFromWords("3D4BD6B5 913A4FD2 A886E768 A5EB92C1");

// The host's component handler and its optional faces.
inline constexpr Iid iidIComponentHandler = IidFromWords("93A0BEA3 0BD045DB 8E890B0C C1E46AC6");
inline constexpr Iid iidIComponentHandler2 = IidFromWords("F040B4B3 A36045EC ABCDC045 B4D5A2CC");
inline constexpr Iid iidIUnitHandler = IidFromWords("4B5147F8 4654486B 8DAB30BA 163A3C56");

// The editor: the view and its content scale; the host's frame, and on Linux
// its run loop and the timer handler the run loop calls.
inline constexpr Iid iidIPlugView = IidFromWords("5BC32507 D06049EA A6151B52 2B755B29");
inline constexpr Iid iidIPlugViewContentScaleSupport = IidFromWords("65ED9690 8AC44525 8AADEF7A 72EA703F");
inline constexpr Iid iidIPlugFrame = IidFromWords("367FAF01 AFA94693 8D4DA2A0 ED0882A3");
inline constexpr Iid iidIRunLoop = IidFromWords("18C35366 97764F1A 9C5B8385 7A871389");
inline constexpr Iid iidITimerHandler = IidFromWords("10BDD94F 41424774 821FAD8F ECA72CA9");

}  // namespace korvan::testhost
