#pragma once

// The built bundle, loaded once per test suite through the VST3 interfaces, and fresh instances of it.

#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vyr::host
{
/** The rate every bundle test runs at, and the host block most of them use. */
inline constexpr double kSampleRate = 48000.0;
inline constexpr int kBlockSize = 512;
/** A block of 10 ms, so that beats and LFO cycles fall on block edges. */
inline constexpr int kTenMsBlockSize = 480;

class BundleTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        std::string error;
        module = Vst3Module::Load(VYR_PLUGIN_BUNDLE, error).release();
        ASSERT_NE(module, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    void SetUp() override { ASSERT_NE(module, nullptr); }

    std::unique_ptr<Vst3Instance> MakeInstance()
    {
        std::string error;
        std::unique_ptr<Vst3Instance> instance = Vst3Instance::Create(*module, error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    static inline Vst3Module* module = nullptr;
};
} // namespace vyr::host
