/*
 * Holds one maker function per source family in a process-wide table and turns an "@" name into a
 * source on first use. FindOrCreate searches the container first, then tries the given families in
 * order through Make. A family without a maker gives null just as an unknown name does, so the
 * search simply moves on to the next one.
 */
#include "Vyr/Engine/Synth/SynthBuiltInSources.h"

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <array>
#include <mutex>

namespace vyr::SynthBuiltInSources
{
namespace
{
constexpr int kControllers = 128;

struct Makers
{
    std::mutex mutex;
    std::array<Maker, 2> byFamily;
};

Makers& GetMakers()
{
    // Built on the first call, so a maker can be installed whatever the order of static
    // initialisation.
    static Makers makers;
    return makers;
}

std::size_t IndexOf(Family family) noexcept
{
    // Every value but Midi lands in slot 1, so a further family needs a slot of its own here and a
    // larger array in Makers.
    return family == Family::Midi ? 0 : 1;
}

ControlSignalSource* FindOwn(ProcessingElement& container, const String& name)
{
    // A source with the right name but another type is passed over, and the search goes on.
    for (ProcessingElement* source : container.GetControlSignalSources())
        if (source->GetName().Get() == name)
            if (auto* found = dynamic_cast<ControlSignalSource*>(source))
                return found;
    return nullptr;
}
} // namespace

void SetMaker(Family family, Maker maker)
{
    Makers& makers = GetMakers();
    std::lock_guard<std::mutex> guard(makers.mutex);
    makers.byFamily[IndexOf(family)] = std::move(maker);
}

bool HasMaker(Family family)
{
    Makers& makers = GetMakers();
    std::lock_guard<std::mutex> guard(makers.mutex);
    return static_cast<bool>(makers.byFamily[IndexOf(family)]);
}

Maker GetMaker(Family family)
{
    Makers& makers = GetMakers();
    std::lock_guard<std::mutex> guard(makers.mutex);
    return makers.byFamily[IndexOf(family)];
}

ControlSignalSource* Make(Family family, const String& name)
{
    Maker maker;
    {
        Makers& makers = GetMakers();
        std::lock_guard<std::mutex> guard(makers.mutex);
        maker = makers.byFamily[IndexOf(family)];
    }
    // Called outside the guard: a maker may build elements that ask for makers themselves.
    return maker ? maker(name) : nullptr;
}

ControlSignalSource* FindOrCreate(ProcessingElement& container, const String& name, bool create,
                                  std::initializer_list<Family> families)
{
    if (ControlSignalSource* own = FindOwn(container, name))
        return own;
    // A plain name never reaches the makers, even when the caller asks to create.
    if (!create || !name.StartsWith(String("@")))
        return nullptr;
    for (Family family : families)
    {
        ControlSignalSource* made = Make(family, name);
        if (made == nullptr)
            continue;
        // Marked before it joins the container, so it never stands there as a source to be saved.
        made->SetSavedWithParent(false);
        ScopedRecursiveLock guard(container.GetLock());
        container.AddControlSignalSource(made);
        return made;
    }
    return nullptr;
}

String MidiControllerSourceName(int controller)
{
    return String("@MIDI CC %1").Arg(controller);
}

void AppendMidiSourceNames(std::vector<String>& names)
{
    // Room for 128 controllers and the two names after the loop: a list of 10 names gets space for
    // 140.
    names.reserve(names.size() + kControllers + 2);
    for (int controller = 0; controller < kControllers; ++controller)
        names.push_back(MidiControllerSourceName(controller));
    names.emplace_back("@PitchBend");
    names.emplace_back("@ChanAfterTouch");
}
} // namespace vyr::SynthBuiltInSources
