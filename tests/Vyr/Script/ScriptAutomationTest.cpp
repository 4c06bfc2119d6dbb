// A script's knobs flagged for export are offered to the engine's host automation when the script loads,
// keyed by the script processor's path and the knob's name under its display name, and taken back when the
// next script loads; knobs not flagged, and an engine without automation, bind nothing.
#include "ScriptTestSupport.h"

#include "Vyr/Engine/Runtime/AutomationParameterInterface.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Script/ScriptProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vyr::test::script
{
namespace
{
/** Records what the script processor asks of host automation. */
class RecordingAutomation : public AutomationParameterInterface
{
  public:
    int ConnectAutomation(const HostParameterKey& key, const String& displayName) override
    {
        calls.push_back("bind " + std::string(key.elementPath.CStr()) + " " + key.parameterName.CStr() + " as " +
                        displayName.CStr());
        return static_cast<int>(calls.size());
    }
    void DisconnectAutomation(const HostParameterKey& key) override
    {
        calls.push_back("unbind " + std::string(key.elementPath.CStr()) + " " + key.parameterName.CStr());
    }
    int GetNumHostParameters() const noexcept override { return 0; }
    String GetHostParameterName(int) const override { return String(); }
    int FindHostParameter(const String&, unsigned) const override { return -1; }
    bool ConnectHostParameter(int, const HostParameterKey&, const String&) override { return false; }
    void DisconnectHostParameter(int) override {}

    std::vector<std::string> calls;
};

const char* const kExportedKnobs = R"(
cutoff = _FloatKnob('Cutoff', 0.5, 0, 1); cutoff.exported = true; cutoff.displayName = 'Filter Cutoff'
private = _FloatKnob('Private', 0.5, 0, 1)
steps = _IntKnob('Steps', 2, 1, 8); steps.exported = true
)";

TEST(ScriptAutomationTest, ExportedKnobsAreBoundWhileTheirScriptIsLoaded)
{
    LogFolder logs;
    RecordingAutomation automation;
    {
        ScriptRig rig;
        rig.engine->SetAutomation(&automation);
        ASSERT_TRUE(rig.LoadSource(std::string(kPassThrough) + kExportedKnobs)) << logs.Text();
        const std::string path = rig.script->GetPath().CStr();
        EXPECT_EQ(path, "/vyr/Part 0/Program/Script");
        EXPECT_EQ(automation.calls, (std::vector<std::string>{"bind " + path + " Cutoff as Filter Cutoff",
                                                              "bind " + path + " Steps as Steps"}));

        automation.calls.clear();
        ASSERT_TRUE(rig.LoadSource(kPassThrough)) << logs.Text();
        EXPECT_EQ(automation.calls,
                  (std::vector<std::string>{"unbind " + path + " Cutoff", "unbind " + path + " Steps"}))
            << "loading another script takes the bindings back";

        ASSERT_TRUE(rig.LoadSource(std::string(kPassThrough) + kExportedKnobs)) << logs.Text();
        automation.calls.clear();
        rig.engine->SetAutomation(nullptr);
        ASSERT_TRUE(rig.LoadSource(std::string(kPassThrough) + kExportedKnobs)) << logs.Text();
        EXPECT_TRUE(automation.calls.empty()) << "an engine without automation binds nothing";
    }
}

TEST(ScriptAutomationTest, AScriptUnderAPlainParentTakesItsBindingsBackAsThatParentEnds)
{
    // A parent that is neither a program nor a layer lets its children go only as it ends, after which a
    // child found nothing above it to take its bindings back from.
    LogFolder logs;
    RecordingAutomation automation;
    ScriptRig rig;
    rig.engine->SetAutomation(&automation);
    auto* holder = new ProcessingElement(String("ProcessingElement"), String("Holder"));
    rig.program->AdoptChild(holder);
    auto* script = new ScriptProcessor();
    holder->AdoptChild(script);
    ASSERT_TRUE(ScriptRig::LoadInto(*script, ScriptRig::StateXml(std::string(kPassThrough) + kExportedKnobs)))
        << logs.Text();
    const std::string path = script->GetPath().CStr();
    ASSERT_EQ(automation.calls.size(), 2u) << "bound as loaded";
    automation.calls.clear();
    rig.program->RemoveOwnedChild(holder);
    EXPECT_EQ(automation.calls,
              (std::vector<std::string>{"unbind " + path + " Cutoff", "unbind " + path + " Steps"}));
}
/** One way a loaded script's subtree leaves the tree and comes back into it. */
struct RejoinPathCase
{
    const char* name;
    /** Takes the script's subtree out of the tree (its bindings go) and puts it back. */
    std::function<void(ScriptRig&, ScriptProcessor&)> leaveAndComeBack;
};

/** The script with the exported knobs, loaded in a holder under the rig's program. */
ScriptProcessor& LoadHeldRejoinScript(ScriptRig& rig)
{
    auto* holder = new ProcessingElement(String("ProcessingElement"), String("Holder"));
    rig.program->AdoptChild(holder);
    auto* script = new ScriptProcessor();
    holder->AdoptChild(script);
    EXPECT_TRUE(ScriptRig::LoadInto(*script, ScriptRig::StateXml(std::string(kPassThrough) + kExportedKnobs)));
    return *script;
}

TEST(ScriptAutomationTest, AScriptPutBackIntoTheTreeBindsItsKnobsOnceAgainAndAutomationReachesIt)
{
    const RejoinPathCase cases[] = {
        {"its program auditioned away and restored",
         [](ScriptRig& rig, ScriptProcessor&)
         {
             rig.part->SetTemporaryProgram(new Program());
             rig.part->RestoreSavedProgram();
         }},
        {"its holder removed and inserted again",
         [](ScriptRig& rig, ScriptProcessor& script)
         {
             Element* holder = script.GetParent();
             const ElementPtr kept = holder->GetSharedPointer();
             rig.program->RemoveOwnedChild(holder);
             rig.program->InsertOwnedChild(kept);
         }},
        {"its holder moved to the layer",
         [](ScriptRig& rig, ScriptProcessor& script)
         {
             Element* holder = script.GetParent();
             const ElementPtr kept = holder->GetSharedPointer();
             rig.program->RemoveOwnedChild(holder);
             rig.layer->InsertOwnedChild(kept);
         }},
        {"the script itself moved to another holder",
         [](ScriptRig& rig, ScriptProcessor& script)
         {
             const ElementPtr kept = script.GetSharedPointer();
             script.GetParent()->RemoveOwnedChild(&script);
             auto* other = new ProcessingElement(String("ProcessingElement"), String("Other"));
             rig.program->AdoptChild(other);
             other->InsertOwnedChild(kept);
         }},
    };
    for (const RejoinPathCase& path : cases)
    {
        SCOPED_TRACE(path.name);
        LogFolder logs;
        RecordingAutomation automation;
        ScriptRig rig;
        rig.engine->SetAutomation(&automation);
        ScriptProcessor& script = LoadHeldRejoinScript(rig);
        const std::string before = script.GetPath().CStr();
        ASSERT_EQ(automation.calls, (std::vector<std::string>{"bind " + before + " Cutoff as Filter Cutoff",
                                                              "bind " + before + " Steps as Steps"}))
            << logs.Text();
        automation.calls.clear();

        path.leaveAndComeBack(rig, script);
        const std::string after = script.GetPath().CStr();
        EXPECT_EQ(automation.calls,
                  (std::vector<std::string>{"unbind " + before + " Cutoff", "unbind " + before + " Steps",
                                            "bind " + after + " Cutoff as Filter Cutoff",
                                            "bind " + after + " Steps as Steps"}))
            << "given back as it left, bound once again as it came back";

        // What the host drives through the binding's key is the live script's knob.
        Element* bound = rig.engine->FindElement(String(after.c_str()));
        ASSERT_EQ(bound, &script);
        const ParameterId cutoff = bound->GetParameterId("Cutoff");
        bound->SetParameter(cutoff, 0.25f);
        EXPECT_FLOAT_EQ(script.GetParameter<float>(cutoff), 0.25f);
    }
}
} // namespace
} // namespace vyr::test::script
