/*
 * Tests the state stream from both sides: Save against exact bytes, and Load against streams
 * assembled by hand. The Put helpers and Header build those streams independently of the code
 * under test, so a layout mistake shared by Save and Load would still show. Fixture supplies two
 * parameters with known values, and LoadBytes runs one load over a byte vector. Refused streams
 * must leave the fixture as it was, accepted ones must give the expected values, and a writer with
 * a byte budget locates each failing field of Save.
 */
#include "korvan/pkg/framework/state/state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace korvan::framework::state {
namespace {

using Bytes = std::vector<uint8_t>;

// Emits the lowest byte first whatever the machine's own byte order: 2 becomes 02 00 00 00.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Stores the bit pattern, so a NaN can be put in a stream as well.
void PutF64(Bytes& b, double v) { Put64(b, std::bit_cast<uint64_t>(v)); }

// A stream header with the given version and records.
Bytes Header(uint32_t version, std::vector<std::pair<uint32_t, double>> records) {
  Bytes b = {'K', 'O', 'R', 'V', 'A', 'N'};
  Put32(b, version);
  // The count always matches the records given; tests that need a wrong count edit the bytes
  // afterwards.
  Put32(b, static_cast<uint32_t>(records.size()));
  for (auto [id, v] : records) {
    Put32(b, id);
    PutF64(b, v);
  }
  return b;
}

// The registry holds raw pointers to a and b. It is declared after them and so destroyed before
// them.
struct Fixture {
  std::unique_ptr<param::Parameter> a = param::New(0, "A").Build();
  std::unique_ptr<param::Parameter> b = param::New(7, "B").Range(0, 10).Build();
  param::Registry reg;
  Fixture() {
    EXPECT_TRUE(reg.Add({a.get(), b.get()}).ok());
    // Neither value is 0 or 1, so a reset or a clamped write cannot pass for an unchanged
    // parameter.
    a->SetNormalized(0.5);
    b->SetNormalized(0.25);
  }
  void ExpectUnchanged(const char* what) const {
    EXPECT_EQ(a->GetNormalized(), 0.5) << what;
    EXPECT_EQ(b->GetNormalized(), 0.25) << what;
  }
};

base::Error LoadBytes(const Manager& m, const Bytes& bytes) {
  SpanReader r(bytes);
  return m.Load(r);
}

TEST(State, GoldenStreams) {
  auto p = param::New(0, "P").Build();
  p->SetNormalized(0.5);
  param::Registry reg;
  ASSERT_TRUE(reg.Add({p.get()}).ok());

  // 0.5 is 0x3FE0000000000000 as a float64, hence the E0 3F at the end of the value. The stream
  // has 30 bytes: 14 of header, a 12-byte record and a 4-byte marker.
  const Bytes plain = {'K', 'O', 'R', 'V', 'A', 'N', 0x02, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0,
                       0,   0,   0,   0,   0,   0,   0xE0, 0x3F, 0, 0, 0, 0};
  Manager m(&reg);
  BufferWriter w;
  ASSERT_TRUE(m.Save(w).ok());
  EXPECT_EQ(w.Bytes(), plain);

  // Drops the zero marker; the tail then adds marker 1, the 8-byte length 4 and the payload,
  // giving 26 + 16 = 42 bytes.
  Bytes custom(plain.begin(), plain.end() - 4);
  const Bytes tail = {1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
  custom.insert(custom.end(), tail.begin(), tail.end());
  m.SetCustomSaveFunc([](Writer& out) {
    const uint8_t payload[] = {1, 2, 3, 4};
    return out.Write(payload);
  });
  BufferWriter w2;
  ASSERT_TRUE(m.Save(w2).ok());
  EXPECT_EQ(w2.Bytes().size(), 42u);
  EXPECT_EQ(w2.Bytes(), custom);
}

TEST(State, RoundTripIsBitExact) {
  Fixture f;
  // 0.1 + 0.2 is not the double nearest to 0.3, and the next value is the largest double below 1.
  // Rounding to float or to a short decimal would change both.
  f.a->SetNormalized(0.1 + 0.2);
  f.b->SetNormalized(std::nextafter(1.0, 0.0));
  Bytes saved;
  Bytes payloadSeen;
  Manager m(&f.reg);
  m.SetCustomSaveFunc([](Writer& w) {
    const uint8_t x[] = {9, 8, 7};
    return w.Write(x);
  });
  m.SetCustomLoadFunc([&](Reader& r) { return ReadAll(r, payloadSeen); });
  BufferWriter w;
  ASSERT_TRUE(m.Save(w).ok());
  const double a = f.a->GetNormalized(), b = f.b->GetNormalized();
  // Clearing both values first means that only the load can bring them back.
  f.a->SetNormalized(0);
  f.b->SetNormalized(0);
  ASSERT_TRUE(LoadBytes(m, w.Bytes()).ok());
  EXPECT_EQ(std::bit_cast<uint64_t>(f.a->GetNormalized()), std::bit_cast<uint64_t>(a));
  EXPECT_EQ(std::bit_cast<uint64_t>(f.b->GetNormalized()), std::bit_cast<uint64_t>(b));
  EXPECT_EQ(payloadSeen, (Bytes{9, 8, 7}));
}

TEST(State, RefusedStreamsChangeNothing) {
  // 0.9 differs from both fixture values, so a record applied too early would be noticed.
  Bytes good = Header(2, {{0, 0.9}, {7, 0.9}});
  Put32(good, 0);

  auto edit = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  // The declared length and the bytes present are set separately, so a block can promise more than
  // it holds.
  auto framed = [](uint64_t length, size_t payload) {
    Bytes b = Header(2, {{0, 0.9}, {7, 0.9}});
    Put32(b, 1);
    Put64(b, length);
    b.resize(b.size() + payload, 0xAA);
    return b;
  };
  Bytes negative = Header(2, {});
  // Bytes 10 to 13 are the count, after 6 of magic and 4 of version; all ones read as -1.
  negative[10] = negative[11] = negative[12] = negative[13] = 0xFF;
  // Keeps the 14-byte header, the first 12-byte record, then the second id and 2 of its 8 value
  // bytes.
  Bytes truncatedRecord(good.begin(), good.begin() + 14 + 12 + 6);
  Bytes noMarker(good.begin(), good.end() - 4);
  Bytes noLength = Header(2, {{0, 0.9}});
  Put32(noLength, 1);
  Put32(noLength, 0);  // half of the length field

  // A null cause means that only the text is compared, as for the error the loader creates on the
  // spot. Without the loader, the block has to be skipped instead.
  struct Case {
    const char* what;
    Bytes bytes;
    std::string prefix;
    const base::Error* cause;
    bool withLoader = true;
  };
  // A stream that ends exactly between fields gives ErrEOF, and one that ends inside a field gives
  // ErrUnexpectedEOF. Cutting at 26 leaves one whole record of the two counted, so the next id
  // read gets ErrEOF.
  const Case cases[] = {
      {"empty", {}, "read state header: ", &ErrEOF},
      {"five bytes", Bytes(good.begin(), good.begin() + 5), "read state header: ", &ErrUnexpectedEOF},
      {"magic", edit(3, 'X'), "invalid state format: bad magic header", &ErrInvalidFormat},
      {"version 0", edit(6, 0), "unsupported state version: 0 (supported: 1..2)", &ErrUnsupportedVersion},
      {"version 3", edit(6, 3), "unsupported state version: 3 (supported: 1..2)", &ErrUnsupportedVersion},
      {"no version", Bytes(good.begin(), good.begin() + 8), "read state version: ", &ErrUnexpectedEOF},
      {"negative count", negative, "invalid state format: negative parameter count -1", &ErrInvalidFormat},
      {"truncated record", truncatedRecord, "read parameter 7 value: ", &ErrUnexpectedEOF},
      {"missing record", Bytes(good.begin(), good.begin() + 26), "read parameter id: ", &ErrEOF},
      {"no marker", noMarker, "read custom state marker: ", &ErrEOF},
      {"short length", noLength, "read custom state length: ", &ErrUnexpectedEOF},
      {"over the limit", framed(maxCustomStateSize + 1, 0),
       "invalid state format: custom state length 67108865 exceeds limit 67108864", &ErrInvalidFormat},
      {"loader fails", framed(3, 3), "load custom state: refused", nullptr},
      {"short payload, no loader", framed(8, 3), "skip custom state: ", &ErrUnexpectedEOF, false},
      {"missing payload, no loader", framed(8, 0), "skip custom state: ", &ErrEOF, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    Manager m(&f.reg);
    if (c.withLoader) {
      // Reads a byte before refusing, so the failure comes with the payload partly consumed and
      // both parameter records already read.
      m.SetCustomLoadFunc([](Reader& r) {
        uint8_t first = 0;
        if (auto err = ReadFull(r, std::span(&first, 1))) return err;
        return base::Error::New("refused");
      });
    }
    base::Error err = LoadBytes(m, c.bytes);
    ASSERT_TRUE(err) << c.what;
    EXPECT_EQ(err.Text().substr(0, c.prefix.size()), c.prefix) << c.what << ": " << err.Text();
    if (c.cause) {
      EXPECT_TRUE(err.Is(*c.cause)) << c.what << ": " << err.Text();
    }
    // Several cases fail only after both records were read, so this catches values set before the
    // stream was accepted.
    f.ExpectUnchanged(c.what);
  }
}

TEST(State, AcceptedStreams) {
  {  // A count of 0 and a zero marker: valid, nothing changes.
    Fixture f;
    Bytes b = Header(2, {});
    Put32(b, 0);
    EXPECT_TRUE(LoadBytes(Manager(&f.reg), b).ok());
    f.ExpectUnchanged("empty state");
  }
  {  // Unknown ids are skipped, missing ones kept, 1.5 clamps, NaN is ignored; trailing bytes unread.
    Fixture f;
    // The NaN record targets parameter 0, which must keep its 0.5, while 1.5 for parameter 7 is
    // stored as 1.
    Bytes b = Header(1, {{99, 0.7}, {7, 1.5}, {0, std::numeric_limits<double>::quiet_NaN()}});
    Put32(b, 0);
    b.push_back(0x55);
    EXPECT_TRUE(LoadBytes(Manager(&f.reg), b).ok());
    EXPECT_EQ(f.a->GetNormalized(), 0.5);
    EXPECT_EQ(f.b->GetNormalized(), 1);
  }
  {  // The largest custom block is accepted; the loader sees exactly its bytes.
    Fixture f;
    Bytes b = Header(2, {{0, 0.75}});
    Put32(b, 1);
    Put64(b, maxCustomStateSize);
    // Allocates the full 64 MiB, because the loader has to receive every declared byte for the
    // limit to count as inclusive.
    b.resize(b.size() + maxCustomStateSize, 0x11);
    b.push_back(0x22);  // after the block: never read
    Manager m(&f.reg);
    uint64_t seen = 0;
    m.SetCustomLoadFunc([&](Reader& r) {
      Bytes all;
      auto err = ReadAll(r, all);
      seen = all.size();
      return err;
    });
    EXPECT_TRUE(LoadBytes(m, b).ok());
    EXPECT_EQ(seen, maxCustomStateSize);
    EXPECT_EQ(f.a->GetNormalized(), 0.75);
  }
  {  // A loader that reads part of its payload: the rest is skipped.
     // A payload shorter than declared is accepted once the loader succeeds.
    for (size_t present : {size_t{10}, size_t{4}}) {
      Fixture f;
      Bytes b = Header(2, {{7, 0.125}});
      Put32(b, 1);
      Put64(b, 10);
      // The block declares 10 bytes and holds 10 or 4. The loader takes two, and draining the rest
      // must succeed whether 8 or 2 remain.
      b.resize(b.size() + present, 0x33);
      Manager m(&f.reg);
      m.SetCustomLoadFunc([](Reader& r) {
        uint8_t two[2];
        return ReadFull(r, two);
      });
      EXPECT_TRUE(LoadBytes(m, b).ok()) << present;
      EXPECT_EQ(f.b->GetNormalized(), 0.125);
    }
  }
  {  // Version 1: the custom reader gets the rest of the stream.
    Fixture f;
    Bytes b = Header(1, {{0, 0.0625}});
    Put32(b, 1);
    // No length follows the marker in this version, so the payload starts right after it.
    b.insert(b.end(), {5, 6, 7});
    Manager m(&f.reg);
    Bytes seen;
    m.SetCustomLoadFunc([&](Reader& r) { return ReadAll(r, seen); });
    EXPECT_TRUE(LoadBytes(m, b).ok());
    EXPECT_EQ(seen, (Bytes{5, 6, 7}));
    EXPECT_EQ(f.a->GetNormalized(), 0.0625);
  }
  for (uint32_t version : {1u, 2u}) {  // A custom block without a loader: values applied, then the error.
    Fixture f;
    Bytes b = Header(version, {{0, 1.0}});
    Put32(b, 7);  // any marker but 0 means a block follows
    // Only version 2 has the length field; in version 1 these bytes would be taken as payload.
    if (version == 2) Put64(b, 2);
    b.insert(b.end(), {1, 2});
    base::Error err = LoadBytes(Manager(&f.reg), b);
    // Equality, not just Is, shows that the error comes back unwrapped.
    EXPECT_EQ(err, ErrNoCustomLoader) << version;
    EXPECT_EQ(f.a->GetNormalized(), 1.0) << version;
  }
}

TEST(State, SaveFailures) {
  Fixture f;
  BufferWriter sink;
  EXPECT_EQ(Manager(nullptr).Save(sink), ErrNilRegistry);
  SpanReader empty({});
  EXPECT_EQ(Manager(nullptr).Load(empty), ErrNilRegistry);

  // A writer that fails after n bytes names the field it failed in.
  class FailingWriter final : public Writer {
   public:
    explicit FailingWriter(size_t n) : left_(n) {}
    base::Error Write(std::span<const uint8_t> src) override {
      // Refuses a write that does not fit as a whole and leaves the budget alone, so the failure
      // falls on one known field.
      if (src.size() > left_) return ErrShortWrite;
      left_ -= src.size();
      return {};
    }

   private:
    size_t left_;
  };
  Manager m(&f.reg);
  m.SetCustomSaveFunc([](Writer& w) {
    const uint8_t x[] = {1};
    return w.Write(x);
  });
  // Each budget is the sum of the fields before the failing one: 6 magic, 4 version and 4 count
  // make 14, each record adds 4 + 8, and the marker at 38 and the length at 42 bring the payload
  // to 50.
  const std::pair<size_t, const char*> steps[] = {
      {0, "write state header: short write"},          {6, "write state version: short write"},
      {10, "write parameter count: short write"},      {14, "write parameter 0 id: short write"},
      {18, "write parameter 0 value: short write"},    {26, "write parameter 7 id: short write"},
      {30, "write parameter 7 value: short write"},
      {38, "write custom state marker: short write"},  {42, "write custom state length: short write"},
      {50, "write custom state: short write"},
  };
  for (auto [n, text] : steps) {
    FailingWriter w(n);
    base::Error err = m.Save(w);
    EXPECT_EQ(err.Text(), text) << n;
    EXPECT_TRUE(err.Is(ErrShortWrite)) << n;
  }
  m.SetCustomSaveFunc([](Writer&) { return base::Error::New("busy"); });
  BufferWriter w;
  EXPECT_EQ(m.Save(w).Text(), "save custom state: busy");
  // 14 header bytes and two records of 12 make 38. The custom function runs before the marker is
  // written, so its failure adds nothing.
  EXPECT_EQ(w.Bytes().size(), 38u);  // no marker was written
}

}  // namespace
}  // namespace korvan::framework::state
