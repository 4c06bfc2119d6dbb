/*
 * Puts the product's creators into a factory: three existing records are replaced and one is
 * added, with a process-wide flag limiting this to one completed run on the shared factory.
 */
#include "Vyr/Engine/Elements/ElementFactoryProductTypes.h"

#include "Vyr/Engine/Elements/ElementFactory.h"

#include <mutex>

namespace vyr
{
void InstallProductElementTypes(ElementFactory& factory, const ProductElementCreators& creators)
{
    factory.Replace(ElementTypeInfo(String("Program"), creators.program));
    factory.Replace(ElementTypeInfo(String("Layer"), creators.layer));
    factory.Replace(ElementTypeInfo(String("Keygroup"), creators.keygroup));
    factory.Register(ElementTypeInfo(String("ScriptProcessor"), String("Script Processor"),
                                     creators.scriptProcessor, ElementKind::EventProcessor, kUncategorised,
                                     false));
}

bool InstallProductElementTypesOnce(const ProductElementCreators& creators)
{
    static std::once_flag installed;
    bool didInstall = false;
    // The result is local to each call, so a caller that only waited returns false. If the
    // installation throws, the flag stays unset and the next caller tries again.
    std::call_once(installed,
                   [&]
                   {
                       InstallProductElementTypes(ElementFactory::Instance(), creators);
                       didInstall = true;
                   });
    return didInstall;
}
} // namespace vyr
