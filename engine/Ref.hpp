#pragma once

namespace engine {

// Intrusive reference count for scene nodes, actions, textures and frames.
// A new object starts with one reference, which the creating RefPtr adopts
// (see makeRef / adoptRef in RefPtr.hpp). Nothing outside RefPtr calls
// retain/release by hand.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain() const { ++m_referenceCount; }
    void release() const;
    [[nodiscard]] int getReferenceCount() const { return m_referenceCount; }

protected:
    Ref() = default;
    virtual ~Ref();

private:
    mutable int m_referenceCount = 1;
};

} // namespace engine
