#pragma once

#include "Vyr/Engine/Parameters/ParameterInfoBase.h"
#include "Vyr/Engine/Parameters/ParameterTypes.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vyr
{
class String;

/** An element's parameter bindings, owned and kept sorted by id so that lookups are binary searches.
    Changed on the message thread or by a loader holding the element's lock; read by the audio thread
    (lookups neither allocate nor lock). */
class ParameterInfoList
{
public:
    ParameterInfoList() = default;
    ParameterInfoList(const ParameterInfoList&) = delete;
    ParameterInfoList& operator=(const ParameterInfoList&) = delete;

    /** Adds bindings made by an element's constructor, then sorts all by id. Throws std::invalid_argument
        for a null binding or an id already bound (and then adds none of them). */
    void AddAll(std::vector<std::unique_ptr<ParameterInfoBase>> infos);
    /** Inserts one binding at its place. Throws std::invalid_argument for a null binding or an id already
        bound. Returns the binding. */
    ParameterInfoBase& Add(std::unique_ptr<ParameterInfoBase> info);
    /** Takes the binding of exactly that id out of the list; null when there is none. */
    std::unique_ptr<ParameterInfoBase> Remove(ParameterId id);

    /** The binding of exactly that id, or null. */
    ParameterInfoBase* Find(ParameterId id) const noexcept;
    /** The id of the first binding (in id order) whose description's name equals the text byte for byte;
        0 when none does. */
    ParameterId FindIdByName(const char* name) const noexcept;

    std::size_t Size() const noexcept { return infos_.size(); }
    bool IsEmpty() const noexcept { return infos_.empty(); }
    /** The binding at a position in id order; the position must be below Size. */
    ParameterInfoBase& At(std::size_t position) const noexcept { return *infos_[position]; }

    auto begin() const noexcept { return infos_.begin(); }
    auto end() const noexcept { return infos_.end(); }

private:
    std::vector<std::unique_ptr<ParameterInfoBase>>::const_iterator LowerBound(ParameterId id) const noexcept;

    std::vector<std::unique_ptr<ParameterInfoBase>> infos_;
};
} // namespace vyr
