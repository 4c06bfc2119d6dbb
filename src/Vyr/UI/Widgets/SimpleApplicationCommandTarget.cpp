/*
 * Keeps a table of commands by id and answers JUCE's command target queries from it. Both
 * AddCommand overloads fill one of a command's two action slots and meet in Register, which stores
 * the action with its info. JUCE then lists the ids, copies each info and calls perform, which
 * runs the stored action.
 */
#include "Vyr/UI/Widgets/SimpleApplicationCommandTarget.h"

#include <utility>

namespace vyr
{
juce::ApplicationCommandInfo* SimpleApplicationCommandTarget::AddCommand(
    juce::CommandID id, const juce::String& shortName, Action action, const juce::String& description,
    const juce::String& category, int flags, const juce::KeyPress& defaultKeyPress)
{
    Command command;
    command.action = std::move(action);
    return Register(id, shortName, std::move(command), description, category, flags, defaultKeyPress);
}

juce::ApplicationCommandInfo* SimpleApplicationCommandTarget::AddCommand(
    juce::CommandID id, const juce::String& shortName, InvocationAction action, const juce::String& description,
    const juce::String& category, int flags, const juce::KeyPress& defaultKeyPress)
{
    Command command;
    command.invocationAction = std::move(action);
    return Register(id, shortName, std::move(command), description, category, flags, defaultKeyPress);
}

juce::ApplicationCommandInfo* SimpleApplicationCommandTarget::Register(
    juce::CommandID id, const juce::String& shortName, Command command, const juce::String& description,
    const juce::String& category, int flags, const juce::KeyPress& defaultKeyPress)
{
    const auto found = commands_.find(id);
    // The first registration of an id wins: adding it again drops the new action and texts and
    // returns the existing info.
    if (found != commands_.end())
        return found->second.info.get();
    command.info = std::make_shared<juce::ApplicationCommandInfo>(id);
    command.info->setInfo(shortName, description, category, flags);
    // A default-constructed key press has key code 0 and stands for no shortcut, so it is not
    // added.
    if (defaultKeyPress.getKeyCode() != 0)
        command.info->defaultKeypresses.add(defaultKeyPress);
    return commands_.emplace(id, std::move(command)).first->second.info.get();
}

juce::ApplicationCommandInfo* SimpleApplicationCommandTarget::FindCommand(juce::CommandID id)
{
    const auto found = commands_.find(id);
    return found != commands_.end() ? found->second.info.get() : nullptr;
}

juce::ApplicationCommandTarget* SimpleApplicationCommandTarget::getNextCommandTarget()
{
    // Searches upwards through the parent components, so commands unknown here can be handled by
    // an enclosing target.
    return findFirstTargetParentComponent();
}

void SimpleApplicationCommandTarget::getAllCommands(juce::Array<juce::CommandID>& ids)
{
    for (const auto& entry : commands_)
        ids.add(entry.first);
}

void SimpleApplicationCommandTarget::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    // For an unknown id the result is left as the caller passed it.
    if (const juce::ApplicationCommandInfo* info = FindCommand(id))
        result = *info;
}

bool SimpleApplicationCommandTarget::perform(const juce::ApplicationCommandTarget::InvocationInfo& invocation)
{
    const auto found = commands_.find(invocation.commandID);
    // Answering false lets JUCE try the next target in the chain.
    if (found == commands_.end())
        return false;
    const Command& command = found->second;
    if (command.invocationAction)
        command.invocationAction(invocation);
    else if (command.action)
        command.action();
    // A command with neither action set also counts as handled, which stops the search for another
    // target.
    return true;
}
} // namespace vyr
