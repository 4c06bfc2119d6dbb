/*
 * Rebuilds its page whenever the selected part's program changes: the change drops the old page at
 * once and queues handleAsyncUpdate(), which picks a new one by testing what the program contains.
 * OnScriptScalingChanged() then gives the page its scale as a transform and announces the needed
 * size, and resized() lays it out by its concrete type. These steps share scriptScale, content and
 * macroStrip, so the pages must exist before the scale is applied. Drops take a separate path that
 * ends in a load request to the engine proxy.
 */
#include "Tessorin/UI/Single/ProgramInfoPanel.h"

#include "Tessorin/Tessorin.h"
#include "Tessorin/UI/Single/LoopView.h"
#include "Tessorin/UI/Single/MacroKnobs.h"
#include "Tessorin/UI/Single/SimpleMacroKnobs.h"
#include "Tessorin/UI/Single/StandardProgramView.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/PreferencesKeys.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Modulation/ConstantModulation.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/ScriptUIContent.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"

#include <algorithm>

namespace tzr
{
namespace
{
const char* const kProgramInfoPath = "/vyr/Selected Part/Program";
const char* const kProgramInfoPartPath = "/vyr/Selected Part";
const char* const kProgramInfoBackground = "resource/images/backgrounds/_bkg_720x480.png";
const char* const kProgramInfoLoopOscillator = "Layer/Lupex/Oscillator";

/** The program's tile: two dark squares on a 4 x 6 grey cell. */
juce::Image ProgramInfoPattern()
{
    juce::Image tile(juce::Image::RGB, 4, 6, false);
    juce::Graphics g(tile);
    g.fillAll(juce::Colour(0xff212121u));
    g.setColour(juce::Colour(0xff181818u));
    g.fillRect(0, 0, 2, 2);
    // The second square lies half a tile across and half a tile down, so the repeated tile shows
    // staggered dots.
    g.fillRect(2, 3, 2, 2);
    return tile;
}
} // namespace

ProgramInfoPanel::ProgramInfoPanel(vyr::EngineProxy& proxy) : vyr::SimpleElementView(proxy)
{
    setName("ProgramInfoPanel");
    backgroundImage = vyr::DrawableCache::Instance().GetImage(vyr::String(kProgramInfoBackground), true);
    if (vyr::ConfigFile* config = vyr::ConfigFileHolder::Instance().Get())
        scriptScale = config->GetFloat(vyr::String(vyr::prefs::kScriptScaling.name),
                                       vyr::prefs::kScriptScaling.defaultValue);
    if (auto* product = dynamic_cast<Tessorin*>(proxy.GetProcessor()))
        product->ScriptScalingChanged.Connect(
            vyr::adaptors::MakeDelegate(this, &ProgramInfoPanel::OnScriptScalingChanged));
    const vyr::String path(kProgramInfoPath);
    // This explicit call queues a first build whatever SetPath() reports, so a size is announced
    // even without a program.
    ElementChanged(vyr::ElementChange{path, nullptr});
    SetPath(path);
}

ProgramInfoPanel::~ProgramInfoPanel()
{
    // A queued rebuild is dropped first, so none is pending while the pages are taken down.
    cancelPendingUpdate();
    ClearPath();
    macroStrip.reset();
    content.reset();
    DisconnectAll();
}

void ProgramInfoPanel::ElementChanged(const vyr::ElementChange& change)
{
    vyr::SimpleElementView::ElementChanged(change);
    // The old page goes now rather than with the rebuild, so it is not on show for another program
    // in between.
    content.reset();
    // Several changes before the message loop runs again collapse into one rebuild, which reads
    // GetElement() at that time and so sees the latest program.
    triggerAsyncUpdate();
}

void ProgramInfoPanel::handleAsyncUpdate()
{
    vyr::Element* element = GetElement();
    content.reset();
    macroStrip.reset();
    // A null element casts to null: no page is built then, but the scale step below still
    // announces the reference size.
    auto* program = dynamic_cast<vyr::ProcessingElement*>(element);
    if (program != nullptr)
    {
        const auto& sources = program->GetControlSignalSources();
        const bool hasMacros = std::any_of(sources.begin(), sources.end(), [](vyr::ProcessingElement* source) {
            return dynamic_cast<vyr::ConstantModulation*>(source) != nullptr;
        });
        if (hasMacros)
        {
            // A program with this property gets the full macro page; without it, the strip is made
            // and content stays empty for the choices below.
            if (program->HasProperty(vyr::String("BackgroundImagePath")))
            {
                auto macroPage = std::make_unique<MacroKnobs>(GetEngineProxy());
                macroPage->SetMargins(juce::BorderSize<int>(40, 15, 0, 15));
                macroPage->resized();
                addAndMakeVisible(*macroPage);
                macroPage->SetPath(vyr::String(kProgramInfoPath));
                content = std::move(macroPage);
            }
            else
            {
                macroStrip = std::make_unique<SimpleMacroKnobs>(GetEngineProxy());
                addAndMakeVisible(*macroStrip);
                macroStrip->SetPath(vyr::String(kProgramInfoPath));
            }
        }

        bool scriptPage = false;
        for (vyr::EventProcessor* processor : program->GetEventProcessors())
        {
            auto* script = dynamic_cast<vyr::ScriptProcessor*>(processor);
            if (script == nullptr || !script->HasProgramUI())
                continue;
            auto page = std::make_unique<vyr::ScriptUI::ScriptUIContent>(GetEngineProxy(), script->GetPath(), false);
            // The assignment deletes a macro page made above, and a deleted component leaves its
            // parent by itself. The first script with a page wins.
            content = std::move(page);
            scriptPage = true;
            break;
        }
        if (!scriptPage)
        {
            if (dynamic_cast<vyr::SampleBasedOscillator*>(
                    program->FindElement(vyr::String(kProgramInfoLoopOscillator))) != nullptr)
            {
                auto loop = std::make_unique<LoopView>(GetEngineProxy());
                content = std::move(loop);
            }
        }
        if (content == nullptr)
            content = std::make_unique<StandardProgramView>(GetEngineProxy(), hasMacros);
        addAndMakeVisible(*content);
    }
    OnScriptScalingChanged(scriptScale);
    resized();
    repaint();
}

void ProgramInfoPanel::OnScriptScalingChanged(float scale)
{
    scriptScale = scale;
    const juce::AffineTransform transform = juce::AffineTransform::scale(scale);
    if (content != nullptr)
        content->setTransform(transform);
    if (macroStrip != nullptr)
        macroStrip->setTransform(transform);
    // The reference size is the least that is asked for, and a script page may ask for more: an
    // 800 x 400 script counts as 800 x 480, which at scale 1.25 is announced as 1000 x 600.
    int width = kReferenceWidth;
    int height = kReferenceHeight;
    if (auto* script = dynamic_cast<vyr::ScriptUI::ScriptUIContent*>(content.get()))
    {
        width = std::max(script->GetScriptWidth(), kReferenceWidth);
        height = std::max(script->GetScriptHeight(), kReferenceHeight);
    }
    const int neededWidth = static_cast<int>(static_cast<float>(width) * scale);
    const int neededHeight = static_cast<int>(static_cast<float>(height) * scale);
    if (auto* product = dynamic_cast<Tessorin*>(GetEngineProxy().GetProcessor()))
        product->ContentSizeChanged.Emit(neededWidth, neededHeight);
    resized();
}

void ProgramInfoPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    if (w <= 0 || h <= 0 || content == nullptr)
        return;
    // Bounds are set in units from before the transform, so the panel size is divided by the
    // scale: 1080 x 720 at 1.5 gives 720 x 480. A scale of zero or less counts as 1 here, which
    // keeps the division valid.
    const float s = scriptScale > 0.0f ? scriptScale : 1.0f;
    const int scaledWidth = static_cast<int>(static_cast<float>(w) / s);
    const int scaledHeight = static_cast<int>(static_cast<float>(h) / s);
    const juce::Rectangle<int> whole(0, 0, scaledWidth, scaledHeight);
    if (auto* script = dynamic_cast<vyr::ScriptUI::ScriptUIContent*>(content.get()))
    {
        // setBoundsToFit() takes the proportions from the current size and only shrinks, so
        // setSize() has to come first each time; a script smaller than the area is centred at its
        // own size.
        script->setSize(script->GetScriptWidth(), script->GetScriptHeight());
        script->setBoundsToFit(whole, juce::Justification::centred, true);
    }
    else if (dynamic_cast<StandardProgramView*>(content.get()) != nullptr)
    {
        // In 720 x 480 with a strip, the strip takes y 390 to 480 and the page becomes 690 x 360,
        // centred in the rest with 15 around it. This branch alone places the strip; beside a
        // script or loop page it keeps its initial empty bounds.
        int available = scaledHeight;
        if (macroStrip != nullptr)
        {
            macroStrip->setBounds(0, available - kMacroStripHeight, scaledWidth, kMacroStripHeight);
            available -= kMacroStripHeight;
        }
        content->setSize(scaledWidth - 30, available - 30);
        content->setBoundsToFit(juce::Rectangle<int>(0, 0, scaledWidth, available), juce::Justification::centred,
                                true);
    }
    else if (dynamic_cast<MacroKnobs*>(content.get()) != nullptr)
    {
        content->setSize(kReferenceWidth, kReferenceHeight);
        content->setBoundsToFit(whole, juce::Justification::centred, true);
    }
    else
        content->setBounds(whole);
}

