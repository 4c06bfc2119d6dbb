/*
 * Creates one ProgramInfoPanel and stretches it over the whole view; the constructor makes it
 * before calling resized(), which dereferences page.
 */
#include "Tessorin/UI/Single/SingleModeView.h"

#include "Tessorin/UI/Single/ProgramInfoPanel.h"

namespace tzr
{
SingleModeView::SingleModeView(vyr::EngineProxy& proxy) : engineProxy(proxy)
{
    setName("SingleModeView");
    page = std::make_unique<ProgramInfoPanel>(engineProxy);
    addAndMakeVisible(*page);
    resized();
}

SingleModeView::~SingleModeView()
{
    page.reset();
}

void SingleModeView::resized()
{
    page->setBounds(getLocalBounds());
}
} // namespace tzr
