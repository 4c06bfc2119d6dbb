#include "Tessorin/Elements/ProductElementTypes.h"

#include "Tessorin/Elements/VantorKeygroup.h"
#include "Tessorin/Elements/VantorLayer.h"
#include "Tessorin/Elements/VantorProgram.h"

#include "Vyr/Script/ScriptProcessor.h"

namespace tzr
{
vyr::ProductElementCreators MakeProductElementCreators()
{
    vyr::ProductElementCreators creators;
    // Made with a null name whichever name was asked for: the document's "Name" follows at load.
    creators.program = [](const vyr::String&) { return vyr::MakeElement<VantorProgram>(); };
    creators.layer = [](const vyr::String&) { return vyr::MakeElement<VantorLayer>(); };
    creators.keygroup = [](const vyr::String&) { return vyr::MakeElement<VantorKeygroup>(); };
    creators.scriptProcessor = [](const vyr::String&) { return std::make_shared<vyr::ScriptProcessor>(); };
    return creators;
}
} // namespace tzr