void ProgramInfoPanel::paint(juce::Graphics& g)
{
    if (GetElement() == nullptr)
    {
        if (backgroundImage.isValid())
            g.drawImage(backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }
    // The tile is drawn once, at the first paint that needs it, and shared by later ones.
    static const juce::Image pattern = ProgramInfoPattern();
    g.setTiledImageFill(pattern, 0, 0, 1.0f);
    g.fillAll();
    g.setColour(juce::Colour(0x4c000000u));
    g.fillRect(0, getHeight() - 1, getWidth(), 1);
}

void ProgramInfoPanel::paintOverChildren(juce::Graphics& g)
{
    if (dragHover)
        g.fillAll(juce::Colour(0x40000000u));
}

void ProgramInfoPanel::SetDragHover(bool hover)
{
    dragHover = hover;
    repaint();
}

bool ProgramInfoPanel::IsInterestedInPaths(const std::vector<vyr::Path>&)
{
    // Every path is accepted while hovering; the choice is made in PathDropped(), which uses the
    // first path only.
    return true;
}

void ProgramInfoPanel::PathDragEnter(const std::vector<vyr::Path>&, int, int)
{
    SetDragHover(true);
}

void ProgramInfoPanel::PathDragMove(const std::vector<vyr::Path>&, int, int)
{
    SetDragHover(true);
}

void ProgramInfoPanel::PathDragExit(const std::vector<vyr::Path>&)
{
    SetDragHover(false);
}

void ProgramInfoPanel::PathDropped(const std::vector<vyr::Path>& paths, int, int)
{
    if (!paths.empty())
    {
        const vyr::Path& dropped = paths.front();
        const std::shared_ptr<vyr::Volume> volume = dropped.Resolve().GetVolume();
        bool accepted = true;
        // From a native disk only samples load here: a program file there could name anything it likes.
        if (dynamic_cast<vyr::NativeFS*>(volume.get()) != nullptr)
            accepted = dropped.CreateSampleReader() != nullptr;
        if (accepted)
            GetEngineProxy().LoadFileInto(vyr::String(kProgramInfoPartPath), dropped, false);
    }
    // Reached for empty and refused drops as well, so the shade goes away in those cases too.
    SetDragHover(false);
}
} // namespace tzr
