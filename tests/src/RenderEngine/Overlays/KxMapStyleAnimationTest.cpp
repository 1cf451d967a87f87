// The blend, texture and pulse animators of a view: records made on first
// query from the view's settings, advanced per frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Overlays/KxMapBlendAnimation.h"
#include "RenderEngine/Overlays/KxMapPulseAnimation.h"
#include "RenderEngine/Overlays/KxMapTextureAnimation.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::Test::DefaultViewWith;
using Kx::Test::LogCapture;
using Kx::Test::MergeJson;
using Kx::Test::TopicLevelScope;

namespace {

// Drives the blend, texture and pulse animators through simulated frames and compares their values
// with ones worked out from the view's settings. The first query of a name makes its record, and
// Update moves the records that exist by then, so the tests query before they advance. Rates and
// colours are changed in the configuration while records live, to show that later updates pick
// them up. The last test breaks the settings and counts the Warnings in a log capture.
const char kRouteOnly[] = "view.route.highlight_mode.route_only";
// These names are the record keys and also paths into the settings; adding ".blend_rate" to one
// reaches its rate.
const char kFullBackground[] = "view.route.highlight_mode.full_background";

// Colour scaling truncates each channel, so a blend a hair short of its end
// may lie one below it.
::testing::AssertionResult WithinOne(const KxMapColor& actual, const KxMapColor& expected) {
  // The differences are signed, so a channel one below the expected value gives -1 and still
  // passes.
  const int d[] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b, actual.a - expected.a};
  for (int v : d)
    if (v < -1 || v > 1) return ::testing::AssertionFailure() << actual << " is not within 1 of " << expected;
  return ::testing::AssertionSuccess();
}

class KxMapStyleAnimationTest : public ::testing::Test {
 protected:
  std::shared_ptr<KxMapConf> m_conf = std::make_shared<KxMapConf>(configs_default_view_json);
  // Sets the topic to Warning level for the length of a test, for the captures that count
  // Warnings.
  TopicLevelScope m_warnings{"KxMapAnimation", LogLevel_Warning};
};

TEST_F(KxMapStyleAnimationTest, BlendFadesInFromTheFirstQueryAndStaysAtOne) {
  KxMapBlendAnimation blend(m_conf);
  // At 2 per second, half a second would be a full fade; the 0 read next shows that time before
  // the first query does not count.
  blend.Update(0.5f);  // nothing to advance yet
  EXPECT_EQ(blend.AnimationValue(kRouteOnly), 0.0f);
  blend.Update(0.1f);
  blend.Update(0.2f);
  // 0.3 s at a rate of 2 per second.
  EXPECT_NEAR(blend.AnimationValue(kRouteOnly), 0.6f, 1e-6);
  // Would reach 1.2 without the limit at 1.
  blend.Update(0.3f);
  EXPECT_EQ(blend.AnimationValue(kRouteOnly), 1.0f);
  blend.Update(1.0f);
  EXPECT_EQ(blend.AnimationValue(kRouteOnly), 1.0f);

  // The colour comes back with the alpha of its settings even though this record's value is still
  // 0; the fade is not multiplied in. This call also makes the record.
  EXPECT_EQ(blend.FetchBlendColor(kFullBackground), KxMapColor(255, 255, 255, 127));
  EXPECT_EQ(blend.FetchBlendColor(kRouteOnly), KxMapColor(255, 255, 255, 200));
  EXPECT_EQ(blend.AnimationValue(kFullBackground), 0.0f) << "a record made mid-frame waits for the next Update";
}

TEST_F(KxMapStyleAnimationTest, BlendRateIsLiveAndANegativeRateFadesOut) {
  KxMapBlendAnimation blend(m_conf);
  // The result is not needed; the call makes the record that the updates move.
  blend.AnimationValue(kRouteOnly);
  blend.Update(1.0f);
  ASSERT_TRUE(m_conf->SetParam<double>(std::string(kRouteOnly) + ".blend_rate", -4.0));
  blend.Update(0.1f);
  // From 1, a rate of -4 takes off 0.4 in 0.1 s, so the new rate applies without a new record.
  EXPECT_NEAR(blend.AnimationValue(kRouteOnly), 0.6f, 1e-6);
  // Would reach -3.4, but the blend stops at 0.
  blend.Update(1.0f);
  EXPECT_EQ(blend.AnimationValue(kRouteOnly), 0.0f);
}

