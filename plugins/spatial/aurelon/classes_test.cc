#include "plugins/spatial/aurelon/classes.h"

#include <gtest/gtest.h>

#include <set>

namespace aurelon {
namespace {

TEST(Classes, ThreeEditionsInFactoryOrder) {
  const product::Product p = Product();
  EXPECT_EQ(p.Name, "Aurelon");
  EXPECT_EQ(p.Factory.Vendor, "Aurelon Audio");
  EXPECT_EQ(p.Factory.URL, "");
  EXPECT_EQ(p.Factory.Email, "");
  ASSERT_EQ(p.Classes.size(), 3u);
  struct Want {
    const char* id;
    const char* name;
    const char* version;
    bool edited;
    int32_t latency;
  } want[] = {
      {"org.aurelonaudio.aurelon", "Aurelon", "1.1.0", false, 64},
      {"org.aurelonaudio.aurelon.2007", "Aurelon (2007)", "1.0.0", true, 512},
      {"org.aurelonaudio.aurelon.retained", "Aurelon (Retained)", "1.0.0", false, 64},
  };
  std::set<korvan::framework::plugin::ClassID> uids;
  for (size_t i = 0; i < 3; ++i) {
    const auto info = p.Classes[i]->GetInfo();
    EXPECT_EQ(info.ID, want[i].id);
    EXPECT_EQ(info.Name, want[i].name);
    EXPECT_EQ(info.Version, want[i].version);
    EXPECT_EQ(info.Vendor, "Aurelon Audio");
    EXPECT_EQ(info.Category, "Fx|Spatial");
    uids.insert(info.UID());
    auto proc = p.Classes[i]->CreateProcessor();
    auto* sp = dynamic_cast<processor*>(proc.get());
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->legacyEdited.load(), want[i].edited) << i;
    EXPECT_EQ(proc->GetLatencySamples(), want[i].latency);
    EXPECT_NE(dynamic_cast<korvan::framework::plugin::StatefulProcessor*>(proc.get()), nullptr);
    EXPECT_NE(dynamic_cast<korvan::framework::plugin::FactoryProgramProvider*>(proc.get()), nullptr);
  }
  EXPECT_EQ(uids.size(), 3u);
}

TEST(Classes, AProductWithoutClassesRegistersNothing) {
  product::Product empty{"Empty", {"Someone", "u", "e"}, {}};
  EXPECT_TRUE(empty.Register().ok());
}

}  // namespace
}  // namespace aurelon
