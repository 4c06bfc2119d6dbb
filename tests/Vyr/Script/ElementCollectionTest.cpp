// Collections of a running program's elements in a script: lengths and odd indexes, pairs and ipairs through
// the built-in library, wrong kinds, string keys, a collection that outlives its element, a layer added
// after the collection was taken, and a note handler that halves a keygroup's gain reached through them.
#include "ScriptTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

namespace vyr::test::script
{
namespace
{
// Runs Lua chunks inside a loaded script and compares what they read through Program.layers,
// keygroups and oscillators with the element tree the rig holds in C++. Run hands back a chunk's
// error text, so an empty string means its asserts passed. One test changes the tree between
// chunks while Lua globals keep the earlier collections; the other sends notes through blocks and
// reads the keygroup's gain back in C++. Both load their script first, because chunks run in its
// state.
class ElementCollectionTest : public ::testing::Test
{
  protected:
    std::string Run(const std::string& chunk) { return RunInScript(*rig.script, chunk); }

    LogFolder logs;
    ScriptRig rig;
};

TEST_F(ElementCollectionTest, CollectionsReadTheirElementsListsLive)
{
    ASSERT_TRUE(rig.LoadSource(kPassThrough)) << logs.Text();
    // A fractional index is cut to a whole one, so l[1.5] reads entry 1, while 0, 2, -1, NaN and
    // 1e300 give nil instead of an error. A row with nullptr must run without error; in the others
    // the text has to appear in the error raised.
    RunChunkCases(*rig.script, {
        {"local l = Program.layers; assert(#l == 1 and l[1].name == 'Layer 1')\n"
         "assert(l[0] == nil and l[2] == nil and l[-1] == nil and l[0/0] == nil and l[1e300] == nil)\n"
         "assert(l[1.5].name == 'Layer 1')",
         nullptr},
        {"local k = Program.layers[1].keygroups; assert(#k == 1 and k[1].type == 'Keygroup')\n"
         "assert(#k[1].oscillators == 1 and k[1].oscillators[1].name == 'Noise')",
         nullptr},
        {"local names = '' for i, p in ipairs(Program.eventProcessors) do names = names .. i .. p.name .. ' ' end\n"
         "assert(names == '1Script 2Recorder ', names)\n"
         "local n = 0 for _, l in pairs(Program.layers) do n = n + 1 end assert(n == 1)\n"
         "assert(table.maxn(Program.layers) == 1)",
         nullptr},
        {"local x = Program.keygroups", "std::runtime_error: 'this Element doesn't have keygroups'"},
        {"local x = Program.layers[1].layers", "std::runtime_error: 'this Element doesn't have layers'"},
        {"local x = this.oscillators", "std::runtime_error: 'this Element doesn't have oscillators'"},
        {"local x = Program.layers.first", "No matching overload found"},
        {"local x = Program.layers[true]", "No matching overload found"},
        {"Program.layers = nil", "property 'layers' is read only"},
        {"assert(type(Program.layers.__len) == 'function' and Program.layers.__len(Program.layers) == 1)", nullptr},
        {"assert(not rawequal(Program.layers, Program.layers))", nullptr},
    }, [](bool ok, const std::string& what) { EXPECT_TRUE(ok) << what; });

    // Both names are globals on purpose: locals would end with this chunk, and the later chunks
    // must read these same two collection objects.
    ASSERT_EQ(Run("layers = Program.layers; keygroups = Program.layers[1].keygroups"), "");
    rig.program->AddLayer(new Layer(String("Layer 2")));
    EXPECT_EQ(Run("assert(#layers == 2 and layers[2].name == 'Layer 2')"), "") << "a live view";
    rig.layer->RemoveKeygroup(rig.keygroup, false);
    rig.keygroup = nullptr;
    EXPECT_EQ(Run("assert(#keygroups == 0 and keygroups[1] == nil)"), "");
    rig.program->RemoveLayer(rig.layer);
    rig.layer = nullptr;
    // The same asserts now test another case: before, the layer lived with an empty list, and now
    // the layer that the collection was taken from is gone too.
    EXPECT_EQ(Run("assert(#keygroups == 0 and keygroups[1] == nil)\n"
                  "for _ in ipairs(keygroups) do error('a gone element lists nothing') end"),
              "");
    rig.Block();
}

TEST_F(ElementCollectionTest, ANoteHandlerHalvesTheGainOfAKeygroupReachedThroughTheCollections)
{
    ASSERT_TRUE(rig.LoadSource("function onNote(e)\n"
                               "  local k = Program.layers[1].keygroups[1]\n"
                               "  k:setParameter('Gain', k:getParameter('Gain') / 2)\n"
                               "  postEvent(e)\n"
                               "end"))
        << logs.Text();
    const ParameterId gain = BasicSynthElement::GetGainId();
    const float before = rig.keygroup->GetFloatParameter(gain, nullptr);
    rig.Block({Note(true, 60)});
    EXPECT_FLOAT_EQ(rig.keygroup->GetFloatParameter(gain, nullptr), before / 2);
    EXPECT_FALSE(rig.keygroup->GetFloatParameterInfo(gain)->HasPendingValue()) << "a handler writes at once";
    // The note-off must not halve the gain, so this block halves it once: a gain of 1.0 would be
    // 0.5 after the first block and 0.25 after this one.
    rig.Block({Note(false, 60), Note(true, 62)});
    EXPECT_FLOAT_EQ(rig.keygroup->GetFloatParameter(gain, nullptr), before / 4);
    EXPECT_GT(rig.peak, 0.0f);
    EXPECT_FALSE(rig.script->HasError()) << logs.Text();

    // Handles, collections and parameter calls take nothing from the heap on the audio thread.
    const std::vector<Event> notes{Note(true, 64, 100, 10), Note(false, 64, 0, 300)};
    // Unchecked blocks come first so that one-time allocations are over before counting starts.
    // The gain goes on halving here, so it is not compared again after this point.
    for (int warm = 0; warm < 8; ++warm)
        rig.Block(notes);
    {
        vyr::test::ScopedAllocationCheck check;
        for (int block = 0; block < 32; ++block)
            rig.Block(notes);
    }
    EXPECT_FALSE(rig.script->HasError()) << logs.Text();
}
} // namespace
} // namespace vyr::test::script
