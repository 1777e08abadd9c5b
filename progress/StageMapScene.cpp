/*
 * Builds and runs a zoomable stage map: saved statuses become markers in one container, and
 * touches move that container or start a stage. The corner given by getMapPosition, the zoom in
 * m_zoomScale and the result of scaleOffset together tell where the map lies, and the edge rules,
 * the tap test and the glide after a pinch work from them. The touch handlers move the map without
 * minding its edges, and update pulls it back on each frame. init must copy the positions and size
 * the container before setUpStages runs, because placing and centring the markers needs both.
 */
#include "progress/StageMapScene.hpp"

#include <cmath>
#include <string>

#include "engine/Director.hpp"
#include "engine/Log.hpp"
#include "engine/MoveTo.hpp"
#include "engine/Sprite.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/Touch.hpp"
#include "online/AdvertisementManager.hpp"
#include "online/CommonFunction.hpp"
#include "progress/Stage.hpp"
#include "progress/StageStatus.hpp"
#include "screen/AudioManager.hpp"
#include "screen/Game.hpp"
#include "screen/ScreenNavigator.hpp"
#include "screen/Util.hpp"
#include "store/UserEncryptionUtil.hpp"

using engine::Vec2;

namespace {

// Marker positions along the path, stage 1 first, in the container's
// coordinates.
constexpr std::array<Vec2, Util::kStageCount> kStagePositions{{
    {1250, 250},  {1450, 250},  {1640, 245},  {1840, 180},  {2020, 250},  {2220, 200},
    {2320, 350},  {2260, 500},  {2240, 650},  {2100, 750},  {2060, 880},  {1890, 770},
    {1790, 660},  {1680, 540},  {1650, 370},  {1480, 360},  {1300, 375},  {1290, 490},
    {1430, 470},  {1550, 590},  {1660, 690},  {1690, 820},  {1640, 950},  {1530, 1050},
    {1370, 1085}, {1230, 810},  {1250, 670},  {1180, 540},  {1060, 470},  {980, 350},
    {840, 360},   {790, 470},   {630, 470},   {620, 360},   {460, 370},   {420, 510},
    {300, 550},   {285, 670},   {310, 820},   {420, 920},   {530, 1040},  {540, 1160},
    {510, 1275},  {470, 1400},  {550, 1500},  {660, 1400},  {655, 1270},  {690, 1150},
    {820, 1120},  {835, 1000},  {905, 855},   {1040, 890},  {1080, 1010}, {1150, 1110},
    {1280, 1200}, {1270, 1340}, {1250, 1450}, {1380, 1520}, {1480, 1450}, {1450, 1330},
    {1480, 1210}, {1590, 1150}, {1720, 1130}, {1770, 1020}, {1880, 960},  {2000, 1030},
    {1990, 1150}, {2110, 1170}, {2160, 1270}, {2150, 1390}, {2090, 1490}, {2000, 1600},
    {1890, 1650}, {1770, 1670}, {1650, 1640}, {1530, 1590}, {1410, 1630}, {1290, 1595},
    {1180, 1540}, {1050, 1530},
}};

constexpr const char* kMapMusic = "sounds/V708-08.mp3";
constexpr const char* kClickSound = "sounds/S232-03.mp3";

float distance(const Vec2& a, const Vec2& b) {
    return (a - b).length();
}

// The saved status as the map uses it: absent is Locked, and a value that is
// no status at all is logged and taken as Locked too.
int readStatus(int stage) {
    const std::string key = UserEncryptionUtil::stageKey("KEY_STAGE_STATUS", stage);
    // Saturating read: an overlong tampered number must not wrap into a status.
    const int status = UserEncryptionUtil::get(key, Locked);
    // The test relies on the statuses being the unbroken run 0 to 2. A stored 3 or -1 ends up
    // Locked, and so would a new status above Cleared until this bound is raised.
    if (status < Locked || status > Cleared) {
        engine::Log::print("stage %d: unknown status %d, taken as locked", stage, status);
        return Locked;
    }
    return status;
}

} // namespace

StageMapScene* StageMapScene::_instance = nullptr;

engine::RefPtr<engine::Scene> StageMapScene::createScene() {
    auto scene = engine::Scene::create();
    auto layer = engine::makeRef<StageMapScene>();
    // The constructor has already registered the layer, so getInstance finds it while init is
    // still building.
    layer->init();
    scene->addChild(layer);
    return scene;
}

StageMapScene* StageMapScene::getInstance() {
    return _instance;
}

StageMapScene::StageMapScene() {
    _instance = this;
}

