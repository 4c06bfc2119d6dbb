/*
 * Gives the loudness meter its type record, built once on the first request from start-up, the
 * constructor or the accessor; the type registers no parameter ids of its own.
 */
#include "Vyr/Effects/Analysis/LoudnessMeter.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
std::once_flag loudnessMeterRegistered;
std::unique_ptr<ElementTypeInfo> loudnessMeterRecord;
} // namespace

void LoudnessMeter::RegisterParameters()
{
    std::call_once(loudnessMeterRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       loudnessMeterRecord = std::make_unique<ElementTypeInfo>(
                           MakeAnalyzerTypeRecord<LoudnessMeter>("LoudnessMeter"));
                   });
}

const ElementTypeInfo& LoudnessMeter::GetTypeRecord()
{
    RegisterParameters();
    return *loudnessMeterRecord;
}

LoudnessMeter::LoudnessMeter(const String& elementName) : AnalysisElement("LoudnessMeter", elementName)
{
    RegisterParameters();
    SetDisplayType("Loudness Meter");
    // The empty table matches a type that has no ids of its own to list.
    SetGenericIdTable({});
}
} // namespace vyr
