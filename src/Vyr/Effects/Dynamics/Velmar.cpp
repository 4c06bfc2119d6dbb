#include "Vyr/Effects/Dynamics/Velmar.h"

#include <mutex>

namespace vyr
{
namespace
{
MaximizerIds velmarIds{};
std::once_flag velmarRegistered;
} // namespace

void Velmar::RegisterParameters()
{
    std::call_once(velmarRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       velmarIds = RegisterMaximizerParameters("Velmar");
                   });
}

const MaximizerIds& Velmar::GetIds() noexcept
{
    return velmarIds;
}

std::shared_ptr<Element> Velmar::Create(const String& elementName)
{
    return std::make_shared<Velmar>(elementName);
}

Velmar::Velmar(const String& elementName)
    : LookaheadMaximizer(String("Velmar"), elementName, (RegisterParameters(), velmarIds))
{
    SetGenericIdTable({velmarIds[0], velmarIds[2], velmarIds[1], velmarIds[3], velmarIds[4], velmarIds[5],
                       velmarIds[6], velmarIds[7]});
}
} // namespace vyr