StageMapScene::~StageMapScene() {
    // A virtual call from a destructor runs this class's own deinit, so an override in a subclass
    // is not reached from here.
    deinit();
}

void StageMapScene::deinit() {
    // A new screen can be constructed before the old one is destroyed. The pointer then belongs to
    // the newer one, and the late deinit of the older must leave it in place.
    if (_instance == this)
        _instance = nullptr;
}

// --- building ------------------------------------------------------------------

bool StageMapScene::init() {
    // getStagePosition reads this copy, so it has to be filled before setUpStages asks for
    // positions.
    m_stagePositions = kStagePositions;
    if (Game* hub = Game::getInstance())
        m_adManager = hub->adManager.get();

    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
        "2.select/tellumbo_select.plist");

    // Scaled about its centre, placed by its lower-left corner. The engine
    // pivots a node on its anchor only when the anchor also places it, so the
    // container is anchored at its centre and every placement goes through
    // setMapPosition, which works in lower-left corners.
    m_container = engine::Layer::create();
    m_container->setIgnoreAnchorPointForPosition(false);
    m_container->setAnchorPoint({0.5f, 0.5f});
    addChild(m_container, Util::LAYER_UI);
    addBackgrounds();
    // Comes after addBackgrounds, because the anchor in points that setMapPosition adds depends on
    // the content size set there.
    setMapPosition({0, 0});

    m_zoomScale = 1.0f;
    scheduleUpdate();
    setTouchMode(engine::TouchMode::AllAtOnce);
    setTouchPriority(0);
    setTouchEnabled(true);

    setUpStages();
    return true;
}

void StageMapScene::addBackgrounds() {
    struct Quarter {
        const char* image;
        int column; // 0 left, 1 right
        int row;    // 0 lower, 1 upper
    };
    static constexpr std::array<Quarter, 4> kQuarters{{
        {"2.select/bg_select_04.png", 1, 0},
        {"2.select/bg_select_03.png", 0, 0},
        {"2.select/bg_select_02.png", 1, 1},
        {"2.select/bg_select_01.png", 0, 1},
    }};
    engine::Size upperLeft;
    for (const Quarter& quarter : kQuarters) {
        auto sprite = engine::Sprite::create(quarter.image);
        const engine::Size size = sprite->getContentSize();
        // Sprites are placed by their centre. With pictures 1000 wide, column 0 is centred at 500
        // and column 1 at 1500, so the two meet at x = 1000. Each picture uses its own size here,
        // so the four join without gaps only if their sizes are equal.
        sprite->setPosition(size.width / 2 + size.width * static_cast<float>(quarter.column),
                            size.height / 2 + size.height * static_cast<float>(quarter.row));
        m_container->addChild(sprite, Util::LAYER_UI);
        if (quarter.column == 0 && quarter.row == 1)
            upperLeft = size;
    }
    m_container->setContentSize({upperLeft.width * 2, upperLeft.height * 2});
}

void StageMapScene::setUpStages() {
    const Vec2 screen = Util::POINT_SCREEN;
    for (auto& marker : m_stages)
        marker->removeFromParent();
    // Dropping the references alone would leave the old markers in the container, which is why
    // each was removed from its parent first.
    m_stages.clear();

    for (int i = 1; i <= Util::kStageCount; ++i) {
        int status = readStatus(i);
        // The first stage is always open.
        if (i == 1 && status == Locked) {
            // The status is also written back, so later reads of this key find Open and not only
            // this marker.
            UserEncryptionUtil::set(UserEncryptionUtil::stageKey("KEY_STAGE_STATUS", 1), Open);
            status = Open;
        }
        const Vec2 position = getStagePosition(i);
        auto marker = Stage::create();
        marker->setPosition(position);
        marker->setUpStage(i, status);
        m_container->addChild(marker, Util::LAYER_UI);
        m_stages.push_back(marker);
        if (status == Open || status == Cleared) {
            // Runs for each open or cleared stage, so the highest one decides both the position
            // and the index; stage 1 makes sure it runs at least once. The formula holds for scale
            // 1. On a 1000 by 600 screen, stage 1 at (1250, 250) gives (-750, 50), and the next
            // keepMapOnScreen lowers y to 0.
            setMapPosition({screen.x / 2 - position.x, screen.y / 2 - position.y});
            m_currentStageIndex = i - 1;
        }
    }

    Stage* current = m_stages[static_cast<std::size_t>(m_currentStageIndex)].get();
    current->showPin();
    // One layer above its neighbours, so that they do not cover the pin and the bubble.
    m_container->reorderChild(current, Util::LAYER_UI + 1);
}

