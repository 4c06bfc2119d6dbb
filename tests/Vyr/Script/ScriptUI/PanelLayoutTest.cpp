// Where a panel places the children a script adds, and how far they reach.

#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/Viewport.h"
#include "Vyr/Script/ScriptUI/WaveView.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include "Vyr/Script/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
using vyr::String;
using vyr::ScriptUI::Panel;
using vyr::ScriptUI::UpdateEntry;
using vyr::ScriptUI::Widget;
using vyr::ScriptUI::WidgetManager;

// Builds a widget manager, a UI manager on top of it and one panel, so each test can add children
// and compare the coordinates the panel gives them. Tests run Add, which sizes a child before
// handing it to the panel, then read the position back through PanelLayoutPosition. The expected
// numbers describe a grid with columns 120 apart and 20-high rows 25 apart, both starting at 5.
// The last tests turn from placement to the viewport and wave view, checking which setter calls
// leave entries in the UI manager's queue.
struct PanelLayoutRig
{
    PanelLayoutRig()
        : widgets(std::make_unique<WidgetManager>(nullptr)),
          ui(std::make_unique<vyr::ScriptUI::UIManager>(widgets.get()))
    {
        panel = widgets->CreateWidget<Panel>(String("Panel"));
    }
    ~PanelLayoutRig()
    {
        // The UI manager was built on a raw pointer to the widget manager, so it is destroyed
        // first.
        ui.reset();
        widgets.reset();
    }

    Widget* Add(int w, int h)
    {
        auto* child = widgets->CreateWidget<Widget>(String("Child"));
        // The size must be set before AddChild, since the width decides which cells fit and a
        // child of size 0 by 0 takes no cell.
        child->SetSize(w, h);
        panel->AddChild(child);
        return child;
    }

    // Declared before ui because members initialise in declaration order and ui's initialiser
    // calls widgets.get().
    std::unique_ptr<WidgetManager> widgets;
    std::unique_ptr<vyr::ScriptUI::UIManager> ui;
    Panel* panel = nullptr;
};

// Returns both coordinates as a pair, so one EXPECT_EQ checks them together and a failure prints
// both.
std::pair<int, int> PanelLayoutPosition(const Widget* widget)
{
    return {widget->GetX(), widget->GetY()};
}
} // namespace

TEST(ScriptPanelLayoutTest, ContainersStartAt350By95WithoutLabel)
{
    PanelLayoutRig rig;
    // The casts give the braced list a single element type, which the range-for needs to deduce
    // it.
    for (Widget* widget :
         {static_cast<Widget*>(rig.panel),
          static_cast<Widget*>(rig.widgets->CreateWidget<vyr::ScriptUI::Viewport>(String("V"))),
          static_cast<Widget*>(rig.widgets->CreateWidget<vyr::ScriptUI::WaveView>(String("W")))})
    {
        EXPECT_EQ(widget->GetWidth(), 350);
        EXPECT_EQ(widget->GetHeight(), 95);
        EXPECT_FALSE(widget->GetShowLabel());
        EXPECT_EQ(PanelLayoutPosition(widget), std::make_pair(0, 0));
    }
}

TEST(ScriptPanelLayoutTest, SixChildrenFillARowAndTheSeventhStartsTheNext)
{
    PanelLayoutRig rig;
    std::vector<int> xs;
    for (int i = 0; i < 6; ++i)
    {
        const Widget* child = rig.Add(100, 20);
        EXPECT_EQ(child->GetY(), 5);
        xs.push_back(child->GetX());
    }
    // Each x is 5 + 120 * i, so 100-wide children leave gaps of 20 and the sixth ends at 705.
    EXPECT_EQ(xs, (std::vector<int>{5, 125, 245, 365, 485, 605}));
    EXPECT_EQ(PanelLayoutPosition(rig.Add(100, 20)), std::make_pair(5, 30));
}

TEST(ScriptPanelLayoutTest, AWideChildSkipsTheSixthColumn)
{
    PanelLayoutRig rig;
    for (int i = 0; i < 5; ++i)
        rig.Add(100, 20);
    // The sixth cell is empty, but from 605 a width of 200 would reach 805, so the child opens the
    // next row at y = 5 + 25 = 30.
    EXPECT_EQ(PanelLayoutPosition(rig.Add(200, 20)), std::make_pair(5, 30));
}

TEST(ScriptPanelLayoutTest, ACellOverlappingAMovedChildIsSkipped)
{
    PanelLayoutRig rig;
    Widget* first = rig.Add(100, 20);
    first->SetPosition(130, 10); // the script moved it over the second cell
    // The move freed the first cell, so occupancy follows where children are now, not where they
    // were first placed.
    EXPECT_EQ(PanelLayoutPosition(rig.Add(100, 20)), std::make_pair(5, 5));
    // The moved child covers x 130 to 230 and y 10 to 30, which cuts into the cell at 125; the
    // next column, 245, lies clear of it.
    EXPECT_EQ(PanelLayoutPosition(rig.Add(100, 20)), std::make_pair(245, 5));
}

