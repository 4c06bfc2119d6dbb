#pragma once

#include "Vyr/Script/Async/AsyncScriptCommand.h"

#include <memory>

struct lua_State;

/** Loads a sample (a sample-based oscillator) or a wave table (a wavetable oscillator) found for a script's
    path. Success when the oscillator holds the new sample (or is purged, so loads it when unpurged), or when
    the path was empty and the sample player dropped its sample. */
class OscillatorLoadSampleCmd final : public vyr::AsyncScriptCommand
{
  public:
    OscillatorLoadSampleCmd(const vyr::script_commands::Issuer& issuer, const std::shared_ptr<vyr::Element>& target,
                            const char* path) noexcept;
    void Execute() override;

  private:
    std::weak_ptr<vyr::Element> processor;
    std::weak_ptr<vyr::Element> oscillator;
    vyr::CommandText path;
};

/** Loads an impulse response found for a script's path into a sampled reverb or a convolver, under the
    effect's lock. Success once a file was found: a file that cannot be read shows its error on the effect. */
class ImpulseResponseLoadCmd final : public vyr::AsyncScriptCommand
{
  public:
    ImpulseResponseLoadCmd(const vyr::script_commands::Issuer& issuer, const std::shared_ptr<vyr::Element>& target,
                           const char* path) noexcept;
    void Execute() override;

  private:
    std::weak_ptr<vyr::Element> processor;
    std::weak_ptr<vyr::Element> effect;
    vyr::CommandText path;
};

namespace vyr::script_commands
{
/** The element methods `loadSample` and `loadImpulse`, added to the class `Element` registered before. */
void RegisterElementLoadCommands(lua_State* state);
/** Their classes, into the table on top of the stack. */
void RegisterElementLoadCommandClasses(lua_State* state);
} // namespace vyr::script_commands
