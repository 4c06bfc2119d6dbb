/*
 * Builds the panel, keeps it in step with one managed MIDI connection and carries out its menu,
 * learn, clear and host-automation actions. A controller from the menu (mouseDown,
 * ControllerMenuFinished) or from the learn tap (timerCallback) arrives in BindController, which
 * replaces the connection and then calls RefreshConnection. RefreshConnection gives connectionName
 * its value and binds the label and slider, so code that adds or removes a connection has to call
 * it afterwards. Host automation takes another way: comboBoxChanged talks to the plug-in's
 * AutomationParameterInterface and leaves the connection alone.
 */
#include "Vyr/UI/Widgets/SimpleEditionSettingsPanel.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Plugin/Plugin.h"
#include "Vyr/UI/Binding/ElementProxy.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ParamValueFormatter.h"
#include "Vyr/Utils/NoteNames.h"

namespace vyr
{
namespace
{
// BindController fills %1 with the controller number. The start of this text has to agree with
// kMidiSourcePrefix, by which RefreshConnection recognises the connection, and with the prefix in
// SourceParamFormatter.
constexpr const char* kMidiControllerSource = "@MIDI CC %1";
constexpr const char* kMidiSourcePrefix = "@MIDI";
// Combo box ids start at 1 because JUCE keeps id 0 for "nothing selected". Host parameter i
// therefore has id i + 2.
constexpr int kNoHostParameterId = 1;
constexpr int kFirstHostParameterId = 2;
constexpr float kTitleFontHeight = 16.0f;
constexpr float kHostLabelFontHeight = 14.0f;
constexpr int kMenuItemHeight = 16;
} // namespace
} // namespace vyr

/** The source label drawn like a drop-down box: it opens the controller menu. */
class SourceParamLabel : public vyr::ParamLabel
{
  public:
    using vyr::ParamLabel::ParamLabel;

    void paint(juce::Graphics& g) override
    {
        const float w = static_cast<float>(getWidth());
        const float h = static_cast<float>(getHeight());
        g.fillAll(juce::Colour(0x4cffffffu));
        g.setColour(juce::Colours::white);
        // The arrow sits in a square of side h - 4 at the right edge. At 250 x 30, d is 26 and x0
        // is 224, so the tip is at (237, 24.1) and the upper corners are at x 227.9 and 246.1,
        // both at y 5.9: it points down.
        const float d = h - 4.0f;
        const float x0 = w - h + 4.0f;
        juce::Path arrow;
        arrow.addTriangle(x0 + 0.5f * d, 2.0f + 0.85f * d, x0 + 0.15f * d, 2.0f + 0.15f * d, x0 + 0.85f * d,
                          2.0f + 0.15f * d);
        g.fillPath(arrow);
        // The text ends short of the arrow's square: at 250 x 30 it covers x 3 to 221, and the
        // square begins at 224.
        g.drawText(getText(), 3, 3, getWidth() - getHeight() - 2, getHeight() - 6,
                   juce::Justification::centredLeft, true);
    }
};

/** Shows "@MIDI CC 7" as "MIDI CC 7"; any other source unchanged. */
class SourceParamFormatter : public vyr::ParamValueFormatter
{
  public:
    using vyr::ParamValueFormatter::ValueToText;
    vyr::String ValueToText(const vyr::Element*, const vyr::String& value) override
    {
        static const vyr::String prefix("@MIDI CC ");
        if (!value.StartsWith(prefix, true))
            return value;
        // Going through an unsigned number leaves just the digits' value: for "@MIDI CC 7" the
        // text after the nine-character prefix is "7".
        return vyr::String("MIDI CC %1").Arg(value.Mid(prefix.Length()).ToUInt());
    }
};

