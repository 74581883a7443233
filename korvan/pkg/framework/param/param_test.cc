/*
 * Checks parameters from the mapping of single values up to the registry that finds them. The
 * mapping and validation cases are tables; the other tests build parameters through the builder
 * chain or `Choice` and compare fields, texts or errors. Linear results are compared for equality,
 * while points inside the logarithmic range get a tolerance. Each test builds its own parameters,
 * so no parameter state passes between tests.
 */
#include "korvan/pkg/framework/param/param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvan::framework::param {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// `Build` drops the validation result, so the tables can use ranges that validation rejects, such
// as 5..5.
std::unique_ptr<Parameter> Make(double min, double max, int32_t steps) {
  return New(7, "P").Range(min, max).Steps(steps).Build();
}

TEST(Parameter, MappingTable) {
  struct Case {
    double min, max;
    int32_t steps;
    double plain, normalized;   // Normalize(plain) == normalized
  };
  // For 0..360, 90 gives 90 / 360 = 0.25 and 400 is clamped to 1; in 1..3 with two steps, 1.5
  // gives (1.5 - 1) / 2 = 0.25. The empty range 5..5 gives 0 whatever the plain value.
  const Case cases[] = {
      {0, 360, 0, 90, 0.25},  {0, 360, 0, -5, 0},   {0, 360, 0, 400, 1},  {0, 360, 0, kNaN, 0},
      {1, 3, 2, 2, 0.5},      {1, 3, 2, 7, 1},       {1, 3, 2, 1.5, 0.25},  // stepped: not rounded
      {5, 5, 0, 5, 0},        {5, 5, 0, 100, 0},     {0, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    auto p = Make(c.min, c.max, c.steps);
    EXPECT_EQ(p->Normalize(c.plain), c.normalized) << c.min << ".." << c.max << " steps " << c.steps << " p " << c.plain;
  }

  struct Back {
    double min, max;
    int32_t steps;
    double normalized, plain;  // Denormalize(normalized) == plain
  };
  // In 1..3 with two steps the normalised value is doubled, rounded and added to 1: 0.74 gives
  // 1.48, so one step and plain 2, while 0.75 gives 1.5, so two steps and plain 3. NaN counts as 0
  // and gives the minimum.
  const Back backs[] = {
      {0, 360, 0, 0.25, 90}, {0, 360, 0, kNaN, 0}, {0, 360, 0, -1, 0}, {0, 360, 0, 2, 360},
      {1, 3, 2, 0.74, 2},    {1, 3, 2, 0.75, 3},   {1, 3, 2, 0.25, 2},  // a half goes away from zero
      {1, 3, 2, 0.2499, 1},  {1, 3, 2, kNaN, 1},
  };
  for (const Back& c : backs) {
    auto p = Make(c.min, c.max, c.steps);
    EXPECT_EQ(p->Denormalize(c.normalized), c.plain) << c.min << ".." << c.max << " n " << c.normalized;
  }
}

TEST(Parameter, DefaultTextsAndParsing) {
  auto cont = Make(0, 360, 0);
  EXPECT_EQ(cont->FormatValue(0.25), "90.00");
  auto stepped = Make(1, 3, 2);
  EXPECT_EQ(stepped->FormatValue(0.5), "2");
  auto span2 = Make(0, 2, 0);
  auto r = span2->ParseValue("0.5");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 0.25);
  EXPECT_EQ(*span2->ParseValue("+1e0"), 0.5);
  // The whole text must be a number with a decimal point: blanks on either side, an empty text and
  // a decimal comma are refused.
  for (const char* bad : {"abc", " 1", "1 ", "", "1,5"}) {
    auto f = span2->ParseValue(bad);
    ASSERT_FALSE(f.ok()) << bad;
    EXPECT_TRUE(f.error().Is(ErrInvalidNumber)) << bad;
  }
  // Replacing both functions also changes the errors: the parse function's own error comes back as
  // it is, without the quoted text that default parsing adds.
  span2->SetFormatter([](double p) { return p > 1 ? std::string("high") : std::string("low"); },
                      [](std::string_view t) -> base::Result<double> {
                        if (t == "high") return 2.0;
                        return base::Error::New("nope");
                      });
  EXPECT_EQ(span2->FormatValue(1), "high");
  EXPECT_EQ(*span2->ParseValue("high"), 1);
  EXPECT_EQ(span2->ParseValue("x").error().Text(), "nope");
}

TEST(Parameter, SetNormalizedKeepsTheInvariant) {
  auto p = Make(0, 10, 0);
  p->SetNormalized(0.3);
  // Infinity has to be ignored like NaN; clamping it would move the value to 0 or 1 instead of
  // leaving 0.3.
  for (double v : {kNaN, kInf, -kInf}) {
    p->SetNormalized(v);
    p->SetPlain(v);
    EXPECT_EQ(p->GetNormalized(), 0.3);
  }
  p->SetNormalized(1.5);
  EXPECT_EQ(p->GetNormalized(), 1);
  p->SetNormalized(-0.2);
  EXPECT_EQ(p->GetNormalized(), 0);
  p->SetPlain(2.5);
  EXPECT_EQ(p->GetNormalized(), 0.25);
  EXPECT_EQ(p->GetPlain(), 2.5);
}

