#pragma once

#include "Vyr/UI/Binding/EngineProxy.h"

#include <memory>

namespace vyr
{
/** One registration of (path, element callback): called with the element each time its node binds.
    Shared between its node and the engine proxy's registration map.

    Threads: message thread. */
class EngineProxy::ElementBoundListener
    : public std::enable_shared_from_this<EngineProxy::ElementBoundListener>
{
  public:
    ElementBoundListener(const String& path, ElementCallback callback);
    virtual ~ElementBoundListener();

    ElementBoundListener(const ElementBoundListener&) = delete;
    ElementBoundListener& operator=(const ElementBoundListener&) = delete;

    virtual void ElementBound(Element* element);

    /** The registration is gone: nothing more is done for it, also when a pass still holds the record. */
    virtual void Detach();
    bool IsDetached() const noexcept { return detached; }

    const String& GetPath() const noexcept { return path; }

  protected:
    String path;
    ElementCallback callback;
    bool detached = false;
};

/** One registration of (path, parameter id, element callback, parameter callback): follows the parameter
    of the element its node is bound to, under the id as that element resolves it.

    Threads: message thread. */
class EngineProxy::ElementParameterChangeListener : public EngineProxy::ElementBoundListener, public Trackable
{
  public:
    ElementParameterChangeListener(const String& path, ElementCallback elementCallback, ElementNode& node,
                                   unsigned int parameterId, ParameterCallback parameterCallback);
    ~ElementParameterChangeListener() override;

    /** Tells the view, then moves its parameter connection to the new element's resolved id. */
    void ElementBound(Element* element) override;
    /** Cuts the parameter connection and lets go of the node. */
    void Detach() override;

    unsigned int GetResolvedId() const noexcept { return resolvedId; }
    unsigned int GetParameterId() const noexcept { return parameterId; }

  private:
    void OnParameterChanged(const Element& source, unsigned int id);
    void ReleaseConnection();

    ElementNode* node;
    unsigned int resolvedId;
    unsigned int parameterId;
    ParameterCallback parameterCallback;
    Element* element = nullptr;
};
} // namespace vyr
