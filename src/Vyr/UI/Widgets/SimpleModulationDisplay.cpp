/*
 * Shows the source of one modulation connection as a label and lets the user pick another from a
 * menu. ElementChanged stores the connection element, and Refresh turns its source path into a
 * shown name. A click takes the way mouseDown, ApplyMenuResult, ApplyCode, where the connection is
 * removed and, unless "Off" was chosen, added again under the same name. A "Wheel->LFO" choice
 * consists of two connections: the LFO on the destination, and the mod wheel on the ratio of that
 * first connection. A new choice therefore needs an entry in the menu table, in SourceOfCode and
 * in the name table.
 */
#include "Vyr/UI/Widgets/SimpleModulationDisplay.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/UI/Binding/ElementProxy.h"

#include <array>
#include <optional>
#include <vector>

namespace vyr
{
namespace
{
// The order here is the menu order, while the codes are fixed keys for SourceOfCode and
// IsWheelCode. The two differ: LFO3 is the seventh item but has code 15.
constexpr std::array<SimpleModulationDisplay::Choice, SimpleModulationDisplay::kNumChoices> kModulationChoices{{
    {"Off", 0},          {"Pitch Env", 1},    {"Amp. Env", 2},     {"Filter Env", 3},   {"LFO1", 4},
    {"LFO2", 5},         {"LFO3", 15},        {"LFO4", 16},        {"Key", 6},          {"Pitch Bend", 7},
    {"After Touch", 8},  {"Velocity", 9},     {"Wheel->LFO1", 10}, {"Wheel->LFO2", 11}, {"Wheel->LFO3", 17},
    {"Wheel->LFO4", 18}, {"Organ Pan", 19},   {"Wheel", 12},       {"Alternate", 13},   {"Random", 14},
}};

// Serves both as the plain "Wheel" source and as the source on the ratio that marks a
// wheel-controlled LFO.
const char* const kWheelSource = "@MIDI CC 1";

/** The source paths by code. */
const char* SourceOfCode(int code) noexcept
{
    // A wheel code shares the source of its plain LFO, as 4 and 10 do. What sets them apart is the
    // second connection that ApplyCode adds for wheel codes.
    switch (code)
    {
    case 1:
        return "$Keygroup/Pitch Env";
    case 2:
        return "$Keygroup/Amp. Env";
    case 3:
        return "$Keygroup/Filter Env";
    case 4:
    case 10:
        return "$Keygroup/LFO1";
    case 5:
    case 11:
        return "$Keygroup/LFO2";
    case 6:
        return "@VoiceParam KeyFollow";
    case 7:
        return "@PitchBend";
    case 8:
        return "@ChanAfterTouch";
    case 9:
        return "@VoiceParam Velocity";
    case 12:
        return kWheelSource;
    case 13:
        return "@Alternate";
    case 14:
        return "@Random";
    case 15:
    case 17:
        return "$Program/GlobalLFO1";
    case 16:
    case 18:
        return "$Program/GlobalLFO2";
    case 19:
        return "@OrganPan";
    // Code 0 ("Off") and unknown codes have no source; ApplyCode then removes the connection
    // without adding one.
    default:
        return nullptr;
    }
}

/** The shown names, first match winning: (source, alternative source or null, shown, shown with the wheel). */
struct ModulationDisplayName
{
    const char* source;
    // A second spelling of the source that gets the same name, or null if there is none.
    const char* alternative;
    const char* shown;
    const char* shownWithWheel;
};
// Only the four LFO rows differ between the last two columns. These texts are not the menu's: the
// menu says "Pitch Bend" where the label shows "PitchBend", so the two must not be compared to
// find the current choice.
constexpr std::array kModulationDisplayNames{
    ModulationDisplayName{"$Keygroup/Pitch Env", "Pitch Env", "Pitch Env", "Pitch Env"},
    ModulationDisplayName{"$Keygroup/Amp. Env", "Amp. Env", "Amp. Env", "Amp. Env"},
    ModulationDisplayName{"$Keygroup/Filter Env", "Filter Env", "Filter Env", "Filter Env"},
    ModulationDisplayName{"@VoiceParam KeyFollow", nullptr, "Key", "Key"},
    ModulationDisplayName{"@PitchBend", nullptr, "PitchBend", "PitchBend"},
    ModulationDisplayName{"@ChanAfterTouch", nullptr, "AfterTouch", "AfterTouch"},
    ModulationDisplayName{"@VoiceParam Velocity", nullptr, "Velocity", "Velocity"},
    ModulationDisplayName{"$Keygroup/LFO1", nullptr, "LFO1", "Wheel->LFO1"},
    ModulationDisplayName{"$Keygroup/LFO2", nullptr, "LFO2", "Wheel->LFO2"},
    ModulationDisplayName{"@MIDI CC 1", "@Midi CC 1", "Wheel", "Wheel"},
    ModulationDisplayName{"$Program/GlobalLFO1", nullptr, "LFO3", "Wheel->LFO3"},
    ModulationDisplayName{"$Program/GlobalLFO2", nullptr, "LFO4", "Wheel->LFO4"},
    ModulationDisplayName{"@OrganPan", nullptr, "OrganPan", "OrganPan"},
    ModulationDisplayName{"@Alternate", nullptr, "Alternate", "Alternate"},
    ModulationDisplayName{"@Random", nullptr, "Random", "Random"},
};

/** The text before the last '/' (the whole text's parent), and the last component. */
bool SplitLastComponent(const juce::String& path, juce::String& parent, juce::String& last)
{
    // A path without a slash, or with its only slash at the start, is refused because no parent
    // text would be left. "/A/>Gain/C1" gives "/A/>Gain" and "C1".
    const int slash = path.lastIndexOfChar('/');
    if (slash <= 0)
        return false;
    parent = path.substring(0, slash);
    last = path.substring(slash + 1);
    return true;
}

String ToVyr(const juce::String& text)
{
    return String(text.toRawUTF8());
}

Part* FindPartAbove(Element* element)
{
    // The search begins with the element itself, so a Part finds itself. The result is null if no
    // Part lies on the way to the root.
    for (Element* current = element; current != nullptr; current = current->GetParent())
        if (auto* part = dynamic_cast<Part*>(current))
            return part;
    return nullptr;
}
} // namespace

const SimpleModulationDisplay::Choice* SimpleModulationDisplay::GetChoices() noexcept
{
    // The array has kNumChoices entries and static lifetime, so the pointer stays valid.
    return kModulationChoices.data();
}

const char* SimpleModulationDisplay::GetSourceForCode(int code) noexcept
{
    return SourceOfCode(code);
}

bool SimpleModulationDisplay::IsWheelCode(int code) noexcept
{
    return code == 10 || code == 11 || code == 17 || code == 18;
}

SimpleModulationDisplay::SimpleModulationDisplay(EngineProxy& proxy, const String& path, unsigned destinationId)
    : juce::Label("SimpleModulationDisplay", "Off"), ElementView(proxy), connectionPath(path),
      destinationParameterId(destinationId)
{
    Bind(connectionPath);
}

SimpleModulationDisplay::~SimpleModulationDisplay() = default;

String SimpleModulationDisplay::GetDisplayName(const String& source, bool wheelControlled)
{
    // "$Keygroup/LFO1" becomes "LFO1", or "Wheel->LFO1" when the wheel controls the amount. A
    // source outside the table, such as "@MIDI CC 7", is shown as "Custom".
    for (const ModulationDisplayName& entry : kModulationDisplayNames)
        if (source == String(entry.source) || (entry.alternative != nullptr && source == String(entry.alternative)))
            return String(wheelControlled ? entry.shownWithWheel : entry.shown);
    return String("Custom");
}

void SimpleModulationDisplay::ElementChanged(const ElementChange& change)
{
    // The element may be null, which Refresh shows as "Off".
    connection = change.element;
    Refresh();
}

bool SimpleModulationDisplay::IsAmountWheelControlled()
{
    const ParameterId ratioId = SignalConnection::GetRatioId();
    std::vector<String> names;
    // The ratio is itself a parameter that can be modulated, so its connections are asked for like
    // any other's. The connection must not be null here; Refresh checks that before calling.
    connection->GetParameterConnections(ratioId, names, 0);
    const String ratioName = ParameterRegistry::Instance().FindEntry(ratioId).value_or(ParameterRegistryEntry{}).name;
    for (const String& name : names)
    {
        // Below the connection's own path the same form repeats: "/A/>Gain/C1", then "/>", the
        // ratio's registry name, "/" and the name of the connection on it.
        const String path = connectionPath + "/>" + ratioName + "/" + name;
        if (Element* amountConnection = GetEngineProxy().getElement(path, true))
            if (amountConnection->GetParameter<String>(SignalConnection::GetSourceId()) == String(kWheelSource))
                return true;
    }
    return false;
}

void SimpleModulationDisplay::Refresh()
{
    if (connection == nullptr)
    {
        // The synchronous notification lets the label's listeners hear of a changed text before
        // setText returns.
        setText("Off", juce::sendNotificationSync);
        return;
    }
    const String source = connection->GetParameter<String>(SignalConnection::GetSourceId());
    setText((GetDisplayName(source, IsAmountWheelControlled())).ToJuceString(), juce::sendNotificationSync);
}

void SimpleModulationDisplay::mouseDown(const juce::MouseEvent&)
{
    juce::PopupMenu menu;
    for (int i = 0; i < kNumChoices; ++i)
        menu.addItem(i + 1, kModulationChoices[static_cast<std::size_t>(i)].text);
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(this)
                           .withMinimumWidth(getWidth())
                           .withStandardItemHeight(16),
                       [self = juce::Component::SafePointer<SimpleModulationDisplay>(this)](int result)
                       {
                           if (self != nullptr)
                               self->ApplyMenuResult(result);
                       });
}

