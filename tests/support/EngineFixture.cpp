/*
 * Resets the engine before and after a test and points its writable path at the scratch directory.
 * SetUp resets first because the reset itself overwrites that path.
 */
#include "tests/support/EngineFixture.hpp"

#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/View.hpp"
#include "tests/support/EngineReset.hpp"

namespace testsupport {

void EngineFixture::SetUp() {
    EngineReset::all();
    engine::FileUtils::getInstance()->setWritablePath(m_data.path());
}

void EngineFixture::TearDown() {
    EngineReset::all();
}

void EngineFixture::setView(float width, float height) {
    engine::View* view = engine::Director::getInstance()->getView();
    view->setFrameSize(width, height);
    view->setDesignResolutionSize(width, height, engine::ResolutionPolicy::FixedWidth);
}

void EngineFixture::freshStore() const {
    // The store is closed first, so its files are not open when they are removed.
    engine::KeyValueStore::destroyInstance();
    m_data.empty();
}

} // namespace testsupport