TEST_F(KxMapStyleAnimationTest, TextureOffsetsWrapOnlyBeyondOne) {
  // Half the rate of CONGESTED, so that the two records wrap at different times.
  MergeJson(*m_conf, R"({"traffic": {"CLOSED": {"offset_per_second": 0.25}}})");
  KxMapTextureAnimation texture(m_conf);
  EXPECT_EQ(texture.AnimationValue("traffic.CONGESTED"), 0.0f);
  EXPECT_EQ(texture.AnimationValue("traffic.CLOSED"), 0.0f);
  texture.Update(1.8f);  // CONGESTED 0.9, CLOSED 0.45
  texture.Update(0.4f);  // CONGESTED 1.1 wraps, CLOSED 0.55
  // Wrapping takes off 1 and keeps the rest, so the movement goes on without a jump: 1.1 becomes
  // 0.1.
  EXPECT_NEAR(texture.AnimationValue("traffic.CONGESTED"), 0.1f, 1e-6);
  EXPECT_NEAR(texture.AnimationValue("traffic.CLOSED"), 0.55f, 1e-6);
  texture.Update(1.8f);  // CLOSED lands on exactly 1
  // 0.55 + 1.8 * 0.25 is 1, and the wrap needs more than 1.
  EXPECT_EQ(texture.AnimationValue("traffic.CLOSED"), 1.0f);
  EXPECT_EQ(texture.AnimationValue("traffic.FREE_FLOW"), 0.0f);
  texture.Update(3.0f);
  // This name has no movement by default, so 3 s leave it at 0 until a rate is set below.
  EXPECT_EQ(texture.AnimationValue("traffic.FREE_FLOW"), 0.0f);

  ASSERT_TRUE(m_conf->SetParam<double>("traffic.FREE_FLOW.offset_per_second", -0.5));
  texture.Update(1.0f);
  EXPECT_EQ(texture.AnimationValue("traffic.FREE_FLOW"), -0.5f) << "negative offsets stay";
}

TEST_F(KxMapStyleAnimationTest, PulsesFollowASineBetweenTheirBounds) {
  KxMapPulseAnimation pulse(m_conf);
  // Before its first Update a record shows the lower bound and the base colour.
  const auto first = pulse.PulseValue("traffic.CONGESTED");
  EXPECT_EQ(first.first, 0.8);
  EXPECT_EQ(first.second, KxMapColor(std::string("#ff0000c8")));

  pulse.Update(0.275f);  // a quarter of 1.1 s: the top of the wave
  const auto top = pulse.PulseValue("traffic.CONGESTED");
  EXPECT_NEAR(top.first, 1.75, 1e-6);
  // At the top of the wave the colour has gone all the way to the glow colour, up to the
  // truncation that WithinOne allows.
  EXPECT_TRUE(WithinOne(top.second, KxMapColor(std::string("#ccddffc8"))));

  pulse.Update(0.55f);  // three quarters: the bottom of the wave
  EXPECT_NEAR(pulse.PulseValue("traffic.CONGESTED").first, 0.8, 1e-6);
  pulse.Update(0.55f);  // a full turn and a quarter: the phase wrapped once
  // 0.275 + 0.55 + 0.55 = 1.375 s, which is 1.1 + 0.275, the same point of the wave as the first
  // check.
  EXPECT_NEAR(pulse.PulseValue("traffic.CONGESTED").first, 1.75, 1e-5);

  // A name without a pulse keeps the value 1 and its own colour; the copy taken before the Update
  // is compared with the same colour as the one after it.
  const auto still = pulse.PulseValue("traffic.FREE_FLOW");
  pulse.Update(0.3f);
  EXPECT_EQ(pulse.PulseValue("traffic.FREE_FLOW").first, 1.0);
  EXPECT_EQ(pulse.PulseValue("traffic.FREE_FLOW").second, KxMapColor(std::string("#00ff00c8")));
  EXPECT_EQ(still.second, KxMapColor(std::string("#00ff00c8")));
}

