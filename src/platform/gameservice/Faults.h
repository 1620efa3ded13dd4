#pragma once
// Faults the game service injects per kind of operation, for tests of its callers. Written as
// text (settings file, environment, test API), rules separated by ';':
//
//   seed=7; reportScore=fail(Communications)/failNext(2); loadScores=delay(200)/rate(0.5);
//   all=timeout(3000); offline; readonly; manual
//
// A rule is KIND=FAULT, optionally /failNext(n) (only the next n calls) or /rate(p) (each call
// with probability p, drawn from the seeded generator); a bare failNext(n) or rate(p) fails with
// Communications. KIND is an operation name or all (the kinds without a rule of their own).
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/gameservice/GameService.h"

namespace platform::gameservice {

enum class OpKind {
    Authenticate,
    ReportScore,
    LoadScores,
    ReportAchievement,
    LoadAchievements,
    ResetAchievements
};
constexpr int kOpKinds = 6;
const char* opName(OpKind kind);

// The longest delay or timeout: a day, so a fault's time added to any clock reading stays in range.
constexpr int64_t kMaxFaultMs = 24 * 60 * 60 * 1000;

struct Fault {
    enum Type {
        Ok,
        Delay,           // apply, complete after ms
        Fail,            // complete with code, not applied
        FailAfterApply,  // apply, then complete with code
        Timeout,         // complete with Timeout after ms, not applied
        Hang,            // held until released, then applied and completed; dropped at destruction
    };
    Type type = Ok;
    int64_t ms = 0;
    ErrorCode code = ErrorCode::Communications;
    std::string text() const;
};

struct FaultRule {
    enum Select { Always, FirstN, Rate };
    Fault fault;
    Select select = Always;
    int64_t n = 0;
    double p = 0;
};

class BadFaultText : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

class FaultPlan {
  public:
    FaultPlan() { reseed(1); }
    // Throws BadFaultText naming the rule it cannot read.
    static FaultPlan parse(const std::string& text);

    // No kind: the rule for all kinds without one of their own. Throws BadFaultText for a time
    // outside 0 to kMaxFaultMs.
    void set(std::optional<OpKind> kind, FaultRule rule);
    void clear(std::optional<OpKind> kind);
    void reseed(uint64_t seed);
    // The fault of the next call of this kind; counts the call.
    Fault decide(OpKind kind);

    bool offline = false;
    bool readOnly = false;
    bool manual = false;

  private:
    std::optional<FaultRule> mRules[kOpKinds];
    std::optional<FaultRule> mAll;
    std::mt19937_64 mRandom;
};

}  // namespace platform::gameservice
