#pragma once

// A loaded script whose main panel the test fills with widgets, the content component that shows them, and a
// temporary folder for the image files the widgets name (full paths, which the resource search takes as
// they stand).

#include "Vyr/Script/ScriptTestSupport.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/ScriptUIContent.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/Binding/EngineProxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace tzr::test
{
struct ScriptWidgetViewRig
{
    ScriptWidgetViewRig()
    {
        EXPECT_TRUE(script.LoadSource(vyr::test::script::kPassThrough));
        images = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("vyr-widget-images-" + juce::String(juce::Random::getSystemRandom().nextInt64()));
        images.createDirectory();
    }
    ~ScriptWidgetViewRig() { images.deleteRecursively(); }

    vyr::ScriptUI::WidgetManager& Widgets() { return *script.script->GetWidgetManager(); }
    /** Made by the script's widget manager and added to the main panel. */
    template <typename W, typename... Args> W* Add(Args&&... args)
    {
        W* widget = Widgets().CreateWidget<W>(std::forward<Args>(args)...);
        Widgets().GetMainPanel()->AddChild(widget);
        return widget;
    }
    void Show()
    {
        content = std::make_unique<vyr::ScriptUI::ScriptUIContent>(proxy, script.script->GetPath(), false);
    }
    /** The widget's wrapper as the component class the test expects. */
    template <typename C> C& View(const vyr::ScriptUI::Widget* widget)
    {
        auto* component = dynamic_cast<C*>(content->FindComponent(widget).get());
        EXPECT_NE(component, nullptr);
        return *component;
    }
    /** An orange PNG of w x h pixels; answers its full path. */
    vyr::String WritePng(const char* name, int w, int h)
    {
        const juce::File file = images.getChildFile(name);
        juce::Image image(juce::Image::ARGB, w, h, true);
        image.clear(image.getBounds(), juce::Colours::orange);
        juce::FileOutputStream out(file);
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
        return vyr::String(file.getFullPathName());
    }

    vyr::test::script::LogFolder logs;
    vyr::test::script::ScriptRig script;
    vyr::EngineProxy proxy{nullptr, script.engine.get(), false};
    juce::File images;
    std::unique_ptr<vyr::ScriptUI::ScriptUIContent> content;
};
} // namespace tzr::test