// --- screen --------------------------------------------------------------------

void StageMapScene::onEnter() {
    engine::Layer::onEnter();
    if (AudioManager::loadSoundSettings()) {
        AudioManager::stopBGM();
        AudioManager::playBGM(kMapMusic);
    }
}

void StageMapScene::update(float dt) {
    auto* host = CommonFunction::getInstance();
    if (m_adManager != nullptr)
        m_adManager->tick(dt, this);
    host->hideAdfurikun(1);
    if (m_adManager != nullptr) {
        m_adManager->setcanShowIconAds(false);
        m_adManager->setCanShowBannerAds(true);
    }
    // Drags, zoom changes and the glide set the container without checking edges, so this has to
    // run on every frame.
    keepMapOnScreen();
    host->hideAdfurikun(1);
}

void StageMapScene::keepMapOnScreen() {
    const Vec2 screen = Util::POINT_SCREEN;
    const engine::Size size = m_container->getContentSize();
    const Vec2 offset = scaleOffset();
    Vec2 p = getMapPosition();
    // In this order: lower, upper, right, left edge. Where the map is smaller
    // than the screen the later rule wins.
    if (p.y > offset.y)
        p.y = offset.y;
    // The bounds keep the scaled map's edges at or beyond the screen's. For a map 2000 wide on a
    // screen 1000 wide at scale 1.5, the offset is 500 and x may run from -1500 to 500: at 500 the
    // scaled left edge is at 0, at -1500 the scaled right edge is at 1000.
    if (p.y < (screen.y - size.height) - offset.y)
        p.y = (screen.y - size.height) - offset.y;
    if (p.x < (screen.x - size.width) - offset.x)
        p.x = (screen.x - size.width) - offset.x;
    if (p.x > offset.x)
        p.x = offset.x;
    setMapPosition(p);
}

Vec2 StageMapScene::getMapPosition() const {
    return m_container->getPosition() - m_container->getAnchorPointInPoints();
}

void StageMapScene::setMapPosition(const Vec2& lowerLeft) {
    m_container->setPosition(lowerLeft + m_container->getAnchorPointInPoints());
}

Vec2 StageMapScene::scaleOffset() const {
    const engine::Size size = m_container->getContentSize();
    const float s = m_zoomScale;
    // Scaling about the centre spreads the growth evenly, so the drawn corner is the map position
    // minus this offset. It is zero at scale 1 and negative below it: 1000 wide at 0.8 gives -100.
    return {(s * size.width - size.width) / 2, (s * size.height - size.height) / 2};
}

void StageMapScene::scale(float factor) {
    // Changes the node only. scaleOffset reads m_zoomScale, so a caller has to keep that equal to
    // the factor, as pinch does.
    m_container->setScale(factor);
}

bool StageMapScene::endPinching() {
    if (!m_pinching)
        return false;
    const Vec2 screen = Util::POINT_SCREEN;
    const Vec2 stage = getStagePosition(m_currentStageIndex + 1);
    const Vec2 offset = scaleOffset();
    const float s = m_zoomScale;
    // The stage's drawn point is position - offset + stage * s; setting that to the screen's
    // centre and solving for position gives this target. At scale 1 it equals the centring in
    // setUpStages.
    const Vec2 target{screen.x / 2 - stage.x * s + offset.x, screen.y / 2 - stage.y * s + offset.y};
    m_container->runAction(
        engine::MoveTo::create(kGlideSeconds, target + m_container->getAnchorPointInPoints()));
    m_pinching = false;
    return true;
}

// --- touches -------------------------------------------------------------------

void StageMapScene::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    if (touches.empty())
        return;
    const Vec2 point = touches.front()->getLocation();
    m_lastTouch = point;
    m_dragged = false;
    if (!m_firstDown) {
        m_firstStart = point;
        m_firstDown = true;
    } else if (!m_secondDown) {
        m_secondStart = point;
        m_secondDown = true;
    } else {
        // A third touch while two are down clears both flags, and moves are then ignored until
        // another touch begins.
        m_firstDown = false;
        m_secondDown = false;
    }
}

void StageMapScene::onTouchesMoved(const std::vector<engine::Touch*>& touches) {
    if (!m_firstDown || touches.empty())
        return;
    if (touches.size() == 2) {
        pinch(*touches[0], *touches[1]);
        return;
    }
    if (m_pinching)
        return;
    engine::Log::print("didTouch 0:%d %d", m_firstDown ? 1 : 0, m_secondDown ? 1 : 0);
    // With two fingers down but only one reported as moving, the map must not be dragged.
    if (m_firstDown && m_secondDown)
        return;
    drag(touches.front()->getLocation());
}

