#pragma once

#include <cstddef>
#include <utility>

#include "engine/Ref.hpp"

namespace engine {

// Owning smart pointer over a Ref. Adopting an existing reference and adding a
// new one are two named operations (adoptRef, retainRef) so that call sites
// never pair retain/release by hand.
template <class T> class RefPtr {
public:
    constexpr RefPtr() = default;
    constexpr RefPtr(std::nullptr_t) {}
    RefPtr(const RefPtr& o) : m_ptr(o.m_ptr) { addRef(); }
    RefPtr(RefPtr&& o) noexcept : m_ptr(std::exchange(o.m_ptr, nullptr)) {}
    template <class U> RefPtr(const RefPtr<U>& o) : m_ptr(o.get()) { addRef(); }
    template <class U> RefPtr(RefPtr<U>&& o) noexcept : m_ptr(o.leak()) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& o) {
        RefPtr(o).swap(*this);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept {
        RefPtr(std::move(o)).swap(*this);
        return *this;
    }
    RefPtr& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    void reset() {
        if (T* p = std::exchange(m_ptr, nullptr))
            p->release();
    }
    void swap(RefPtr& o) noexcept { std::swap(m_ptr, o.m_ptr); }

    [[nodiscard]] T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    // Gives up ownership without releasing; used by the converting move.
    [[nodiscard]] T* leak() { return std::exchange(m_ptr, nullptr); }

    // Takes over the reference the caller already holds (a fresh object).
    static RefPtr adopt(T* p) {
        RefPtr r;
        r.m_ptr = p;
        return r;
    }

private:
    void addRef() {
        if (m_ptr)
            m_ptr->retain();
    }
    T* m_ptr = nullptr;
};

template <class T, class U> bool operator==(const RefPtr<T>& a, const RefPtr<U>& b) {
    return a.get() == b.get();
}
template <class T> bool operator==(const RefPtr<T>& a, std::nullptr_t) {
    return !a;
}

template <class T> RefPtr<T> adoptRef(T* p) {
    return RefPtr<T>::adopt(p);
}

template <class T> RefPtr<T> retainRef(T* p) {
    if (p)
        p->retain();
    return RefPtr<T>::adopt(p);
}

// The one place that news a Ref: the fresh object's first reference goes
// straight into the returned pointer.
template <class T, class... Args> RefPtr<T> makeRef(Args&&... args) {
    return adoptRef(new T(std::forward<Args>(args)...));
}

} // namespace engine
