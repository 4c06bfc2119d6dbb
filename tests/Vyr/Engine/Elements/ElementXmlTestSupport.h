/*
 * Supplies a probe element with known parameters, and helpers that turn an element into text and
 * text into a document. The parameter ids are registered on first use and shared by the probes and
 * the tests. Most values live in a state object, of which each probe has two, while the sync flag,
 * the held value and the computed value live in the element itself. The probe's save and load
 * overrides note or replace a few values around calls to the base class, so the real behavior of
 * Element stays under test.
 */
#pragma once

// An element for the XML tests: one parameter of each kind that saving and loading treat differently, a
// format version, and a record of what its loads were given.

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Utils/MemoryPool.h"

#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

namespace vyr::test
{
// The initial values repeat the defaults given in XmlProbeIds::Register, except where a parameter
// is stored in the element. The two must be changed together, or a fresh probe would no longer
// match one loaded from an empty node.
struct XmlProbeState : ElementState
{
    using ElementState::ElementState;
    // Passes itself as the derived type, so that the copy is made from a full XmlProbeState with
    // its own fields and not from the base part.
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    float level = 0.5f;
    float rate = 1.0f;
    float wide = 0.0f;
    float outside = 2.0f;
    float scratch = 0.0f;
    float pitch = 0.0f;
    std::int32_t steps = 4;
    bool enabled = false;
    String title = "untitled";
};

/** The probe's parameters, registered once per process after the element units' own, in this order (so
    their ids, and so their attributes, follow it). */
struct XmlProbeIds
{
    ParameterId syncToHost = 0; // bool, element-held ("SyncToHost" of processing elements)
    ParameterId level = 0;      // float 0..1, default 0.5
    ParameterId rate = 0;       // float 0.1..10 in a tempo-syncable unit, default 1
    ParameterId steps = 0;      // int 1..16, default 4
    ParameterId enabled = 0;    // bool, default false
    ParameterId title = 0;      // text, default "untitled"
    ParameterId computed = 0;   // float, read-only: written, never read back
    ParameterId wide = 0;       // float without range, default 0
    ParameterId outside = 0;    // float 0..1 whose default, 2, lies outside its range
    ParameterId scratch = 0;    // float, not saved
    ParameterId held = 0;       // float, element-held, default 0
    ParameterId pitch = 0;      // float -48..48, default 0 (the legacy format saves no connections of it)

    static const XmlProbeIds& Get()
    {
        // A local static is initialized once, at the first call, even with several threads. Later
        // probes and tests get the same ids, and nothing is registered a second time.
        static const XmlProbeIds ids = Register();
        return ids;
    }

