#include "Tessorin/UI/Multi/KeySwitchDisplay.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/Utils/NoteNames.h"

#include <memory>

namespace tzr
{
namespace
{
constexpr const char* kKeySwitchSynthPath = "/vyr";
constexpr int kKeySwitchBoxWidth = 20;
constexpr int kKeySwitchAllNotesOff = 123;
/** The project's note names: "C3" is 60. */
constexpr int kKeySwitchMiddleCOctave = 3;

vyr::Button::Images KeySwitchCheckBoxImages()
{
    vyr::Button::Images images = vyr::Button::Images::Pictures("resource/images/parts/multi_checkbox_off_20x20.svg",
                                                               "resource/images/parts/multi_checkbox_on_20x20.svg",
                                                               20, 20);
    images.placement = juce::RectanglePlacement(juce::RectanglePlacement::centred |
                                                juce::RectanglePlacement::onlyReduceInSize);
    return images;
}

vyr::ProcessingElement* KeySwitchSynth(vyr::EngineProxy& proxy)
{
    return dynamic_cast<vyr::ProcessingElement*>(proxy.getElement(vyr::String(kKeySwitchSynthPath), false));
}

vyr::KeySwitchDimensionProperties* KeySwitchRuleOf(vyr::DimensionNode* node)
{
    return node != nullptr ? dynamic_cast<vyr::KeySwitchDimensionProperties*>(node->GetProperties()) : nullptr;
}
} // namespace

KeySwitchDisplay::KeySwitchDisplay(vyr::EngineProxy& proxy, const vyr::String& partPath, const juce::Font& font,
                                   juce::Colour textColour)
    : vyr::SimpleElementView(proxy)
{
    checkBox.setClickingTogglesState(true);
    checkBox.SetImages(KeySwitchCheckBoxImages(), false);
    checkBox.addListener(this);
    addAndMakeVisible(checkBox);

    keyLabel.setName("KeySwitchDisplay");
    keyLabel.setText("None", juce::dontSendNotification);
    keyLabel.setEditable(false, false, true);
    keyLabel.addListener(this);
    keyLabel.addMouseListener(this, false);
    keyLabel.setColour(juce::TextEditor::textColourId, juce::Colours::white);
    keyLabel.setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    keyLabel.setFont(font);
    keyLabel.setJustificationType(juce::Justification::centred);
    keyLabel.setColour(juce::Label::textColourId, textColour);
    savedColour = textColour;
    addAndMakeVisible(keyLabel);

    SetPath(partPath);
}

KeySwitchDisplay::~KeySwitchDisplay()
{
    EndLearn();
    keyLabel.removeMouseListener(this);
}

void KeySwitchDisplay::ElementChanged(const vyr::ElementChange& change)
{
    vyr::SimpleElementView::ElementChanged(change);
    part = change.element;
    Refresh();
}

void KeySwitchDisplay::Refresh()
{
    keyLabel.setEditable(false, false, true);
    vyr::ProcessingElement* synth = KeySwitchSynth(GetEngineProxy());
    if (part != nullptr && synth != nullptr)
    {
        vyr::ScopedRecursiveLock guard(synth->GetLock());
        if (auto* keyRule = KeySwitchRuleOf(vyr::FindKeySwitchNode(vyr::FindKeySwitchDimension(synth), part)))
        {
            keyLabel.setEditable(false, true, true);
            checkBox.setToggleState(true, juce::dontSendNotification);
            keyLabel.setText(vyr::GetNoteName(static_cast<unsigned>(keyRule->key), true).ToJuceString(),
                             juce::dontSendNotification);
            return;
        }
    }
    checkBox.setToggleState(false, juce::dontSendNotification);
    keyLabel.setText("None", juce::dontSendNotification);
}

void KeySwitchDisplay::resized()
{
    checkBox.setBounds(0, 0, kKeySwitchBoxWidth, getHeight());
    keyLabel.setBounds(kKeySwitchBoxWidth, 0, std::max(0, getWidth() - kKeySwitchBoxWidth), getHeight());
}

void KeySwitchDisplay::buttonClicked(juce::Button* button)
{
    vyr::ProcessingElement* synth = KeySwitchSynth(GetEngineProxy());
    if (button != &checkBox || synth == nullptr || part == nullptr)
        return;
    {
        // The audio thread routes through the rule while it holds this lock.
        vyr::ScopedRecursiveLock guard(synth->GetLock());
        vyr::Dimension* rule = vyr::FindKeySwitchDimension(synth);
        if (checkBox.getToggleState())
        {
            if (rule == nullptr)
            {
                rule = new vyr::Dimension();
                rule->GetRoot().SetType(vyr::DimensionNode::kKeySwitch);
                synth->AddEventProcessor(rule);
            }
            auto node = std::make_shared<vyr::DimensionNode>(vyr::String(""));
            rule->GetRoot().AddChild(node);
            auto keyRule = std::make_unique<vyr::KeySwitchDimensionProperties>();
            keyRule->key = vyr::KeySwitchDimensionProperties::kDefaultKey;
            node->SetProperties(keyRule.release());
            node->AddTarget(vyr::DimensionTarget{vyr::String(part->GetName()), part});
        }
        else if (rule != nullptr)
        {
            if (vyr::DimensionNode* node = vyr::FindKeySwitchNode(rule, part))
                rule->GetRoot().RemoveChild(node);
            if (rule->GetRoot().GetChildCount() == 0)
                synth->RemoveEventProcessor(rule);
        }
    }
    Refresh();
}

void KeySwitchDisplay::labelTextChanged(juce::Label* label)
{
    vyr::ProcessingElement* synth = KeySwitchSynth(GetEngineProxy());
    if (label != &keyLabel || synth == nullptr)
        return;
    vyr::ScopedRecursiveLock guard(synth->GetLock());
    auto* keyRule = KeySwitchRuleOf(vyr::FindKeySwitchNode(vyr::FindKeySwitchDimension(synth), part));
    if (keyRule == nullptr)
        return;
    int note = 0;
    if (vyr::ParseNoteName(vyr::String(keyLabel.getText().toRawUTF8()), note, kKeySwitchMiddleCOctave) && note >= 0 &&
        note <= 127)
        keyRule->key = note;
    // An unreadable text or a key out of range shows the stored key again.
    keyLabel.setText(vyr::GetNoteName(static_cast<unsigned>(keyRule->key), true).ToJuceString(),
                     juce::dontSendNotification);
}

void KeySwitchDisplay::mouseDoubleClick(const juce::MouseEvent& event)
{
    if (event.eventComponent != &keyLabel)
        return;
    EndLearn();
    vyr::ProcessingElement* synth = KeySwitchSynth(GetEngineProxy());
    if (synth == nullptr)
        return;
    {
        vyr::ScopedRecursiveLock guard(synth->GetLock());
        if (vyr::FindKeySwitchNode(vyr::FindKeySwitchDimension(synth), part) == nullptr)
            return;
    }
    savedColour = keyLabel.findColour(juce::Label::textColourId);
    keyLabel.setColour(juce::Label::textColourId, juce::Colour(kLearnColour));
    learner.Start(GetEngineProxy(), {vyr::String("/")});
    startTimer(kLearnPollMs);
}

void KeySwitchDisplay::editorHidden(juce::Label* label, juce::TextEditor&)
{
    if (label != &keyLabel)
        return;
    if (isTimerRunning())
    {
        // A note that arrived before the editor closed still counts.
        timerCallback();
        keyLabel.setColour(juce::Label::textColourId, savedColour);
    }
    EndLearn();
}

void KeySwitchDisplay::timerCallback()
{
    if (const std::optional<int> note = learner.Poll())
        ApplyLearnedNote(*note);
}

void KeySwitchDisplay::ApplyLearnedNote(int note)
{
    keyLabel.setText(vyr::GetNoteName(static_cast<unsigned>(note), true).ToJuceString(), juce::sendNotificationSync);
    // The key played to learn must not hang on in whatever it reached.
    if (vyr::ProcessingElement* synth = KeySwitchSynth(GetEngineProxy()))
    {
        vyr::Event allNotesOff(0, 176, -1, -1, kKeySwitchAllNotesOff, 127);
        allNotesOff.layer = -1;
        synth->QueueEvent(allNotesOff);
    }
}

void KeySwitchDisplay::EndLearn()
{
    stopTimer();
    learner.Stop();
}
} // namespace tzr
