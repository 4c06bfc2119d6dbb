// The XML of synth elements, aux effects and bus routers: the "Inserts", "Auxs" and "BusRouters" lists, the
// older sampler's compatible form, format versions, and the conversion of legacy documents (effects among
// the node's children placed by their legacy positions, old attribute names).
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vyr::test::synth
{
namespace
{
// The factory can create this insert, but loading it fails, which sets it apart from an unknown
// tag that yields no effect at all.
class FailingInsert : public ScaleInsert
{
  public:
    bool LoadState(const tinyxml2::XMLElement*, const ElementLoadContext&, int) override { return false; }
};

// Derived from AuxEffect, since an element ignores anything else given to it as an aux effect; the
// failure then comes from loading alone.
class FailingAux : public AuxEffect
{
  public:
    bool LoadState(const tinyxml2::XMLElement*, const ElementLoadContext&, int) override { return false; }
};

/** The test's effects, created by tag like those of real documents; hidden from every listing. */
void RegisterTestEffects()
{
    // The initialiser of a local static runs once, so every test may call this function without
    // registering the tags a second time.
    static const bool registered = []
    {
        RegisterSynthElementUnits();
        ElementFactory& factory = ElementFactory::Instance();
        const auto add = [&factory](const char* tag, ElementCreator creator)
        {
            factory.Register(ElementTypeInfo(String(tag), String(), std::move(creator), ElementKind::Effect,
                                             kUncategorised, true));
        };
        // The creators ignore the name passed to them. A loaded effect therefore has its name from
        // the "Name" attribute that its LoadState reads.
        add("ScaleInsert", [](const String&) { return std::make_shared<ScaleInsert>(); });
        add("FailingInsert", [](const String&) { return std::make_shared<FailingInsert>(); });
        add("FailingAux", [](const String&) { return std::make_shared<FailingAux>(); });
        return true;
    }();
    (void)registered;
}

std::shared_ptr<TestSynthElement> MakeElement(const char* name = "Layer")
{
    // Loading creates effects by their tags, so the test effects must be registered before any
    // element loads a document.
    RegisterTestEffects();
    return Make<TestSynthElement>(name);
}

/** Saves the element into a fresh document and returns its node. */
tinyxml2::XMLElement* Save(BasicSynthElement& element, tinyxml2::XMLDocument& document,
                           bool compatible = false)
{
    // The returned node belongs to the document, which must outlive it. Since the document's first
    // element is returned, each save needs a document of its own.
    ElementIOContext context;
    context.legacyFormat = compatible;
    element.SaveState(&document, context);
    return document.FirstChildElement();
}

tinyxml2::XMLElement* Parse(tinyxml2::XMLDocument& document, const char* text)
{
    // EXPECT is used because ASSERT cannot return from a function with a result. After a parse
    // error the returned node may be null. Parsing again into the same document would invalidate
    // the nodes handed out before.
    EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS) << text;
    return document.FirstChildElement();
}

std::vector<std::string> ChildTags(const tinyxml2::XMLElement* node)
{
    // A null node gives an empty list, so a missing "Inserts" or "Auxs" shows up as a failed
    // comparison instead of a crash.
    std::vector<std::string> tags;
    for (const auto* child = node != nullptr ? node->FirstChildElement() : nullptr; child != nullptr;
         child = child->NextSiblingElement())
        tags.emplace_back(child->Name());
    return tags;
}

// An empty slot is listed as "-": the chain A, empty, B gives {"A", "-", "B"}. An expected {"A",
// "B"} therefore also states that no empty slot is left.
std::vector<std::string> InsertNames(const HasInsertEffectsInterface& chain)
{
    std::vector<std::string> names;
    for (ProcessingElement* effect : chain.GetInsertEffects())
        names.emplace_back(effect != nullptr ? effect->GetName().CStr() : "-");
    return names;
}
} // namespace

