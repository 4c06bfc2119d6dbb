// The script side of a script's interface: what widget changes put into the update ring, how a full ring and
// a missing view are handled, and how component messages reach the widgets.

#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/ViewLink.h"
#include "Vyr/Script/ScriptUI/Widget.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using vyr::String;
using vyr::ScriptUI::ComponentMessage;
using vyr::ScriptUI::UIManager;
using vyr::ScriptUI::UpdateEntry;
using vyr::ScriptUI::Widget;
using vyr::ScriptUI::WidgetManager;

/** A widget that records what reaches its slots. */
class QueueTestWidget : public Widget
{
  public:
    explicit QueueTestWidget(const String& name) : Widget(name) {}
    void SizeChanged() override { ++sizeChanges; }
    // Events are kept by value and all other messages by kind, so a test can tell from the two
    // lists which slot a message reached and in what order.
    void HandleComponentEvent(const ComponentMessage& message) override { events.push_back(message.value); }
    void HandleComponentMessage(const ComponentMessage& message) override { others.push_back(message.kind); }

    int sizeChanges = 0;
    std::vector<int> events;
    std::vector<int> others;
};

/** A script state's two managers, made and destroyed in the runtime's order. */
struct QueueTestManagers
{
    // The widget manager has to exist first because the UI manager is given a plain pointer to it.
    // The members are declared in that same order, and initialisation follows the declaration.
    QueueTestManagers()
        : widgets(std::make_unique<WidgetManager>(nullptr)), ui(std::make_unique<UIManager>(widgets.get()))
    {
    }
    // The UI manager goes first, while the widget manager it points to is still alive.
    ~QueueTestManagers()
    {
        ui.reset();
        widgets.reset();
    }

    /** What a view's drain would see. */
    std::vector<UpdateEntry> Drain()
    {
        std::vector<UpdateEntry> entries;
        // Draining removes the entries, so a second call sees only what was queued in between. The
        // tests use this to separate one step from the next.
        ui->Drain([&entries](const UpdateEntry& entry) { entries.push_back(entry); });
        return entries;
    }

    // The generation has to be the one AttachView returned last, or the message is dropped on
    // delivery.
    ComponentMessage Message(const Widget& widget, std::int32_t kind, std::int32_t value,
                             std::uint32_t generation)
    {
        ComponentMessage message;
        message.kind = kind;
        message.widgetIndex = widget.GetIndex();
        message.generation = generation;
        message.value = value;
        return message;
    }

    std::unique_ptr<WidgetManager> widgets;
    std::unique_ptr<UIManager> ui;
};

std::vector<int> QueueTestKinds(const std::vector<UpdateEntry>& entries)
{
    std::vector<int> kinds;
    for (const UpdateEntry& entry : entries)
        kinds.push_back(entry.kind);
    return kinds;
}
} // namespace

TEST(ScriptWidgetQueueTest, MainPanelOfANewManagerIsEmptyAndUnlabelled)
{
    QueueTestManagers managers;
    vyr::ScriptUI::Panel* main = managers.widgets->GetMainPanel();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetWidth(), 0);
    EXPECT_EQ(main->GetHeight(), 0);
    EXPECT_TRUE(main->GetName().IsEmpty());
    EXPECT_FALSE(main->GetShowLabel());
    // The main panel takes index 0, so widgets made by a script come after it.
    EXPECT_EQ(managers.widgets->GetWidget(0), main);
}

TEST(ScriptWidgetQueueTest, NewWidgetsTooltipIsItsName)
{
    QueueTestManagers managers;
    auto* widget = managers.widgets->CreateWidget<QueueTestWidget>(String("Gain"));
    EXPECT_EQ(widget->GetTooltip().ToStdString(), "Gain");
    EXPECT_EQ(widget->GetLabelText().ToStdString(), "Gain");
    widget->SetDisplayName(String("Level"));
    EXPECT_EQ(widget->GetLabelText().ToStdString(), "Level");
    // An empty display name counts as none, and the label falls back to the widget's name.
    widget->SetDisplayName(String(""));
    EXPECT_EQ(widget->GetLabelText().ToStdString(), "Gain");
}

TEST(ScriptWidgetQueueTest, NothingIsQueuedWhileNoViewShowsTheScript)
{
    QueueTestManagers managers;
    auto* widget = managers.widgets->CreateWidget<QueueTestWidget>(String("Knob"));
    // The position and the alpha change over and over, yet without a view neither an entry nor a
    // rebuild request may be left behind.
    for (int i = 0; i < 40000; ++i)
    {
        widget->SetX(i);
        widget->SetAlpha(static_cast<float>(i % 2));
    }
    EXPECT_EQ(managers.ui->GetQueuedCount(), 0u);
    EXPECT_FALSE(managers.ui->TakeRebuildRequest());
}

