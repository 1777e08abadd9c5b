/*
 * Turns a bot's name into a new bot owned by the caller. The list searched by isName and the
 * comparisons in create are separate, so a new name has to be added to both.
 */
#include "desktop/bots/Bot.hpp"

#include <algorithm>

#include "desktop/bots/ClassicBot.hpp"
#include "desktop/bots/GreedyBot.hpp"
#include "desktop/bots/NoviceBot.hpp"
#include "desktop/bots/PlannerBot.hpp"

bool Bot::isName(std::string_view name) {
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

std::unique_ptr<Bot> Bot::create(std::string_view name, std::uint64_t seed) {
    if (name == "classic")
        return std::make_unique<ClassicBot>();
    if (name == "novice")
        return std::make_unique<NoviceBot>(seed);
    if (name == "greedy")
        return std::make_unique<GreedyBot>(seed);
    if (name == "planner")
        return std::make_unique<PlannerBot>(seed);
    // A known name gives a null pointer too if it has no branch above.
    return nullptr;
}
