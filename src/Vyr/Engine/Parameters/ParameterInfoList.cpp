#include "Vyr/Engine/Parameters/ParameterInfoList.h"

#include "Vyr/Engine/Parameters/ParameterDescriptionBase.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vyr
{
namespace
{
bool IdLess(const std::unique_ptr<ParameterInfoBase>& a, const std::unique_ptr<ParameterInfoBase>& b) noexcept
{
    return a->GetId() < b->GetId();
}
} // namespace

void ParameterInfoList::AddAll(std::vector<std::unique_ptr<ParameterInfoBase>> infos)
{
    // Everything is checked before the list changes, so a refused call leaves it as it was.
    std::vector<ParameterId> ids;
    ids.reserve(infos_.size() + infos.size());
    for (const auto& info : infos)
    {
        if (!info)
            throw std::invalid_argument("null parameter binding");
        ids.push_back(info->GetId());
    }
    for (const auto& info : infos_)
        ids.push_back(info->GetId());
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end())
        throw std::invalid_argument("parameter id bound twice");

    infos_.reserve(infos_.size() + infos.size());
    for (auto& info : infos)
        infos_.push_back(std::move(info));
    std::sort(infos_.begin(), infos_.end(), IdLess);
}

ParameterInfoBase& ParameterInfoList::Add(std::unique_ptr<ParameterInfoBase> info)
{
    if (!info)
        throw std::invalid_argument("null parameter binding");
    const auto place = LowerBound(info->GetId());
    if (place != infos_.end() && (*place)->GetId() == info->GetId())
        throw std::invalid_argument("parameter id bound twice");
    return **infos_.insert(place, std::move(info));
}

std::unique_ptr<ParameterInfoBase> ParameterInfoList::Remove(ParameterId id)
{
    const auto place = LowerBound(id);
    if (place == infos_.end() || (*place)->GetId() != id)
        return nullptr;
    const auto position = infos_.begin() + (place - infos_.cbegin());
    std::unique_ptr<ParameterInfoBase> removed = std::move(*position);
    infos_.erase(position);
    return removed;
}

ParameterInfoBase* ParameterInfoList::Find(ParameterId id) const noexcept
{
    const auto place = LowerBound(id);
    if (place == infos_.end() || (*place)->GetId() != id)
        return nullptr;
    return place->get();
}

ParameterId ParameterInfoList::FindIdByName(const char* name) const noexcept
{
    if (name == nullptr)
        return 0;
    for (const auto& info : infos_)
    {
        if (std::strcmp(info->GetDescriptionBase().name.CStr(), name) == 0)
            return info->GetId();
    }
    return 0;
}

std::vector<std::unique_ptr<ParameterInfoBase>>::const_iterator ParameterInfoList::LowerBound(ParameterId id) const noexcept
{
    return std::lower_bound(infos_.begin(), infos_.end(), id,
                            [](const std::unique_ptr<ParameterInfoBase>& info, ParameterId wanted) {
                                return info->GetId() < wanted;
                            });
}
} // namespace vyr