void SimpleModulationDisplay::ApplyMenuResult(int itemId)
{
    // The range test drops the 0 of a dismissed menu and keeps the index within the table: item 7
    // is index 6, LFO3, and applies code 15.
    if (itemId >= 1 && itemId <= kNumChoices)
        ApplyCode(kModulationChoices[static_cast<std::size_t>(itemId - 1)].code);
}

void SimpleModulationDisplay::ApplyCode(int code)
{
    juce::String parameterPath;
    juce::String connectionName;
    juce::String destinationPath;
    juce::String parameterSegment;
    // Two splits take the path apart: "/A/B/>Gain/C1" gives the connection name "C1" and then the
    // destination "/A/B". A path too short for both changes nothing.
    if (!SplitLastComponent(connectionPath.ToJuceString(), parameterPath, connectionName) ||
        !SplitLastComponent(parameterPath, destinationPath, parameterSegment))
        return;
    EngineProxy& proxy = GetEngineProxy();
    auto* destination = dynamic_cast<ElementProxy*>(proxy.getElement(ToVyr(destinationPath), true));
    if (destination == nullptr || destination->GetTargets().empty())
        return;

    // The lock of the part above the first target is held until the method returns, so code that
    // takes the same lock cannot run between removing the old connection and adding the new one.
    // Without a part there is no lock to take.
    Part* part = FindPartAbove(*destination->GetTargets().begin());
    std::optional<ScopedRecursiveLock> partLock;
    if (part != nullptr)
        partLock.emplace(part->GetLock());

    // Has to be read before the removal below, as it belongs to the connection being removed. It
    // carries the user's amount over to the new source; without a connection the amount starts at
    // 1.
    const float amount = connection != nullptr ? connection->GetParameter<float>(SignalConnection::GetRatioId()) : 1.0f;
    const String name = ToVyr(connectionName);
    // Removal happens for every code and is all that "Off" does. The new connection takes the same
    // name, so connectionPath stays right for it.
    destination->RemoveConnection(destinationParameterId, name, true);
    if (const char* source = SourceOfCode(code); code != 0 && source != nullptr)
    {
        ModulationRequest request;
        request.name = name;
        request.parameterId = destinationParameterId;
        request.source = String(source);
        request.ratio = amount;
        destination->AddConnection(request, true);

        // The wheel goes on the ratio of the connection just added, so that element must exist
        // first and is looked up by its new path. If it is not found, the LFO stays connected
        // without the wheel.
        if (IsWheelCode(code))
        {
            const String parameterName =
                ParameterRegistry::Instance().FindEntry(destinationParameterId).value_or(ParameterRegistryEntry{}).name;
            const String newConnectionPath = ToVyr(destinationPath) + "/>" + parameterName + "/" + name;
            if (Element* created = proxy.getElement(newConnectionPath, true))
            {
                ModulationRequest wheel;
                wheel.parameterId = SignalConnection::GetRatioId();
                wheel.source = String(kWheelSource);
                wheel.ratio = 1.0f;
                created->AddConnection(wheel, true);
            }
        }
    }
    Refresh();
}
} // namespace vyr
