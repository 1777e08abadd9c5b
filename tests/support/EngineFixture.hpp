#pragma once

#include <gtest/gtest.h>

#include "tests/support/TempDir.hpp"

namespace testsupport {

// A test that starts from the engine as a new process has it (EngineReset),
// with the writable directory, and so the store, in a scratch directory of
// its own; the engine is reset again when it ends. Layer fixtures build on
// it and reset the game singletons they own around it.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A view of that frame size laid out at the same design size, fixed width.
    static void setView(float width, float height);
    // Closes the store and empties the data directory: the next use of the
    // store finds nothing saved.
    void freshStore() const;

    TempDir m_data;
};

} // namespace testsupport