TEST(ScriptWidgetQueueTest, SettersQueueTheirKindOnlyWhenTheValueChanges)
{
    QueueTestManagers managers;
    auto* widget = managers.widgets->CreateWidget<QueueTestWidget>(String("Knob"));
    managers.ui->AttachView();
    // Gets the full update, kind 0, out of the way: it stays outstanding after the drain, so
    // another one would not be queued.
    widget->SetEnabled(false); // a full update is now outstanding
    ASSERT_EQ(QueueTestKinds(managers.Drain()), (std::vector<int>{0}));

    // Each of these sets what a new widget already has: position 0, visible, opaque, the name as
    // tooltip and no display text.
    widget->SetX(0);
    widget->SetVisible(true);
    widget->SetAlpha(1.0f);
    widget->SetTooltip(String("Knob"));
    widget->SetDisplayText(String(""));
    EXPECT_TRUE(managers.Drain().empty());

    widget->SetX(12);
    const std::vector<UpdateEntry> entries = managers.Drain();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, 7);
    EXPECT_EQ(entries[0].widget, widget);
    EXPECT_EQ(entries[0].extra, 0);
}

TEST(ScriptWidgetQueueTest, EachSetterQueuesItsKind)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because none of the lambdas below captures anything.
        void (*change)(QueueTestWidget&);
        std::vector<int> kinds;
    };
    // Changes with a kind of their own queue just that: 2 for alpha, 6 for width and size, 7 for
    // either coordinate or both. The tooltip and the label switch have none and ask for a full
    // update, 0. The persistent flag does not concern the view and queues nothing.
    const Case cases[] = {
        {"alpha", [](QueueTestWidget& w) { w.SetAlpha(0.5f); }, {2}},
        {"visible", [](QueueTestWidget& w) { w.SetVisible(false); }, {3}},
        {"intercepts", [](QueueTestWidget& w) { w.SetInterceptsMouseClicks(false); }, {4}},
        {"colour", [](QueueTestWidget& w) { w.SetColour(0x1000281, String("ff0000")); }, {5}},
        {"width", [](QueueTestWidget& w) { w.SetWidth(30); }, {6}},
        {"size", [](QueueTestWidget& w) { w.SetSize(30, 40); }, {6}},
        {"y", [](QueueTestWidget& w) { w.SetY(3); }, {7}},
        {"position", [](QueueTestWidget& w) { w.SetPosition(3, 4); }, {7}},
        {"display name", [](QueueTestWidget& w) { w.SetDisplayName(String("Shown")); }, {8}},
        {"display text", [](QueueTestWidget& w) { w.SetDisplayText(String("12 dB")); }, {9}},
        {"tooltip", [](QueueTestWidget& w) { w.SetTooltip(String("Tip")); }, {0}},
        {"show label", [](QueueTestWidget& w) { w.SetShowLabel(false); }, {0}},
        {"persistent", [](QueueTestWidget& w) { w.SetPersistent(false); }, {}},
    };
    for (const Case& c : cases)
    {
        // New managers for each case, so that no pending full update or changed value carries
        // over. The view is attached before the change, since nothing is queued without one.
        QueueTestManagers managers;
        auto* widget = managers.widgets->CreateWidget<QueueTestWidget>(String("W"));
        managers.ui->AttachView();
        c.change(*widget);
        EXPECT_EQ(QueueTestKinds(managers.Drain()), c.kinds) << c.what;
    }
}

TEST(ScriptWidgetQueueTest, SpecificKindsAreQueuedEvenWhileAFullUpdateIsPending)
{
    QueueTestManagers managers;
    auto* widget = managers.widgets->CreateWidget<QueueTestWidget>(String("W"));
    managers.ui->AttachView();
    widget->SetEnabled(false);
    widget->SetEnabled(true);
    widget->SetX(5);
    // Two enabled changes give one full update; the position its own entry.
    EXPECT_EQ(QueueTestKinds(managers.Drain()), (std::vector<int>{0, 7}));
    // Draining the entry does not clear the pending mark; it is still set after the queue has been
    // emptied.
    EXPECT_TRUE(widget->IsUpdatePending());
}

TEST(ScriptWidgetQueueTest, BoundsQueuePositionThenSizeAndTellTheSizeOnce)
{
    QueueTestManagers managers;
    auto* widget = managers.widgets->CreateWidget<QueueTestWidget>(String("W"));
    managers.ui->AttachView();
    // Position and size each get one entry, 7 before 6, and SizeChanged runs once for the width
    // and height together.
    widget->SetBounds(10, 20, 30, 40);
    EXPECT_EQ(QueueTestKinds(managers.Drain()), (std::vector<int>{7, 6}));
    EXPECT_EQ(widget->sizeChanges, 1);
    // The same four numbers again are no change, so there is neither an entry nor another
    // SizeChanged call.
    widget->SetBounds(10, 20, 30, 40);
    EXPECT_TRUE(managers.Drain().empty());
    EXPECT_EQ(widget->sizeChanges, 1);
}

