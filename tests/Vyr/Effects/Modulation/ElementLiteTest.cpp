// The light element interface: the dispatcher's set rule (unchanged and NaN values call no handler, values
// outside the range are stored as given), the order of ApplyAll, and interleaved processing through the
// planar path.
#include "Vyr/Effects/Modulation/ElementLite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
/** Two float and one bool parameter whose handlers log their calls; Process doubles every sample. */
class LoggingModel : public vyr::ElementDispatcher<LoggingModel>
{
  public:
    explicit LoggingModel(std::uint32_t channels = 2)
        : vyr::ElementDispatcher<LoggingModel>(vyr::String("Logging"), channels, 64, 48000.0f)
    {
        // The handlers are member functions and need an object to be called on, so the target is
        // set before ApplyAll. The table entries also hold the addresses of this object's own
        // fields; a plain memberwise copy would still point at the original.
        target = this;
        for (std::uint32_t i = 0; i < 2; ++i)
        {
            // The spec's fields are kind, minimum, maximum and default. Both floats get a default
            // of 0.5, but the second one's stored value is 0.25, so the log shows that ApplyAll
            // passes on the stored value and not the default.
            floats.entries[i].spec = ParameterSpec{0, 0.0f, 1.0f, 0.5f};
            floats.entries[i].value = &values[i];
            floats.entries[i].handler = &LoggingModel::OnFloat;
        }
        floats.count = 2;
        bools.entries[0].spec = ParameterSpec{1, 0.0f, 1.0f, 1.0f};
        bools.entries[0].value = &flag;
        bools.entries[0].handler = &LoggingModel::OnBool;
        bools.count = 1;
        // Comes last because it walks the tables: entries, counts and target must all be in place
        // by then.
        ApplyAll();
    }

    std::vector<std::string> log;
    std::uint32_t processedFrames = 99;

  protected:
    void DoProcessInterleaved(std::uint32_t frames, float* buffer) override
    {
        ProcessInterleavedViaPlanar(frames, buffer);
    }
    // The factor depends on the channel, 2 for the first and 3 for the second, so swapped or
    // merged channels would show in the result.
    void DoProcess(std::uint32_t frames, float** channels) override
    {
        processedFrames = frames;
        for (std::uint32_t c = 0; c < GetChannelCount(); ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                channels[c][i] *= static_cast<float>(c + 2);
    }

  private:
    void OnFloat(std::uint32_t index, float value)
    {
        // std::to_string prints a float with six decimals, hence "f0=0.500000" in the expected
        // logs.
        log.push_back("f" + std::to_string(index) + "=" + std::to_string(value));
    }
    void OnBool(std::uint32_t index, bool value)
    {
        log.push_back("b" + std::to_string(index) + "=" + (value ? "1" : "0"));
    }

    float values[2] = {0.5f, 0.25f};
    bool flag = true;
};

TEST(ElementLiteTest, ApplyAllCallsEveryHandlerOnceFloatsFirst)
{
    LoggingModel model;
    const std::vector<std::string> expected = {"f0=0.500000", "f1=0.250000", "b0=1"};
    EXPECT_EQ(model.log, expected);
    EXPECT_EQ(model.GetNumIntParameters(), 0u);
    EXPECT_EQ(model.GetNumFloatParameters(), 2u);
    EXPECT_EQ(model.GetFloatParameterSpec(1).defaultValue, 0.5f);
    EXPECT_EQ(model.GetBoolParameterSpec(0).kind, 1u);
}

TEST(ElementLiteTest, UnchangedAndNaNValuesCallNoHandlerAndRangesAreNotEnforced)
{
    LoggingModel model;
    // Drops the three entries the constructor's ApplyAll has logged.
    model.log.clear();
    model.SetFloatParameter(0, 0.5f);
    // A NaN is unequal to every value, itself included, so a bare test for change would let it
    // through. The dispatcher has to turn it away separately.
    model.SetFloatParameter(0, std::nanf(""));
    model.SetBoolParameter(0, true);
    EXPECT_TRUE(model.log.empty());
    EXPECT_EQ(model.GetFloatParameter(0), 0.5f) << "a NaN is never stored";

    model.SetFloatParameter(1, 7.0f);
    model.SetBoolParameter(0, false);
    const std::vector<std::string> expected = {"f1=7.000000", "b0=0"};
    EXPECT_EQ(model.log, expected);
    EXPECT_EQ(model.GetFloatParameter(1), 7.0f) << "outside the range, stored as given";
}

TEST(ElementLiteTest, InterleavedProcessingGoesThroughThePlanarPath)
{
    LoggingModel model;
    // Three frames of two channels. The second frame (2, 2) comes back as (4, 6), which needs the
    // samples split by channel, scaled and put back in their places.
    std::vector<float> buffer = {1.0f, 1.0f, 2.0f, 2.0f, 3.0f, 3.0f};
    model.ProcessInterleaved(3, buffer.data());
    const std::vector<float> expected = {2.0f, 3.0f, 4.0f, 6.0f, 6.0f, 9.0f};
    EXPECT_EQ(buffer, expected);

    std::vector<float> untouched = {5.0f, 6.0f};
    // Zero frames are still passed on: processedFrames goes from 3 to 0, so DoProcess was called,
    // and the buffer keeps its contents.
    model.ProcessInterleaved(0, untouched.data());
    EXPECT_EQ(model.processedFrames, 0u);
    EXPECT_EQ(untouched, (std::vector<float>{5.0f, 6.0f}));
}
} // namespace
