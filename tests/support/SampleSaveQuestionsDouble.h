#pragma once

// The questions a save asks about temporary samples, answered by the test: installed for the object's lifetime.

#include "Vyr/SampleSaving/SampleSaving.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vyr::test
{
/** Records every question and keeps its answer for the test to give. */
class SampleSaveQuestionsDouble : public SampleSaveQuestions
{
  public:
    SampleSaveQuestionsDouble() { Install(this); }
    ~SampleSaveQuestionsDouble() override { Install(nullptr); }

    void AskOkCancel(const String& title, const String& message, std::function<void(bool)> answer) override
    {
        asked.push_back(std::string("ask|") + title.CStr() + "|" + message.CStr());
        pendingAnswer = std::move(answer);
    }
    void ChooseFolder(const String& title, const Path& start,
                      std::function<void(const Path&)> answer) override
    {
        asked.push_back(std::string("folder|") + title.CStr() + "|" + start.ToString().CStr());
        pendingFolder = std::move(answer);
    }
    void ShowWarning(const String& title, const String& message, std::function<void()> done) override
    {
        asked.push_back(std::string("warn|") + title.CStr() + "|" + message.CStr());
        pendingWarning = std::move(done);
    }

    /** Answers the question last asked; each answer may ask the next. */
    void Answer(bool ok) { std::exchange(pendingAnswer, nullptr)(ok); }
    void Choose(const std::string& folder)
    {
        std::exchange(pendingFolder, nullptr)(Path(String(folder.c_str())));
    }
    void CloseWarning() { std::exchange(pendingWarning, nullptr)(); }

    std::vector<std::string> asked;
    std::function<void(bool)> pendingAnswer;
    std::function<void(const Path&)> pendingFolder;
    std::function<void()> pendingWarning;
};

} // namespace vyr::test
