#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/Utils/String.h"

#include <utility>
#include <vector>

namespace vyr
{
class Element;

/** What a view is told when the element at one of its paths changes; valid during the call only. */
struct ElementChange
{
    const String& path;
    /** The element now at the path; null when none is. */
    Element* element;
};

/** A bound parameter's current value, read when it changed; valid during the call only. */
template <typename T> struct ParameterChange
{
    const String& path;
    /** As the element resolves it. */
    unsigned id;
    T value;
    /** The element's read error: 0 read, non-zero otherwise (a proxy whose matches disagree). */
    int error;
};

/*  Base of every view that follows element paths. The engine proxy calls ElementChanged at once on Bind
    (when an element is there) and whenever the element at a bound path is found, replaced or removed. The
    destructor removes every registration, so no callback reaches a dead view.

    Threads: message thread. */
class ElementView
{
  public:
    explicit ElementView(EngineProxy& proxy) : engineProxy(proxy) {}
    virtual ~ElementView();

    ElementView(const ElementView&) = delete;
    ElementView& operator=(const ElementView&) = delete;

    void Bind(const String& path);
    void Unbind(const String& path);
    void UnbindAll();

    EngineProxy& GetEngineProxy() const noexcept { return engineProxy; }

  protected:
    virtual void ElementChanged(const ElementChange&) {}
    EngineProxy::ElementCallback GetElementCallback() { return {this, &ElementView::OnElementBound}; }

  private:
    void OnElementBound(const String& path, Element* element);

    EngineProxy& engineProxy;
    std::vector<String> boundPaths;
};

/*  An element view that also follows parameters of the elements at its paths: each change is read and
    handed to the typed slot of the parameter's type.

    Threads: message thread. */
class ElementParameterView : public ElementView
{
  public:
    explicit ElementParameterView(EngineProxy& proxy) : ElementView(proxy) {}
    ~ElementParameterView() override;

    /** ElementChanged runs at once when an element is at the path; ParameterChanged only on later changes. */
    void BindParameter(const String& path, unsigned id);
    void UnbindParameter(const String& path, unsigned id);

    /** Reads the parameter by its registered type and calls the typed slot; ids of no value type call nothing. */
    virtual void ParameterChanged(const String& path, const Element& element, unsigned id);

  protected:
    virtual void FloatParameterChanged(const ParameterChange<float>&) {}
    virtual void IntParameterChanged(const ParameterChange<int>&) {}
    virtual void BoolParameterChanged(const ParameterChange<bool>&) {}
    virtual void StringParameterChanged(const ParameterChange<String>&) {}

  private:
    EngineProxy::ParameterCallback GetParameterCallback()
    {
        return {this, &ElementParameterView::OnParameterChanged};
    }
    void OnParameterChanged(const String& path, const Element& element, unsigned id)
    {
        ParameterChanged(path, element, id);
    }

    std::vector<std::pair<String, unsigned>> parameterBindings;
};

/*  Follows exactly one path and keeps the element found there.

    Threads: message thread. */
class SimpleElementView : public ElementView
{
  public:
    explicit SimpleElementView(EngineProxy& proxy) : ElementView(proxy) {}

    /** Follows newPath (again, when it is the followed one); a view that loses its element hears of it. */
    virtual void SetPath(const String& newPath);
    virtual void ClearPath();

    const String& GetPath() const noexcept { return followedPath; }
    Element* GetElement() const noexcept { return element; }

  protected:
    /** Stores the element; overrides call it first. */
    void ElementChanged(const ElementChange& change) override { element = change.element; }

  private:
    String followedPath;
    Element* element = nullptr;
};

/*  Follows exactly one parameter of the element at one path; the parameter widgets derive from it. A
    generic "Param%1" id is resolved on the element found, whose own id is then read and written.

    Threads: message thread. */
class SimpleElementParameterView : public ElementParameterView
{
  public:
    explicit SimpleElementParameterView(EngineProxy& proxy) : ElementParameterView(proxy) {}

    /** Binds (path, id) in place of the current binding; a view that loses its element hears of it. */
    virtual void SetParameter(const String& newPath, unsigned id);
    void ClearParameter();
    /** Binds straight to an element no path reaches (one outside the engine tree, such as an effect made for
        an offline render) and shows its value; the view then reads and writes it as if found at its path. */
    void AttachElement(Element* element);
    /** The current value to the typed slot. Only while an element is bound. */
    void Refresh();
    float GetFloatValue() const;
    int GetIntValue() const;

    const String& GetPath() const noexcept { return path; }
    unsigned GetResolvedId() const noexcept { return resolvedId; }
    ParameterType GetTypeTag() const noexcept { return typeTag; }
    Element* GetElement() const noexcept { return element; }

  protected:
    /** Stores the element and its parameter's type; overrides call it first. */
    void ElementChanged(const ElementChange& change) override;

  private:
    String path;
    unsigned resolvedId = 0;
    unsigned requestedId = 0;
    ParameterType typeTag = ParameterType::NotRegistered;
    Element* element = nullptr;
};
} // namespace vyr