TEST(SynthElementXml, SavesItsListsAndItsVersion)
{
    auto element = MakeElement();
    element->AddInsertEffect(new ScaleInsert(1.0f, "A"));
    // A null effect makes an empty slot in the chain. It is not written, so three slots give two
    // tags in "Inserts".
    element->AddInsertEffect(nullptr);
    element->AddInsertEffect(new ScaleInsert(1.0f, "B"));
    element->AddAuxEffect(new AuxEffect());

    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* node = Save(*element, document);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->IntAttribute("TestSynthElementVersion"), 1);
    // The gain was never set here, so this shows that a default value is written too.
    EXPECT_NE(node->Attribute("Gain"), nullptr);
    EXPECT_EQ(ChildTags(node->FirstChildElement("Inserts")),
              (std::vector<std::string>{"ScaleInsert", "ScaleInsert"}));
    EXPECT_EQ(ChildTags(node->FirstChildElement("Auxs")), (std::vector<std::string>{"AuxEffect"}));
    // An element without routers writes no "BusRouters" node at all, not an empty one.
    EXPECT_EQ(node->FirstChildElement("BusRouters"), nullptr);

    // The older sampler's form: inserts and routers straight in the node, the gain as "Volume".
    element->SetParameter(BasicSynthElement::GetGainId(), 0.5f);
    element->AddBusRouter(new BusRouter());
    tinyxml2::XMLDocument compatible;
    node = Save(*element, compatible, true);
    EXPECT_EQ(node->Attribute("Gain"), nullptr);
    // 0.5 is exact in binary, so it comes back from the text without rounding.
    EXPECT_DOUBLE_EQ(node->DoubleAttribute("Volume"), 0.5);
    EXPECT_EQ(node->FirstChildElement("Inserts"), nullptr);
    // The aux effects stay in their "Auxs" list in both forms; inserts and routers are what move
    // up into the node.
    EXPECT_NE(node->FirstChildElement("Auxs"), nullptr);
    const std::vector<std::string> tags = ChildTags(node);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "ScaleInsert"), 2);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "BusRouter"), 1);
}