  private:
    static XmlProbeIds Register()
    {
        // Has to run first: it registers the parameters of processing elements, among them
        // SyncToHost, whose id is fetched below. It also gives SyncToHost a lower id than the
        // probe's own parameters, which puts it first in the saved attributes.
        ProcessingElement::RegisterParameters();
        ParameterRegistry& registry = ParameterRegistry::Instance();
        const ParameterRange unit{0.0f, 1.0f};
        XmlProbeIds ids;
        ids.syncToHost = ProcessingElement::GetSyncToHostId();
        ids.level =
            registry.Add(ParameterDescription<float>("Level", unit, ParameterUnit::Generic, nullptr, 0.5f));
        // The syncable unit is what lets a loaded value leave the range while SyncToHost is on: 20
        // is then kept, and otherwise becomes 10.
        ids.rate = registry.Add(ParameterDescription<float>("Rate", ParameterRange{0.1f, 10.0f},
                                                            ParameterUnit::SyncHertz, nullptr, 1.0f));
        ids.steps = registry.Add(ParameterDescription<std::int32_t>("Steps", 4, IntParameterRange{1, 16}));
        ids.enabled = registry.Add(ParameterDescription<bool>("Enabled", false));
        ids.title = registry.Add(ParameterDescription<String>("Title", String("untitled")));
        // The final true makes the parameter read-only. The registered default is 0 while the
        // element holds 0.25, so a saved 0.25 shows that the element's value was written and not
        // the default.
        ids.computed = registry.Add(
            ParameterDescription<float>("Computed", unit, ParameterUnit::Generic, nullptr, 0.0f, true));
        // A minimum above the maximum stands for no range, so loading does not clamp the value:
        // 1e30 stays 1e30.
        ids.wide = registry.Add(ParameterDescription<float>("Wide", ParameterRange{1.0f, 0.0f},
                                                            ParameterUnit::Generic, nullptr, 0.0f));
        ids.outside =
            registry.Add(ParameterDescription<float>("Outside", unit, ParameterUnit::Generic, nullptr, 2.0f));
        ParameterDescription<float> scratch("Scratch", unit, ParameterUnit::Generic, nullptr, 0.0f);
        // The flag is cleared before the description is added, so the parameter is registered as
        // one that is not saved.
        scratch.SetFlag(ParameterFlag::serialize, false);
        ids.scratch = registry.Add(scratch);
        // The last two arguments say that the parameter is not read-only and that its value is
        // held by the element.
        ids.held = registry.Add(ParameterDescription<float>(
            "Held", ParameterRange{0.0f, 100.0f}, ParameterUnit::Generic, nullptr, 0.0f, false, true));
        ids.pitch = registry.Add(ParameterDescription<float>("Pitch", ParameterRange{-48.0f, 48.0f},
                                                             ParameterUnit::Generic, nullptr, 0.0f));
        return ids;
    }
};

/** Saves version 3 of its format; records the version, document format and base folder of its loads. */
class XmlProbe : public Element
{
  public:
    explicit XmlProbe(const String& elementName = "Probe", const String& type = "XmlProbe")
        : Element(type, elementName)
    {
        // Asking for the ids here also makes sure that the parameters are registered before the
        // infos below refer to them.
        const XmlProbeIds& ids = XmlProbeIds::Get();
        // Two separate objects with the same initial values, so a test can tell a change that
        // reached one state from a change that reached both.
        SetStates(new XmlProbeState(this), new XmlProbeState(this));
        std::vector<std::unique_ptr<ParameterInfoBase>> infos;
        // These accessors take no state argument, unlike those for Level. The value is a member of
        // the element, so both states share it. Held works the same way.
        infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.syncToHost, this, &XmlProbe::GetSync,
                                                              &XmlProbe::SetSync));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.level, this, &XmlProbe::GetLevel,
                                                               &XmlProbe::SetLevel));
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(ids.rate, this, &XmlProbe::GetRate, &XmlProbe::SetRate));
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.steps, this, &XmlProbe::GetSteps,
                                                                      &XmlProbe::SetSteps));
        infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.enabled, this, &XmlProbe::GetEnabled,
                                                              &XmlProbe::SetEnabled));
        infos.push_back(std::make_unique<ParameterInfo<String>>(ids.title, this, &XmlProbe::GetTitle,
                                                                &XmlProbe::SetTitle));
        // There is no setter, in keeping with the read-only registration: a loaded Computed of
        // "0.9" leaves the 0.25 in place.
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(ids.computed, this, &XmlProbe::GetComputed, nullptr));
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(ids.wide, this, &XmlProbe::GetWide, &XmlProbe::SetWide));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.outside, this, &XmlProbe::GetOutside,
                                                               &XmlProbe::SetOutside));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.scratch, this, &XmlProbe::GetScratch,
                                                               &XmlProbe::SetScratch));
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(ids.held, this, &XmlProbe::GetHeld, &XmlProbe::SetHeld));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.pitch, this, &XmlProbe::GetPitch,
                                                               &XmlProbe::SetPitch));
        AddParameterInfos(std::move(infos));
    }

    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override
    {
        Element::SaveAttributes(node, version);
        // Set after the base call so that the probe's number has the last word. A test sets
        // savedVersion to 0 to get a node without a version attribute.
        version = savedVersion;
    }
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override
    {
        // Recorded before the base class runs, so the version is noted whatever the base call
        // returns. This is the version already worked out for the load, for example -1 for a
        // legacy document.
        loadedVersions.push_back(version);
        return Element::LoadAttributes(node, version);
    }
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override
    {
        documentFormats.push_back(documentFormat);
        // Stored as text, so the record stays valid after the caller's context is gone.
        baseFolders.push_back(context.baseFolder.ToString().ToStdString());
        return Element::LoadState(node, context, documentFormat);
    }
    void PostLoad() override
    {
        // Counts the calls, which lets a test see that a failed load does not reach this step and
        // that a successful LoadStateAndFinish reaches it once.
        ++postLoads;
        Element::PostLoad();
    }

    // The cast relies on the constructor, which installs XmlProbeState objects for both states.
    // Installing another state type would make this and Live undefined.
    XmlProbeState& Prototype() const { return *static_cast<XmlProbeState*>(GetPrototypeState()); }
    XmlProbeState& Live() const { return *static_cast<XmlProbeState*>(GetLiveState()); }

    bool GetSync() const { return sync; }
    void SetSync(bool value) { sync = value; }
    // The accessors for state values are handed the state to work on, so one pair serves both the
    // prototype and the live state. They store what they get without clamping, which leaves range
    // handling to the code under test.
    float GetLevel(XmlProbeState* s) const { return s->level; }
    void SetLevel(XmlProbeState* s, float v) { s->level = v; }
    float GetRate(XmlProbeState* s) const { return s->rate; }
    void SetRate(XmlProbeState* s, float v) { s->rate = v; }
    std::int32_t GetSteps(XmlProbeState* s) const { return s->steps; }
    void SetSteps(XmlProbeState* s, std::int32_t v) { s->steps = v; }
    bool GetEnabled(XmlProbeState* s) const { return s->enabled; }
    void SetEnabled(XmlProbeState* s, bool v) { s->enabled = v; }
    String GetTitle(XmlProbeState* s) const { return s->title; }
    void SetTitle(XmlProbeState* s, const String& v) { s->title = v; }
    // The state is ignored because the value belongs to the element and is the same for both.
    float GetComputed(XmlProbeState*) const { return computed; }
    float GetWide(XmlProbeState* s) const { return s->wide; }
    void SetWide(XmlProbeState* s, float v) { s->wide = v; }
    float GetOutside(XmlProbeState* s) const { return s->outside; }
    void SetOutside(XmlProbeState* s, float v) { s->outside = v; }
    float GetScratch(XmlProbeState* s) const { return s->scratch; }
    void SetScratch(XmlProbeState* s, float v) { s->scratch = v; }
    float GetPitch(XmlProbeState* s) const { return s->pitch; }
    void SetPitch(XmlProbeState* s, float v) { s->pitch = v; }
    float GetHeld() const { return held; }
    void SetHeld(float v) { held = v; }

    bool sync = false;
    float computed = 0.25f;
    float held = 0.0f;
    // The version that SaveAttributes reports. Tests change it before saving.
    int savedVersion = 3;
    // One entry per call, oldest first. The probe does not clear these lists, so a test that loads
    // twice finds both entries.
    std::vector<int> loadedVersions;
    std::vector<int> documentFormats;
    std::vector<std::string> baseFolders;
    int postLoads = 0;
};

/** The element's node as compact text. */
inline std::string SaveToText(Element& element, ElementIOContext& context)
{
    tinyxml2::XMLDocument document;
    // The document is passed as the parent, so the element's node becomes its root.
    element.SaveState(&document, context);
    // Without a file the printer writes to memory, and compact mode leaves out line breaks and
    // indentation, so tests can compare the text exactly.
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    // The returned string copies the characters, because the printer's buffer ends with this
    // function.
    return printer.CStr();
}

/** Parses text that the test knows to be well-formed. */
inline std::unique_ptr<tinyxml2::XMLDocument> ParseText(const std::string& text)
{
    // Held by pointer because an XMLDocument cannot be copied. The caller must keep it for as long
    // as it uses nodes from it, since they belong to the document.
    auto document = std::make_unique<tinyxml2::XMLDocument>();
    document->Parse(text.c_str(), text.size());
    return document;
}
} // namespace vyr::test
