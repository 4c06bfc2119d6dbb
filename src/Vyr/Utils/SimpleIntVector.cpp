#include "Vyr/Utils/SimpleIntVector.h"

#include <limits>
#include <stdexcept>

namespace vyr
{
void SimpleIntVector::Reserve(uint32_t count)
{
    // libstdc++'s reserve allocates exactly the count asked for, so owners that reserve up front know the
    // size of the block.
    values_.reserve(count);
}

void SimpleIntVector::PushBack(int32_t value)
{
    // Sizes are 32-bit.
    if (values_.size() == std::numeric_limits<uint32_t>::max())
        throw std::length_error("SimpleIntVector is full");
    values_.push_back(value);
}
} // namespace vyr