void StageMapScene::pinch(const engine::Touch& a, const engine::Touch& b) {
    m_pinching = true;
    // The finger still down after the pinch has ended must not tap a marker.
    m_dragged = true;
    const float now = distance(a.getLocation(), b.getLocation());
    const float atStart = distance(m_firstStart, m_secondStart);
    // The start distance stays fixed during a pinch, so the scale keeps
    // changing while the fingers stay apart from it.
    float next = m_container->getScale() + (now - atStart) * kPinchRate;
    if (next < kMinScale)
        next = kMinScale;
    else if (next >= kMaxScale)
        next = kMaxScale;
    // Fingers 100 units further apart than at the start add 0.03 per move event, so 1.0 becomes
    // 1.03, then 1.06, up to the limit.
    m_zoomScale = next;
    scale(next);
}

void StageMapScene::drag(const Vec2& current) {
    const float dx = m_lastTouch.x - current.x;
    const float dy = m_lastTouch.y - current.y;
    if (dx == 0 && dy == 0)
        return;
    // Inside the dead zone the last point is kept, so slow moves add up.
    if (std::fabs(dx) < kDragDeadZone && std::fabs(dy) < kDragDeadZone)
        return;
    const Vec2 p = getMapPosition();
    // The map follows the finger: going from x = 100 to 110 gives dx = -10, and the map moves
    // right by 10.
    setMapPosition({p.x - dx, p.y - dy});
    m_lastTouch = current;
    m_dragged = true;
}

void StageMapScene::onTouchesEnded(const std::vector<engine::Touch*>& touches) {
    // Any release clears both flags, so a finger still held cannot drag until a new touch begins.
    m_firstDown = false;
    m_secondDown = false;
    for (const engine::Touch* touch : touches) {
        // The release that ends a pinch only starts the glide; the other touches of the same event
        // are skipped.
        if (endPinching())
            return;
        if (m_dragged)
            continue;
        const Stage* marker = markerAt(touch->getLocation());
        if (marker == nullptr || marker->getStatus() == Locked)
            continue;
        startStage(*marker);
        return;
    }
}

Stage* StageMapScene::markerAt(const Vec2& touch) const {
    const Vec2 p = getMapPosition();
    const Vec2 offset = scaleOffset();
    const float s = m_zoomScale;
    // Turns the touch into scaled map coordinates. While the map position is at or below the
    // offset, the absolute value is the length of map hidden beyond the left edge. The marker's
    // centre is scaled to match, but the box around it keeps the unscaled content size.
    const float x = touch.x + std::fabs(p.x - offset.x);
    const float y = touch.y + std::fabs(p.y - offset.y);
    for (const auto& marker : m_stages) {
        const Vec2 at = getStagePosition(marker->getStageNumber());
        const engine::Size size = marker->getContentSize();
        if (at.x * s - size.width / 2 < x && x < at.x * s + size.width / 2 &&
            at.y * s - size.height / 2 < y && y < at.y * s + size.height / 2)
            return marker.get();
    }
    return nullptr;
}

void StageMapScene::startStage(const Stage& marker) {
    AudioManager::playEff(kClickSound);
    // Stored before the switch, so the chosen number is already in place when the next screen is
    // shown.
    UserEncryptionUtil::set("KEY_SELECTED_STAGE", marker.getStageNumber());
    ScreenNavigator::show(ScreenNavigator::Screen::Game);
}

// --- queries -------------------------------------------------------------------

Vec2 StageMapScene::getStagePosition(int stage) const {
    // An out-of-range stage gives a default point and no error, so callers must pass a valid
    // number.
    if (stage < 1 || stage > Util::kStageCount)
        return {};
    return m_stagePositions[static_cast<std::size_t>(stage - 1)];
}

Vec2 StageMapScene::getMarkerWorldPosition(int stage) const {
    const Vec2 at = getStagePosition(stage);
    const Vec2 p = getMapPosition();
    const Vec2 offset = scaleOffset();
    const float s = m_zoomScale;
    // Adding the same absolute values back in markerAt yields the scaled centre again, so both
    // formulas must change together.
    return {at.x * s - std::fabs(p.x - offset.x), at.y * s - std::fabs(p.y - offset.y)};
}

Stage* StageMapScene::getStage(int stage) const {
    // Checked against the markers that exist, so the result is null for every number before
    // setUpStages has filled the list.
    if (stage < 1 || stage > static_cast<int>(m_stages.size()))
        return nullptr;
    return m_stages[static_cast<std::size_t>(stage - 1)].get();
}
