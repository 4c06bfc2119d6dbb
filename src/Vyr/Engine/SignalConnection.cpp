/*
 * Binds one modulation source to a parameter: the constructor packs the settings into the flag
 * byte, and the source stays null until ResolveSource finds it by its path from the destination's
 * target element.
 */
#include "Vyr/Engine/SignalConnection.h"

#include "Vyr/Engine/ElementParamEnvelope.h"
#include "Vyr/Engine/RecursiveLock.h"

namespace vyr
{
SignalConnection::SignalConnection(const String& connectionName, ElementParamEnvelope* destinationHolder,
                                   const String& path, std::uint32_t mode, float connectionRatio, bool saved,
                                   const String& mapper, bool inverted)
    : Element("SignalConnection", connectionName), destination(destinationHolder), sourcePath(path),
      mapperName(mapper), ratio(connectionRatio)
{
    // Any non-zero mode sets the same bit, so a mode of 2 reads back as 1 from GetConnectionMode.
    if (mode != 0)
        flags |= kEditionMode;
    if (inverted)
        flags |= kInverted;
    if (saved)
        flags |= kSaved;
}

SignalConnection::~SignalConnection() = default;

bool SignalConnection::ResolveSource(bool lock)
{
    if (destination == nullptr)
        return false;
    Element& owner = destination->GetTarget();
    if (lock)
    {
        // The guard spans the assignment to source as well as the look-up.
        ScopedRecursiveLock guard(owner.GetLock());
        source = owner.FindElement(sourcePath);
    }
    else
    {
        source = owner.FindElement(sourcePath);
    }
    // A failed look-up has by now replaced an earlier source with null; a null destination leaves
    // it as it was.
    return source != nullptr;
}

void SignalConnection::DetachSource()
{
    source = nullptr;
}

void SignalConnection::StartVoice(RenderContext&, const Event&)
{
    // Per-voice sources are started through their modulation-source interface.
}

void SignalConnection::NoteOn(RenderContext&, const Event&) {}

void SignalConnection::NoteOff(RenderContext&, const Event&) {}

void SignalConnection::SaveState(tinyxml2::XMLNode*, ElementIOContext&)
{
    // The "SignalConnection" node comes with modulation.
}
} // namespace vyr