TEST(ScriptWidgetQueueTest, ColoursQueueEveryAssignmentAndKeepOneEntryPerId)
{
    QueueTestManagers managers;
    auto* widget = managers.widgets->CreateWidget<QueueTestWidget>(String("W"));
    managers.ui->AttachView();
    // Unlike the other setters, a colour queues even when it is assigned the same text again:
    // three calls give three entries. The list still holds one pair per id in the order of first
    // use, 0x2000 before 0x1000.
    widget->SetColour(0x2000, String("#ff0000"));
    widget->SetColour(0x1000, String("blue"));
    widget->SetColour(0x2000, String("#ff0000"));
    EXPECT_EQ(QueueTestKinds(managers.Drain()), (std::vector<int>{5, 5, 5}));
    const auto colours = widget->GetColours();
    ASSERT_EQ(colours->size(), 2u);
    EXPECT_EQ((*colours)[0].first, 0x2000);
    EXPECT_EQ((*colours)[1].first, 0x1000);
    EXPECT_EQ(widget->GetColour(0x1000).ToStdString(), "blue");
    // An id that was never set gives an empty text.
    EXPECT_EQ(widget->GetColour(0x3000).ToStdString(), "");
}

TEST(ScriptWidgetQueueTest, AFullRingAsksForAFullRebuildInsteadOfWaiting)
{
    QueueTestManagers managers;
    auto* widget = managers.widgets->CreateWidget<QueueTestWidget>(String("W"));
    managers.ui->AttachView();
    const int changes = static_cast<int>(UIManager::kUpdateCapacity) + 100;
    // Starts at 1 because a new widget is already at 0, so each step is a real change and tries to
    // queue an entry.
    for (int i = 1; i <= changes; ++i)
        widget->SetX(i);
    // The ring holds exactly its capacity and the 100 changes after that find no room. They leave
    // a single rebuild request, which the first take clears.
    EXPECT_EQ(managers.ui->GetQueuedCount(), UIManager::kUpdateCapacity);
    EXPECT_TRUE(managers.ui->TakeRebuildRequest());
    EXPECT_FALSE(managers.ui->TakeRebuildRequest());
    // Nothing is lost by the entries that were dropped: the widget itself holds the last position,
    // and a rebuild can read it from there.
    EXPECT_EQ(widget->GetX(), changes);
}

TEST(ScriptWidgetQueueTest, DetachingDropsWhatIsQueuedAndStopsQueueing)
{
    QueueTestManagers managers;
    auto* widget = managers.widgets->CreateWidget<QueueTestWidget>(String("W"));
    managers.ui->AttachView();
    widget->SetX(1);
    // The entry for position 1 goes with the view, and the change to 2 afterwards is not queued at
    // all.
    managers.ui->DetachView();
    EXPECT_EQ(managers.ui->GetQueuedCount(), 0u);
    widget->SetX(2);
    EXPECT_EQ(managers.ui->GetQueuedCount(), 0u);
}

