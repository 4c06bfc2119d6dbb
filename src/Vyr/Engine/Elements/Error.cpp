/*
 * Copies the three texts of an error; the attachment starts out null.
 */
#include "Vyr/Engine/Elements/Error.h"

namespace vyr
{
Error::Error(const String& sourceText, const String& detailText, const String& contextText)
    : source(sourceText), detail(detailText), context(contextText)
{
}

Error::~Error() = default;
} // namespace vyr
