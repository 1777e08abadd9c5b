#pragma once

#include <new>
#include <utility>

namespace engine {

// A process-wide object that is made on first use and never destroyed: what
// runs at exit, a signal handler or a late host call included, still finds
// it whole, whatever order the statics go in. The storage is the holder's
// own, so nothing is left to free.
template <class T> class Immortal {
public:
    template <class... Args> explicit Immortal(Args&&... args) {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;
    ~Immortal() = default;

    T& get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }
    T* operator->() { return &get(); }
    T& operator*() { return get(); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

} // namespace engine
