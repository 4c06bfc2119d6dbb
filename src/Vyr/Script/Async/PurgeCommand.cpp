/*
 * Purges or reloads the sample data of one element or of a Lua table of elements. Purge resolves
 * the script's values to live elements, makes a command with room for them, places weak references
 * in it and posts it. The worker then locks each target again, collects its oscillators under the
 * element lock and purges them one by one outside it. MakeRoom must succeed before AddTarget is
 * called, and both must be done before the command is posted.
 */
#include "Vyr/Script/Async/PurgeCommand.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Script/Async/CommandClassRegistration.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"

#include <lua.hpp>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
using vyr::Element;
using vyr::Oscillator;

/** The oscillators below an element (itself when it is one), as shared references. */
void CollectOscillators(Element& element, std::vector<std::shared_ptr<Oscillator>>& found)
{
    // An oscillator ends the descent: it is the only one collected for itself.
    if (auto* oscillator = dynamic_cast<Oscillator*>(&element))
    {
        found.push_back(std::static_pointer_cast<Oscillator>(oscillator->shared_from_this()));
        return;
    }
    // This test and the next are independent, so an element that passes both gives its own
    // oscillators and those of its children, down through the whole subtree.
    if (auto* keygroup = dynamic_cast<vyr::Keygroup*>(&element))
        for (Oscillator* oscillator : keygroup->GetOscillators())
            found.push_back(std::static_pointer_cast<Oscillator>(oscillator->shared_from_this()));
    if (auto* synth = dynamic_cast<vyr::BasicSynthElement*>(&element))
        for (vyr::BasicSynthElement* child : synth->GetChildren())
            CollectOscillators(*child, found);
}

// False for null as well, since both casts then give null.
bool IsPurgeable(Element* element)
{
    return dynamic_cast<Oscillator*>(element) != nullptr || dynamic_cast<vyr::BasicSynthElement*>(element) != nullptr;
}
} // namespace

PurgeOscCmd::PurgeOscCmd(vyr::LuaManager& issuer, bool purgeData) noexcept : AsyncScriptCommand(issuer), purge(purgeData)
{
}

bool PurgeOscCmd::MakeRoom(std::size_t capacity) noexcept
{
    if (!storage.Allocate(RoomBytes(capacity), vyr::LuaManager::IsRealtimeThread()))
        return false;
    // Set only once the memory is there, so after a refusal AddTarget places nothing. A capacity
    // of 0 still takes room for one.
    room = std::max<std::size_t>(capacity, 1);
    return true;
}

void PurgeOscCmd::AddTarget(const std::shared_ptr<Element>& target) noexcept
{
    // The storage is raw bytes, so each reference is constructed in place. A target beyond the
    // room is dropped silently.
    if (count < room)
        new (&Targets()[count++]) std::weak_ptr<Element>(target);
}

// The storage knows nothing of the objects built in it, so the references are destroyed by hand;
// otherwise their control blocks would never be freed. This body runs before the storage member
// itself is destroyed.
PurgeOscCmd::~PurgeOscCmd()
{
    std::weak_ptr<Element>* targets = Targets();
    for (std::size_t i = 0; i < count; ++i)
        targets[i].~weak_ptr();
}

std::weak_ptr<Element>* PurgeOscCmd::Targets() const noexcept
{
    return reinterpret_cast<std::weak_ptr<Element>*>(storage.Bytes());
}

void PurgeOscCmd::Execute()
{
    bool changed = false;
    std::weak_ptr<Element>* targets = Targets();
    for (std::size_t i = 0; i < count; ++i)
    {
        // With 4 targets, the second starts at 0.25 and spans 0.25; before the second of its 5
        // oscillators the progress is 0.25 + 0.25 * 1 / 5 = 0.3. The divisor can't be 0, as the
        // loop runs only when there are targets.
        const double start = static_cast<double>(i) / static_cast<double>(count);
        const double span = 1.0 / static_cast<double>(count);
        if (IsCancelRequested())
        {
            MarkCancelled();
            return;
        }
        SetProgress(start);
        const std::shared_ptr<Element> target = targets[i].lock();
        if (target == nullptr)
            continue;
        std::vector<std::shared_ptr<Oscillator>> oscillators;
        {
            vyr::ScopedElementLock guard(*target);
            CollectOscillators(*target, oscillators);
        }
        for (std::size_t k = 0; k < oscillators.size(); ++k)
        {
            if (IsCancelRequested())
            {
                MarkCancelled();
                return;
            }
            SetProgress(start + span * static_cast<double>(k) / static_cast<double>(oscillators.size()));
            // The call stands on the left of the ||, because the other way round the first change
            // would keep all later oscillators from being purged.
            changed = oscillators[k]->SetPurged(purge) || changed;
        }
        SetProgress(start + span);
    }
    // Reached also when targets have gone or nothing changed; only a cancel leaves the method
    // earlier.
    SetSuccess(true);
    if (!changed)
        return;
    for (std::size_t i = 0; i < count; ++i)
        if (const std::shared_ptr<Element> target = targets[i].lock())
        {
            target->NotifyMemorySizeChanged();
            return;
        }
}

