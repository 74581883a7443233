/*
 * Checks the stream wrapper, error texts, UTF-16 conversion, interface ids and the in-memory
 * stream without a real host. The wrapper tests run against a hand-built function table whose
 * answers each case scripts through plain fields, then look at both the result and what the stream
 * saw, such as its final position and number of reads. The in-memory stream is called through its
 * own table, as a host would call it, and is then read through the wrapper too, which ties both
 * halves together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "korvan/pkg/vst3/abi.h"
#include "korvan/pkg/vst3/errors.h"
#include "korvan/pkg/vst3/stream.h"
#include "korvan/pkg/vst3/utf16.h"

namespace korvan::vst3 {
namespace {

using namespace abi;

// A scripted host stream: `size` bytes of content (the byte at i is i & 0xFF)
// with optional failures and misreports.
struct FakeStream {
  // Must stay the first member: self() turns the address of this face back into the whole
  // FakeStream.
  IBStream face;
  int64_t size = 0;
  int64_t pos = 0;
  bool failSeek = false;
  tresult readResult = kResultOk;
  int32_t overReport = 0;  // added to each reported read count
  // A negative value sets no limit.
  int32_t acceptAtMost = -1;
  std::optional<int64_t> endAnswer;  // a seek from the end answers this (the stream still moves to its end)
  int reads = 0, writes = 0;
  std::vector<uint8_t> written;

  static FakeStream* self(IBStream* s) { return reinterpret_cast<FakeStream*>(s); }
  // One table serves all fake streams, as the state lies in the object. The reference count is a
  // constant 1 because the tests own these objects on the stack and release must not free them.
  static const IBStreamVtbl* table() {
    static const IBStreamVtbl t = {
        [](FUnknown*, const char*, void**) -> tresult { return kNoInterface; },
        [](FUnknown*) -> uint32_t { return 1; },
        [](FUnknown*) -> uint32_t { return 1; },
        [](IBStream* s, void* buf, int32_t n, int32_t* got) -> tresult {
          auto* f = self(s);
          ++f->reads;
          // A scripted failure still counts as a read, but leaves the buffer, the count and the
          // position untouched.
          if (f->readResult != kResultOk) return f->readResult;
          // A position beyond the end makes the difference negative, hence the clamp to zero. With
          // size 100 and position 98, a request for 4096 bytes yields 2.
          const int64_t k = std::max<int64_t>(0, std::min<int64_t>(n, f->size - f->pos));
          auto* b = static_cast<uint8_t*>(buf);
          for (int64_t i = 0; i < k; ++i) b[i] = static_cast<uint8_t>(f->pos + i);
          f->pos += k;
          *got = static_cast<int32_t>(k) + f->overReport;
          return kResultOk;
        },
        [](IBStream* s, void* buf, int32_t n, int32_t* wrote) -> tresult {
          auto* f = self(s);
          ++f->writes;
          // A short write still answers kResultOk, so the caller can notice it only by comparing
          // the counts.
          const int32_t k = f->acceptAtMost >= 0 ? std::min(n, f->acceptAtMost) : n;
          f->written.insert(f->written.end(), static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + k);
          *wrote = k;
          return kResultOk;
        },
        [](IBStream* s, int64_t p, int32_t mode, int64_t* result) -> tresult {
          auto* f = self(s);
          if (f->failSeek) return kResultFalse;
          f->pos = mode == 0 ? p : mode == 1 ? f->pos + p : f->size + p;
          // Only the answer is falsified. With size 100, position 60 and endAnswer 59, the
          // position really becomes 100, so a test can tell whether the wrapper went back.
          if (result) *result = mode == 2 && f->endAnswer ? *f->endAnswer : f->pos;
          return kResultOk;
        },
        [](IBStream* s, int64_t* p) -> tresult {
          auto* f = self(s);
          // failSeek disables tell as well, so the wrapper gets no position by either route.
          if (f->failSeek) return kResultFalse;
          *p = f->pos;
          return kResultOk;
        },
    };
    return &t;
  }
  FakeStream() { face.vtbl = table(); }
  StreamWrapper wrapper() { return StreamWrapper(&face); }
};

TEST(ErrorText, Codes) {
  EXPECT_EQ(ErrorText(-4), "short read");
  EXPECT_EQ(ErrorText(-8), "unknown error");
  EXPECT_EQ(ErrShortWrite().Text(), "short write");
  // The result is printed as eight hex digits of its 32-bit pattern, which is why -1 shows as
  // FFFFFFFF.
  EXPECT_EQ(StreamError("read", 1).Text(), "vst3: stream read failed with tresult 0x00000001");
  EXPECT_EQ(StreamError("read", -1).Text(), "vst3: stream read failed with tresult 0xFFFFFFFF");
  EXPECT_TRUE(StreamError("tell", 5).Is(ErrStreamFailure()));
}

TEST(StreamWrapper, ReadAllCases) {
  {  // At the end: empty, position kept.
    FakeStream f;
    f.size = f.pos = 100;
    auto r = f.wrapper().ReadAll();
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->empty());
    EXPECT_EQ(f.pos, 100);
  }
  {  // From the middle.
    FakeStream f;
    f.size = 10000;
    f.pos = 3;
    auto r = f.wrapper().ReadAll();
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 9997u);
    // Content bytes equal their offset, so a first byte of 3 proves that reading began at position
    // 3 and not at the start.
    EXPECT_EQ((*r)[0], 3);
  }
  {  // Over the limit.
    FakeStream f;
    f.size = MaxStreamSize + 1;
    auto r = f.wrapper().ReadAll();
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().Is(ErrInvalidLength()));
    // The length is refused before any read is made.
    EXPECT_EQ(f.reads, 0);
  }
  {  // Exactly the limit.
    FakeStream f;
    f.size = MaxStreamSize;
    auto r = f.wrapper().ReadAll();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(static_cast<int64_t>(r->size()), MaxStreamSize);
  }
  {  // No seeking: 4096-byte pieces until a short one.
    FakeStream f;
    f.size = 4096 * 2 + 5;
    f.failSeek = true;
    auto r = f.wrapper().ReadAll();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), 4096u * 2 + 5);
    // The pieces are 4096, 4096 and 5 bytes; the short third one ends the loop without a further
    // read.
    EXPECT_EQ(f.reads, 3);
  }
  {  // A host that reports more than asked.
    FakeStream f;
    f.size = 10;
    // The stream hands over 10 bytes but claims 11, a count that must not be believed.
    f.overReport = 1;
    auto r = f.wrapper().ReadAll();
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().Is(ErrInvalidLength()));
  }
  {  // An end before the current position: nothing to read, and the stream
     // is back where it was, not left at its end.
    for (int64_t end : {int64_t{0}, int64_t{59}}) {
      FakeStream f;
      f.size = 100;
      f.pos = 60;
      f.endAnswer = end;
      auto r = f.wrapper().ReadAll();
      ASSERT_TRUE(r.ok()) << end;
      EXPECT_TRUE(r->empty()) << end;
      // The seek to the end left the fake at 100, so 60 here shows that the wrapper sought back.
      EXPECT_EQ(f.pos, 60) << end;
      EXPECT_EQ(f.reads, 0) << end;
    }
  }
  {  // A negative end cannot be.
    FakeStream f;
    f.size = 100;
    f.pos = 60;
    f.endAnswer = -1;
    auto r = f.wrapper().ReadAll();
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().Is(ErrInvalidLength()));
  }
  {  // A failing read.
    FakeStream f;
    f.size = 10;
    f.readResult = kResultFalse;
    auto r = f.wrapper().ReadAll();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), "vst3: stream read failed with tresult 0x00000001");
  }
}

TEST(StreamWrapper, Write) {
  FakeStream f;
  // An empty write succeeds without calling the host at all.
  auto [n0, e0] = f.wrapper().Write({});
  EXPECT_EQ(n0, 0);
  EXPECT_FALSE(e0);
  EXPECT_EQ(f.writes, 0);
  f.acceptAtMost = 2;
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  auto [n, e] = f.wrapper().Write(bytes);
  // The count of accepted bytes comes back together with the error, so the caller knows that 2 of
  // 5 went out.
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(e.Is(ErrShortWrite()));
  EXPECT_FALSE(NewStreamWrapper(nullptr).has_value());
}

// Filling the buffer with '#' ensures that a terminator found in it was written by putUTF16 and
// was not there before.
std::u16string put(std::string_view s, size_t n = 128) {
  std::vector<char16_t> buf(n, u'#');
  putUTF16(buf, s);
  return std::u16string(buf.data());
}

TEST(UTF16, Put) {
  // Of 128 units one is kept for the terminator, leaving 127 for text.
  EXPECT_EQ(put(std::string(200, 'a')), std::u16string(127, u'a'));
  // A pair that would straddle the last kept unit is left out whole.
  std::string text(126, 'a');
  text += "\xF0\x9F\x8E\xB5";  // U+1F3B5
  EXPECT_EQ(put(text), std::u16string(126, u'a'));
  // Here 125 letters and the two units of the pair make exactly 127, so the pair fits.
  EXPECT_EQ(put(std::string(125, 'a') + "\xF0\x9F\x8E\xB5"), std::u16string(125, u'a') + u"\xD83C\xDFB5");
  EXPECT_EQ(put("abc", 1), u"");
  // E2 82 opens a three-byte sequence that 41 cannot continue. Both bytes are replaced one by one
  // and the A survives.
  EXPECT_EQ(put("\xE2\x82\x41"), u"\xFFFD\xFFFD" u"A");
  // These bytes would encode the surrogate D800, which UTF-8 forbids.
  EXPECT_EQ(put("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");
  // An overlong form of zero is invalid too, and must not turn into a terminator.
  EXPECT_EQ(put("\xC0\x80"), u"\xFFFD\xFFFD");
  EXPECT_EQ(put("St\xC3\xA9r\xC3\xA9o"), u"St\u00E9r\u00E9o");
  // Units behind the terminator stay as they were.
  char16_t buf[4] = {u'x', u'x', u'x', u'x'};
  putUTF16(buf, "a");
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[2], u'x');
}

TEST(UTF16, Take) {
  // With no zero unit, the whole span is the text.
  std::vector<char16_t> full(128, u'z');
  EXPECT_EQ(takeUTF16(full), std::string(128, 'z'));
  // D800 needs a low surrogate behind it; 'b' is none, so it is kept as a letter of its own.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(takeUTF16(lone), "a\xEF\xBF\xBD" "b");
  const char16_t pair[] = {0xD83C, 0xDFB5, 0};
  EXPECT_EQ(takeUTF16(pair), "\xF0\x9F\x8E\xB5");
}

TEST(UID, LinuxByteOrder) {
  EXPECT_EQ(kIComponentIID[0], 0xE8);
  EXPECT_EQ(kIComponentIID[3], 0x31);
  EXPECT_EQ(kFUnknownIID[8], 0xC0);
  EXPECT_EQ(kFUnknownIID[15], 0x46);
  EXPECT_TRUE(SameUID(kIComponentIID.data(), kIComponentIID));
  EXPECT_FALSE(SameUID(nullptr, kIComponentIID));
}

}  // namespace
}  // namespace korvan::vst3

#include "korvan/bridge/testhost/iids.h"
#include "korvan/pkg/vst3/memstream.h"

namespace korvan::vst3 {
namespace {

TEST(MemoryStream, GapsReadAsZeroAndSeeksAreChecked) {
  // A nonzero argument gives a stream that can seek; the one made with 0 below refuses seek and
  // tell.
  MemoryStream* m = memStreamNew(1);
  auto* s = reinterpret_cast<abi::IBStream*>(m);
  uint8_t three[3] = {1, 2, 3}, one = 9;
  int32_t n = 0;
  ASSERT_EQ(s->vtbl->write(s, three, 3, &n), abi::kResultOk);
  int64_t at = 0;
  ASSERT_EQ(s->vtbl->seek(s, 10, SeekSet, &at), abi::kResultOk);
  // Writing one byte at 10 after three bytes leaves a gap at 3 to 9 and makes the size 11.
  ASSERT_EQ(s->vtbl->write(s, &one, 1, nullptr), abi::kResultOk);
  EXPECT_EQ(m->size, 11);
  uint8_t back[16];
  ASSERT_EQ(s->vtbl->seek(s, 0, SeekSet, nullptr), abi::kResultOk);
  ASSERT_EQ(s->vtbl->read(s, back, 16, &n), abi::kResultOk);
  ASSERT_EQ(n, 11);
  for (int i = 3; i < 10; ++i) EXPECT_EQ(back[i], 0) << i;
  EXPECT_EQ(back[10], 9);
  // The read left the position at 11, so this sum would overflow int64_t; it has to be refused,
  // not wrapped.
  EXPECT_EQ(s->vtbl->seek(s, INT64_MAX, SeekCur, nullptr), abi::kInvalidArgument);
  EXPECT_EQ(s->vtbl->seek(s, -1, SeekSet, nullptr), abi::kInvalidArgument);
  EXPECT_EQ(s->vtbl->seek(s, 0, 7, nullptr), abi::kInvalidArgument);
  // Far past the end: refused, not terabytes of zeros.
  ASSERT_EQ(s->vtbl->seek(s, int64_t{1} << 41, SeekSet, nullptr), abi::kResultOk);
  EXPECT_EQ(s->vtbl->write(s, &one, 1, nullptr), abi::kOutOfMemory);
  EXPECT_EQ(m->size, 11);
  // The wrapper reads it back like a host stream.
  ASSERT_EQ(s->vtbl->seek(s, 0, SeekSet, nullptr), abi::kResultOk);
  auto all = StreamWrapper(s).ReadAll();
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 11u);
  EXPECT_EQ(s->vtbl->release(unknownOf(s)), 0u);

  MemoryStream* fixed = memStreamNew(0);
  auto* f = reinterpret_cast<abi::IBStream*>(fixed);
  EXPECT_EQ(f->vtbl->seek(f, 0, SeekSet, nullptr), abi::kNotImplemented);
  EXPECT_EQ(f->vtbl->tell(f, &at), abi::kNotImplemented);
  void* obj = nullptr;
  // A successful query adds a reference, so the two releases below answer 1 and then 0.
  ASSERT_EQ(f->vtbl->queryInterface(unknownOf(f), testhost::iidIBStream, &obj), abi::kResultOk);
  EXPECT_EQ(f->vtbl->release(unknownOf(f)), 1u);
  EXPECT_EQ(f->vtbl->release(unknownOf(f)), 0u);
}

}  // namespace
}  // namespace korvan::vst3