TEST(SynthElementXml, RoundTripOfEffectsAndSends)
{
    auto element = MakeElement("Part");
    element->AddInsertEffect(new ScaleInsert(1.0f, "A"));
    element->AddInsertEffect(nullptr);
    element->AddInsertEffect(new ScaleInsert(1.0f, "B"));
    auto* aux = new AuxEffect("Reverb");
    aux->AddInsertEffect(new ScaleInsert(1.0f, "Hall"));
    aux->SetParameter(AuxEffect::GetPreInsertId(), false);
    element->AddAuxEffect(aux);
    auto* router = new BusRouter();
    // Nothing in this test answers to the path, as the element has no parent. The destination has
    // to be saved and loaded as text, whether or not it can be resolved.
    router->SetDestination("../../Aux1");
    router->SetParameter(BusRouter::GetGainId(), 0.25f);
    router->SetParameter(BusRouter::GetPreFaderId(), true);
    element->AddBusRouter(router);
    element->SetParameter(BasicSynthElement::GetOutputNameId(), "$Engine/Out 4");

    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* node = Save(*element, document);
    EXPECT_EQ(node->FirstChildElement("BusRouters")
                  ->FirstChildElement("BusRouter")
                  ->IntAttribute("BusRouterVersion"),
              1);

    // The target starts with another name, so "Part" can only come from the document.
    auto loaded = MakeElement("Other");
    EXPECT_TRUE(loaded->LoadState(node, ElementLoadContext(), DocumentFormat::current));
    EXPECT_EQ(loaded->GetName().Get(), String("Part"));
    // The empty slot between A and B is lost on the way: the loaded chain closes up to two
    // inserts.
    EXPECT_EQ(InsertNames(*loaded), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(loaded->GetAuxEffects().size(), 1u);
    auto* loadedAux = static_cast<AuxEffect*>(loaded->GetAuxEffects()[0]);
    EXPECT_EQ(loadedAux->GetName().Get(), String("Reverb"));
    EXPECT_FALSE(loadedAux->IsPreInsert());
    EXPECT_EQ(InsertNames(*loadedAux), (std::vector<std::string>{"Hall"}));
    ASSERT_EQ(loaded->GetBusRouters().size(), 1u);
    BusRouter* loadedRouter = loaded->GetBusRouters()[0];
    EXPECT_EQ(loadedRouter->GetDestination(), String("../../Aux1"));
    // A destination from a current document is taken as a path, so it is not marked for the
    // conversion that bare legacy names get in PostLoad.
    EXPECT_FALSE(loadedRouter->HasLegacyDestination());
    EXPECT_TRUE(loadedRouter->IsPreFader());
    EXPECT_FLOAT_EQ(loadedRouter->GetParameter<float>(BusRouter::GetGainId()), 0.25f);
    EXPECT_EQ(loaded->GetOutputName(), String("$Engine/Out 4"));
}

TEST(SynthElementXml, ListsSkipPlaceholdersAndUnknownTagsAndGoOnAfterFailures)
{
    auto element = MakeElement();
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* node = Parse(document, R"(
        <TestSynthElement Name="Layer" TestSynthElementVersion="1">
          <Inserts><ScaleInsert Name="A"/><EmptyInsert/><NoSuchEffect Name="X"/><ScaleInsert Name="B"/></Inserts>
        </TestSynthElement>)");
    // Placeholders and unknown tags are skipped without counting as an error: the result stays
    // true and A and B close up.
    EXPECT_TRUE(element->LoadState(node, ElementLoadContext(), DocumentFormat::current));
    EXPECT_EQ(InsertNames(*element), (std::vector<std::string>{"A", "B"}));

    tinyxml2::XMLDocument failing;
    node = Parse(failing, R"(
        <TestSynthElement Name="Layer" TestSynthElementVersion="1">
          <Inserts><ScaleInsert Name="A"/><FailingInsert Name="F"/><ScaleInsert Name="B"/></Inserts>
          <Auxs><AuxEffect Name="Aux0"/><FailingAux Name="Aux1"/><AuxEffect Name="Aux2"/></Auxs>
        </TestSynthElement>)");
    // One failing entry makes the whole load return false, but its neighbours are still loaded.
    // The same element is loaded a second time here, and the chain is A, B again and not A, B, A,
    // B, so loading replaces the old list.
    EXPECT_FALSE(element->LoadState(node, ElementLoadContext(), DocumentFormat::current));
    EXPECT_EQ(InsertNames(*element), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(element->GetAuxEffects().size(), 2u);
    // The failed entry leaves no gap: the third aux effect moves to index 1 and keeps the name it
    // was saved with.
    EXPECT_EQ(element->GetAuxEffects()[1]->GetName().Get(), String("Aux2"));
}

TEST(SynthElementXml, DocumentsBeforeVersionOneUseTheLinearPanLaw)
{
    struct Case
    {
        const char* document;
        int format;
        std::int32_t panLaw;
    };
    // The stored law 1 counts only if the version attribute is there. Without it the element ends
    // up with law 0, in the current format as well as in the legacy one.
    const std::vector<Case> cases{
        {R"(<TestSynthElement Name="L" PanLaw="1"/>)", DocumentFormat::current, 0},
        {R"(<TestSynthElement Name="L" PanLaw="1" TestSynthElementVersion="1"/>)", DocumentFormat::current,
         1},
        {R"(<TestSynthElement Name="L" PanLaw="1"/>)", DocumentFormat::legacy, 0},
    };
    for (const Case& c : cases)
    {
        auto element = MakeElement();
        tinyxml2::XMLDocument document;
        element->LoadState(Parse(document, c.document), ElementLoadContext(), c.format);
        EXPECT_EQ(element->GetParameter<std::int32_t>(BasicSynthElement::GetPanLawId()), c.panLaw)
            << c.document;
    }
}

TEST(SynthElementXml, LegacyDocumentsPlaceInsertsByPosition)
{
    struct Case
    {
        const char* children;
        std::vector<std::string> chain;
        bool result;
    };
    // The position is the number at the end of the name unless "Order" overrides it: Effect1 with
    // Order 3 comes after Effect2, which stays at 2. An insert with neither still loads, and
    // "First" comes ahead of the numbered one. 4294967295 is the largest unsigned 32-bit value;
    // read as a signed one it would be -1 and be refused like the -5 below.
    const std::vector<Case> cases{
        {R"(<ScaleInsert Name="Effect2"/><ScaleInsert Name="Effect0"/>)", {"Effect0", "Effect2"}, true},
        {R"(<ScaleInsert Name="Effect1" Order="3"/><ScaleInsert Name="Effect2"/>)",
         {"Effect2", "Effect1"},
         true},
        // A position is an order only: a huge one sizes nothing, a negative one is refused.
        {R"(<ScaleInsert Name="Far" Order="2000000000"/><ScaleInsert Name="Near" Order="1"/>)",
         {"Near", "Far"},
         true},
        {R"(<ScaleInsert Name="Effect4294967295"/><ScaleInsert Name="First"/>)",
         {"First", "Effect4294967295"},
         true},
        {R"(<ScaleInsert Name="Bad" Order="-5"/><ScaleInsert Name="Good"/>)", {"Good"}, false},
        // Two at one position: the later one replaces the earlier.
        {R"(<ScaleInsert Name="Old" Order="1"/><ScaleInsert Name="New" Order="1"/>)", {"New"}, true},
        // Children of the concrete classes and of the element base are no effects.
        {R"(<ScaleInsert Name="Oscillator"/><Gain Name="G"/><ScaleInsert Name="Kept"/>)", {"Kept"}, true},
    };
    for (const Case& c : cases)
    {
        auto element = MakeElement();
        tinyxml2::XMLDocument document;
        // The root tag is "Layer" although the element is of another type, so the load does not
        // depend on that tag.
        const std::string text = std::string("<Layer Name=\"Layer\">") + c.children + "</Layer>";
        const bool result =
            element->LoadState(Parse(document, text.c_str()), ElementLoadContext(), DocumentFormat::legacy);
        // A refused position makes the load return false, yet the inserts with valid positions are
        // kept, which is why result and chain are both checked.
        EXPECT_EQ(result, c.result) << c.children;
        EXPECT_EQ(InsertNames(*element), c.chain) << c.children;
    }
}

TEST(SynthElementXml, LegacyAttributesAndEffects)
{
    auto element = MakeElement();
    tinyxml2::XMLDocument document;
    // Effects and routers stand directly in the node here, without lists. "DstBus" is the old name
    // of the output name and of a router's destination, "Volume" that of the gain.
    const tinyxml2::XMLElement* node = Parse(document, R"(
        <Layer Name="Strings" DstBus="Aux1" Volume="0.5">
          <AuxEffect Name="Aux1" Volume="0.25"><ScaleInsert Name="Hall"/></AuxEffect>
          <AuxEffect Name="Reverb"/>
          <BusRouter Name="Send" DstBus="Aux0" Volume="0.5"/>
        </Layer>)");
    EXPECT_TRUE(element->LoadState(node, ElementLoadContext(), DocumentFormat::legacy));
    EXPECT_EQ(element->GetOutputName(), String("Aux1"));
    EXPECT_FLOAT_EQ(element->GetParameter<float>(BasicSynthElement::GetGainId()), 0.5f);
    EXPECT_EQ(element->GetDisplayName(), String("Strings"));

    ASSERT_EQ(element->GetAuxEffects().size(), 2u);
    auto* first = static_cast<AuxEffect*>(element->GetAuxEffects()[0]);
    auto* second = static_cast<AuxEffect*>(element->GetAuxEffects()[1]);
    // A legacy name made of "Aux" and a number is shown counted from one, so "Aux1" becomes "Aux
    // 2". A name such as "Reverb" is shown as it is.
    EXPECT_EQ(first->GetDisplayName(), String("Aux 2"));
    EXPECT_FLOAT_EQ(first->GetParameter<float>(AuxEffect::GetGainId()), 0.25f);
    EXPECT_EQ(InsertNames(*first), (std::vector<std::string>{"Hall"}));
    EXPECT_EQ(second->GetDisplayName(), String("Reverb"));

    ASSERT_EQ(element->GetBusRouters().size(), 1u);
    BusRouter* router = element->GetBusRouters()[0];
    // Loading keeps the bare name and only marks it as legacy, since the tree in which it could be
    // looked up is not complete yet.
    EXPECT_EQ(router->GetDestination(), String("Aux0"));
    EXPECT_TRUE(router->HasLegacyDestination());
    EXPECT_FLOAT_EQ(router->GetParameter<float>(BusRouter::GetGainId()), 0.5f);

    // The router's bare name is found on its owner after loading and becomes a path.
    auto synth = MakeElement("vyr");
    synth->AddAuxEffect(new AuxEffect("Aux1"));
    synth->AddChild(element);
    element->AddAuxEffect(new AuxEffect("Aux0"));
    // The rig prepares the tree and gives it an output, so the buses exist by the time PostLoad
    // looks for the name.
    SynthRig rig(synth);
    element->PostLoad();
    // The path starts at the router, so a single ".." reaches the element that owns it, and its
    // "Aux0" is the bus found.
    EXPECT_EQ(router->GetDestination(), String("../Aux0"));
    EXPECT_EQ(router->GetDestinationBus(), element->FindOutputBusByName("Aux0"));

    // A current router without a destination keeps the default and finds nothing.
    tinyxml2::XMLDocument current;
    BusRouter plain;
    EXPECT_TRUE(plain.LoadState(Parse(current, R"(<BusRouter Name="S" BusRouterVersion="1"/>)"),
                                ElementLoadContext(), DocumentFormat::current));
    // This router has no parent, so PostLoad has to cope without a tree and must leave the default
    // text alone.
    plain.PostLoad();
    EXPECT_EQ(plain.GetDestination(), String("?????"));
    EXPECT_EQ(plain.GetDestinationBus(), nullptr);
}
} // namespace vyr::test::synth

namespace vyr::test::synth
{
namespace
{
std::string Printed(BasicSynthElement& element)
{
    // The whole document is turned into text, so comparing two results covers the attributes and
    // children of the element at once. The returned string is a copy, as the printer's buffer ends
    // with this function.
    tinyxml2::XMLDocument document;
    Save(element, document);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}

template <typename T> std::pair<float, float> GainRange(const T& element, ParameterId id)
{
    // The limits are read from the parameter's own description, so the test keeps up when a range
    // changes. The word "template" is needed because the type of the element depends on T.
    const auto& description = element.template GetParameterInfo<float>(id)->GetDescription();
    return {description.min, description.max};
}
} // namespace

TEST(SynthElementXml, LegacyVolumeIsClampedLikeEveryLoadedValue)
{
    // Taken raw, "Volume" gave a gain far out of range that only the next reload clamped: load, save and
    // load again must agree.
    const struct
    {
        const char* volume;
        bool atMaximum;
    } cases[] = {{"1e30", true}, {"-5", false}};
    // 1e30 still fits into a float, so it arrives as a finite value far above the range and not as
    // infinity. -5 lies below the range and must end at the minimum.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.volume);
        // The same volume goes to the layer, its aux effect and its router, because each of them
        // reads the old attribute for a gain of its own.
        const std::string text =
            std::string("<Layer Name=\"L\" Volume=\"") + c.volume + "\"><AuxEffect Name=\"Aux0\" Volume=\"" +
            c.volume + "\"/><BusRouter Name=\"S\" DstBus=\"Aux0\" Volume=\"" + c.volume + "\"/></Layer>";
        auto element = MakeElement();
        tinyxml2::XMLDocument document;
        // An out-of-range volume is corrected, not refused: the load must still succeed.
        ASSERT_TRUE(
            element->LoadState(Parse(document, text.c_str()), ElementLoadContext(), DocumentFormat::legacy));
        // The sizes are asserted before the first entries are used, so a failed load ends the test
        // instead of reading past an empty list.
        ASSERT_EQ(element->GetAuxEffects().size(), 1u);
        ASSERT_EQ(element->GetBusRouters().size(), 1u);
        auto* aux = static_cast<AuxEffect*>(element->GetAuxEffects()[0]);
        BusRouter* router = element->GetBusRouters()[0];

        // The comparison is exact because clamping yields the limit itself: the upper one for
        // 1e30, the lower one for -5.
        const auto expect = [&c](std::pair<float, float> range, float gain)
        { EXPECT_EQ(gain, c.atMaximum ? range.second : range.first); };
        expect(GainRange(*element, BasicSynthElement::GetGainId()),
               element->GetParameter<float>(BasicSynthElement::GetGainId()));
        expect(GainRange(*aux, AuxEffect::GetGainId()), aux->GetParameter<float>(AuxEffect::GetGainId()));
        expect(GainRange(*router, BusRouter::GetGainId()),
               router->GetParameter<float>(BusRouter::GetGainId()));

        // Saving writes the current form even after a legacy load, which is why the text is loaded
        // again as a current document.
        const std::string saved = Printed(*element);
        auto reloaded = MakeElement();
        tinyxml2::XMLDocument again;
        ASSERT_TRUE(
            reloaded->LoadState(Parse(again, saved.c_str()), ElementLoadContext(), DocumentFormat::current));
        // A gain left out of range by the first load would be clamped by the second, and the two
        // texts would differ. Equal texts show that one load already reaches the final state.
        EXPECT_EQ(Printed(*reloaded), saved);
    }
}
} // namespace vyr::test::synth
