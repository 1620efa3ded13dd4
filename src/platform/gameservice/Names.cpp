/*
 * Returns two fixed name lists, the leaderboard categories and the achievement keys without the
 * bundle prefix. Both functions hand out a reference to a list built once, so callers share it and
 * pay for no copy.
 */
#include "platform/gameservice/Names.h"

namespace platform::gameservice {

const std::vector<std::string>& knownCategories() {
    // Built on the first call, which the language makes safe between threads, and alive until the
    // program ends, so the returned reference may be kept.
    static const std::vector<std::string> names = {
        "vortana.switzerland", "vortana.germany", "vortana.brazil", "vortana.southafrica",
        "vortana.france",      "vortana.usa",     "vortana.japan",  "vortana.global",
    };
    return names;
}

const std::vector<std::string>& knownAchievementKeys() {
    // A key may hold dots of its own: "fuji" and "fuji.easy" are separate entries, and with a
    // prefix of "app." the second gives the identifier "app.fuji.easy".
    static const std::vector<std::string> keys = {
        "bboy",
        "bboy.easy",
        "champion",
        "champion.easy",
        "everest",
        "holdtheline",
        "marathon",
        "repetetetive",
        "grandpa",
        "supercombo",
        "tapwater",
        "streamingcreek",
        "creakingstream",
        "riverflow",
        "perfectionist",
        "perfectionist.easy",
        "goldenrecord",
        "goldenrecord.easy",
        "aspiringmaster",
        "aspiringmaster.easy",
        "worldtour",
        "liveconcert",
        "boygroup",
        "fullhouse",
        "100",
        "100.easy",
        "salu",
        "hallo",
        "ola",
        "sawubona",
        "bonjour",
        "hello",
        "konichiwa",
        "matterhorn",
        "matterhorn.easy",
        "zugspitze",
        "zugspitze.easy",
        "pico",
        "pico.easy",
        "mafadi",
        "mafadi.easy",
        "montblanc",
        "montblanc.easy",
        "mckinley",
        "mckinley.easy",
        "fuji",
        "fuji.easy",
        "supportingrole",
        "andaction",
        "bestactor",
        "directorscut",
        "goldenhandshake",
        "silverbullet",
        "silverbullet.easy",
        "sevensummits",
        "surgeon",
        "surgeon.easy",
        "getalife",
        "getalife.easy",
    };
    return keys;
}

}  // namespace platform::gameservice