namespace vyr
{
SimpleEditionSettingsPanel::SimpleEditionSettingsPanel(EngineProxy& proxy, const String& path, unsigned id,
                                                       bool modulationMode, bool midiControl,
                                                       bool hostAutomation)
    : modulation(modulationMode), engineProxy(proxy), elementPath(path), parameterId(id),
      parameterType(ParameterRegistry::Instance().GetType(id))
{
    setName("SimpleEditionSettingsPanel");
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    String displayName;
    // The registry keeps a separate description per type, so the display name has to be asked for
    // by type. Other types, and ids without a description, leave the name null and the title ends
    // after its colon.
    switch (parameterType)
    {
    case ParameterType::Float:
        if (const auto* description = registry.FindFloat(id))
            displayName = description->displayName;
        break;
    case ParameterType::Int:
        if (const auto* description = registry.FindInt(id))
            displayName = description->displayName;
        break;
    case ParameterType::Bool:
        if (const auto* description = registry.FindBool(id))
            displayName = description->displayName;
        break;
    default:
        break;
    }
    const juce::String name = displayName.IsNull() ? juce::String() : displayName.ToJuceString();

    juce::Font font(kTitleFontHeight);
    // The panel has no parent yet, so getLookAndFeel() yields JUCE's default one. If that is not a
    // VyrLookAndFeel, the plain JUCE font of the same height stays.
    if (auto* system = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        font = system->GetDefaultFont(kTitleFontHeight);

    title.setName("Title");
    title.setJustificationType(juce::Justification::centred);
    title.setFont(font);
    title.setColour(juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible(title);

    sourceLabel = std::make_unique<SourceParamLabel>(proxy);
    sourceLabel->SetEmptyText(String("None"));
    sourceLabel->SetFormatter(new SourceParamFormatter());
    sourceLabel->setColour(juce::Label::textColourId, juce::Colours::white);
    sourceLabel->setJustificationType(juce::Justification::centred);
    // Clicks on the label reach the panel's own mouseDown this way, which opens the menu. The
    // destructor takes the listener off again.
    sourceLabel->addMouseListener(this, true);
    addAndMakeVisible(*sourceLabel);

    if (modulation)
    {
        title.setText("MIDI Modulation: " + name, juce::dontSendNotification);
        ratioSlider = std::make_unique<ParamSlider>(proxy, juce::Slider::LinearHorizontal);
        // No panel opens from inside the panel.
        ratioSlider->modulationPanelAllowed = false;
        addAndMakeVisible(*ratioSlider);
    }
    else if (midiControl)
    {
        title.setText("MIDI Control: " + name, juce::dontSendNotification);
        AutomationParameterInterface* automation = GetAutomation();
        // The box needs all three: a plug-in, at least one host parameter and the caller's
        // consent. Otherwise hostBox and hostLabel both stay null, which resized() and
        // comboBoxChanged() rely on.
        if (automation != nullptr && automation->GetNumHostParameters() > 0 && hostAutomation)
        {
            title.setText("MIDI/Automation Control: " + name, juce::dontSendNotification);
            hostBox = std::make_unique<juce::ComboBox>(juce::String());
            addAndMakeVisible(*hostBox);
            hostBox->addListener(this);
            hostBox->addItem("None", kNoHostParameterId);
            for (int i = 0; i < automation->GetNumHostParameters(); ++i)
                hostBox->addItem(automation->GetHostParameterName(i).ToJuceString(),
                                 i + kFirstHostParameterId);
            const int bound = automation->FindHostParameter(GetConcretePath(), parameterId);
            // A negative index means that no host parameter is bound: -1 selects "None" (1), while
            // index 3 selects id 5. No notification is sent, since comboBoxChanged would
            // disconnect the binding and make it anew just for showing it.
            hostBox->setSelectedId(bound >= 0 ? bound + kFirstHostParameterId : kNoHostParameterId,
                                   juce::dontSendNotification);
            hostLabel = std::make_unique<juce::Label>("Host Automation", "Host Automation");
            hostLabel->setJustificationType(juce::Justification::centredLeft);
            hostLabel->setColour(juce::Label::textColourId, juce::Colours::white);
            hostLabel->setFont(font.withHeight(kHostLabelFontHeight));
            hostLabel->setBorderSize(juce::BorderSize<int>(0));
            addAndMakeVisible(*hostLabel);
        }
    }

    // The panel takes the keys itself: a focused button would click on Return (and Clear would clear).
    setWantsKeyboardFocus(true);
    for (juce::TextButton* button : {&clearButton, &closeButton})
    {
        button->setWantsKeyboardFocus(false);
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    // This uses sourceLabel and ratioSlider, and setSize() calls resized(), which lays out the
    // children, so both have to come after the controls are made.
    RefreshConnection();
    setSize(kWidth, kHeight);

    if (Engine* root = engineProxy.GetRootElement())
    {
        // The flag records that this panel armed the tap, so that the destructor disarms it only
        // in that case.
        root->GetControllerLearnTap().Arm();
        learning = true;
        startTimerHz(kLearnPollHz);
    }
}

SimpleEditionSettingsPanel::~SimpleEditionSettingsPanel()
{
    stopTimer();
    // After a learnt controller, learning is already false and the tap is left as it is. The root
    // is asked for again because it may be gone by now.
    if (learning)
        if (Engine* root = engineProxy.GetRootElement())
            root->GetControllerLearnTap().Disarm();
    if (sourceLabel != nullptr)
        sourceLabel->removeMouseListener(this);
}

std::unique_ptr<juce::Component> SimpleEditionSettingsPanel::Create(EngineProxy& proxy, const String& path,
                                                                    unsigned id, bool modulation,
                                                                    bool offerHostAutomation)
{
    // Modulation and MIDI control exclude each other here, so offerHostAutomation has an effect
    // only when modulation is false.
    return std::make_unique<SimpleEditionSettingsPanel>(proxy, path, id, modulation, !modulation,
                                                        offerHostAutomation);
}

AutomationParameterInterface* SimpleEditionSettingsPanel::GetAutomation() const
{
    Plugin* plugin = engineProxy.GetProcessor();
    return plugin != nullptr ? static_cast<AutomationParameterInterface*>(plugin) : nullptr;
}

Element* SimpleEditionSettingsPanel::GetEditedElement()
{
    return engineProxy.getElement(elementPath, true);
}

String SimpleEditionSettingsPanel::GetConcretePath()
{
    // A path may resolve to an ElementProxy that stands for several targets. Host automation needs
    // one real element, so the first target is taken; with no target the result is empty, which
    // callers can tell from the root's "/".
    Element* element = GetEditedElement();
    if (auto* proxy = dynamic_cast<ElementProxy*>(element))
        element = proxy->GetTargets().empty() ? nullptr : *proxy->GetTargets().begin();
    if (element == nullptr)
        return String();
    // As the plug-in records bindings: from the root, "/" for the root itself.
    String path;
    // Names are put in front while climbing, and the loop stops at the element without a parent,
    // so the root's name is left out. An element B in A below the root gives "/B", then "/A/B".
    for (const Element* at = element; at->GetParent() != nullptr; at = at->GetParent())
        path = String("/") + at->GetName().Get() + path;
    return path.IsEmpty() ? String("/") : path;
}

String SimpleEditionSettingsPanel::MakeConnectionPath(const String& name) const
{
    // The form is element path, "/>" and parameter name, "/" and connection name: "/A/B" with
    // parameter Gain and connection C1 gives "/A/B/>Gain/C1". The test for a trailing slash keeps
    // the root path "/" from giving "//>Gain/C1".
    String path = elementPath;
    if (!path.EndsWith(String("/")))
        path = path + "/";
    String segment(">");
    if (std::optional<ParameterRegistryEntry> entry = ParameterRegistry::Instance().FindEntry(parameterId))
        segment = segment + entry->name;
    return path + segment + "/" + name;
}

void SimpleEditionSettingsPanel::ReplaceConnection(const ModulationRequest& request)
{
    Element* element = GetEditedElement();
    if (element == nullptr)
        return;
    // The old connection goes first because BindController gives the new one the same name. An
    // empty name means that nothing is managed yet, so there is nothing to remove.
    if (!connectionName.IsEmpty())
        element->RemoveConnection(parameterId, connectionName, true);
    element->AddConnection(request, true);
}

void SimpleEditionSettingsPanel::ClearConnection(unsigned id)
{
    if (Element* element = GetEditedElement())
        element->RemoveConnection(id, connectionName, true);
}

void SimpleEditionSettingsPanel::RefreshConnection()
{
    // Emptied before the search, so that after every early return the panel counts as having no
    // managed connection, and neither Clear nor a replacement acts on an old name.
    connectionName = String();
    Element* element = GetEditedElement();
    if (element == nullptr)
        return;
    std::vector<String> names;
    // List 0 is the additive one and list 1 the multiplicative one. BindController sets
    // request.mode by the same rule; if the two differed, a new binding would not be found here.
    element->GetParameterConnections(parameterId, names, modulation ? 0u : 1u);
    if (names.empty())
        return;
    for (const String& name : names)
    {
        Element* connection = engineProxy.getElement(MakeConnectionPath(name), true);
        if (connection == nullptr)
            continue;
        // Connections with other sources, such as "@PitchBend", are passed over and so are never
        // replaced or cleared from this panel.
        if (connection->GetParameter<String>(SignalConnection::GetSourceId())
                .StartsWith(String(kMidiSourcePrefix), false))
        {
            connectionName = name;
            break;
        }
    }
    if (connectionName.IsEmpty())
        return;
    const String connectionPath = MakeConnectionPath(connectionName);
    sourceLabel->SetParameter(connectionPath, SignalConnection::GetSourceId());
    if (ratioSlider != nullptr)
    {
        // The ratio runs from -1 to 1 unless a float parameter has a non-empty soft range, which
        // then takes its place: soft limits of 0 and 10 give a slider from 0 to 10, equal limits
        // keep -1 to 1. The interval 0.0 means no stepping.
        ratioSlider->setRange(-1.0, 1.0, 0.0);
        if (parameterType == ParameterType::Float)
            if (const auto* description = ParameterRegistry::Instance().FindFloat(parameterId))
                if (description->softMin < description->softMax)
                    ratioSlider->setRange(description->softMin, description->softMax, 0.0);
        ratioSlider->SetParameter(connectionPath, SignalConnection::GetRatioId());
    }
}

void SimpleEditionSettingsPanel::BindController(unsigned controller)
{
    if (GetEditedElement() == nullptr)
        return;
    ModulationRequest request;
    // Reusing the managed name lets a rebind keep its connection path. On a first binding the name
    // is empty, and RefreshConnection afterwards reads the real one from the element. The ratio is
    // set to 1 on a rebind too.
    request.name = connectionName;
    request.parameterId = parameterId;
    request.source = String(kMidiControllerSource).Arg(controller);
    request.ratio = 1.0f;
    request.saved = true;
    request.mode = modulation ? 0u : 1u;
    request.inverted = false;
    ReplaceConnection(request);
    RefreshConnection();
}

juce::PopupMenu SimpleEditionSettingsPanel::BuildControllerMenu() const
{
    juce::PopupMenu menu;
    // Ids are shifted by one because a dismissed JUCE menu reports 0, which would otherwise look
    // like controller 0.
    for (unsigned i = 0; i < 128; ++i)
        menu.addItem(static_cast<int>(i) + 1, juce::String("MIDI CC ") + juce::String(i) + " (" +
                                                  juce::String::fromUTF8(GetControllerName(i)) + ")");
    return menu;
}

void SimpleEditionSettingsPanel::ControllerMenuFinished(int result)
{
    // Accepts 1 to 128 and shifts back: result 8 binds controller 7.
    if (result > 0 && result <= 128)
        BindController(static_cast<unsigned>(result - 1));
}

void SimpleEditionSettingsPanel::mouseDown(const juce::MouseEvent& event)
{
    juce::Component::mouseDown(event);
    // The panel receives its own clicks here as well as the label's; only the label may open the
    // menu.
    if (event.eventComponent != sourceLabel.get())
        return;
    const juce::PopupMenu::Options options = juce::PopupMenu::Options()
                                                 .withTargetComponent(sourceLabel.get())
                                                 .withMinimumWidth(sourceLabel->getWidth())
                                                 .withStandardItemHeight(kMenuItemHeight);
    // The menu is asynchronous and can outlast the panel, for example when a learnt controller
    // closes the panel while the menu is open. The safe pointer is then null and the result is
    // dropped.
    juce::Component::SafePointer<SimpleEditionSettingsPanel> self(this);
    BuildControllerMenu().showMenuAsync(options,
                                        [self](int result)
                                        {
                                            if (SimpleEditionSettingsPanel* panel = self.getComponent())
                                                panel->ControllerMenuFinished(result);
                                        });
}

void SimpleEditionSettingsPanel::timerCallback()
{
    Engine* root = engineProxy.GetRootElement();
    if (root == nullptr || learned)
        return;
    // A negative value means that no controller has come in yet, so the timer keeps polling.
    const int controller = root->GetControllerLearnTap().TakeLearnt();
    if (controller < 0)
        return;
    // The state is settled and the timer stopped before binding, so no later tick binds a second
    // controller. exitModalState comes last because the panel's owner may dispose of it once the
    // modal state ends.
    learned = true;
    learning = false;
    stopTimer();
    BindController(static_cast<unsigned>(controller));
    exitModalState(1);
}

void SimpleEditionSettingsPanel::comboBoxChanged(juce::ComboBox* box)
{
    // The null test matters when there is no host box: a null box would equal the null hostBox.
    if (box != hostBox.get() || box == nullptr)
        return;
    AutomationParameterInterface* automation = GetAutomation();
    const String concretePath = GetConcretePath();
    if (automation == nullptr || concretePath.IsEmpty())
        return;
    // The present binding is dropped first, so choosing another entry moves the parameter instead
    // of binding it twice. "None" (id 1) ends there; id 5 goes on to connect host parameter 3.
    const int id = box->getSelectedId();
    const int bound = automation->FindHostParameter(concretePath, parameterId);
    if (bound >= 0)
        automation->DisconnectHostParameter(bound);
    if (id < kFirstHostParameterId)
        return;
    // The binding is keyed by path and registry name, not by the numeric id, so a parameter
    // without an entry cannot be connected.
    std::optional<ParameterRegistryEntry> entry = ParameterRegistry::Instance().FindEntry(parameterId);
    if (!entry.has_value())
        return;
    automation->ConnectHostParameter(id - kFirstHostParameterId, HostParameterKey{concretePath, entry->name});
}

void SimpleEditionSettingsPanel::buttonClicked(juce::Button* button)
{
    if (button == &closeButton)
    {
        exitModalState(1);
    }
    else if (button == &clearButton)
    {
        // Without a managed connection Clear has nothing to remove, but it still closes the panel.
        if (!connectionName.IsEmpty() && GetEditedElement() != nullptr)
        {
            ClearConnection(parameterId);
            RefreshConnection();
        }
        exitModalState(1);
    }
}

bool SimpleEditionSettingsPanel::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    // Held mouse buttons are ignored, but Shift, Ctrl and the like are not: Shift+Return leaves
    // the panel open.
    if ((code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey) &&
        key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
        exitModalState(1);
    return false;
}

void SimpleEditionSettingsPanel::paint(juce::Graphics& g)
{
    // Black at about 70 % opacity (0xb2 is 178 of 255), so what lies behind shows through.
    g.setColour(juce::Colour(0xb2000000u));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 25.0f);
}

void SimpleEditionSettingsPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Shrinks a component to fit the area with its proportions kept, never enlarges it, and
    // centres it. It starts from the present size, so setSize() has to run first on every layout;
    // otherwise an earlier shrinking would stay.
    const auto fit = [](juce::Component& component, juce::Rectangle<int> area)
    { component.setBoundsToFit(area, juce::Justification::centred, true); };
    title.setBounds(0, 10, w, 20);
    sourceLabel->setSize(250, 30);
    clearButton.setSize(80, 20);
    const int y1 = h / 2 - 30;
    if (ratioSlider != nullptr)
    {
        ratioSlider->setSize(100, 20);
        fit(*sourceLabel, {10, y1, w / 3 - 20, 30});
        fit(*ratioSlider, {w / 3 + 10, y1, w / 3 - 20, 30});
        fit(clearButton, {2 * (w / 3) + 20, y1, w / 3 - 20, 30});
    }
    else
    {
        // At 400 x 150 the area is 180 x 30 at (10, 45), so the 250 x 30 label shrinks to 180 x
        // 22. In the three-column layout above, the area is 113 wide and the label becomes 113 x
        // 14.
        fit(*sourceLabel, {10, y1, w / 2 - 20, 30});
        fit(clearButton, {w / 2 + 10, y1, w / 2 - 20, 30});
        if (hostBox != nullptr)
        {
            hostLabel->setSize(250, 20);
            hostBox->setSize(140, 20);
            fit(*hostLabel, {10, h / 2, w / 2 - 20, 30});
            fit(*hostBox, {w / 2 + 10, h / 2, w / 2 - 20, 30});
        }
    }
    closeButton.setSize(80, 20);
    fit(closeButton, {0, h - 30, w, 20});
}
} // namespace vyr