TEST(Builder, FieldsAndDefaults) {
  auto r = New(3, "Gain").ShortName("G").Unit("dB").Range(-10, 10).Default(5).AddFlags(IsHidden).TryBuild();
  ASSERT_TRUE(r.err.ok()) << r.err.Text();
  const Parameter& p = *r.param;
  EXPECT_EQ(p.ID, 3u);
  EXPECT_EQ(p.Name, "Gain");
  EXPECT_EQ(p.ShortName, "G");
  EXPECT_EQ(p.Unit, "dB");
  EXPECT_EQ(p.Flags, CanAutomate | IsHidden);
  // The plain default 5 in -10..10 is (5 + 10) / 20 = 0.75, and the current value starts there.
  EXPECT_EQ(p.DefaultValue, 0.75);
  EXPECT_EQ(p.GetNormalized(), 0.75);
  EXPECT_EQ(p.UnitID, 0);

  auto plain = New(4, "Plain").Build();
  EXPECT_EQ(plain->ShortName, "Plain");
  EXPECT_EQ(plain->Min, 0);
  EXPECT_EQ(plain->Max, 1);
  EXPECT_EQ(plain->StepCount, 0);
  EXPECT_EQ(plain->Flags, CanAutomate);

  auto toggle = New(5, "On").Toggle().Default(1).Build();
  EXPECT_EQ(toggle->StepCount, 1);
  EXPECT_EQ(toggle->GetNormalized(), 1);
}

TEST(Builder, ValidationCollectsEveryFailureInOrder) {
  struct Case {
    const char* what;
    BuildResult r;
    std::string text;
    const base::Error* cause;
  };
  // Errors recorded by setters come first, then those of the final checks, joined by line breaks.
  // The last case holds several causes, and `Is` still finds one among them.
  Case cases[] = {
      {"equal range", New(1, "Flat").Range(2, 2).TryBuild(), "\"Flat\": min 2, max 2: parameter max must be greater than min",
       &ErrInvalidRange},
      {"span", New(1, "Span").Range(0, 4).Steps(2).TryBuild(),
       "\"Span\": range 0..4 does not span 2 steps: invalid step count", &ErrInvalidStepCount},
      {"setters first", New(1, "").Steps(-1).Default(kNaN).Range(1, 0).TryBuild(),
       "step count -1: invalid step count\ndefault value NaN: invalid number\nparameter name must not be empty\n"
       "\"\": min 1, max 0: parameter max must be greater than min",
       &ErrInvalidNumber},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(c.r.param) << c.what;
    EXPECT_EQ(c.r.err.Text(), c.text) << c.what;
    EXPECT_TRUE(c.r.err.Is(*c.cause)) << c.what;
  }
  EXPECT_EQ(cases[0].r.param->Normalize(7), 0);
  // Rejected setters keep the earlier values.
  auto kept = New(1, "K").Range(0, 4).Steps(4).Steps(-3).Default(2).Default(kInf).Build();
  // The negative count and the infinite default leave 4 steps and plain 2 in place, so the default
  // is 2 / 4 = 0.5.
  EXPECT_EQ(kept->StepCount, 4);
  EXPECT_EQ(kept->DefaultValue, 0.5);
}

TEST(Builder, LogarithmicMapping) {
  auto r = New(1, "Freq").Range(20, 20000).Logarithmic(999).Default(20).TryBuild();
  ASSERT_TRUE(r.err.ok()) << r.err.Text();
  Parameter& p = *r.param;
  EXPECT_EQ(p.Normalize(20), 0);
  EXPECT_EQ(p.Normalize(20000), 1);
  EXPECT_EQ(p.Denormalize(0), 20);
  EXPECT_EQ(p.Denormalize(1), 20000);
  // u = 0.5 maps to log1p(499.5) / log1p(999), about 0.9; and back.
  double n = p.Normalize(10010);
  EXPECT_NEAR(n, std::log1p(499.5) / std::log1p(999.0), 1e-15);
  EXPECT_NEAR(p.Denormalize(n), 10010, 1e-9);
  for (double x : {0.1, 0.37, 0.5, 0.93}) EXPECT_NEAR(p.Normalize(p.Denormalize(x)), x, 1e-12) << x;

  // Four steps fit 0..4, so the logarithmic mapping is the one error left.
  auto stepped = New(2, "S").Range(0, 4).Steps(4).Logarithmic(3).TryBuild();
  EXPECT_EQ(stepped.err.Text(), "\"S\": logarithmic normalization requires a continuous parameter: invalid step count");
  auto infinite = New(3, "I").Range(-1e308, 1e308).Logarithmic(3).TryBuild();
  EXPECT_EQ(infinite.err.Text(),
            "\"I\": logarithmic normalization requires a finite range span: parameter max must be greater than min");
  EXPECT_TRUE(New(4, "N").Logarithmic(kNaN).TryBuild().err.Is(ErrInvalidNumber));
}