namespace vyr::script_commands
{
namespace purge_command
{
constexpr const char* kFull = "can't send purge command, asynchronous queue is full";

/** The element of a handle, or null for anything else (an element that has gone included); `isElement`
    tells a handle from other values. */
std::shared_ptr<Element> ElementOf(lua_State* state, int index, bool& isElement)
{
    isElement = lua::IsObjectOf(state, index, lua::ClassOf<Element>());
    if (!isElement || !lua::IsWeakValue(state, index))
        return nullptr;
    void* root = nullptr;
    std::shared_ptr<void> strong = lua::LockWeakValue(state, index, root);
    if (strong == nullptr)
        return nullptr;
    Element* element = static_cast<Element*>(root);
    // Shares ownership with `strong` but points to the typed element, so no second control block
    // is made.
    std::shared_ptr<Element> typed(strong, element);
    lua::ReleaseStrong(strong);
    return typed;
}

/** A command made but not yet posted, given back if the start fails before it is. */
class UnpostedPurge
{
  public:
    explicit UnpostedPurge(PurgeOscCmd* made) noexcept : command(made) {}
    ~UnpostedPurge()
    {
        if (command != nullptr)
            GiveBack(*command);
    }
    UnpostedPurge(const UnpostedPurge&) = delete;
    UnpostedPurge& operator=(const UnpostedPurge&) = delete;

    PurgeOscCmd& Get() const noexcept { return *command; }
    /** The command, for the start, which gives it back itself when it cannot post it. */
    PurgeOscCmd* Release() noexcept { return std::exchange(command, nullptr); }

  private:
    PurgeOscCmd* command;
};

/** A purge command with room for `entries` targets; throws when there is no slot or no room. */
PurgeOscCmd* MakePurge(LuaManager& issuer, std::size_t entries, bool purge)
{
    // Made before its room is taken: a command refused for want of a slot then has no data to free here.
    auto* command = new PurgeOscCmd(issuer, purge);
    if (command == nullptr)
        throw std::runtime_error(kFull);
    // A command without room was never posted, so it is given back here before the error is
    // thrown.
    if (!command->MakeRoom(entries))
    {
        GiveBack(*command);
        throw std::runtime_error(
            vyr::CommandData::Refusal(PurgeOscCmd::RoomBytes(entries), LuaManager::IsRealtimeThread(), kFull));
    }
    return command;
}

lua::Counted<PurgeOscCmd> Purge(lua::AnyValue target, bool purge)
{
    lua_State* state = target.state;
    const Issuer issuer = CallingIssuer(state);
    if (lua_type(state, target.index) == LUA_TTABLE)
    {
        // Counts every entry, whatever its type, as an upper bound for the room: a table of 5
        // values with 3 purgeable elements takes room for 5 and fills 3.
        std::size_t entries = 0;
        // Each step leaves key and value on the stack. Popping only the value keeps the key that
        // lua_next needs to go on, and the index of the table must be absolute because the stack
        // grows meanwhile.
        for (lua_pushnil(state); lua_next(state, target.index) != 0; lua_pop(state, 1))
            ++entries;
        UnpostedPurge made(MakePurge(*issuer.manager, entries, purge));
        // Raw traversal: no metamethod runs, so no Lua error can pass the references placed here.
        for (lua_pushnil(state); lua_next(state, target.index) != 0; lua_pop(state, 1))
        {
            bool isElement = false;
            const std::shared_ptr<Element> element = ElementOf(state, -1, isElement);
            // Unsuitable table entries are skipped without an error, unlike a single value, which
            // throws below.
            if (element != nullptr && IsPurgeable(element.get()))
                made.Get().AddTarget(element);
        }
        // Released in the same step, so that the guard's destructor doesn't give back a command
        // that Start has taken over.
        return {Start(issuer, made.Release(), kFull)};
    }
    bool isElement = false;
    const std::shared_ptr<Element> element = ElementOf(state, target.index, isElement);
    if (!isElement)
        throw std::runtime_error("unknown object, can't be purged");
    if (element == nullptr || !IsPurgeable(element.get()))
        throw std::runtime_error("This kind of Element can't be purged");
    // Made only after the checks, so the errors above leave no command behind.
    PurgeOscCmd* command = MakePurge(*issuer.manager, 1, purge);
    command->AddTarget(element);
    return {Start(issuer, command, kFull)};
}
} // namespace purge_command

void RegisterPurgeCommand(lua_State* state)
{
    lua::RegisterGlobal<&purge_command::Purge>(state, "_purge");
}

void RegisterPurgeCommandClass(lua_State* state)
{
    RegisterCommandClass<PurgeOscCmd>(state, "PurgeOscCmd");
}
} // namespace vyr::script_commands
