#pragma once

#include "Vyr/Utils/String.h"

namespace vyr
{
class BasicSynthElement;
}

namespace tzr
{
/** How many aux effects a loaded program has and how many sends its program, layers and keygroups have:
    one send per aux effect of the program (and of the multi above it). */
inline constexpr int kProductAuxCount = 4;

/** Sends from each level, formed with the send's number: from the router, ".." is its owner. */
inline constexpr const char* kLayerSendDestination = "../../Aux%1";
inline constexpr const char* kKeygroupSendDestination = "../../../Aux%1";
/** A program's sends reach the multi's aux effects, over its part. */
inline constexpr const char* kProgramSendDestination = "../../../Aux%1";

/** Appends silent bus routers ("AuxSend" and a free number) until the element has kProductAuxCount; the
    n-th router (from 0) is sent to the destination formed with n. Routers it already has stay as loaded.
    Threads: message thread or a loader holding the element's lock. */
void TopUpAuxSends(vyr::BasicSynthElement& element, const char* destinationTemplate);

/** Appends aux effects ("Aux" and a free number, shown under that name) until the element has
    kProductAuxCount. Threads: as TopUpAuxSends. */
void TopUpAuxEffects(vyr::BasicSynthElement& element);
} // namespace tzr