TEST(Choice, TextsParsingAndAliases) {
  auto r = Choice(9, "Mode", {{0, "Off", {}}, {1, "On", {"enabled"}}}).TryBuild();
  ASSERT_TRUE(r.err.ok()) << r.err.Text();
  Parameter& p = *r.param;
  EXPECT_EQ(p.StepCount, 1);
  EXPECT_EQ(p.Flags, CanAutomate | IsList);
  EXPECT_EQ(p.DefaultValue, 0);
  EXPECT_EQ(p.FormatValue(1), "On");
  EXPECT_EQ(p.FormatValue(0), "Off");
  EXPECT_EQ(*p.ParseValue("on"), 1);
  EXPECT_EQ(*p.ParseValue("OFF"), 0);
  EXPECT_EQ(*p.ParseValue("  Enabled\t"), 1);  // aliases compare trimmed text
  auto bad = p.ParseValue(" On ");             // names compare the text as given
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().Is(ErrUnknownOption));
  EXPECT_EQ(bad.error().Text(), "unknown option:  On ");

  // Values start at 1 here: 0.5 of two steps is one step, plain 2, which names the second option.
  auto three = Choice(10, "Interp", {{1, "Nearest", {}}, {2, "Two", {}}, {3, "Three", {}}}).Build();
  EXPECT_EQ(three->FormatValue(0.5), "Two");
  // A plain value that names no option falls back to its index, else "Unknown".
  auto list = Choice(11, "L", {{0, "A", {}}, {1, "B", {}}, {2, "C", {}}}).Range(0, 10).Steps(10).Build();
  EXPECT_EQ(list->FormatValue(0.1), "B");  // plain 1
  // Plain 5 equals no option value, and as an index it lies past the three options.
  EXPECT_EQ(list->FormatValue(0.5), "Unknown");  // plain 5
}

TEST(Choice, UnicodeCaseFolding) {
  // These letters are folded through the C.UTF-8 locale; where it cannot be created they stay as
  // they are and differing case no longer matches. Accents are not dropped, so a plain "a" differs
  // from "ä".
  auto p = Choice(1, "Lang", {{0, "Ärger", {}}, {1, "ΣΟΦΙΑ", {}}}).Build();
  EXPECT_EQ(*p->ParseValue("äRGER"), 0);
  EXPECT_EQ(*p->ParseValue("σοφια"), 1);
  EXPECT_FALSE(p->ParseValue("arger").ok());
}

TEST(Choice, DegenerateOptionLists) {
  // With one option the minimum equals the maximum, so the range is rejected, yet each normalised
  // value still denormalises to 0 and gets that option's text.
  auto single = Choice(5, "Program", {{0, "Init", {}}}).TryBuild();
  EXPECT_TRUE(single.err.Is(ErrInvalidRange));
  EXPECT_EQ(single.param->StepCount, 0);
  for (double n : {0.0, 0.4, 1.0}) {
    EXPECT_EQ(single.param->Denormalize(n), 0);
    EXPECT_EQ(single.param->FormatValue(n), "Init");
  }

  auto none = Choice(6, "Empty", {}).TryBuild();
  EXPECT_EQ(none.err.Text(), "\"Empty\": choice parameter requires at least one option");
  EXPECT_TRUE(none.err.Is(ErrNoOptions));
  EXPECT_EQ(none.param->FormatValue(0.5), "");
  EXPECT_EQ(*none.param->ParseValue("0.5"), 0.5);  // no parse function: a plain number
}

TEST(Registry, OrderLookupsAndDuplicates) {
  auto a = New(10, "A").Build();
  auto b = New(20, "B").Build();
  auto dup = New(10, "A again").Build();
  auto c = New(30, "C").Build();
  Registry reg;
  // The duplicate stops the call, so `c` after it is not registered, while the two before it stay.
  base::Error err = reg.Add({a.get(), b.get(), dup.get(), c.get()});
  EXPECT_TRUE(err.Is(ErrDuplicateID));
  EXPECT_EQ(err.Text(), "parameter ID already registered: 10");
  EXPECT_EQ(reg.Count(), 2);
  EXPECT_EQ(reg.Get(10), a.get());
  EXPECT_EQ(reg.Get(30), nullptr);
  EXPECT_EQ(reg.GetByIndex(1), b.get());
  EXPECT_EQ(reg.GetByIndex(-1), nullptr);
  EXPECT_EQ(reg.GetByIndex(reg.Count()), nullptr);
  auto [found, ok] = reg.GetOK(20);
  EXPECT_TRUE(ok);
  EXPECT_EQ(found, b.get());
  // The registry holds pointers, so a change made through `b` shows in the lookup.
  b->SetNormalized(0.5);
  EXPECT_EQ(reg.GetNormalized(20), std::make_pair(0.5, true));
  // 0 is also a valid value; the flag tells the two apart.
  EXPECT_EQ(reg.GetNormalized(99), std::make_pair(0.0, false));
  EXPECT_EQ(reg.All(), (std::vector<Parameter*>{a.get(), b.get()}));
}

}  // namespace
}  // namespace korvan::framework::param
