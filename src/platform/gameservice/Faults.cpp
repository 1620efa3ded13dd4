/*
 * Reads the text form of fault rules into a FaultPlan and picks the fault for each call of an
 * operation. parse splits the text at semicolons, handles the plain words and the seed itself, and
 * has the helpers read the kind, the fault and the selector, throwing BadFaultText at the first
 * rule it cannot read. decide then uses the stored rules and changes them as it goes: counts run
 * down and the random generator moves on. The plan has no lock, so its owner must keep calls from
 * overlapping.
 */
#include "platform/gameservice/Faults.h"

#include <cerrno>
#include <cstdlib>

#include "base/Format.h"

namespace platform::gameservice {

namespace {

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// "name(arg)" -> name and arg; a plain word has no argument.
bool splitCall(const std::string& s, std::string& name, std::optional<std::string>& arg) {
    // Splits at the first parenthesis and needs the last character to close it. In "delay(200)"
    // the parenthesis is at 5 and the size is 10, so the argument is the 10 - 5 - 2 = 3 characters
    // after it.
    std::size_t open = s.find('(');
    if (open == std::string::npos) {
        name = s;
        arg.reset();
        return true;
    }
    // s holds at least the opening parenthesis here, so back() has a character to read.
    if (s.back() != ')') return false;
    name = trim(s.substr(0, open));
    arg = trim(s.substr(open + 1, s.size() - open - 2));
    return true;
}

int64_t parseCount(const std::string& rule, const std::string& text) {
    // strtoll reports overflow only through errno and does not clear it on success, so an older
    // value must be wiped first.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // The end pointer catches trailing text such as "5x"; an empty text has to be checked apart,
    // since its end pointer is also at the terminator.
    if (text.empty() || *end != '\0' || errno != 0 || v < 0)
        throw BadFaultText(core::msg("fault rule '", rule, "': '", text, "' is not a count"));
    return v;
}

ErrorCode parseCode(const std::string& rule, const std::string& text) {
    // Takes the name or the number, so "Communications" and "3" give the same code. The bounds
    // follow the values of ErrorCode.
    for (int c = 1; c <= 7; c++)
        if (text == errorName(static_cast<ErrorCode>(c)) || text == std::to_string(c))
            return static_cast<ErrorCode>(c);
    throw BadFaultText(core::msg("fault rule '", rule, "': '", text, "' is not an error code"));
}

std::optional<OpKind> parseKind(const std::string& rule, const std::string& text, bool& all) {
    // For "all" the result is empty, which set() takes as the rule for kinds without their own.
    all = text == "all";
    if (all) return std::nullopt;
    for (int k = 0; k < kOpKinds; k++)
        if (text == opName(static_cast<OpKind>(k))) return static_cast<OpKind>(k);
    throw BadFaultText(core::msg("fault rule '", rule, "': '", text, "' is not an operation"));
}

// A selector word; false when the word is not one.
bool parseSelector(const std::string& rule, const std::string& text, FaultRule& out) {
    std::string name;
    std::optional<std::string> arg;
    // A false result is not an error yet: parse tries a text without a slash as a fault next.
    if (!splitCall(text, name, arg) || !arg) return false;
    if (name == "failNext") {
        out.select = FaultRule::FirstN;
        out.n = parseCount(rule, *arg);
        return true;
    }
    if (name == "rate") {
        char* end = nullptr;
        double p = std::strtod(arg->c_str(), &end);
        // Written as a negated range so that NaN, which strtod accepts, is refused too.
        if (arg->empty() || *end != '\0' || !(p >= 0 && p <= 1))
            throw BadFaultText(
                core::msg("fault rule '", rule, "': rate '", *arg, "' is not between 0 and 1"));
        out.select = FaultRule::Rate;
        out.p = p;
        return true;
    }
    return false;
}

Fault parseFault(const std::string& rule, const std::string& text) {
    std::string name;
    std::optional<std::string> arg;
    Fault f;
    if (!splitCall(text, name, arg))
        throw BadFaultText(core::msg("fault rule '", rule, "': '", text, "' is not a fault"));
    // Checks that an argument is there exactly when the fault takes one; after need(true), arg can
    // be dereferenced.
    auto need = [&](bool wantArg) {
        if (wantArg != arg.has_value())
            throw BadFaultText(core::msg("fault rule '", rule, "': '", name,
                                         wantArg ? "' needs an argument" : "' takes no argument"));
    };
    // Leaves the default type, Ok. Such a rule is still useful, as it shields one kind from the
    // rule for all.
    if (name == "ok") {
        need(false);
    } else if (name == "hang") {
        need(false);
        f.type = Fault::Hang;
    } else if (name == "delay" || name == "timeout") {
        need(true);
        f.type = name == "delay" ? Fault::Delay : Fault::Timeout;
        f.ms = parseCount(rule, *arg);
        if (f.ms > kMaxFaultMs)
            throw BadFaultText(core::msg("fault rule '", rule, "': ", name, " '", *arg, "' is more than ",
                                         kMaxFaultMs, " ms (a day)"));
    } else if (name == "fail" || name == "failAfterApply") {
        need(true);
        f.type = name == "fail" ? Fault::Fail : Fault::FailAfterApply;
        f.code = parseCode(rule, *arg);
    } else {
        throw BadFaultText(core::msg("fault rule '", rule, "': '", name, "' is not a fault"));
    }
    return f;
}

}  // namespace

// These words are both what the rule text is matched against and what the service writes in its
// event log.
const char* opName(OpKind kind) {
    switch (kind) {
        case OpKind::Authenticate:
            return "authenticate";
        case OpKind::ReportScore:
            return "reportScore";
        case OpKind::LoadScores:
            return "loadScores";
        case OpKind::ReportAchievement:
            return "reportAchievement";
        case OpKind::LoadAchievements:
            return "loadAchievements";
        case OpKind::ResetAchievements:
            return "resetAchievements";
    }
    return "?";
}

// Gives the spelling that parseFault reads, so a fault seen in the event log can be pasted into a
// rule.
std::string Fault::text() const {
    switch (type) {
        case Ok:
            return "ok";
        case Delay:
            return core::msg("delay(", ms, ")");
        case Fail:
            return core::msg("fail(", errorName(code), ")");
        case FailAfterApply:
            return core::msg("failAfterApply(", errorName(code), ")");
        case Timeout:
            return core::msg("timeout(", ms, ")");
        case Hang:
            return "hang";
    }
    return "?";
}

FaultPlan FaultPlan::parse(const std::string& text) {
    FaultPlan plan;
    std::size_t start = 0;
    // The bound includes size() because start lands one past the last rule's end: for "offline",
    // end is 7, start becomes 8 and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string rule = trim(text.substr(start, end - start));
        start = end + 1;
        // Lets a trailing or doubled semicolon pass, and makes an empty text a plan without
        // faults.
        if (rule.empty()) continue;
        if (rule == "offline") {
            plan.offline = true;
            continue;
        }
        if (rule == "readonly") {
            plan.readOnly = true;
            continue;
        }
        if (rule == "manual") {
            plan.manual = true;
            continue;
        }
        std::size_t eq = rule.find('=');
        if (eq == std::string::npos)
            throw BadFaultText(core::msg("fault rule '", rule, "': expected KIND=FAULT"));
        std::string left = trim(rule.substr(0, eq));
        std::string right = trim(rule.substr(eq + 1));
        if (left == "seed") {
            // Random numbers are drawn only in decide, so the seed may stand anywhere in the text.
            plan.reseed(static_cast<uint64_t>(parseCount(rule, right)));
            continue;
        }
        bool all = false;
        std::optional<OpKind> kind = parseKind(rule, left, all);
        FaultRule r;
        // Three forms are told apart: "fail(Timeout)/failNext(2)" has both parts, "failNext(2)"
        // only the selector, "fail(Timeout)" only the fault.
        std::size_t slash = right.find('/');
        if (slash != std::string::npos) {
            r.fault = parseFault(rule, trim(right.substr(0, slash)));
            if (!parseSelector(rule, trim(right.substr(slash + 1)), r))
                throw BadFaultText(
                    core::msg("fault rule '", rule, "': expected failNext(n) or rate(p) after /"));
        } else if (!parseSelector(rule, right, r)) {
            r.fault = parseFault(rule, right);
        } else {
            // Only the type is set here, as the code keeps its default from Fault.
            r.fault.type = Fault::Fail;
        }
        // A later rule for the same kind replaces the earlier one whole; they do not add up.
        plan.set(kind, r);
    }
    return plan;
}

