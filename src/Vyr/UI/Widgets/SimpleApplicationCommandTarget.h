#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace vyr
{
/** A command target that answers JUCE's command questions from commands registered once (as a rule in the
    deriving component's constructor) with their texts, flags, default key press and callable.

    Threads: message thread, through the command manager. */
class SimpleApplicationCommandTarget : public juce::ApplicationCommandTarget
{
  public:
    using Action = std::function<void()>;
    using InvocationAction = std::function<void(const juce::ApplicationCommandTarget::InvocationInfo&)>;

    struct Command
    {
        Action action;
        InvocationAction invocationAction;
        std::shared_ptr<juce::ApplicationCommandInfo> info;
    };

    /** Registers a command; a key press of code 0 means none. A repeated id keeps the first command. Returns
        the info registered under the id, valid while the target lives and open to further changes. */
    juce::ApplicationCommandInfo* AddCommand(juce::CommandID id, const juce::String& shortName, Action action,
                                             const juce::String& description, const juce::String& category,
                                             int flags, const juce::KeyPress& defaultKeyPress);
    /** The same for a callable that receives the invocation details. */
    juce::ApplicationCommandInfo* AddCommand(juce::CommandID id, const juce::String& shortName,
                                             InvocationAction action, const juce::String& description,
                                             const juce::String& category, int flags,
                                             const juce::KeyPress& defaultKeyPress);
    /** The stored info of the id, or null. */
    juce::ApplicationCommandInfo* FindCommand(juce::CommandID id);

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& result) override;
    bool perform(const juce::ApplicationCommandTarget::InvocationInfo& info) override;

  private:
    juce::ApplicationCommandInfo* Register(juce::CommandID id, const juce::String& shortName, Command command,
                                           const juce::String& description, const juce::String& category,
                                           int flags, const juce::KeyPress& defaultKeyPress);

    std::map<juce::CommandID, Command> commands_;
};
} // namespace vyr
