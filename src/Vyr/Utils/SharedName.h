#pragma once

#include "Vyr/Utils/String.h"

#include <boost/flyweight/factory_tag.hpp>
#include <boost/flyweight/flyweight.hpp>
#include <boost/flyweight/refcounted.hpp>
#include <boost/flyweight/simple_locking.hpp>
#include <boost/flyweight/static_holder.hpp>

#include <atomic>
#include <cstddef>
#include <functional>
#include <set>
#include <utility>

namespace vyr
{
namespace detail
{
// Entries of the name table; atomic so that it can be read without the registry mutex.
inline std::atomic<std::size_t> sharedNameCount{0};

// The process-wide table of names: an ordered set keyed by the text. Only ever touched under the
// flyweight's registry mutex.
template <typename Entry, typename Key>
class SharedNameTable : public boost::flyweights::factory_marker
{
public:
    using Set = std::set<Entry, std::less<Key>>;
    using handle_type = typename Set::const_iterator;
    using entry_type = Entry;

    handle_type insert(const Entry& entry) { return Counted(entries_.insert(entry)); }
    handle_type insert(Entry&& entry) { return Counted(entries_.insert(std::move(entry))); }

    void erase(handle_type h)
    {
        entries_.erase(h);
        sharedNameCount.fetch_sub(1, std::memory_order_relaxed);
    }

    static const Entry& entry(handle_type h) { return *h; }

private:
    handle_type Counted(std::pair<typename Set::iterator, bool> result)
    {
        if (result.second)
            sharedNameCount.fetch_add(1, std::memory_order_relaxed);
        return result.first;
    }

    Set entries_;
};

struct SharedNameTableSpecifier : boost::flyweights::factory_marker
{
    template <typename Entry, typename Key>
    struct apply
    {
        using type = SharedNameTable<Entry, Key>;
    };
};
} // namespace detail

/** An interned name: a handle to the one process-wide, reference-counted entry of its text. Equal texts
    share one entry, so copying and comparing names is as cheap as a pointer; the entry (and its text) goes
    with its last handle.

    Entries are keyed by String's ordering, in which null and empty are one text: whichever of the two is
    interned first is the text that later handles of either read back.

    Threads: any thread. Interning and releasing an entry's last handle take the registry's recursive
    mutex; copying and releasing other handles do not lock. One handle object is used by one thread at a
    time. Interning allocates: never on the audio thread. */
class SharedName
{
public:
    using Flyweight = boost::flyweights::flyweight<
        String, boost::flyweights::factory<detail::SharedNameTableSpecifier>, boost::flyweights::refcounted,
        boost::flyweights::simple_locking, boost::flyweights::static_holder>;

    /** The empty name. */
    SharedName() = default;
    explicit SharedName(const String& text) : name_(text) {}
    explicit SharedName(const char* text) : name_(String(text)) {}

    /** The entry's text, sharing the entry's buffer. */
    const String& Get() const noexcept { return name_.get(); }
    operator const String&() const noexcept { return name_.get(); }
    const char* CStr() const noexcept { return name_.get().CStr(); }

    /** Same entry, which is the same as same text. */
    bool operator==(const SharedName& other) const noexcept { return &name_.get() == &other.name_.get(); }
    /** Text order (String's). */
    bool operator<(const SharedName& other) const noexcept
    {
        return &name_.get() != &other.name_.get() && name_.get() < other.name_.get();
    }

    /** How many distinct names exist in the process. Any thread. */
    static std::size_t GetRegistrySize() noexcept;

private:
    Flyweight name_;
};

namespace detail
{
// Creates the registry before any name defined after this header in any source file: names may be made
// from static initialisers whatever the order in which files initialise.
inline const SharedName::Flyweight::initializer sharedNameRegistryInitializer;
} // namespace detail
} // namespace vyr

template <>
struct std::hash<vyr::SharedName>
{
    std::size_t operator()(const vyr::SharedName& name) const noexcept
    {
        return std::hash<const void*>{}(&name.Get());
    }
};