void FaultPlan::set(std::optional<OpKind> kind, FaultRule rule) {
    // Rules from parse have passed the upper limit already; this check is for rules built in code.
    if (rule.fault.ms < 0 || rule.fault.ms > kMaxFaultMs)
        throw BadFaultText(
            core::msg("fault ", rule.fault.text(), ": the time is not 0 to ", kMaxFaultMs, " ms"));
    if (kind)
        mRules[static_cast<int>(*kind)] = rule;
    else
        mAll = rule;
}

void FaultPlan::clear(std::optional<OpKind> kind) {
    if (kind)
        mRules[static_cast<int>(*kind)].reset();
    else
        mAll.reset();
}

void FaultPlan::reseed(uint64_t seed) { mRandom.seed(seed); }

Fault FaultPlan::decide(OpKind kind) {
    // Taken by reference so that the count lowered below stays lowered in the plan.
    std::optional<FaultRule>& own = mRules[static_cast<int>(kind)];
    // A kind's own rule hides the rule for all even when its count is used up; only clear() brings
    // the general one back.
    std::optional<FaultRule>& rule = own ? own : mAll;
    if (!rule) return {};
    switch (rule->select) {
        case FaultRule::Always:
            return rule->fault;
        case FaultRule::FirstN:
            // With failNext(2) the first two calls fail and the third finds 0. Under the rule for
            // all, the kinds share one count.
            if (rule->n <= 0) return {};
            rule->n--;
            return rule->fault;
        case FaultRule::Rate: {
            // 53 random bits as a fraction in [0, 1): the same on every standard library.
            double draw = static_cast<double>(mRandom() >> 11) * 0x1.0p-53;
            // The draw is below 1, so a rate of 1 hits every time and a rate of 0 not once.
            return draw < rule->p ? rule->fault : Fault{};
        }
    }
    return {};
}

}  // namespace platform::gameservice
