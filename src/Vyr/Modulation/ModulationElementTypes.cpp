#include "Vyr/Modulation/ModulationElementTypes.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Modulation/AHD.h"
#include "Vyr/Modulation/DAHDSR.h"

#include <memory>
#include <mutex>

namespace vyr
{
void RegisterModulationElementTypes()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            MultiPointEnvelope::RegisterParameters();
            DAHDSR::RegisterParameters();
            AHD::RegisterParameters();

            ElementFactory& factory = ElementFactory::Instance();
            // Made with a null name whichever name was asked for: the document's "Name" follows at load.
            factory.SetCreator(String("DAHDSR"), [](const String&) { return std::make_shared<DAHDSR>(); });
            factory.SetCreator(String("AHD"), [](const String&) { return std::make_shared<AHD>(); });
        });
}
} // namespace vyr
