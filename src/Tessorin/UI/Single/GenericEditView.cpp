#include "Tessorin/UI/Single/GenericEditView.h"

#include "Tessorin/UI/Single/GenericEditFormatters.h"
#include "Tessorin/UI/Single/LayerVelocityCurve.h"

#include "Vyr/Effects/Drive.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Modulation/MultiPointEnvelope.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/UI/Editors/KeygroupInsertSetters.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamComboBox.h"
#include "Vyr/UI/Widgets/ParamLabel.h"
#include "Vyr/UI/Widgets/ParamSlider.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"
#include "Vyr/UI/Widgets/SimpleModulationDisplay.h"

#include <string>

namespace tzr
{
namespace
{
constexpr const char* kGenericEditBackground = "resource/images/edit/bkg_SingleEdit.png";
constexpr const char* kGenericEditText = "resource/images/edit/bkg_SingleEdit-Text.png";
constexpr const char* kGenericEditBypassOff = "resource/images/edit/bypass_off.png";
constexpr const char* kGenericEditBypassOn = "resource/images/edit/bypass_on.png";
constexpr const char* kGenericEditLfoOff[] = {"resource/images/edit/lfo_1_off.png", "resource/images/edit/lfo_2_off.png",
                                              "resource/images/edit/lfo_3_off.png", "resource/images/edit/lfo_4_off.png"};
constexpr const char* kGenericEditLfoOn[] = {"resource/images/edit/lfo_1_on.png", "resource/images/edit/lfo_2_on.png",
                                             "resource/images/edit/lfo_3_on.png", "resource/images/edit/lfo_4_on.png"};

const juce::Colour kGenericEditLabelBackground(0xff161616u);
const juce::Colour kGenericEditInk(static_cast<juce::uint8>(30), static_cast<juce::uint8>(171),
                                   static_cast<juce::uint8>(211));
constexpr float kGenericEditFontHeight = 12.0f;
constexpr int kGenericEditLfoSelectorGroup = 1;

const char* const kGenericEditDriveTypes[] = {"", "AnalogDrive", "MildDrive", "StrongDrive"};
const char* const kGenericEditDriveTexts[] = {"Off", "Analog", "Mild", "Strong"};

vyr::String GenericEditPath(const char* tail)
{
    return vyr::String((std::string(GenericEditView::kKeygroupsPath) + tail).c_str());
}

juce::Font GenericEditFont(juce::Component& component)
{
    auto* system = dynamic_cast<vyr::VyrLookAndFeel*>(&component.getLookAndFeel());
    return system != nullptr ? system->GetDefaultFont(kGenericEditFontHeight) : juce::Font(kGenericEditFontHeight);
}

/** The range a modulation amount shows until its connection binds: that of the oscillator's "Pitch". */
juce::Range<double> GenericEditPitchRange()
{
    const vyr::ParameterDescription<float>* pitch = vyr::ParameterRegistry::Instance().FindFloat(vyr::Oscillator::GetPitchId());
    if (pitch == nullptr)
        return {-1.0, 1.0};
    return pitch->HasRange() ? juce::Range<double>(pitch->min, pitch->max)
                             : juce::Range<double>(pitch->softMin, pitch->softMax);
}
} // namespace

const std::vector<GenericEditView::FilterChoice>& GenericEditView::GetFilterChoices()
{
    static const std::vector<FilterChoice> choices{
        {1, "Off", "", 0},          {2, "LP1", "MoogFilter", 0},     {3, "LP2", "IIRLFOFilter", 0},
        {4, "LP3", "BiquadFilter", 1}, {5, "HPF", "BiquadFilter", 0}, {6, "Analog LP", "Retro", 0},
        {7, "Analog BP", "Retro", 2}, {8, "Analog HP", "Retro", 1},  {9, "Rez LP", "Rez", 0},
        {10, "Rez BP", "Rez", 2},     {11, "Rez HP", "Rez", 1},      {12, "Comb+", "CombFilter", 0},
        {13, "Comb-", "CombFilter", 1}};
    return choices;
}

juce::PopupMenu GenericEditView::BuildFilterMenu(const vyr::ElementFactory& factory)
{
    juce::PopupMenu menu;
    for (const FilterChoice& choice : GetFilterChoices())
    {
        const bool off = choice.type[0] == '\0';
        const auto record = off ? std::nullopt : factory.FindType(vyr::String(choice.type));
        // Filters whose classes are not built yet are registered without a creator: offering them would
        // only remove the keygroups' filter.
        if (off || (record.has_value() && record->HasCreator()))
            menu.addItem(choice.id, choice.text);
    }
    return menu;
}

juce::PopupMenu GenericEditView::BuildDriveMenu()
{
    juce::PopupMenu menu;
    for (int i = 0; i < 4; ++i)
        menu.addItem(i + 1, kGenericEditDriveTexts[i]);
    return menu;
}

std::vector<const char*> GenericEditView::GetImagePaths()
{
    std::vector<const char*> paths{kGenericEditBackground, kGenericEditText, kGenericEditBypassOff, kGenericEditBypassOn};
    for (int i = 0; i < kNumLfos; ++i)
    {
        paths.push_back(kGenericEditLfoOff[i]);
        paths.push_back(kGenericEditLfoOn[i]);
    }
    return paths;
}

vyr::String GenericEditView::LfoPath(int selector)
{
    if (selector <= 2)
        return GenericEditPath(("/LFO" + std::to_string(selector)).c_str());
    return vyr::String(("/vyr/Selected Part/Program/GlobalLFO" + std::to_string(selector - 2)).c_str());
}

// ---- Construction ---------------------------------------------------------------------------------------

GenericEditView::GenericEditView(vyr::EngineProxy& proxy, const vyr::String&) : engineProxy(proxy)
{
    vyr::DrawableCache& cache = vyr::DrawableCache::Instance();
    background = cache.GetImage(vyr::String(kGenericEditBackground), true);
    textImage = cache.GetImage(vyr::String(kGenericEditText), true);
    BuildEnvelopeAndFilterControls();
    BuildVoiceControls();
    BuildLfoControls();
    BuildModulationControls();
}

GenericEditView::~GenericEditView()
{
    removeAllChildren();
    // Children go in reverse order of building, each unbinding itself first.
    while (!children.empty())
        children.pop_back();
}

template <typename Widget>
Widget& GenericEditView::Adopt(std::unique_ptr<Widget> widget, juce::Rectangle<int> bounds)
{
    Widget& result = *widget;
    addAndMakeVisible(result);
    if (!bounds.isEmpty())
        result.setBounds(bounds);
    else
        result.setTopLeftPosition(bounds.getPosition());
    children.push_back(std::move(widget));
    return result;
}

void GenericEditView::StyleLabel(juce::Label& label) const
{
    label.setColour(juce::Label::backgroundColourId, kGenericEditLabelBackground);
    label.setColour(juce::Label::textColourId, kGenericEditInk);
    label.setJustificationType(juce::Justification::centred);
    label.setFont(GenericEditFont(const_cast<GenericEditView&>(*this)));
}

void GenericEditView::StyleSpinner(juce::Slider& spinner) const
{
    spinner.setColour(juce::Slider::textBoxBackgroundColourId, kGenericEditLabelBackground);
    spinner.setColour(juce::Slider::textBoxTextColourId, kGenericEditInk);
}

void GenericEditView::BuildEnvelopeAndFilterControls()
{
    const vyr::DAHDSR::ParameterIds& env = vyr::DAHDSR::GetParameterIds();
    const vyr::ParameterId velocityAmount = vyr::MultiPointEnvelope::GetParameterIds().velocityAmount;
    constexpr int rotary = juce::Slider::RotaryVerticalDrag;
    constexpr int vertical = juce::Slider::LinearVertical;
    constexpr int horizontal = juce::Slider::LinearHorizontal;
    auto slider = [this](const vyr::String& path, vyr::ParameterId id, int style, juce::Rectangle<int> bounds)
    { return &Adopt(std::make_unique<vyr::ParamSlider>(engineProxy, path, id, style), bounds); };
    auto bypass = [this](const vyr::String& path, juce::Point<int> topLeft)
    {
        auto button = std::make_unique<vyr::ParamButton>(engineProxy, path, vyr::Element::GetBypassId());
        button->LoadBitmapImages(vyr::String(kGenericEditBypassOff), vyr::String(kGenericEditBypassOn));
        button->dimWhenDisabled = false;
        Adopt(std::move(button), {topLeft.x, topLeft.y, 0, 0});
    };

    const vyr::String amp = GenericEditPath("/Amp. Env");
    slider(amp, velocityAmount, rotary, {11, 39, 36, 33});
    slider(amp, env.attackTime, vertical, {69, 26, 14, 56});
    slider(amp, env.decayTime, vertical, {87, 26, 14, 56});
    slider(amp, env.sustainLevel, vertical, {105, 26, 14, 56});
    slider(amp, env.releaseTime, vertical, {123, 26, 14, 56});

    const vyr::String filter = GenericEditPath("/Filter");
    bypass(filter, {159, 8});
    const vyr::String filterEnv = GenericEditPath("/Filter Env");
    slider(filterEnv, velocityAmount, rotary, {163, 39, 36, 33});
    slider(filterEnv, env.attackTime, vertical, {221, 26, 14, 56});
    slider(filterEnv, env.decayTime, vertical, {239, 26, 14, 56});
    slider(filterEnv, env.sustainLevel, vertical, {257, 26, 14, 56});
    slider(filterEnv, env.releaseTime, vertical, {275, 26, 14, 56});

    auto typeLabel = std::make_unique<FilterTypeLabel>(engineProxy);
    typeLabel->SetEmptyText(vyr::String("Off"));
    StyleLabel(*typeLabel);
    typeLabel->SetParameter(filter, vyr::Element::GetDisplayTypeId());
    typeLabel->addMouseListener(this, false);
    filterTypeLabel = &Adopt(std::move(typeLabel), {356, 14, 106, 15});

    auto envAmount = std::make_unique<vyr::ParamSlider>(engineProxy, horizontal);
    envAmount->setRange(-1.0, 1.0);
    envAmount->SetParameter(GenericEditPath("/Filter/>Freq/FilterFreqEnv"), vyr::SignalConnection::GetRatioId());
    Adopt(std::move(envAmount), {356, 34, 106, 15});
    cutoffSlider = slider(filter, vyr::FilterParameters::FreqId(), horizontal, {356, 54, 106, 15});
    slider(filter, vyr::FilterParameters::QId(), horizontal, {356, 74, 106, 15});

    const vyr::String drive = GenericEditPath("/Drive");
    bypass(drive, {485, 8});
    auto modeLabel = std::make_unique<vyr::ParamLabel>(engineProxy);
    modeLabel->SetEmptyText(vyr::String("Off"));
    StyleLabel(*modeLabel);
    modeLabel->SetParameter(drive, vyr::Drive::GetModeId());
    modeLabel->addMouseListener(this, false);
    driveModeLabel = &Adopt(std::move(modeLabel), {483, 24, 50, 15});
    slider(drive, vyr::Drive::GetDriveAmountId(), rotary, {489, 44, 36, 33});
}

void GenericEditView::BuildVoiceControls()
{
    constexpr int rotary = juce::Slider::RotaryVerticalDrag;
    const vyr::String layers("/vyr/Selected Part/Program/Layer*/");
    Adopt(std::make_unique<vyr::ParamSlider>(engineProxy, layers, vyr::Layer::GetPortamentoTimeId(), rotary),
          {551, 44, 36, 33});

    auto polyphony = std::make_unique<vyr::ParamSpinnerLabel>(engineProxy, vyr::String("/vyr/Selected Part/Program"),
                                                              vyr::Program::GetPolyphonyId());
    polyphony->setTooltip("Polyphony");
    StyleSpinner(*polyphony);
    Adopt(std::move(polyphony), {599, 22, 53, 15});

    auto mono = std::make_unique<vyr::ParamButton>(engineProxy, layers, vyr::Layer::GetPlayModeId(), 0, 3);
    mono->SetText(vyr::String("Monophonic"));
    Adopt(std::move(mono), {599, 42, 53, 18});

    velocityCurve = &Adopt(std::make_unique<LayerVelocityCurve>(engineProxy, vyr::String("/vyr/Selected Part/Program/Layer*")),
                           {599, 64, 53, 30});

    auto bend = std::make_unique<vyr::ParamSpinnerLabel>(engineProxy);
    bend->setRange(0.0, 24.0);
    bend->SetFormatter(new PitchBendFormatter());
    StyleSpinner(*bend);
    bend->SetParameter(GenericEditPath("/Oscillator/>Pitch/PitchBendMod"), vyr::SignalConnection::GetRatioId());
    Adopt(std::move(bend), {204, 142, 39, 15});

    auto constPitch =
        std::make_unique<vyr::ParamButton>(engineProxy, GenericEditPath("/Oscillator"), vyr::Oscillator::GetNoteTrackingId(), 1.0f, 0.0f);
    constPitch->SetText(vyr::String("const"));
    Adopt(std::move(constPitch), {251, 142, 39, 15});

    const vyr::String part("/vyr/Selected Part");
    for (auto [id, x] : {std::pair{vyr::BasicSynthElement::GetCoarseTuneId(), 204}, std::pair{vyr::BasicSynthElement::GetFineTuneId(), 251}})
    {
        auto tune = std::make_unique<vyr::ParamSpinnerLabel>(engineProxy);
        tune->SetFormatter(new TuningFormatter());
        StyleSpinner(*tune);
        tune->SetParameter(part, id);
        Adopt(std::move(tune), {x, 173, 39, 15});
    }
}

void GenericEditView::BuildLfoControls()
{
    for (int n = 1; n <= kNumLfos; ++n)
    {
        auto selector = std::make_unique<vyr::Button>();
        selector->setClickingTogglesState(true);
        selector->setRadioGroupId(kGenericEditLfoSelectorGroup, juce::sendNotification);
        selector->LoadBitmapImages(vyr::String(kGenericEditLfoOff[n - 1]), vyr::String(kGenericEditLfoOn[n - 1]));
        selector->addListener(this);
        lfoSelectors[static_cast<std::size_t>(n - 1)] = &Adopt(std::move(selector), {112 + 18 * (n - 1), 104, 0, 0});
    }
    lfoWaveform = &Adopt(std::make_unique<vyr::ParamComboBox>(engineProxy), {11, 137, 123, 18});
    auto sync = std::make_unique<vyr::ParamButton>(engineProxy);
    sync->SetText(vyr::String("Sync"));
    sync->dimWhenDisabled = false;
    lfoSync = &Adopt(std::move(sync), {140, 137, 39, 18});
    lfoRate = &Adopt(std::make_unique<vyr::ParamSlider>(engineProxy, juce::Slider::LinearHorizontal), {54, 162, 126, 15});
    lfoDepth = &Adopt(std::make_unique<vyr::ParamSlider>(engineProxy, juce::Slider::LinearHorizontal), {54, 183, 126, 15});
    lfoSelectors[0]->setToggleState(true, juce::sendNotificationSync);
}

void GenericEditView::BuildModulationControls()
{
    constexpr int rotary = juce::Slider::RotaryVerticalDrag;
    const juce::Range<double> pitchRange = GenericEditPitchRange();
    auto amount = [this, rotary](const vyr::String& path, juce::Range<double> range, juce::Rectangle<int> bounds)
    {
        auto slider = std::make_unique<vyr::ParamSlider>(engineProxy, rotary);
        slider->setRange(range, 0.0);
        slider->SetParameter(path, vyr::SignalConnection::GetRatioId());
        Adopt(std::move(slider), bounds);
    };
    auto source = [this](const vyr::String& path, vyr::ParameterId target, juce::Rectangle<int> bounds)
    {
        auto display = std::make_unique<vyr::SimpleModulationDisplay>(engineProxy, path, target);
        display->setColour(juce::Label::textColourId, kGenericEditInk);
        display->setJustificationType(juce::Justification::centredLeft);
        display->setFont(GenericEditFont(*this));
        Adopt(std::move(display), bounds);
    };
    const vyr::String pitchEnvMod = GenericEditPath("/Oscillator/>Pitch/PitchEnvMod");
    amount(pitchEnvMod, pitchRange, {314, 142, 36, 33});
    Adopt(std::make_unique<vyr::ParamSlider>(engineProxy, GenericEditPath("/Pitch Env"), vyr::DAHDSR::GetParameterIds().decayTime, rotary),
          {358, 142, 36, 33});
    const vyr::String pitchMod = GenericEditPath("/Oscillator/>Pitch/PitchMod");
    amount(pitchMod, pitchRange, {416, 128, 36, 33});
    source(pitchMod, vyr::Oscillator::GetPitchId(), {461, 147, 70, 12});
    const vyr::String filterMod = GenericEditPath("/Filter/>Freq/FilterFreqMod");
    amount(filterMod, {-1.0, 1.0}, {416, 165, 36, 33});
    source(filterMod, vyr::FilterParameters::FreqId(), {461, 184, 70, 12});
    const vyr::String panMod = GenericEditPath("/>Pan/PanMod");
    amount(panMod, {-1.0, 1.0}, {537, 128, 36, 33});
    source(panMod, vyr::BasicSynthElement::GetPanId(), {582, 147, 70, 12});
    const vyr::String ampMod = GenericEditPath("/>Gain/AmpMod");
    amount(ampMod, {-1.0, 1.0}, {537, 165, 36, 33});
    source(ampMod, vyr::BasicSynthElement::GetGainId(), {586, 184, 70, 12});
}

// ---- Interaction ----------------------------------------------------------------------------------------

void GenericEditView::BindLfo(int selector)
{
    const vyr::String path = LfoPath(selector);
    const vyr::LFO::ParameterIds& ids = vyr::LFO::GetParameterIds();
    lfoWaveform->SetParameter(path, ids.waveForm);
    lfoRate->SetParameter(path, ids.freq);
    lfoDepth->SetParameter(path, ids.depth);
    lfoSync->SetParameter(path, vyr::ProcessingElement::GetSyncToHostId());
}

void GenericEditView::buttonClicked(juce::Button* button)
{
    for (int n = 1; n <= kNumLfos; ++n)
        if (button == lfoSelectors[static_cast<std::size_t>(n - 1)] && button->getToggleState())
            BindLfo(n);
}

void GenericEditView::HandleFilterMenuResult(int itemId)
{
    for (const FilterChoice& choice : GetFilterChoices())
        if (choice.id == itemId)
            vyr::SetKeygroupFilter(engineProxy, vyr::String(kKeygroupsPath), vyr::String(choice.type), choice.mode, 0, 0);
}

void GenericEditView::HandleDriveMenuResult(int itemId)
{
    if (itemId >= 1 && itemId <= 4)
        vyr::SetKeygroupDrive(engineProxy, vyr::String(kKeygroupsPath), vyr::String(kGenericEditDriveTypes[itemId - 1]));
}

void GenericEditView::mouseDown(const juce::MouseEvent& event)
{
    const bool filter = event.eventComponent == filterTypeLabel;
    if (!filter && event.eventComponent != driveModeLabel)
        return;
    juce::Component* label = event.eventComponent;
    juce::PopupMenu menu = filter ? BuildFilterMenu(vyr::ElementFactory::Instance()) : BuildDriveMenu();
    juce::Component::SafePointer<GenericEditView> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(label)
                           .withMinimumWidth(label->getWidth())
                           .withStandardItemHeight(kMenuItemHeight),
                       [self, filter](int result)
                       {
                           if (self == nullptr)
                               return;
                           if (filter)
                               self->HandleFilterMenuResult(result);
                           else
                               self->HandleDriveMenuResult(result);
                       });
}

void GenericEditView::paint(juce::Graphics& g)
{
    g.drawImageAt(background, 0, 0);
    g.drawImageAt(textImage, 0, 0);
}
} // namespace tzr
