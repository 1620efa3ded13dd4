#pragma once
// The game class, fifth of the game object's chain: the flow from the boot screens through the
// menus to a level and back (the game state), the per-frame tick, focus loss and gain, exit, and
// the state of the whole game. The one instance is a game3d::Game3d, made by create.
//
// Game states (mState, changed only by changeState): 1 boot, 4 publisher splash, 5 title splash,
// 6 menus, 7 level running, 8 level paused.
//
// Threads: create and construction on the start thread; initialize, externalPause and
// externalPauseResume on the main thread under the game-thread lock; everything else on the game
// thread inside a frame. The listener operations come from the online service's threads under its
// callback lock.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Types.h"
#include "connected/HighscoreListener.h"
#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "game/RecordTags.h"
#include "layout/RegionHandler.h"
#include "menu/Menu.h"

namespace connected {
class HighscoreService;
}
namespace core::util {
class Heap;
class Queue;
}  // namespace core::util
namespace platform {
class DataInputStream;
class DataOutputStream;
}  // namespace platform
namespace mathf {
class Matrix44;
class SplineCatmulRom;
class Vector3D;
}  // namespace mathf

namespace game {

class PlayState;

class Game : public menu::Menu,
             public virtual layout::RegionHandler,
             public virtual connected::HighscoreListener {
  public:
    using GraphicsRef = std::shared_ptr<core::graphics::IGXGraphics>;
    using RegionRef = std::shared_ptr<layout::Region>;
    using PlayStateRef = std::shared_ptr<PlayState>;
    // Timeline events: nine ints each (start ms, type, unused, duration, parameters).
    using Timeline = std::shared_ptr<std::vector<core::IntArray>>;

    static constexpr int32_t STATE_BOOT = 1;
    static constexpr int32_t STATE_PUBLISHER = 4;
    static constexpr int32_t STATE_TITLE = 5;
    static constexpr int32_t STATE_MENUS = 6;
    static constexpr int32_t STATE_LEVEL = 7;
    static constexpr int32_t STATE_PAUSED = 8;

    static constexpr int32_t MENU_BOOT = 0;
    static constexpr int32_t MENU_PUBLISHER = 1;
    static constexpr int32_t MENU_TITLE = 2;
    static constexpr int32_t MENU_MAIN = 5;
    static constexpr int32_t MENU_WORLD_MAP = 6;
    static constexpr int32_t MENU_LOCATION = 7;
    static constexpr int32_t MENU_LEVEL_START = 18;
    static constexpr int32_t MENU_IN_LEVEL = 19;
    static constexpr int32_t MENU_PAUSE = 21;

    static constexpr int32_t SPLASH_MILLIS = 3500;
    static constexpr int32_t BOOT_IMAGE = 2165;
    static constexpr int32_t MENU_MUSIC = 2;
    static constexpr int32_t POP_TICKS = 12;
    // Paints of the hint panel's fade in and out.
    static constexpr int32_t HINT_PAINTS = 64;
    // Largest step of the level clock in one tick: a stalled loop never jumps a level.
    static constexpr int32_t MAX_LEVEL_DELTA = 250;

    static constexpr int32_t MENU_DEFINITIONS = 2925;
    static constexpr int32_t TEXT_MAPPING = 2124;
    static constexpr int32_t VISUAL_OPTIONS = 2924;
    static constexpr int32_t CHEATS = 2200;
    static constexpr int32_t SPRITES = 2169;
    static constexpr int32_t FONTS = 1241;
    static constexpr int32_t SOUNDS = 563;
    static constexpr int32_t LEVELS = 2647;
    static constexpr int32_t DANCERS = 2693;
    static constexpr int32_t EVENT_INTS = 9;
    // Deepest nesting of injected sub-timelines; a deeper one is left out.
    static constexpr int32_t MAX_INJECTION_DEPTH = 4;

    // ---- statics (Game_globalStaticCreate / Game_globalStaticDestroy)
    static int32_t TAP_PERSPECTIVE;
    static core::IntArray TAP_KEYS;
    static std::shared_ptr<std::array<bool, 4>> KEYS_PRESSED;
    static int32_t RESULT_SCREEN_MEDAL_WOBBLE_SPEED;
    static int32_t UNLOCKED_CHARACTERS;
    static int32_t UNLOCKED_LOCATIONS;
    static int32_t UNLOCKED_LEVELS;
    static std::optional<core::String> RMS_VERSION;
    static int32_t mPopupPtr;
    static void Game_globalStaticCreate();
    static void Game_globalStaticDestroy();

    // Allocation: every reference null, every number 0. The construction step follows.
    Game();
    ~Game() override;
    const char* getClassTypeName() const override { return "game.Game"; }

    // Makes the one game object, of the concrete class the application installs (game3d::Game3d),
    // runs its construction step and registers it as the game-loop singleton. Without a factory it
    // throws core::Exception.
    static std::shared_ptr<Game> create();
    using Factory = std::function<std::shared_ptr<Game>()>;
    static void setFactory(Factory factory);
    // Second construction step: the menu's, then the defaults and the game's tables.
    virtual void ZELTinvokeconstructor();

    // ---- overrides of the chain
    int64_t currentTimeMillis() override;
    void onExitGame() override;
    void externalPause() override;
    void externalPauseResume() override;
    using menu::Menu::executeAction;
    void executeAction(int32_t word) override;
    bool evaluateCondition(int32_t word) override;
    // The in-level touches: notices, menu, regions, skip, then the tap buttons and drag controls.
    bool handleMultitapEvent(int32_t touchId, int32_t type, int32_t x, int32_t y, int64_t time) override;
    void initialize() override;
    void tick() override;
    void draw(const GraphicsRef& g) override;
    void onFlush() override {}
    void playSound(int32_t id) override { core::GCanvas::playSound(id); }
    WidgetRef getContainerFor(const WidgetRef& root, const WidgetRef& widget) override;
    void languageChanged() override;
    void handleInput() override { menu::Menu::handleInput(); }
    void onMenuCreated(const WidgetRef& root, int32_t menu) override;
    // The menu hooks that shape the menus into the game's screens.
    WidgetRef getSoftkeyArea(const WidgetRef& root) override;
    int32_t getSoftkeyWidgetType(int32_t softkey) override { return softkey == 1 ? 10 : 9; }
    int32_t getTransitionEffect(int32_t from, int32_t to) override;
    bool drawOldMenuFirstOnTransition() override;
    void drawTransition(const GraphicsRef& g, int32_t effect) override;
    // The stage is drawn over whatever lies under it, never blended: a level left backwards
    // cannot fade out over the screen that comes, so it goes under and that screen fades in.
    bool leavesLevelPicture(int32_t effect);
    // A forward change into an achievement's or an unlock's notice.
    bool opensNotice(int32_t effect);
    // A backward change out of such a notice.
    bool closesNotice(int32_t effect);
    // The black of the running cut, 0 (none) to 255 (the screen is black).
    int32_t cutAlpha();
    void onMenuTransitionFinished(int32_t previous, int32_t direction) override;
    void predrawMenu(const GraphicsRef& g, const WidgetRef& root, int32_t menu) override;
    void postDrawMenu(const GraphicsRef& g, const WidgetRef& root, int32_t menu) override;
    void itemDeactivated(const WidgetRef& item) override;
    void itemActivated(const WidgetRef& item) override;
    void itemSelected(const WidgetRef& item) override;
    void onPreMenuChanged(int32_t from, int32_t to) override;
    void onPostMenuChanged(int32_t menu) override;
    // The four record stores, options first; resets the progress and marks the stores ready.
    void initRMS() override;
    // The menu's defaults; after a reset also the game's option defaults and a fresh progress.
    void setInitialOptions(bool reset) override;

    // ---- the operations the game introduces, in slot order. Those of the flow are built here;
    // the others answer their base behaviour (nothing, false, 0 or null) until their concern fills
    // them.
    virtual void setDebugMessage(const std::optional<core::String>& text);
    virtual void postInfoMessage(int32_t id, int32_t image, int32_t text, bool confirmable, int32_t ticks);
    virtual void postInfoMessage(int32_t id, int32_t text);
    virtual void postWarningMessage(int32_t text);
    virtual bool isTaplineActive() { return mPlayState != nullptr && !mTaplineStopped; }
    virtual void onMenuTransitionCompleted() {}
    virtual void checkForLostGame();
    virtual void postResume();
    virtual int32_t getLevelTime() { return mLevelTime; }
    virtual void preloadAnimations() {}
    virtual void startGame(int32_t level, bool resume);
    virtual void unloadLevelData() {}
    virtual void startMusic(int32_t music, int32_t offset, int32_t duration);
    virtual void startTapline(int32_t track, int32_t tapsTable, int32_t start);
    virtual void stopTapline();
    virtual int32_t getPlayerCharacter();
    virtual int32_t getDifficulty() { return mDifficulty; }
    virtual void tickGame();
    virtual void playSound(int32_t id, int32_t position);
    virtual void startDefaultCut(int32_t time) { startCut(time, 1000); }
    virtual void startDefaultCutCentered(int32_t time) { startCut(time - 500, 1000); }
    virtual void checkCountryAchievement(int32_t value, int32_t easyValue, int32_t achievement,
                                         int32_t threshold, int32_t easyAchievement, int32_t easyThreshold);
    virtual void switchTimeline(int32_t table, int32_t start, bool cuts);
    virtual void scheduleTimelineAction(int32_t time, int32_t action);
    virtual bool isSkippable();
    virtual void skipTimeTo(int32_t time);
    virtual Timeline getActiveTimeline() { return mActiveTimeline; }
    virtual bool animationMatchesCharacter(int32_t who, int32_t dancer, int32_t player) {
        return who == 1 ? dancer == player : dancer != player;
    }
    // Hooks of the 3D stage: the camera row, and the dancer's animation or animation list at a
    // level time with an offset in ms (given to its setTimeOffsetInMS).
    virtual void changeCamera(int32_t camera, int32_t duration) {}
    virtual void startAnimationTrack(int32_t dancer, int32_t first, int32_t second, int32_t start,
                                     int32_t offset) {}
    virtual void startAnimation(int32_t dancer, int32_t animation, int32_t start, int32_t offset) {}
    virtual void initAfterLoading();
    virtual void initMenu();
    virtual void lockMenuTextures() {}
    virtual void purgeMenuTextures() {}
    virtual void initHud();
    virtual void onMultiplierChanged(int32_t oldMultiplier, int32_t newMultiplier);
    virtual void postMenuTransitionAction(int32_t action);
    virtual void startOutroTimeLine(int32_t outcome);
    virtual void startOutro(int32_t outcome);
    virtual bool executeDebugActions(int32_t word);
    virtual bool isLocationUnlocked(int32_t location);
    virtual bool isLocationLevelUnlocked(int32_t location, int32_t slot);
    virtual bool isLevelUnlocked(int32_t level);
    virtual bool isCharacterUnlocked(int32_t dancer);
    virtual bool isPerformanceUnlocked(int32_t location, int32_t slot, int32_t dancer) { return true; }
    virtual void resetAllButtons();
    virtual void handleResultScreenDynamicStuff(const GraphicsRef& g);
    virtual RegionRef getLayoutForMenu(int32_t menu);
    virtual void drawHud(const GraphicsRef& g);
    virtual int32_t calculateTapPosition(int32_t row, core::Point& point);
    virtual int32_t calculateTapPosition(core::Point& point, int32_t position, int32_t tapPosition,
                                         int32_t lane);
    virtual void drawGame(const GraphicsRef& g);
    virtual void fillScreen(const GraphicsRef& g, int32_t colour);
    virtual PlayStateRef getPlayState() { return mPlayState; }
    void onRegionStateChanged(const RegionRef& region) override;
    void onPlayerIDChanged(const connected::StringRef& playerID) override;
    void onAchievementsRetrieved(const connected::AchievementArray& achievements) override;
    void onHighscoreRetrieved(int32_t tag, const connected::StringRef& table,
                              const connected::HighscoreArray& scores) override;
    void onReset() override;
    void onFailure(int32_t code, const connected::StringRef& message, int32_t messageID) override;
    void onProgress(int32_t kind, int32_t percent, const connected::StringRef& message,
                    int32_t messageID) override;
    virtual void saveGameState(platform::DataOutputStream& out);
    virtual bool loadGameStateLevel(platform::DataInputStream& in);
    virtual void loadGameState(platform::DataInputStream& in);
    virtual void initAchievementIDs();
    virtual std::optional<core::String> getAchievementStringID(int32_t index);
    virtual int32_t getAchievementIDFromString(const core::String& identifier);
    virtual void processInfoMessages();
    virtual void confirmInfoMessage(int32_t id);
    virtual void drawInfoMessages(const GraphicsRef& g);
    virtual bool isInfoMessageShown();
    virtual bool isConfirmableInfoMessageShown();
    virtual int64_t getCountryScore(int32_t tag);
    virtual int32_t getConnectedCountryRank(int32_t tag);
    virtual int64_t getWorldScore() { return getCountryScore(7); }
    virtual void startupMainMenu();
    virtual void startIntroMusic();
    virtual void insertTimelineTrigger(int32_t time, int32_t action);
    virtual void insertTimelineCut(int32_t time) { insertTimelineCut(time, 1000); }
    virtual void insertTimelineCut(int32_t time, int32_t duration);
    virtual void insertTimelineSkippable(int32_t start, int32_t end);
    virtual core::IntArray findEventByAction(const Timeline& timeline, int32_t type, int32_t from);
    virtual Timeline prepareTimeLine(int32_t table, int32_t start, bool cuts);
    virtual int32_t extractTimelineEvents(const Timeline& timeline, const core::IntArray& ints, int32_t rows,
                                          int32_t offset, bool cuts);
    virtual void insertEvent(const Timeline& timeline, const core::IntArray& event);
    virtual void addCutEvent(const Timeline& timeline, int32_t time);
    virtual void insertVoiceOverEvent(const Timeline& timeline, int32_t time, int32_t sound);
    virtual void addCameraEvent(const Timeline& timeline, int32_t camera, int32_t time);
    virtual int32_t getTimelineForAction(int32_t action);
    virtual void prepareTimelineForAction(const Timeline& timeline, int32_t action, int32_t time,
                                          int32_t duration);
    virtual bool isTimelineInjectionAction(int32_t action);
    virtual void adaptOpenTimelineEvents(const Timeline& timeline, int32_t count, int32_t time,
                                         int32_t duration);
    virtual bool isTimelineActionAdaptable(int32_t type) { return type == 2 || type == 9; }
    virtual int32_t getTimelineDuration(const core::IntArray& ints, int32_t rows);
    virtual int32_t getTimelineEnd(const Timeline& timeline);
    virtual int32_t getCharacterTimeline(int32_t dancer, int32_t column);
    virtual int32_t getPlayerIntroTimeline() { return getCharacterTimeline(getPlayerCharacter(), 3); }
    virtual int32_t getPlayerFailTimeline() { return getCharacterTimeline(getPlayerCharacter(), 4); }
    virtual int32_t getPlayerWinTimeline();
    virtual int32_t getPlayerLoseTimeline() { return getCharacterTimeline(getPlayerCharacter(), 5); }
    virtual int32_t getOpponentIntroTimeline() { return getCharacterTimeline(getOpponentCharacter(), 3); }
    virtual int32_t getOpponentFlashback() { return getCharacterTimeline(getOpponentCharacter(), 7); }
    virtual int32_t getOpponentLoseTimeline() { return getCharacterTimeline(getOpponentCharacter(), 5); }
    virtual int32_t getOpponentWinTimeline() { return getCharacterTimeline(getOpponentCharacter(), 6); }
    virtual int32_t getOpponentCharacter();
    virtual void updateSounds();
    virtual void playCrowdSound(int32_t sound);
    virtual int32_t getSfxVolumeWhileTapping();
    virtual void crowdBoo();
    virtual void crowdCheer();
    virtual void crowdEnthusiastic();
    virtual void startCut(int32_t start, int32_t duration);
    virtual void initiateGameLost();
    virtual void checkReplayAchievements();
    virtual void checkStatisticsAchievements();
    virtual void checkIngameAchievements(bool levelEnded);
    virtual void setAchieved(int32_t achievement);
    virtual void setAchievedSilent(int32_t achievement);
    virtual bool isAchieved(int32_t achievement);
    virtual void evaluateGameResult();
    virtual void updateBattleResultOverlays();
    virtual core::String formatPercentage(int32_t value);
    virtual core::String formatPrecision(int32_t value);
    virtual void updateUnlockables();
    virtual void executeScheduledTimelineActions();
    virtual void doSkip(int32_t target);
    virtual int32_t getEventStart(const Timeline& timeline, int32_t index);
    virtual void executeTimelineAction(const Timeline& timeline, int32_t index);
    virtual void gotoTimelineMarker(const Timeline& timeline, int32_t marker);
    virtual void simulatePerfectGame();
    virtual void evaluateTaps();
    virtual void tapHit(int32_t button, int32_t offset);
    virtual void tapFalse(int32_t button);
    virtual void tapHeld(int32_t millis);
    virtual int32_t getAdrenalineDiscrete(int32_t levels);
    virtual int32_t getActiveDragFactor(int32_t drag);
    virtual void updateTargetDrag(int32_t drag);
    virtual void decayDrag(int32_t drag);
    virtual void updateLocalScore();
    virtual void setRegionWidth(const RegionRef& region, int32_t fullWidth, int32_t fraction);
    virtual void setRegionWidthAbs(const RegionRef& region, int32_t width);
    virtual void updateAdrenalineIntensity();
    virtual void handleHighestMultiplier(int32_t multiplier);
    virtual void updateIngameScore();
    virtual core::String formatScore(int64_t value);
    virtual core::String formatRank(int32_t rank);
    virtual bool isButtonActive(int32_t button);
    virtual int32_t getButtonActivatedBy(int32_t button);
    virtual bool isButtonTapValid(int32_t button);
    virtual void setButtonConsumed(int32_t button, bool consumed);
    virtual void setButtonDragActive(int32_t button, int32_t startRow, int32_t endRow);
    virtual bool isButtonDragActive(int32_t button);
    virtual void resetButtonDrag(int32_t button);
    virtual bool isButtonConsumed(int32_t button);
    virtual int64_t getButtonActivationTime(int32_t button);
    virtual void resetButton(int32_t button);
    virtual int32_t getDragStartIndex(int32_t drag);
    virtual int32_t getDragEndIndex(int32_t drag);
    virtual int32_t getDragActivatedBy(int32_t drag);
    virtual int32_t getDragPositionReal(int32_t drag);
    virtual void setDragPositionDraw(int32_t drag, int32_t position);
    virtual void setDragPositionReal(int32_t drag, int32_t position);
    virtual int32_t getDragPositionDraw(int32_t drag);
    virtual bool isDragActive(int32_t drag);
    virtual bool isDragValid(int32_t drag);
    virtual void resetActiveDrag(int32_t drag);
    virtual void setDragState(int32_t drag, int32_t position, int32_t holder, int64_t time);
    virtual void setDragPosition(int32_t drag, int32_t x, int32_t y, int64_t time);
    virtual void setButtonState(int32_t button, int32_t touchId, int64_t time);
    virtual int32_t getButtonDragIndex(int32_t button);
    virtual RegionRef getButtonRegion(int32_t button);
    virtual void setButtonVisible(int32_t button, bool visible);
    virtual void showTutorial(int32_t step);
    virtual void evaluateTutorial(int32_t step);
    virtual void showLevelStats(int32_t location, int32_t region, int32_t slot);
    virtual void startNextLevel();
    virtual void checkAchievements();
    virtual void postAchievements();
    virtual void checkUnlocks();
    virtual bool isReplayAvailable(int32_t location, int32_t slot);
    virtual bool isReplayAvailable(int32_t level);
    virtual bool isReplayAvailableForCharacter(int32_t location, int32_t slot, int32_t dancer);
    virtual void setDifficulty(int32_t difficulty);
    virtual void startLevelForLocation(int32_t location, int32_t word);
    virtual void preparePreviewStart(int32_t dancer);
    virtual void startLevelPreview(int32_t level, int32_t dancer);
    virtual void startLevelPreviewForLocation(int32_t location, int32_t dancer);
    virtual void unlockLevelInLocation(int32_t location, int32_t slot, bool notify);
    virtual void unlockLocation(int32_t location);
    virtual void unlockCharacter(int32_t dancer);
    virtual void changeState(int32_t state);
    virtual void openLocation(int32_t word);
    virtual void openReplaySelection(int32_t word);
    virtual void openCharacterDetail(int32_t word);
    virtual void setCharacter(int32_t dancer);
    virtual RegionRef findRegionByVisibleCondition(const RegionRef& region, int32_t condition);
    virtual bool handleUIClick(int32_t touchId, int32_t type, int32_t x, int32_t y);
    virtual bool isScrollableMenu(int32_t menu) {
        return menu == 9 || menu == 15 || menu == 23 || menu == 24;
    }
    virtual bool isAutoScrollableMenu(int32_t menu) { return menu == 24; }
    virtual RegionRef pickRegion(int32_t x, int32_t y, int32_t type);
    virtual void deactivateRegion(const RegionRef& region);
    virtual void activateRegion(const RegionRef& region);
    virtual bool activateNearestButton(int32_t touchId, int32_t x, int32_t y, int64_t time);
    virtual void setItemBorder(const WidgetRef& item, bool active, bool refresh);
    virtual void createConfirmResetMenu(const WidgetRef& root);
    virtual void createCharacterDetailMenu();
    virtual void createAchievementsMenu(const WidgetRef& root);
    virtual void createAchievementMenu(const WidgetRef& root);
    virtual void createUnlocksMenu(const WidgetRef& root);
    virtual void createResultsMenu();
    virtual void tickResultsBar();
    virtual void postResultsOnline();
    virtual void createLevelStatsMenu(const WidgetRef& widget);
    virtual void createCheatsMenu(const WidgetRef& root);
    virtual void doStartGame();
    // Posts the achievements, and the scores and country progress of the locations whose results
    // are pending, then saves the cache and the progress.
    virtual void postOnlineProgress();
    // At the main menu: the results a stop left unposted, once signed in.
    void postPendingResults();
    virtual void drawCharacterBlink(const GraphicsRef& g);
    virtual void drawMenuLayout(const GraphicsRef& g, int32_t menu);
    virtual void calculateMenuCameraTarget(core::Rect& rect);
    virtual float getMenuScaleAndTranslation(mathf::Vector3D& point, int32_t menu);
    virtual void drawPopup(const GraphicsRef& g, int32_t menu);
    virtual void getUniformScaleTransformCentered(mathf::Matrix44& m, float scale, float cx, float cy);
    virtual bool isPopup(int32_t menu) {
        return menu == 7 || menu == 9 || menu == 10 || menu == 11 || menu == 13;
    }
    virtual RegionRef getPopupRegion(int32_t menu);
    virtual void drawDebugHud(const GraphicsRef& g);
    virtual int32_t approachValue(int32_t value, int32_t target, int32_t step);
    virtual bool checkIfDragIsValid(int32_t state, int32_t drag);
    virtual void drawBeatLines(const GraphicsRef& g);
    virtual void updateButtonDrags();
    virtual int32_t calculateTapColor(int32_t depth, int32_t colour, bool fadePast);
    virtual void drawForceCountryDetail(const GraphicsRef& g);
    virtual void drawCuts(const GraphicsRef& g);
    virtual void switchPlayer(const std::optional<core::String>& playerId);
    virtual void resetProgress();
    virtual void ensureDefaultProgress();
    virtual std::optional<core::String> getRMSVersion() { return RMS_VERSION; }
    virtual void loadProgress(bool withCache);
    virtual void saveProgress();
    virtual void saveOnlineCache();
    virtual void updateUIStateFromProgress();
    void labelMenuRegions();
    virtual int32_t getLocationMedal(int32_t location);
    virtual int32_t getLocationMedalEasy(int32_t location);
    virtual void updateWorldMedalForLocation(int32_t location);
    virtual void updateCountryDetails(int32_t location);
    virtual void updateConnectedCountryStats(int32_t location);
    virtual bool isHighscoreServiceUsable();
    virtual void updateConnectedWorldStats();
    virtual WidgetRef createHighscoreWidget(int32_t text);
    virtual void updateMedalRegion(const RegionRef& region, int32_t childId, int32_t frame);
    virtual void onWinCheatEntered(int32_t grade);
    virtual void onVideosWatchedCheatEntered();
    virtual int32_t getLocationHighscore(int32_t tag);
    // Posts the score of location tag and the world's.
    virtual void updateConnectedScore(int32_t tag);
    virtual void initConnected();
    virtual void postHighscore(int32_t tag, int64_t score);
    virtual std::optional<core::String> getHighscoreTableName(int32_t tag);
    virtual void postAchievement(int32_t index, float completion);
    virtual void postCountryProgress(int32_t location);
    virtual void syncOnlineProgress(connected::AchievementArray list);
    virtual void syncUnlocks(const core::IntArray& masks, int32_t location, float percent);
    // 25 for each level of the location with a medal or open to play, 0 to 100.
    virtual float encodeCountryProgress(int32_t location);
    virtual int32_t getLevelID(int32_t location, int32_t slot);
    virtual void saveLostGame();
    virtual bool loadLostGame();
    // The tagged sections behind a saved level's stage, which `in` has read up to.
    static RecordTags::SavedLevel readSavedLevelTags(const core::ByteArray& bytes,
                                                     const platform::DataInputStream& in);
    virtual void serializePlayState(platform::DataOutputStream& out);
    virtual PlayStateRef deserializePlayState(platform::DataInputStream& in);
    virtual bool hasPublisher() { return false; }

    // ---- the flow's state, read by the screens and tests
    int32_t getState() const { return mState; }
    bool isLoaded() const { return mLoaded; }
    int32_t getTransitionTicks() const { return mTransitionTicks; }
    // The drawing scale of the pop-in regions in the last tick (fixed point).
    int32_t getPopScale() const { return mPopScale; }
    const std::shared_ptr<connected::HighscoreService>& getOnlineService() const { return mOnlineService; }

    // ---- progress and record stores
    static constexpr int32_t STORE_OPTIONS = 0;
    static constexpr int32_t STORE_PROGRESS = 1;
    static constexpr int32_t STORE_ONLINE_CACHE = 2;
    static constexpr int32_t STORE_PAUSED = 3;
    static constexpr int32_t LOCATIONS = 2694;
    static constexpr int32_t RECORD_ROWS = 29;
    static constexpr int32_t RECORD_COLUMNS = 14;
    static constexpr int32_t LOCATION_COUNT = 7;
    static constexpr int32_t ALL_DANCERS = 127;
    static constexpr int32_t NOTICE_NEW_LEVEL = 6;
    // Where a progress record that cannot be read is kept instead of being overwritten.
    static constexpr const char16_t* PROGRESS_BACKUP = u"progress_backup";
    // Frames between two checks of the online cache for changes to write.
    static constexpr int32_t ONLINE_CACHE_SAVE_TICKS = 30;
    // A record cell, through mLevelRecordsTable; -1 without a table or outside it.
    int32_t getRecord(int32_t level, int32_t column);
    void setRecord(int32_t level, int32_t column, int32_t value);
    // Reads "onlinecache" into the service once it exists; the store stays until a save replaces it.
    void loadOnlineCache();
    // Writes the cache when it changed, at most every ONLINE_CACHE_SAVE_TICKS frames.
    void tickOnlineCache();

  protected:
    // A progress record read into temporaries, applied only when the whole record was sound.
    struct ProgressRecord {
        int32_t locationMask = 0, characterMask = 0, levelMask = 0, character = 0, difficulty = 0,
                newItem = 0;
        int64_t achieved = 0, tapsHit = 0, heldTime = 0;
        core::IntArray table;
        int32_t cheatedLevels = 0;
        int64_t cheatedAchievements = 0;
        int32_t levelEnds = 0;
        int32_t pendingPosts = 0;
    };
    // Throws core::IOException naming what is wrong with the record.
    static void readProgress(const core::ByteArray& bytes, ProgressRecord& record);
    core::ByteArray writeProgress();
    // saveStore, then the error checked and reported (once per store until the outcome
    // changes: a save that keeps failing the same way is not reported at every try); true when
    // saved.
    bool saveStoreChecked(int32_t store);
    // Keeps a record that cannot be read under PROGRESS_BACKUP and tells the player.
    void keepProgressBackup(const core::ByteArray& bytes, const std::string& why);
    // The game section of "paused" read into temporaries and checked (from the level id on, or
    // from the location on when the level was read already); throws core::IOException.
    struct SavedLevel;
    void readGameSection(platform::DataInputStream& in, SavedLevel& saved, bool withLevel);
    // A level saved past its result: what its notices and results show, for them to come again.
    void loadFinishedLevel(const SavedLevel& saved);
    // What both kinds of saved level bring back: the progress it held, the notices due, the result.
    void takeSavedResult(const SavedLevel& saved);
    // The saved level's stage section: read behind the game's part and checked before anything is
    // restored; throws core::IOException when it cannot be used.
    virtual void checkStageSection(platform::DataInputStream&) {}
    // The mask bit of a level, 0 for a negative id or one past the mask.
    static int32_t levelBit(int32_t level);
    int32_t scoredLevels();

    // The level clock's step: game-clock ms since the last level tick, 0 to MAX_LEVEL_DELTA; the
    // next step counts from now.
    int32_t takeLevelDelta();
    // Defaults of the fields (the construction step's field initialisers).
    void ZELTinitconstructor();

    int32_t mState = 0;
    int32_t mLevel = 0;
    int32_t mLocation = 0;
    int32_t mLevelSlot = 0;
    int32_t mCharacter = 0;
    int32_t mDifficulty = 0;
    bool mPreviewMode = false;
    int32_t mPreviewCharacter = 0;
    bool mPreviewPaused = false;
    bool mTutorial = false;
    PlayStateRef mPlayState;
    bool mTaplineStopped = false;
    int32_t mLevelTime = 0;
    int64_t mLastTickTime = 0;
    int32_t mLevelEndTime = 0;
    int32_t mTimeScale = 0;
    int64_t mTimeScaleUntil = 0;
    Timeline mActiveTimeline;
    int32_t mLevelRecordsTable = 0;
    bool mLoaded = false;
    bool mRecordStoresReady = false;
    bool mLostGameCheckPending = false;
    // Set once the record "paused" has been read back: until then it holds the player's interrupted
    // level, which a quit during the boot must not remove.
    bool mLostGameChecked = false;
    bool mStartGamePending = false;
    int32_t mTutorialCountdown = 0;
    int32_t mTransitionTicks = 0;
    int32_t mPopScale = 0;
    std::shared_ptr<std::vector<RegionRef>> mPopInRegions;
    std::shared_ptr<core::Point> mPopupOrigin;
    std::shared_ptr<std::array<std::shared_ptr<core::Point>, 8>> mPopupOrigins;
    int32_t mScheduledActionsCapacity = 0;
    std::shared_ptr<core::util::Heap> mScheduledActions;
    std::shared_ptr<core::util::Queue> mInfoMessages;
    bool mHighProfile = false;
    bool mTrackRestartPending = false;
    int32_t mTrackRestartTime = 0;
    std::shared_ptr<connected::HighscoreService> mOnlineService;
    std::optional<core::String> mPendingPlayerId;
    bool mAchievementsArrived = false;
    connected::AchievementArray mRetrievedAchievements;
    int32_t mHighscoresArrived = 0;
    std::shared_ptr<std::array<connected::HighscoreArray, 8>> mRetrievedHighscores;
    bool mOnlineRefreshPending = false;
    bool mOnlineResetRunning = false;
    std::shared_ptr<std::array<int64_t, 8>> mStatsRequestTimes;
    RegionRef mHudLayout;
    // Of the menu camera, scroll and drag (the menu layout's and the world map's fields).
    std::shared_ptr<mathf::Vector3D> mMenuCameraPos;
    std::shared_ptr<mathf::Vector3D> mMenuCameraTarget;
    std::shared_ptr<mathf::Vector3D> mMenuScroll;
    std::shared_ptr<mathf::Vector3D> mMenuScrollVelocity;
    std::shared_ptr<mathf::Vector3D> mMenuDragLast;
    bool mMenuDragging = false;
    std::shared_ptr<core::Point> mBackRegionPos;
    // Fields of other concerns that the field initialisers give their starting values.
    std::optional<core::String> mPlayerId;
    int32_t mSelectedAchievement = 0;
    int32_t mSelectedUnlock = 0;
    int32_t mUITouchId = 0;
    int32_t mCurrentAnimation = 0;
    int32_t mCutStart = 0;
    int32_t mSkipUntil = 0;
    int32_t mInfoTextId = 0;
    int32_t mTutorialStep = 0;
    int32_t mTutorialPhase = 0;
    int32_t mTutorialMissedButton = 0;
    int32_t mTutorialFeedbackText = 0;
    int64_t mTutorialFeedbackTime = 0;
    int32_t mDebugTextId = 0;
    std::shared_ptr<std::array<core::IntArray, 4>> mBestTaps;
    core::IntArray mBestOffsets;
    core::IntArray mMedalStates;
    std::shared_ptr<core::Array<int64_t>> mMedalRevealTimes;
    core::IntArray mHudValues;
    std::shared_ptr<core::String> mHudText;
    // Progress: unlock masks, lifetime counters and the achievement and notice sets.
    int32_t mLocationMask = 0;
    int32_t mCharacterMask = 0;
    int32_t mLevelMask = 0;
    int32_t mNewItemFlag = 0;
    int64_t mAchieved = 0;
    int64_t mAchievementsToShow = 0;
    int64_t mAchievementsToPost = 0;
    int64_t mUnlockNotices = 0;
    int64_t mTapsHitTotal = 0;
    int64_t mHeldTimeTotal = 0;
    // What a cheat earned never goes online: the level records whose best score or medal came
    // from a cheated level, the achievements earned with one, and whether a cheat was on at some
    // time in the running level. Kept behind the progress and the saved level records.
    int32_t mCheatedLevels = 0;
    int64_t mCheatedAchievements = 0;
    bool mLevelCheated = false;
    // How many levels have reached their result, kept behind the progress record and, as it was
    // when saved, behind the saved level: a saved level older than the last result was left by a
    // stop between the two saves and is not restored, or its end would be graded twice.
    int32_t mLevelEnds = 0;
    // The locations whose level results are not yet posted online, kept behind the progress
    // record with the result itself: a stop before the results screen posts them leaves them to
    // the next main menu.
    int32_t mPendingPostLocations = 0;
    // The level has reached its result and its results screen is not yet open: a stop saves it
    // as finished, never as a level to resume.
    bool mLevelFinished = false;
    bool mOnlineCacheRestored = false;
    int32_t mOnlineCacheTicks = 0;
    bool mOnlineCacheStored = false;
    // Fields of the saved level that the level flow, timeline, sounds and results own.
    bool mLevelLeft = false;
    int64_t mTickDelta = 0;
    int32_t mTrackStartTime = -1;
    int32_t mPreviewTrack = -1;
    int32_t mTrackResumeOffset = -1;
    int32_t mIntroMusicStart = -1;
    int32_t mIntroMusicSound = -1;
    int32_t mIntroMusicOffset = -1;
    bool mMedalWon = false;
    int32_t mDisplayedRespect = 0;
    int32_t mLowRespectWarnTime = 0;
    int32_t mNextCrowdShout = 0;
    int32_t mLastMultiplier = 0;
    bool mResultNewBest = false;
    int32_t mResultTitle = 0;
    int32_t mResultMedal = -1;
    int32_t mPointsToNextMedal = -1;
    int32_t mResultScore = 0;
    int32_t mResultHitRatio = 0;
    int32_t mResultErrors = 0;
    int32_t mResultAccuracy = -1;

    // ---- tap buttons, drag controls, tap evaluation and the level result
  public:
    static constexpr int32_t BUTTONS = 4;
    static constexpr int32_t DRAGS = 2;
    static constexpr int32_t TAP_WINDOW = 200;
    static constexpr int32_t MARK_WINDOW = 26;
    static constexpr int32_t DRAG_STRAY = 512;
    static constexpr int32_t ACTION_OUTRO = 57;
    static constexpr int32_t TITLE_GOLD = 337;
    static constexpr int32_t TITLE_SILVER = 338;
    static constexpr int32_t TITLE_BRONZE = 339;
    static constexpr int32_t TITLE_NO_MEDAL = 340;
    // A loss has a title of its own: a level played to its end below bronze was not lost.
    static constexpr int32_t TITLE_LOST = 342;
    // The fixed values of the button and drag arrays: every button and control free, no drag.
    void initTapButtons();

  protected:
    // Four per button: holder, consumed, drag control, active drag control.
    std::array<int32_t, 16> mButtonStates{0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 1, -1, 0, 0, 1, -1};
    std::array<int64_t, 4> mButtonTimes{};
    // Three per drag control: start row (-1 none), end row, target position.
    std::array<int32_t, 6> mActiveDrags{-1, -1, 0, -1, -1, 0};
    // Five per drag control: holder, position, drawn position, start button, end button.
    std::array<int32_t, 10> mDragStates{0, 0, 0, 0, 1, 0, 0, 0, 2, 3};
    std::array<int64_t, 2> mDragTimes{};
    // The heads-up display's geometry of the buttons and lanes.
    std::array<core::Rect, 4> mButtonRects{};
    std::array<core::Point, 4> mButtonCentres{};
    std::array<core::Point, 4> mLaneHitPoints{};
    std::array<core::Point, 4> mLaneOrigins{};
    // What the highlight regions of the buttons show: visible, and the alpha of their colour.
    std::array<bool, 4> mButtonHighlightShown{};
    std::array<int32_t, 4> mButtonHighlightAlpha{};
    // Per effect kind (hits by multiplier class 0-3, early, late, false) and button; -1 idle.
    std::array<std::array<int32_t, 4>, 7> mEffectFrames{{{-1, -1, -1, -1},
                                                         {-1, -1, -1, -1},
                                                         {-1, -1, -1, -1},
                                                         {-1, -1, -1, -1},
                                                         {-1, -1, -1, -1},
                                                         {-1, -1, -1, -1},
                                                         {-1, -1, -1, -1}}};
    int32_t mReactionTime = -1;
    int32_t mLastReaction = 0;
    int32_t mAutoplayReleaseMask = 0;
    int32_t mMultiplierPopBase = 0;
    int32_t mMultiplierPop = 0;
    // The tap being counted ends a hold, so its judgement line says so.
    bool mHoldEndCounted = false;

    // ---- the level timeline's state
    int32_t mNextEvent = 0;
    bool mSkipping = false;
    int32_t mCutDuration = 0;
    int64_t mTimeScaleStart = 0;
    int32_t mFlashbackStart = 0;
    int32_t mFlashbackDuration = 0;
    bool mBattleOverlayShown = false;
    // Ticks of the game, so a timeline makes at most one marker jump per tick.
    int64_t mTickCount = 0;
    int64_t mMarkerJumpTick = -1;
    int32_t mInjectionDepth = 0;

    // ---- leaderboards, achievements online, the connection and its statistics
  public:
    static constexpr int32_t LEADERBOARDS = 8;
    static constexpr int32_t WORLD_BOARD = 7;
    static constexpr int32_t ACHIEVEMENT_COUNT = 59;
    static constexpr int64_t STATS_REQUEST_MILLIS = 300000;
    static constexpr int32_t WIDGET_TYPES = 1242;
    static constexpr int32_t WIDGET_NODES = 1243;
    // Which reset the service is answering: its confirmation resets nothing the player did not ask for.
    static constexpr int32_t RESET_NONE = 0;
    static constexpr int32_t RESET_ONLINE_ONLY = 1;
    static constexpr int32_t RESET_WITH_LOCAL = 2;
    static constexpr int32_t MENU_LEVEL_STATS = 11;
    static constexpr int32_t MENU_RESULTS = 13;
    static constexpr int32_t MENU_ACHIEVEMENT_NOTICE = 14;
    static constexpr int32_t MENU_UNLOCK_NOTICE = 16;
    static constexpr int32_t RESULTS_POPUP_ROW = 18;
    static constexpr int32_t LEVEL_STATS_POPUP_ROW = 21;
    float getResultsShownScore() const { return mResultsShownScore; }
    int32_t getResultsBarTarget() const { return mResultsBarTarget; }

  protected:
    // Actions 34 and 35.
    void resetOnlineOnly();
    // The callback lock for the game thread, taken only by the outermost hold.
    void holdCallbacks();
    void releaseCallbacks();
    template <class F>
    void withCallbacks(F&& f) {
        holdCallbacks();
        try {
            f();
        } catch (...) {
            releaseCallbacks();
            throw;
        }
        releaseCallbacks();
    }
    // Online posts stay off while any cheat is on.
    bool onlinePostsAllowed();
    // A cheat is on, or was on in the running level: what is earned now is the cheat's.
    bool earningWithCheat();
    // Achievements a cheat earned: never posted, also not after a restart.
    void markCheatedAchievements(int64_t bits);
    // The rules of checkStatisticsAchievements over the records and lifetime counters.
    void checkRecordAchievements();
    // After an honest result: the cheat's achievements that it earns as well become the player's.
    void reEarnCheatedAchievements();
    // The scores of a leaderboard's levels added up, leaving out the levels in the mask.
    int32_t sumLevelScores(int32_t tag, int32_t leftOut);
    // The statistics request rule of one leaderboard; tableTag names the table.
    void requestStatsIfDue(int32_t tag, int32_t tableTag);
    // The score element 0 of a leaderboard stands for, exact for the game's own posts.
    std::optional<int64_t> knownScore(int32_t tag);
    std::shared_ptr<connected::HighscoreListener> selfListener();
    std::map<int32_t, core::String> mAchievementIds;
    std::shared_ptr<std::map<core::String, std::shared_ptr<connected::Achievement>>> mOnlineAchievements;
    std::shared_ptr<std::array<int64_t, 8>> mLocalScores;
    bool mResultsPosted = false;
    std::array<std::shared_ptr<connected::Highscore>, 8> mOwnPosts{};
    std::array<int64_t, 8> mOwnPostScores{};
    std::vector<int32_t> mConfirmedPosts;
    int32_t mOnlineResetAsked = RESET_NONE;
    bool mOnlineResetFailed = false;
    int32_t mCallbackHolds = 0;
    WidgetRef mCountryStatsWidget;
    WidgetRef mWorldStatsWidget;
    int32_t mResultsBarTarget = 0;
    float mResultsShownScore = 0.0f;
    float mResultsBarPosition = 0.0f;
    // A popup's region tree, taken from its row of the menu layout the first time it is needed.
    RegionRef popupRegion(RegionRef& popup, int32_t row);
    RegionRef resultsRegion(int32_t id);
    // The statistics list of node row 23 and its five rows of widget type 41.
    WidgetRef createStatsList(std::array<WidgetRef, 5>& rows);
    void resultThresholds(int32_t thresholds[3], bool normal);
    // The markers the count has reached; the scale of one marker at a game-clock time.
    void updateResultMarkers(int64_t now);
    int32_t resultMarkerScale(int32_t marker, int64_t now);

    // ---- the heads-up display: its layout, the regions it drives and its per-paint state
    static constexpr int32_t HUD_LAYOUT = 2830;
    // A region of the HUD tree; a row the content lacks is reported once and stands in empty.
    RegionRef hudRegion(int32_t id);
    RegionRef mHudEffects;
    std::array<RegionRef, 7> mEffectGroups;
    RegionRef mLevelControls;
    RegionRef mBattleResultOverlay;
    RegionRef mHintPanel;
    int32_t mHintCountdown = 0;
    core::Rect mHintTouchArea;
    std::array<int32_t, 4> mTapColours{};
    std::array<RegionRef, 2> mDragKnobs;
    std::array<RegionRef, 2> mDragMarkers;
    std::array<std::array<core::Point, 2>, 2> mDragKnobEnds;
    std::array<std::array<core::Point, 2>, 2> mDragMarkerEnds;
    RegionRef mRespectBar;
    int32_t mRespectBarWidth = 0;
    RegionRef mComboBar;
    int32_t mComboBarWidth = 0;
    std::array<RegionRef, 2> mFlowIcons;
    RegionRef mAdrenalineRegion;
    RegionRef mMultiplierBadge;
    core::Rect mMultiplierBadgeRect;
    core::Rect mScoreTextRect;
    core::Rect mRatioTextRect;
    core::Rect mMultiplierTextRect;
    int32_t mButtonSweep = 0;
    std::array<std::array<int32_t, 3>, 2> mSparks{};
    core::String mScoreBuffer;

    // ---- the level flow's, level start's and the game actions' state
    int32_t mCrowdSound = -1;
    int32_t mCheerSound = -1;
    int32_t mBooSound = -1;
    int32_t mEnthusiasticSound = -1;
    bool mTutorialPassed = false;
    int32_t mDetailCharacter = -1;
    int32_t mSelectedSlot = 0;
    int32_t mMenuMargin = 0;
    core::ShortArray mInfoTextLines;
    RegionRef mLocationPopup;
    RegionRef mLevelPanelRegion;
    std::shared_ptr<std::array<RegionRef, 2>> mDifficultyRegions;

    // ---- the tutorial's lessons and the screen builders
  protected:
    // Steps judged at least once in this level, one bit per step.
    int32_t mTutorialTriedSteps = 0;
    // The hit word and the missed-button marker of a lesson, drawn by the heads-up display.
    void drawTutorialFeedback(const GraphicsRef& g);
    // A new widget of a widget-type row, or a new tree of a widget-node row.
    WidgetRef newTypeWidget(int32_t typeRow);
    WidgetRef createRegionLabel(int32_t text);
    WidgetRef newNodeWidget(int32_t nodeRow);

    // ---- the game screens, the menu layout and its camera
  public:
    static constexpr int32_t MENU_LAYOUT = 2745;
    // Menu 19's pre-draw runs once for each drawn menu over a level: the stage draws its 3D view
    // only in the first call of a paint.
    bool isFirstGameDrawOfPaint() const { return mGameDrawsThisPaint == 0; }
    const RegionRef& getMenuLayout() const { return mMenuLayout; }
    const RegionRef& getBackRegion() const { return mBackRegion; }
    int32_t getMenuMargin() const { return mMenuMargin; }
    const mathf::Vector3D& getMenuCameraPos() const { return *mMenuCameraPos; }

  protected:
    WidgetRef mActiveItem;
    std::shared_ptr<std::vector<int32_t>> mPostTransitionActions;
    RegionRef mBackRegion;
    RegionRef mPressedRegion;
    RegionRef mMenuLayout;
    RegionRef mReplayPopup;
    RegionRef mCharacterPopup;
    RegionRef mResultsPopup;
    RegionRef mLevelStatsPopup;
    std::shared_ptr<mathf::SplineCatmulRom> mMenuCameraPath;
    int32_t mTransformDepth = 0;
    int32_t mGameDrawsThisPaint = 0;

    // ---- info messages, popups, the screen regions and the level screen's overlays
  public:
    static constexpr int32_t INFO_ICON = 2696;
    static constexpr int32_t WARNING_ICON = 2697;
    static constexpr int32_t WARNING_TICKS = 100;
    const RegionRef& getPressedRegion() const { return mPressedRegion; }
    int32_t getUITouchId() const { return mUITouchId; }

  protected:
    WidgetRef mInfoWidget;
    std::shared_ptr<mathf::SplineCatmulRom> mPopupZoomPath;

  public:
    // The paint's part of a tap section: a music start or restart waiting for this frame starts
    // now, and the level clock with it.
    void startPendingTrack();
    // Sound 0 gets the music of a tracks-table row.
    void loadTrackMusic(int32_t track);
    bool isTrackRestartPending() const { return mTrackRestartPending; }
    int32_t getTrackRestartTime() const { return mTrackRestartTime; }
    int32_t getLevelEndTime() const { return mLevelEndTime; }
    int32_t getLevel() const { return mLevel; }
    int32_t getLevelSlot() const { return mLevelSlot; }
    int32_t getCharacter() const { return mCharacter; }
    bool isPreviewMode() const { return mPreviewMode; }
    bool isPreviewPaused() const { return mPreviewPaused; }
    int32_t getCrowdSound() const { return mCrowdSound; }
    int32_t getNextCrowdShout() const { return mNextCrowdShout; }
    int32_t getLowRespectWarnTime() const { return mLowRespectWarnTime; }
    int32_t getInfoTextId() const { return mInfoTextId; }

  protected:
    // A region of a layout by id; a missing one is reported once under what and answers null.
    RegionRef layoutRegion(const RegionRef& root, int32_t id, const char* what);
    // The bigger handlers of the action table: 26, 28, 29, 34 and 73.
    void pauseLevel(int32_t parameter);
    void resumeLevel();
    void leaveLevel(int32_t parameter);
    // The popup a level was started from is skipped on the level's way back.
    void leavePopupUnderLevel();
    void resetProgressAction(int32_t parameter);
    void playVoice(int32_t parameter);
    // Sets a region's frame to a dancer's portrait (dancers column 9); nothing without the region.
    void setPortrait(const RegionRef& region, int32_t dancer);

  public:
    int32_t getNextEvent() const { return mNextEvent; }
    int32_t getCutStart() const { return mCutStart; }
    int32_t getCutDuration() const { return mCutDuration; }
    int32_t getSkipUntil() const { return mSkipUntil; }
    bool isSkipping() const { return mSkipping; }

  private:
    void tickBoot();
    void tickOnline();
    void logState(int32_t from, int32_t to);
    int32_t mStateChangeDepth = 0;
};

}  // namespace game