TEST(ScriptPanelLayoutTest, AChildWiderThanTheGridGoesBelowTheLowestChild)
{
    PanelLayoutRig rig;
    EXPECT_EQ(PanelLayoutPosition(rig.Add(800, 20)), std::make_pair(5, 5)); // nothing placed yet
    EXPECT_EQ(PanelLayoutPosition(rig.Add(100, 200)), std::make_pair(5, 30));
    // The 200-high child ends at 30 + 200 = 230, and a gap of 5 gives 235. That is not a grid row
    // (those are 5 + 25 * n), so it shows the placement below the lowest edge.
    EXPECT_EQ(PanelLayoutPosition(rig.Add(716, 10)), std::make_pair(5, 235));
}

TEST(ScriptPanelLayoutTest, ChildrenWithoutSizeAreIgnored)
{
    PanelLayoutRig rig;
    rig.Add(0, 0);
    EXPECT_EQ(PanelLayoutPosition(rig.Add(100, 20)), std::make_pair(5, 5));
    // The extent is the far edge plus a margin of 5: 5 + 100 + 5 = 110 and 5 + 20 + 5 = 30.
    EXPECT_EQ(rig.panel->GetChildrenExtent(), std::make_pair(110, 30));
}

TEST(ScriptPanelLayoutTest, ChildrenExtentReachesTheFarthestEdges)
{
    PanelLayoutRig rig;
    // With no children, just the margin of 5 remains on each axis.
    EXPECT_EQ(rig.panel->GetChildrenExtent(), std::make_pair(5, 5));
    Widget* child = rig.Add(100, 30);
    child->SetPosition(10, 20);
    // The extent follows a later move: 10 + 100 + 5 = 115 and 20 + 30 + 5 = 55.
    EXPECT_EQ(rig.panel->GetChildrenExtent(), std::make_pair(115, 55));
}

TEST(ScriptPanelLayoutTest, ContainerSettersQueueAsTheyShould)
{
    PanelLayoutRig rig;
    auto* viewport = rig.widgets->CreateWidget<vyr::ScriptUI::Viewport>(String("V"));
    auto* wave = rig.widgets->CreateWidget<vyr::ScriptUI::WaveView>(String("W"));
    rig.ui->AttachView();
    std::vector<int> kinds;
    const auto drain = [&]
    {
        // Clearing first makes each result hold just the entries queued since the previous drain.
        kinds.clear();
        rig.ui->Drain([&kinds](const UpdateEntry& entry) { kinds.push_back(entry.kind); });
        return kinds;
    };
    viewport->SetViewPosition(0, 0);
    viewport->SetViewPosition(0, 0);
    // Two identical calls give two entries, so repeated view positions are neither merged nor
    // dropped as unchanged.
    EXPECT_EQ(drain(), (std::vector<int>{14, 14}));
    // Never applied yet: the full update outstanding since creation covers the sample; the build applies it.
    EXPECT_TRUE(wave->IsUpdatePending());
    wave->SetSample(String("a.wav"));
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(wave->GetSample().ToStdString(), "a.wav");
    // Setting the content adds no entry to the queue, yet GetContent returns the panel at once.
    viewport->SetContent(rig.panel);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(viewport->GetContent(), rig.panel);
}

TEST(ScriptPanelLayoutTest, WaveViewBindsOnlySampleBasedOscillators)
{
    // Supplies a real keygroup from a complete engine tree, an element that exists but is of a
    // kind Bind refuses.
    vyr::test::script::ScriptRig script;
    PanelLayoutRig rig;
    auto* wave = rig.widgets->CreateWidget<vyr::ScriptUI::WaveView>(String("W"));
    wave->SetSample(String("kick.wav"));
    wave->Bind(nullptr); // nothing bound: the sample stays
    EXPECT_EQ(wave->GetSample().ToStdString(), "kick.wav");
    rig.ui->AttachView();
    try
    {
        wave->Bind(script.keygroup);
        // Reached only if Bind returns normally, so a missing exception fails the test instead of
        // passing unnoticed.
        ADD_FAILURE() << "a keygroup was bound";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "not a valid sample based oscillator");
    }
    EXPECT_EQ(wave->GetSample().ToStdString(), "kick.wav");
    // The refused bind leaves no trace: the earlier sample name is kept and nothing waits in the
    // queue.
    EXPECT_EQ(rig.ui->GetQueuedCount(), 0u);
}
