/*
 * Checks that an exposed parameter reports what its binding declares, and passes values and texts
 * through the binding's callbacks. The test owns the setting that lengthBinding captures by
 * reference, and a listener counts gesture notifications.
 */
#include "core/KRExposedParameter.h"

#include <gtest/gtest.h>

namespace
{
struct Setting
{
    int steps = 16;
    int gestures = 0;
};

// The lambdas capture setting by reference, so it must outlive the parameter. v maps linearly onto
// 2 to 64 steps, truncated, so the default 14/62 gives 16 steps.
KRExposedParameterBinding lengthBinding(Setting& setting)
{
    KRExposedParameterBinding b;
    b.name = "Sequence Length";
    b.numSteps = 63;
    b.isDiscrete = true;
    b.defaultValue = 14.0f / 62.0f;
    b.isMetaParameter = true;
    // The engine stores whole steps, so a value read back is the stored setting, not the input.
    b.setValue = [&setting](float v) { setting.steps = (int)(2.0f + 62.0f * v); };
    b.getValue = [&setting] { return (float)(setting.steps - 2) / 62.0f; };
    b.valueToText = [](float v, int maxLength) { return juce::String(v, 2) + "/" + juce::String(maxLength); };
    b.textToValue = [](const juce::String&) { return 0.0f; };
    return b;
}

struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool) override { ++gestures; }
    int gestures = 0;
};
} // namespace

TEST(KRExposedParameter, ReportsTheBindingsDeclaration)
{
    Setting setting;
    KRExposedParameter parameter(lengthBinding(setting));

    EXPECT_EQ(parameter.getName(4), "Sequence Length");
    EXPECT_EQ(parameter.getLabel(), "");
    EXPECT_EQ(parameter.getNumSteps(), 63);
    EXPECT_TRUE(parameter.isDiscrete());
    EXPECT_TRUE(parameter.isMetaParameter());
    EXPECT_FLOAT_EQ(parameter.getDefaultValue(), 14.0f / 62.0f);
    EXPECT_FALSE(parameter.isBoolean());
    EXPECT_TRUE(parameter.isAutomatable());
    EXPECT_FALSE(parameter.isOrientationInverted());
    EXPECT_FALSE(parameter.gestureOpen);
}

TEST(KRExposedParameter, PassesValuesAndTextsThroughTheBinding)
{
    Setting setting;
    KRExposedParameter parameter(lengthBinding(setting));
    GestureCounter host;
    parameter.addListener(&host);

    // 0.5 gives 2 + 31 = 33 steps, and reading back gives (33 − 2) / 62 = 31/62.
    parameter.setValue(0.5f);
    EXPECT_EQ(setting.steps, 33);
    EXPECT_FLOAT_EQ(parameter.getValue(), 31.0f / 62.0f);

    // getValue reads the setting live, so 64 steps read back as (64 − 2) / 62 = 1.
    setting.steps = 64;
    EXPECT_FLOAT_EQ(parameter.getValue(), 1.0f);

    EXPECT_EQ(parameter.getText(0.25f, 7), "0.25/7");
    // textToValue ignores its text, so even "64" gives 0.
    EXPECT_FLOAT_EQ(parameter.getValueForText("64"), 0.0f);

    // Setting a value is not a gesture: only the manager's push opens one.
    EXPECT_EQ(host.gestures, 0);
    parameter.removeListener(&host);
}