TEST(ScriptWidgetQueueTest, ClicksBeforeTheNextBlockArriveInOrder)
{
    QueueTestManagers managers;
    auto* widget = managers.widgets->CreateWidget<QueueTestWidget>(String("Button"));
    const std::uint32_t generation = managers.ui->AttachView();
    // Post only puts the message in line and says whether there was room. The widget hears of it
    // when ProcessPendingMessages runs.
    for (int click = 1; click <= 3; ++click)
        EXPECT_TRUE(managers.ui->GetLink()->Post(managers.Message(*widget, 1, click, generation)));
    // Kind 1 arrived as an event above; kind 15 goes to the other slot, so it must show up in
    // others and not in events.
    EXPECT_TRUE(managers.ui->GetLink()->Post(managers.Message(*widget, 15, 0, generation)));
    managers.widgets->ProcessPendingMessages(nullptr);
    EXPECT_EQ(widget->events, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(widget->others, (std::vector<int>{15}));
    // Messages are delivered once: a second pass finds the queue empty and the three events stay
    // three.
    managers.widgets->ProcessPendingMessages(nullptr);
    EXPECT_EQ(widget->events.size(), 3u);
}

TEST(ScriptWidgetQueueTest, MessagesOfAReplacedBuildAreDropped)
{
    QueueTestManagers managers;
    auto* widget = managers.widgets->CreateWidget<QueueTestWidget>(String("Button"));
    const std::uint32_t old = managers.ui->AttachView();
    managers.ui->GetLink()->Post(managers.Message(*widget, 1, 7, old));
    // Attaching again starts a new generation, so the 7 posted under the old one is out of date
    // although it was queued before the change.
    const std::uint32_t current = managers.ui->AttachView(); // a rebuild replaced the components
    managers.ui->GetLink()->Post(managers.Message(*widget, 1, 8, current));
    ComponentMessage stray = managers.Message(*widget, 1, 9, current);
    // No widget has this index. The generation is current, so it is the index alone that gets the
    // message dropped, and only the 8 arrives.
    stray.widgetIndex = 1000;
    managers.ui->GetLink()->Post(stray);
    managers.widgets->ProcessPendingMessages(nullptr);
    EXPECT_EQ(widget->events, (std::vector<int>{8}));
}

TEST(ScriptWidgetQueueTest, AFullMessageQueueDropsTheMessage)
{
    QueueTestManagers managers;
    auto* widget = managers.widgets->CreateWidget<QueueTestWidget>(String("Button"));
    const std::uint32_t generation = managers.ui->AttachView();
    int accepted = 0;
    // Posts five messages more than fit. Post returns false for those, and each one adds to the
    // dropped count.
    for (int i = 0; i < static_cast<int>(WidgetManager::kMessageCapacity) + 5; ++i)
        accepted += managers.ui->GetLink()->Post(managers.Message(*widget, 1, i, generation)) ? 1 : 0;
    EXPECT_EQ(accepted, static_cast<int>(WidgetManager::kMessageCapacity));
    EXPECT_EQ(managers.widgets->GetDroppedMessageCount(), 5u);
    managers.widgets->ProcessPendingMessages(nullptr);
    ASSERT_EQ(widget->events.size(), WidgetManager::kMessageCapacity);
    // The messages already waiting are kept and the late ones lost, so the last value delivered is
    // the capacity minus one.
    EXPECT_EQ(widget->events.back(), static_cast<int>(WidgetManager::kMessageCapacity) - 1);
}

TEST(ScriptWidgetQueueTest, AMessageAfterTheManagersDiedIsRefused)
{
    // Held by pointer so that the managers can be destroyed in the middle of the test.
    auto managers = std::make_unique<QueueTestManagers>();
    auto* widget = managers->widgets->CreateWidget<QueueTestWidget>(String("Button"));
    const std::uint32_t generation = managers->ui->AttachView();
    // This shared pointer keeps the link alive beyond its managers, as a view that is still open
    // would.
    const std::shared_ptr<vyr::ScriptUI::ViewLink> link = managers->ui->GetLink();
    // Built before the reset, because it reads the index from the widget, which dies with its
    // manager.
    const ComponentMessage message = managers->Message(*widget, 1, 1, generation);
    managers.reset();
    EXPECT_FALSE(link->Post(message));
    // The manager pointer is read under the link's mutex, and after the managers are gone it is
    // null.
    const std::lock_guard<std::mutex> guard(link->GetMutex());
    EXPECT_EQ(link->GetUIManager(), nullptr);
}

TEST(ScriptWidgetQueueTest, ColourTextsParseAsScriptsWriteThem)
{
    struct Case
    {
        const char* text;
        bool parses;
        juce::uint32 argb;
    };
    // The # is optional. Six digits are opaque, so ff0000 becomes 0xffff0000, while with eight
    // digits the first two are the alpha, as in 80FF0000. Five digits are refused, and a colour
    // name has to match as a whole: "reddish" is not read as red.
    const Case cases[] = {
        {"#FF0000", true, 0xffff0000},
        {"ff0000", true, 0xffff0000},
        {"80FF0000", true, 0x80ff0000},
        {"red", true, 0xffff0000},
        {"#12345", false, 0},
        {"reddish", false, 0},
        {"", false, 0},
        {"#00ff00ff", true, 0x00ff00ff},
    };
    for (const Case& c : cases)
    {
        const auto colour = Widget::ParseColour(String(c.text));
        EXPECT_EQ(colour.has_value(), c.parses) << c.text;
        // A refused text has no colour to compare, so its argb of 0 in the table is only a filler.
        if (colour)
        {
            EXPECT_EQ(colour->getARGB(), c.argb) << c.text;
        }
    }
}

TEST(ScriptWidgetQueueTest, NamesEscapeForParametersAndStates)
{
    // The space and the slash become one underscore each, and a bracket becomes its character code
    // between underscores. "Amp (" therefore gives Amp, _ and _x0028_, which is where the double
    // underscore comes from.
    EXPECT_EQ(Widget::EscapeName(String("Amp (L)/Gain")).ToStdString(), "Amp__x0028_L_x0029__Gain");
    // Angle brackets get no code but a plain underscore, like the space, so different names can
    // end up as the same escaped text.
    EXPECT_EQ(Widget::EscapeName(String("a<b>c d")).ToStdString(), "a_b_c_d");
}
