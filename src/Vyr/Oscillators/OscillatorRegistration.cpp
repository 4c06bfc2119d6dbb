#include "Vyr/Oscillators/OscillatorRegistration.h"

#include "Vyr/Engine/ElementFactory.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Oscillators/Oscillator.h"

#include <memory>
#include <mutex>

namespace vyr
{
void RegisterOscillatorElementTypes()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       Oscillator::RegisterParameters();
                       NoiseOscillator::RegisterParameters();

                       ElementFactory& factory = ElementFactory::Instance();
                       factory.SetCreator(String("NoiseOscillator"),
                                          [](const String&) { return std::make_shared<NoiseOscillator>(); });
                   });
}
} // namespace vyr
