/*
 * Builds the demo dancer for the content packer: a skeleton tree and a set of moves computed from
 * formulas. A move's function returns a Pose in Euler angles for a moment in time; demoMove
 * samples it at fixed steps and turns the angles into quaternion keys, one rotation channel per
 * joint. The two generators wrap the results as byte-block entries and give failures a source
 * position. verifyAnimationResources works from the other end and reads the skeleton back out of a
 * finished res.bin. Joint names tie it together: poses, kJoints and the skeleton have to spell
 * them alike.
 */
#include "AnimationContent.h"

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "Dump.h"
#include "platform/DataInputStream.h"
#include "platform/InputStream.h"
#include "render3d/HNode.h"

namespace respack {

namespace {

constexpr float kPi = 3.14159265358979f;
// Keys every eighth of a second: a quarter of a beat at the demo's 120 BPM.
constexpr float kKeyStep = 0.125f;
// Seconds per beat: 60 / 120. A step cycle of 2 * kBeat lasts one second, so a two-second move
// holds two whole cycles and ends in the phase it began with.
constexpr float kBeat = 0.5f;
// UpperBody's height standing and down on the floor; a move starts and ends at one of them, so
// chained moves meet without a jump (the track does not carry heights over).
constexpr float kStand = 1.0f;
constexpr float kFloor = 0.55f;

SkeletonNode node(const char* name, float tx, float ty, float tz, std::vector<SkeletonNode> children = {}) {
    return {name, rigidTransform(1, 0, 0, 0, tx, ty, tz), std::move(children)};
}

// s is 1 for the left side and -1 for the right. It scales just the x offsets, so one chain of
// bones serves both sides as mirror images.
SkeletonNode arm(const std::string& side, float s) {
    return node((side + "Shoulder").c_str(), 0.07f * s, 0.12f, 0.0f,
                {node((side + "Arm").c_str(), 0.12f * s, 0.0f, 0.0f,
                      {node((side + "ForeArm").c_str(), 0.28f * s, 0.0f, 0.0f,
                            {node((side + "Hand").c_str(), 0.25f * s, 0.0f, 0.0f)})})});
}

// The drops add up to the standing height: from kStand = 1.0, less 0.05, 0.45 and 0.42, the foot
// rests at 0.08. A change to these lengths needs a matching change to kStand and kFloor, or the
// feet hang in the air or sink.
SkeletonNode leg(const std::string& side, float s) {
    return node((side + "UpLeg").c_str(), 0.1f * s, -0.05f, 0.0f,
                {node((side + "Leg").c_str(), 0.0f, -0.45f, 0.0f,
                      {node((side + "Foot").c_str(), 0.0f, -0.42f, 0.0f,
                            {node((side + "ToeBase").c_str(), 0.0f, -0.05f, 0.12f)})})});
}

// Rotation angles in radians about x (pitch), y (yaw) and z (roll).
struct Euler {
    float x = 0, y = 0, z = 0;
};

// Hamilton product of two quaternions stored w first. The order matters: the result turns by b
// first and then by a.
std::array<float, 4> mul(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
            a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
            a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
            a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

// Yaw, then pitch, then roll: Ry · Rx · Rz, as unit w, x, y, z.
std::array<float, 4> quaternion(const Euler& e) {
    // A quaternion holds half the angle. A yaw of pi/2 gives w = y = 0.707, and a full turn gives
    // w = -1 rather than 1. That sign is left alone on purpose: it lets a growing angle run on
    // smoothly from key to key, while flipping it would put neighbouring keys in opposite
    // hemispheres, which writeAnimation refuses.
    const std::array<float, 4> qy{std::cos(e.y / 2), 0, std::sin(e.y / 2), 0};
    const std::array<float, 4> qx{std::cos(e.x / 2), std::sin(e.x / 2), 0, 0};
    const std::array<float, 4> qz{std::cos(e.z / 2), 0, 0, std::sin(e.z / 2)};
    auto q = mul(mul(qy, qx), qz);
    // Takes out the rounding error of the two products, as writeAnimation refuses rotation keys
    // that are not of unit length.
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& c : q) c /= len;
    return q;
}

// The joints that get a rotation channel, in channel order. between and demoMove walk this list
// and not the pose's map, so a joint that a move sets but that is missing here would be dropped
// without an error.
const std::vector<std::string> kJoints = {"Spine",       "Neck",       "Head",         "LeftArm",
                                          "LeftForeArm", "RightArm",   "RightForeArm", "LeftUpLeg",
                                          "LeftLeg",     "RightUpLeg", "RightLeg"};

// The position and body turn go to the reference node's two channels, the joints to channels of
// their own. A joint absent from the map counts as unrotated.
struct Pose {
    float x = 0, y = kStand, z = 0;
    Euler body;
    std::map<std::string, Euler> joints;
};

// Arms hanging at the sides.
void armsDown(Pose& p) {
    p.joints["LeftArm"].z = -1.2f;
    p.joints["RightArm"].z = 1.2f;
}

// Crouched on the floor: hips bent, knees folded, hands forward.
void floorPose(Pose& p) {
    p.y = kFloor;
    p.joints["LeftUpLeg"].x = -1.3f;
    p.joints["RightUpLeg"].x = -1.3f;
    p.joints["LeftLeg"].x = 1.9f;
    p.joints["RightLeg"].x = 1.9f;
    p.joints["Spine"].x = 0.4f;
    p.joints["LeftArm"].z = -0.6f;
    p.joints["RightArm"].z = 0.6f;
}

// Eases from 0 to 1 with no speed at either end: 0.25 gives 0.156, 0.5 gives 0.5. It expects s
// within 0..1; callers clamp where their input can run past that.
float smooth(float s) { return s * s * (3.0f - 2.0f * s); }

Pose standing() {
    Pose p;
    armsDown(p);
    return p;
}

Pose onTheFloor() {
    Pose p;
    floorPose(p);
    return p;
}

// The height and the joints k of the way from a to b; the rest as a new pose has it.
Pose between(Pose a, Pose b, float k) {
    // Side position and body turn start at zero here, so a caller that wants them sets them on the
    // result, as "drop" does. Halfway from standing to the floor the height is 0.775.
    Pose p;
    p.y = a.y + (b.y - a.y) * k;
    for (const auto& j : kJoints) {
        // a and b are taken by value because operator[] adds a zero rotation for a joint the pose
        // does not mention; the caller's poses stay as they were.
        const Euler from = a.joints[j], to = b.joints[j];
        p.joints[j] = {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k,
                       from.z + (to.z - from.z) * k};
    }
    return p;
}

// The pose at time t of a move lasting d seconds; s = t / d.
using PoseFunction = std::function<Pose(float t, float s)>;

struct MoveDefinition {
    float duration;
    PoseFunction pose;
};

// The table is built on the first call and kept, so references into it stay valid. A new move has
// to be entered in kDemoMoves too: lookups go by this map, but the error text of moveGenerator
// lists that vector.
const std::map<std::string, MoveDefinition>& moveDefinitions() {
    static const std::map<std::string, MoveDefinition> moves = {
        {"idle",
         {2.0f,
          [](float t, float) {
              Pose p;
              armsDown(p);
              // Runs from 0 to 1 and back once per beat and starts and ends the move at 0, so idle
              // loops without a jump. The keys at 0, 0.125, 0.25 and 0.375 s catch it at 0, 0.5, 1
              // and 0.5.
              const float bob = (1.0f - std::cos(2 * kPi * t / kBeat)) / 2;
              p.y = kStand - 0.03f * bob;
              p.joints["Spine"].x = 0.05f * bob;
              p.joints["Head"].x = 0.1f * bob;
              p.joints["LeftForeArm"].y = 0.2f * bob;
              p.joints["RightForeArm"].y = -0.2f * bob;
              return p;
          }}},
        {"toprock",
         {2.0f,
          [](float t, float s) {
              Pose p;
              armsDown(p);
              const float ph = 2 * kPi * t / (2 * kBeat);  // one step per beat, a pair per two
              p.z = 0.3f * s;
              p.x = 0.05f * std::sin(ph);
              // Clamping the sine and its negative at zero makes the legs take turns. At t = 0.25
              // the left hip is at -0.6 and the left knee at 0.8 while the right leg is straight;
              // at t = 0.75 it is the other way round.
              p.joints["LeftUpLeg"].x = -0.6f * std::max(0.0f, std::sin(ph));
              p.joints["LeftLeg"].x = 0.8f * std::max(0.0f, std::sin(ph));
              p.joints["RightUpLeg"].x = -0.6f * std::max(0.0f, -std::sin(ph));
              p.joints["RightLeg"].x = 0.8f * std::max(0.0f, -std::sin(ph));
              p.joints["LeftArm"].x = 0.5f * std::sin(ph);
              p.joints["RightArm"].x = -0.5f * std::sin(ph);
              // sin(pi * s) is 0 at both ends of the move and 1 in the middle. The moves here use
              // it to blend a gesture in and out, so the first and last keys keep the base pose.
              p.joints["LeftForeArm"].y = 0.8f * std::sin(kPi * s);
              p.joints["RightForeArm"].y = -0.8f * std::sin(kPi * s);
              p.body.y = 0.25f * std::sin(ph);
              return p;
          }}},
        {"toprock_cross",
         {2.0f,
          [](float t, float s) {
              Pose p;
              armsDown(p);
              const float ph = 2 * kPi * t / (2 * kBeat);
              // The sideways swing reaches 0.2 at half time and comes back to 0, while z keeps the
              // 0.1 it has gained by the end.
              p.x = 0.2f * std::sin(kPi * s);
              p.z = 0.1f * s;
              p.body.y = 0.4f * std::sin(ph);
              p.joints["LeftUpLeg"].y = 0.5f * std::max(0.0f, std::sin(ph));
              p.joints["RightUpLeg"].y = -0.5f * std::max(0.0f, -std::sin(ph));
              p.joints["LeftLeg"].x = 0.5f * std::abs(std::sin(ph));
              p.joints["RightLeg"].x = 0.5f * std::abs(std::sin(ph));
              p.joints["LeftArm"].x = -0.9f * std::sin(kPi * s);
              p.joints["RightArm"].x = -0.9f * std::sin(kPi * s);
              p.joints["Head"].y = -0.3f * std::sin(ph);
              return p;
          }}},
        {"drop",
         {1.0f,
          [](float, float s) {
              const float k = smooth(s);
              Pose p = between(standing(), onTheFloor(), k);
              p.z = 0.1f * k;
              // between leaves the body unturned, so the forward lean is added afterwards; it is
              // back at 0 when the floor is reached.
              p.body.x = 0.3f * std::sin(kPi * s);
              return p;
          }}},
        {"sixstep",
         {2.0f,
          [](float t, float s) {
              Pose p;
              floorPose(p);
              const float ph = 2 * kPi * t / (4 * kBeat);  // the six steps take four beats
              p.body.y = 0.5f * kPi * s;                   // ends a quarter turn round
              p.x = 0.15f * std::sin(ph);
              p.z = 0.15f * (1.0f - std::cos(ph));
              p.y = kFloor + 0.03f * std::sin(2 * ph);
              p.joints["LeftUpLeg"].y = 0.6f * std::sin(ph);
              p.joints["RightUpLeg"].y = 0.6f * std::sin(ph + kPi / 3);
              p.joints["LeftLeg"].x = 1.9f - 0.8f * std::sin(kPi * s) * std::abs(std::sin(ph));
              // The sin(pi * s) factor matters most for this knee: |cos(ph)| is 1 at both ends, so
              // without it the move would start and stop at 1.1 instead of the floor pose's 1.9.
              p.joints["RightLeg"].x = 1.9f - 0.8f * std::sin(kPi * s) * std::abs(std::cos(ph));
              return p;
          }}},
        {"spin",
         {2.0f,
          [](float, float s) {
              Pose p;
              floorPose(p);
              p.body.y = 2 * kPi * smooth(s);  // one whole turn, back to the start heading
              p.y = kFloor + 0.1f * std::sin(kPi * s);
              // The hips open from -1.3 to -0.2 at half time and fold again, so the last key is
              // back in the floor pose.
              p.joints["LeftUpLeg"].x = -1.3f + 1.1f * std::sin(kPi * s);
              p.joints["RightUpLeg"].x = -1.3f + 1.1f * std::sin(kPi * s);
              p.joints["LeftArm"].z = -0.6f - 0.8f * std::sin(kPi * s);
              p.joints["RightArm"].z = 0.6f + 0.8f * std::sin(kPi * s);
              return p;
          }}},
        {"freeze",
         {2.0f,
          [](float, float s) {
              Pose p;
              floorPose(p);
              // Into the freeze within a beat, held, and out again in the last beat.
              const float hold = smooth(std::min(1.0f, std::min(s, 1.0f - s) * 4.0f));
              // hold reaches 1 at s = 0.25, which is 0.5 s or one beat, and leaves it at s = 0.75.
              // In between the height is 0.4, and at both ends these offsets vanish and the floor
              // pose is left.
              p.body.z = 0.9f * hold;
              p.body.x = -0.3f * hold;
              p.y = kFloor - 0.15f * hold;
              p.joints["LeftUpLeg"].x = -1.3f + 1.6f * hold;
              p.joints["LeftLeg"].x = 1.9f - 1.7f * hold;
              p.joints["RightArm"].z = 0.6f + 0.9f * hold;
              p.joints["Head"].z = -0.4f * hold;
              return p;
          }}},
        {"getup", {1.0f, [](float, float s) { return between(onTheFloor(), standing(), smooth(s)); }}},
        {"win",
         {2.0f,
          [](float t, float s) {
              Pose p;
              armsDown(p);
              const float up = std::sin(kPi * s);
              // The clamped sine gives two hops, to 1.15 at t = 0.25 and t = 1.25, with the dancer
              // at standing height for the half second after each.
              p.y = kStand + 0.15f * std::max(0.0f, std::sin(2 * kPi * t / (2 * kBeat)));
              // The arms swing from -1.2 and 1.2 through to 1.6 and -1.6 at half time, then back
              // to the sides.
              p.joints["LeftArm"].z = -1.2f + 2.8f * up;
              p.joints["RightArm"].z = 1.2f - 2.8f * up;
              p.joints["Head"].x = -0.3f * up;
              p.body.y = 0.3f * std::sin(2 * kPi * s);
              return p;
          }}},
        // Beaten: a step back while the head sinks over a second and a half, then the bowed head shakes
        // "no" and the body turns a little away; the arms hang by the sides throughout, so
        // nothing of it reads as a victory.
        {"lose",
         {4.0f,
          [](float t, float) {
              Pose p;
              armsDown(p);
              // The clamp holds k at 1 from 1.5 s on. smooth would turn back down for larger
              // input, and the bow would come undone.
              const float k = smooth(std::min(1.0f, t / 1.5f));
              // A half sine over 1.0 to 3.5 s, 0 at both limits and 1 at 2.25 s. It scales the
              // head shake, so the shake fades in and out instead of starting with a jerk.
              const float shake = t > 1.0f && t < 3.5f ? std::sin(kPi * (t - 1.0f) / 2.5f) : 0.0f;
              p.y = kStand - 0.08f * k;
              p.z = -0.25f * k;
              p.body.y = 0.35f * k * std::sin(kPi * t / 4.0f);
              p.joints["Spine"].x = 0.5f * k;
              p.joints["Neck"].x = 0.3f * k;
              p.joints["Head"].x = 0.4f * k;
              // A shake takes 0.75 s, which is six keys. A much shorter period would leave too few
              // keys to show the swing.
              p.joints["Head"].y = 0.45f * shake * std::sin(2 * kPi * t / 0.75f);
              p.joints["LeftArm"].z = -1.2f - 0.15f * k;
              p.joints["RightArm"].z = 1.2f + 0.15f * k;
              p.joints["LeftUpLeg"].x = -0.2f * k;
              p.joints["RightUpLeg"].x = -0.2f * k;
              p.joints["LeftLeg"].x = 0.3f * k;
              p.joints["RightLeg"].x = 0.3f * k;
              return p;
          }}},
    };
    return moves;
}

void collectNames(const SkeletonNode& n, std::set<std::string>& names) {
    names.insert(n.name);
    for (const auto& c : n.children) collectNames(c, names);
}

// Appends w, x, y, z, the order in which a rotation channel's values are stored.
void putFloat(std::vector<float>& v, const std::array<float, 4>& q) { v.insert(v.end(), q.begin(), q.end()); }

}  // namespace

const std::vector<std::string> kDemoMoves = {"idle", "toprock", "toprock_cross", "drop", "sixstep",
                                             "spin", "freeze",  "getup",         "win",  "lose"};

// Offsets are relative to the parent, so heights add up along a chain: the head is at 1.0 + 0.1 +
// 0.15 + 0.15 + 0.15 + 0.1 = 1.65 when standing. The arms hang on the last spine node and follow
// the turn of the spine, which the legs do not.
SkeletonNode dancerSkeleton() {
    SkeletonNode spine =
        node("Spine", 0.0f, 0.1f, 0.0f,
             {node("Spine1", 0.0f, 0.15f, 0.0f,
                   {node("Spine2", 0.0f, 0.15f, 0.0f,
                         {node("Neck", 0.0f, 0.15f, 0.0f, {node(kHeadNode, 0.0f, 0.1f, 0.0f)}),
                          arm("Left", 1.0f), arm("Right", -1.0f)})})});
    SkeletonNode upper =
        node(kReferenceNode, 0.0f, kStand, 0.0f,
             {std::move(spine), node(kBeltNode, 0.0f, 0.02f, 0.0f), leg("Left", 1.0f), leg("Right", -1.0f)});
    // The root carries no matrix: every move replaces its transform with the alignment.
    return {kAlignedNode, std::nullopt, {std::move(upper)}};
}

AnimationData demoMove(const std::string& kind) {
    auto it = moveDefinitions().find(kind);
    if (it == moveDefinitions().end()) throw Error("no move \"" + kind + "\"");
    const MoveDefinition& def = it->second;
    // The extra key puts one at time 0 and one at the end: 2 s gives 17 keys, 1 s gives 9.
    // Durations should be multiples of kKeyStep; 1.9 s would round to 15 steps and stop at 1.875
    // s, short of s = 1.
    const int keys = static_cast<int>(std::lround(def.duration / kKeyStep)) + 1;
    AnimationData a;
    AnimationChannelData pos{kReferenceNode, 0, {}, {}}, rot{kReferenceNode, 1, {}, {}};
    std::vector<AnimationChannelData> joints;
    for (const auto& j : kJoints) joints.push_back({j, 1, {}, {}});
    for (int k = 0; k < keys; ++k) {
        const float t = static_cast<float>(k) * kKeyStep;
        const Pose p = def.pose(t, t / def.duration);
        pos.times.push_back(t);
        pos.values.insert(pos.values.end(), {p.x, p.y, p.z});
        rot.times.push_back(t);
        putFloat(rot.values, quaternion(p.body));
        for (std::size_t j = 0; j < kJoints.size(); ++j) {
            joints[j].times.push_back(t);
            auto found = p.joints.find(kJoints[j]);
            // A joint the pose leaves out still gets a key, the identity rotation, so the channels
            // all have the same number of keys.
            putFloat(joints[j].values, quaternion(found == p.joints.end() ? Euler{} : found->second));
        }
    }
    // Taken from the last key and not from def.duration, so that the channels end exactly at the
    // duration; moveGenerator compares the two without a tolerance.
    a.duration = pos.times.back();
    a.channels.push_back(std::move(pos));
    a.channels.push_back(std::move(rot));
    for (auto& j : joints) a.channels.push_back(std::move(j));
    return a;
}

Entry skeletonGenerator(const SourceGenerator& g, BuildContext&) {
    try {
        return Entry::byteBlock(writeSkeleton(dancerSkeleton()));
    } catch (const Error& e) {
        // Error has the message alone; the rethrow adds where in the content source the generator
        // was asked for.
        throw ContentError(g.pos, e.what());
    }
}

// Checks the move name first, then the finished animation against the skeleton, before writing it.
// A misspelt joint therefore stops the build with the channel's name.
Entry moveGenerator(const SourceGenerator& g, BuildContext&) {
    auto it = g.args.find("move");
    if (it == g.args.end() || !moveDefinitions().count(it->second)) {
        std::string known;
        for (const auto& m : kDemoMoves) known += (known.empty() ? "" : " ") + m;
        throw ContentError(g.pos, "move=KIND needs one of: " + known);
    }
    try {
        AnimationData a = demoMove(it->second);
        std::set<std::string> names;
        collectNames(dancerSkeleton(), names);
        bool pos = false, rot = false;
        for (const auto& c : a.channels) {
            if (!names.count(c.target))
                throw Error("channel target \"" + c.target + "\" is no node of the dancer skeleton");
            pos = pos || (c.target == kReferenceNode && c.kind == 0);
            rot = rot || (c.target == kReferenceNode && c.kind == 1);
            if (c.times.back() != a.duration)
                throw Error("channel \"" + c.target + "\" ends before the move");
        }
        if (!pos || !rot)
            throw Error(std::string("the track aligns on ") + kReferenceNode +
                        ": a move needs its translation and rotation channels");
        return Entry::byteBlock(writeAnimation(a));
    } catch (const Error& e) {
        throw ContentError(g.pos, e.what());
    }
}

// Problems are collected and returned as text instead of thrown. A pack that cannot be parsed, one
// too short to hold the id, or an empty slot gives an empty list.
std::vector<std::string> verifyAnimationResources(const std::filesystem::path& dir) {
    std::vector<std::string> problems;
    const std::string name = "skeleton (" + std::to_string(kDancerSkeletonId) + ")";
    std::ifstream file(dir / "res.bin", std::ios::binary);
    std::vector<uint8_t> pack((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<EntryInfo> entries;
    try {
        entries = readEntries(pack, FileKind::Pack, kDancerSkeletonId);
    } catch (const std::exception&) {
        return problems;  // the pack check reports it
    }
    // Entries are indexed by resource id, so the list must be longer than the id itself.
    if (entries.size() <= static_cast<std::size_t>(kDancerSkeletonId)) return problems;
    const EntryInfo& e = entries[static_cast<std::size_t>(kDancerSkeletonId)];
    if ((e.word & CODE_MASK) == EMPTY) return problems;
    if ((e.word & CODE_MASK) != BYTES || (e.word & (FLAG_SUBPACK | FLAG_OWNFILE))) {
        problems.push_back(name + ": not a byte block in res.bin");
        return problems;
    }
    std::vector<uint8_t> bytes;
    // Values arrive as 64-bit integers; the cast keeps the low eight bits, so -1 becomes 255.
    for (int64_t v : e.values) bytes.push_back(static_cast<uint8_t>(v));
    platform::DataInputStream in(std::make_shared<platform::ByteArrayInputStream>(std::move(bytes)));
    std::shared_ptr<render3d::HNode> root;
    try {
        root = render3d::HNode::readTree(in);
    } catch (const std::exception& ex) {
        problems.push_back(name + ": " + ex.what());
        return problems;
    }
    // readTree stops when its tree is complete, so bytes left over mean the block and the tree
    // disagree about the length.
    if (in.available() != 0)
        problems.push_back(name + ": " + std::to_string(in.available()) + " bytes after the tree");
    if (root->getName() != core::toString16(kAlignedNode))
        problems.push_back(name + ": the root is not \"" + kAlignedNode + "\"");
    for (const char* n : {kReferenceNode, kHeadNode, kBeltNode})
        if (!root->findInHierarchy(core::toString16(n))) problems.push_back(name + ": no node \"" + n + "\"");
    return problems;
}

}  // namespace respack