TEST_F(KxMapStyleAnimationTest, PulseColoursAreReadAtEveryUpdate) {
  KxMapPulseAnimation pulse(m_conf);
  pulse.PulseValue("traffic.CONGESTED");
  // Merged after the record was made. A quarter of the period later the wave is at its top, where
  // the glow colour shows unmixed, so an old colour kept in the record would be seen.
  MergeJson(*m_conf, R"({"traffic": {"CONGESTED": {"pulse_glow_color": "#00ff00ff"}}})");
  pulse.Update(0.275f);
  EXPECT_TRUE(WithinOne(pulse.PulseValue("traffic.CONGESTED").second, KxMapColor(0, 255, 0, 255)));
}

// A key the host document removed or retyped reads its built-in value with
// one Warning naming it; a name the built-in document lacks gives a still
// record with one Warning.
TEST_F(KxMapStyleAnimationTest, BrokenSettingsFallBackToBuiltInOrStillRecords) {
  {
    LogCapture log;
    // Cuts the blend_rate line out of the view's text, so the key is really absent and not just
    // empty.
    KxMapBlendAnimation blend(DefaultViewWith("\"route_only\": {\n          \"blend_rate\": 2.0,", "\"route_only\": {"));
    blend.AnimationValue(kRouteOnly);
    blend.Update(0.25f);
    EXPECT_NEAR(blend.AnimationValue(kRouteOnly), 0.5f, 1e-6) << "the built-in rate 2";
    // Two queries and an Update still give one Warning in total; the next check shows that it
    // names the key.
    EXPECT_EQ(log.Count("Warning(KxMapAnimation)"), 1u);
    EXPECT_EQ(log.Count("\"view.route.highlight_mode.route_only.blend_rate\" is missing"), 1u);
  }
  {
    LogCapture log;
    KxMapPulseAnimation pulse(
        DefaultViewWith("\"pulse_duration\": 1.1,\n      \"pulse_upper_bound\": 1.75,",
                        "\"pulse_duration\": \"long\",\n      \"pulse_upper_bound\": 1.75,"));
    pulse.PulseValue("traffic.CONGESTED");
    pulse.Update(0.275f);
    // 0.275 s reaches the upper bound only if the period is 1.1 s, which shows that the text
    // "long" was replaced by the built-in number.
    EXPECT_NEAR(pulse.PulseValue("traffic.CONGESTED").first, 1.75, 1e-6) << "the built-in 1.1 s";
    EXPECT_EQ(log.Count("\"traffic.CONGESTED.pulse_duration\" is missing or not a number"), 1u);
  }

  // This name exists in the view but not in the built-in document, so there is no value to fall
  // back to.
  MergeJson(*m_conf, R"({"traffic": {"NEW": {"color1": "#123456ff"}}})");
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"blend", [&] {
         // The animator is made inside the function, so that its Warnings fall into the capture
         // opened for this case.
         KxMapBlendAnimation blend(m_conf);
         blend.AnimationValue("traffic.NEW");
         blend.Update(1.0f);
         EXPECT_EQ(blend.AnimationValue("traffic.NEW"), 0.0f);
         // The colour of a still blend record is half-transparent white.
         EXPECT_EQ(blend.FetchBlendColor("traffic.NEW"), KxMapColor(255, 255, 255, 128));
       }},
      {"texture", [&] {
         KxMapTextureAnimation texture(m_conf);
         texture.AnimationValue("traffic.NEW");
         texture.Update(1.0f);
         EXPECT_EQ(texture.AnimationValue("traffic.NEW"), 0.0f);
       }},
      {"pulse", [&] {
         KxMapPulseAnimation pulse(m_conf);
         pulse.PulseValue("traffic.NEW");
         pulse.Update(0.25f);
         EXPECT_EQ(pulse.PulseValue("traffic.NEW").first, 1.0);
         // The missing pulse settings stop the movement, but the colour given in the view is still
         // used.
         EXPECT_EQ(pulse.PulseValue("traffic.NEW").second, KxMapColor(0x12, 0x34, 0x56, 255)) << "the view's colour";
       }},
  };
  for (const Case& c : cases) {
    // A new capture per case keeps the counts apart. The two checks together mean that the single
    // Warning is the one naming the animation.
    LogCapture log;
    c.run();
    EXPECT_EQ(log.Count("Warning(KxMapAnimation)"), 1u) << c.name;
    EXPECT_EQ(log.Count("the animation \"traffic.NEW\" stays still"), 1u) << c.name;
  }
}

}  // namespace
