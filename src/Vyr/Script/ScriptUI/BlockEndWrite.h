#pragma once

namespace vyr::ScriptUI
{
/** A change a widget keeps for the end of the script's block, to hand to the view once however often the
    block made it (WidgetManager::DeferToBlockEnd). Threads: the script's. */
class BlockEndWrite
{
  public:
    /** Hands the change on; false when it must wait for the next block's end. */
    virtual bool FlushAtBlockEnd() noexcept = 0;

  protected:
    ~BlockEndWrite() = default;
};
} // namespace vyr::ScriptUI
