#pragma once
// The scripts of the library's users (LibraryUsers.h): each user's steps at
// set times after a shared start, as the parent hands them to a user's
// process and as the user reads them.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zel::test {

using PaceClock = std::chrono::steady_clock;

// `seconds` after `from`.
inline PaceClock::time_point secondsAfter(PaceClock::time_point from, double seconds)
{
    return from + std::chrono::duration_cast<PaceClock::duration>(std::chrono::duration<double>(seconds));
}

// One step of a user: `at` seconds after the start, "+" (no name), or
// `typed` typed into the new bank's box and Return.
struct UserStep {
    double at = 0.0;
    std::string typed;
};

struct LibraryUser {
    char id = 'A';
    std::vector<UserStep> steps;
};

// "<at> <typed>" lines, "+" for the add.
inline std::string encodeSteps(const std::vector<UserStep>& steps)
{
    std::string out;
    for (const UserStep& step : steps)
        out += std::to_string(step.at) + " " + (step.typed.empty() ? "+" : "=" + step.typed) + "\n";
    return out;
}

inline std::vector<UserStep> decodeSteps(const std::string& text)
{
    std::vector<UserStep> steps;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos || space + 1 >= line.size())
            continue;
        UserStep step;
        step.at = std::atof(line.substr(0, space).c_str());
        if (line[space + 1] == '=')
            step.typed = line.substr(space + 2);
        steps.push_back(step);
    }
    return steps;
}

// "<user> r<round>", as typed.
inline std::string typedBankName(char user, int round)
{
    return std::string(1, user) + " r" + (round < 10 ? "0" : "") + std::to_string(round);
}

// Users "A", "B", "C" in turn, each starting a third of a round after the
// one before: each round "+", a pause of a quarter to a whole second, the
// name typed and Return.
inline std::vector<LibraryUser> usersInTurn(int rounds, double roundSeconds)
{
    std::vector<LibraryUser> users;
    for (const char id : {'A', 'B', 'C'}) {
        LibraryUser user{id, {}};
        std::mt19937 random{uint32_t(id)};
        std::uniform_real_distribution<double> pause(0.25, 1.0);
        const double first = double(users.size()) * roundSeconds / 3.0;
        for (int round = 1; round <= rounds; ++round) {
            const double add = first + (round - 1) * roundSeconds;
            user.steps.push_back({add, ""});
            user.steps.push_back({add + pause(random), typedBankName(id, round)});
        }
        users.push_back(user);
    }
    return users;
}

} // namespace zel::test
