#pragma once

#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/SampleSaving/SampleSaving.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"

#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vyr::test::sampleeditor
{
/** A memory sample of the given interleaved values (float scale), stored as T. */
template <typename T = float> MemorySample* MakeMemory(uint32_t channels, const std::vector<float>& values)
{
    const auto frames = static_cast<uint32_t>(values.size() / channels);
    SampleInfo info(0, channels, frames, std::is_same_v<T, short> ? 16 : 32, 44100.0f);
    auto* data = static_cast<T*>(std::calloc(std::size_t{channels} * (frames + 3), sizeof(T)));
    auto* sample = new MemorySampleImpl<T>(info, data);
    sample->WriteFrames(0, values.data(), frames);
    return sample;
}

/** Every frame of the reference's memory sample, interleaved, in the float scale. */
inline std::vector<float> Frames(const SampleRef& sample)
{
    const MemorySample& memory = *sample.GetMemorySample();
    const SampleInfo& info = memory.GetInfo();
    std::vector<float> values(std::size_t{info.frames} * info.channels);
    memory.ReadFrames(0, values.data(), info.frames);
    return values;
}
/** Records every question; answers at once from the scripted answers while there are any (folders as
    text, "ok"/"cancel" for the OK/Cancel question), else keeps the answer for the test to give. */
class ScriptedQuestions : public SampleSaveQuestions
{
  public:
    ScriptedQuestions() { Install(this); }
    ~ScriptedQuestions() override { Install(nullptr); }

    void AskOkCancel(const String& title, const String& message, std::function<void(bool)> answer) override
    {
        asked.push_back(std::string("ask|") + title.CStr() + "|" + message.CStr());
        if (script.empty())
        {
            pendingAnswer = std::move(answer);
            return;
        }
        const std::string next = Next();
        answer(next == "ok");
    }
    void ChooseFolder(const String& title, const Path&, std::function<void(const Path&)> answer) override
    {
        asked.push_back(std::string("folder|") + title.CStr());
        answer(Path(String(Next())));
    }
    void ShowWarning(const String& title, const String& message, std::function<void()> done) override
    {
        asked.push_back(std::string("warn|") + title.CStr() + "|" + message.CStr());
        done();
    }

    std::deque<std::string> script;
    std::vector<std::string> asked;
    std::function<void(bool)> pendingAnswer;

  private:
    std::string Next()
    {
        if (script.empty())
            return {};
        std::string next = script.front();
        script.pop_front();
        return next;
    }
};

} // namespace vyr::test::sampleeditor
